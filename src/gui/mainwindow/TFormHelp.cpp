/*
 * Shows the Markdown guide built into the program's resources in a separate top-level window,
 * filled once when the window is constructed.
 */
#include "mainwindow/TFormHelp.h"

#include <QFile>
#include <QTextBrowser>
#include <QVBoxLayout>

TFormHelp::TFormHelp(QWidget* owner) : QWidget(owner, Qt::Window)
{
    setObjectName(QStringLiteral("FormHelp"));
    setWindowTitle(QStringLiteral("使い方 - Tavrin"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    TextBrowserGuide = new QTextBrowser(this);
    TextBrowserGuide->setObjectName(QStringLiteral("TextBrowserGuide"));
    TextBrowserGuide->setAccessibleName(QStringLiteral("使い方"));
    TextBrowserGuide->setOpenExternalLinks(true);
    TextBrowserGuide->setMarkdown(GuideText());
    layout->addWidget(TextBrowserGuide);
    resize(640, 560);
}

QString TFormHelp::GuideText()
{
    QFile guide(QStringLiteral(":/help/guide-ja.md"));
    // A resource that cannot be opened gives an empty guide rather than an error.
    if (!guide.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(guide.readAll());
}
