/*
 * A collapsible section: a checkable tool button above a content widget, where checked means
 * expanded. Toggling the button swaps its arrow between down and right and shows or hides the
 * content. SetCollapsed and IsCollapsed work only through the checked state, so they stay in step
 * with clicks and the mnemonic.
 */
#include "resultswindow/TCategoryPanel.h"

#include <QEvent>
#include <QToolButton>
#include <QVBoxLayout>

TCategoryPanel::TCategoryPanel(const QString& caption, QWidget* parent)
    : QWidget(parent), FHeader(new QToolButton(this)), FContent(new QWidget(this))
{
    FHeader->setObjectName(QStringLiteral("Header"));
    FHeader->setText(caption);
    FHeader->setCheckable(true);
    // Starts expanded; the toggled handler is connected later, so the matching down arrow is set
    // here by hand.
    FHeader->setChecked(true);
    FHeader->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    FHeader->setArrowType(Qt::DownArrow);
    FHeader->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    FHeader->setStyleSheet(QStringLiteral("QToolButton { font-weight: bold; text-align: left; }"));

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    layout->addWidget(FHeader);
    layout->addWidget(FContent);

    // The header's mnemonic opens or closes the section and, as a label's
    // would, puts the keyboard there, so Tab goes on into the section.
    FHeader->installEventFilter(this);

    connect(FHeader, &QToolButton::toggled, this, [this](bool expanded) {
        FHeader->setArrowType(expanded ? Qt::DownArrow : Qt::RightArrow);
        FContent->setVisible(expanded);
    });
}

void TCategoryPanel::SetCollapsed(bool collapsed)
{
    FHeader->setChecked(!collapsed);
}

bool TCategoryPanel::IsCollapsed() const
{
    return !FHeader->isChecked();
}

bool TCategoryPanel::eventFilter(QObject* watched, QEvent* event)
{
    // Only the focus moves here; the base filter does not consume the event, so the button still
    // acts on the shortcut and toggles.
    if (watched == FHeader && event->type() == QEvent::Shortcut)
        FHeader->setFocus(Qt::ShortcutFocusReason);
    return QWidget::eventFilter(watched, event);
}
