#pragma once
// The guide "使い方": the Japanese guide that comes with the program, shown
// in a window of its own beside the main window. Links to web pages open in
// the desktop's browser.
#include <QWidget>

class QTextBrowser;

class TFormHelp : public QWidget {
    Q_OBJECT
public:
    explicit TFormHelp(QWidget* owner);

    // The guide's text (Markdown) as the program carries it.
    static QString GuideText();

private:
    QTextBrowser* TextBrowserGuide = nullptr;
};
