#pragma once
// A collapsible section of the results window's side panel: a header button
// with the caption that shows or hides the contents below it.
#include <QWidget>

class QToolButton;

class TCategoryPanel : public QWidget {
    Q_OBJECT
public:
    TCategoryPanel(const QString& caption, QWidget* parent = nullptr);

    // Put the section's controls in here.
    QWidget* GetContent() const { return FContent; }
    QToolButton* GetHeader() const { return FHeader; }

    void SetCollapsed(bool collapsed);
    bool IsCollapsed() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QToolButton* FHeader;
    QWidget* FContent;
};
