#pragma once
// Answers the next modal dialog the way a user would: a timer waits for it to
// open, then a handler fills and closes it. Without a handler the driver
// waits for a message box, notes its caption and text and confirms it.
#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>

class TModalDriver {
public:
    explicit TModalDriver(std::function<void(QWidget*)> handle = {})
        : FHandle(std::move(handle)), FTimer(std::make_unique<QTimer>())
    {
        FTimer->setInterval(5);
        QObject::connect(FTimer.get(), &QTimer::timeout, [this] { Poll(); });
        FTimer->start();
    }

    bool Seen() const { return FSeen; }
    QString Title;
    QString Text;

private:
    void Poll()
    {
        QWidget* dialog = QApplication::activeModalWidget();
        if (dialog == nullptr || !dialog->isVisible())
            return;
        if (!FHandle && qobject_cast<QMessageBox*>(dialog) == nullptr)
            return;
        FTimer->stop();
        FSeen = true;
        Title = dialog->windowTitle();
        if (auto* box = qobject_cast<QMessageBox*>(dialog))
            Text = box->text();
        if (FHandle)
            FHandle(dialog);
        else if (auto* box = qobject_cast<QMessageBox*>(dialog); box && box->button(QMessageBox::Ok))
            box->button(QMessageBox::Ok)->click();
        else
            dialog->close();
    }

    std::function<void(QWidget*)> FHandle;
    std::unique_ptr<QTimer> FTimer;
    bool FSeen = false;
};
