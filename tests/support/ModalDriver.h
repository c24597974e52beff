#pragma once
// Answers modal dialogs the way a user would: a timer waits for one to open,
// then a handler fills and closes it. Without a handler the driver waits for
// message boxes, notes their captions and texts and confirms each with OK.
// It answers up to `limit` dialogs.
#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QStringList>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>

class TModalDriver {
public:
    explicit TModalDriver(std::function<void(QWidget*)> handle = {}, int limit = 1)
        : FHandle(std::move(handle)), FLimit(limit), FTimer(std::make_unique<QTimer>())
    {
        FTimer->setInterval(5);
        QObject::connect(FTimer.get(), &QTimer::timeout, [this] { Poll(); });
        FTimer->start();
    }

    bool Seen() const { return !Titles.isEmpty(); }
    // Of every dialog answered, in order; Title and Text are the last one's.
    QStringList Titles;
    QStringList Texts;
    QString Title;
    QString Text;

private:
    void Poll()
    {
        QWidget* dialog = QApplication::activeModalWidget();
        if (dialog == nullptr || !dialog->isVisible() || dialog == FLast)
            return;
        auto* box = qobject_cast<QMessageBox*>(dialog);
        if (!FHandle && box == nullptr)
            return;
        FLast = dialog;
        Title = dialog->windowTitle();
        Text = box != nullptr ? box->text() : QString();
        Titles << Title;
        Texts << Text;
        if (Titles.size() >= FLimit)
            FTimer->stop();
        if (FHandle)
            FHandle(dialog);
        else if (box->button(QMessageBox::Ok) != nullptr)
            box->button(QMessageBox::Ok)->click();
        else
            box->close();
    }

    std::function<void(QWidget*)> FHandle;
    int FLimit;
    std::unique_ptr<QTimer> FTimer;
    QPointer<QWidget> FLast;
};
