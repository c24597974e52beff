/*
 * Shows the progress and the cancel state of one piece of background work. The work writes its
 * progress into TTaskControl as an atomic per-mille value and reads the cancel flag there; the
 * panel, on the GUI thread, reads that value from a timer every 50 ms instead of being signalled
 * by the work. Begin and Finish bracket a piece: they start and stop the timer, show and hide the
 * panel and emit BusyChanged.
 */
#include "common/TTaskPanel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QShortcut>
#include <QStyle>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cmath>

namespace {

constexpr int BarMaximum = 1000;
// How often the bar shows the work's progress.
constexpr std::chrono::milliseconds TickInterval{50};

}  // namespace

void TTaskControl::SetProgress(double fraction)
{
    const double clamped = std::clamp(fraction, 0.0, 1.0);
    // Values outside 0 to 1 are clamped first, so -1, which means "unknown", is never stored here;
    // 0.4567 gives lround(456.7) = 457.
    FPerMille.store(static_cast<int>(std::lround(clamped * BarMaximum)), std::memory_order_relaxed);
}

void TTaskControl::CheckCancelled() const
{
    if (IsCancelled())
        throw ETaskCancelled();
}

TTaskPanel::TTaskPanel(QWidget* parent) : QWidget(parent), FTimer(new QTimer(this))
{
    setObjectName(QStringLiteral("TaskPanel"));
    LabelTask = new QLabel(this);
    LabelTask->setObjectName(QStringLiteral("LabelTask"));
    ProgressBarTask = new QProgressBar(this);
    ProgressBarTask->setObjectName(QStringLiteral("ProgressBarTask"));
    ProgressBarTask->setRange(0, BarMaximum);
    ProgressBarTask->setTextVisible(false);
    ProgressBarTask->setMinimumWidth(120);
    BtnTaskCancel = new QPushButton(QStringLiteral("キャンセル"), this);
    BtnTaskCancel->setObjectName(QStringLiteral("BtnTaskCancel"));
    BtnTaskCancel->setMinimumWidth(75);
    BtnTaskCancel->setIcon(style()->standardIcon(QStyle::SP_DialogCancelButton));
    connect(BtnTaskCancel, &QPushButton::clicked, this, &TTaskPanel::Cancel);
    // Escape cancels for as long as the panel is shown: a shortcut of a hidden
    // widget does not fire.
    ShortcutTaskCancel = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    ShortcutTaskCancel->setObjectName(QStringLiteral("ShortcutTaskCancel"));
    ShortcutTaskCancel->setContext(Qt::WindowShortcut);
    connect(ShortcutTaskCancel, &QShortcut::activated, BtnTaskCancel, &QPushButton::click);

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(4, 1, 0, 1);
    layout->setSpacing(6);
    layout->addWidget(LabelTask);
    layout->addWidget(ProgressBarTask, 1);
    layout->addWidget(BtnTaskCancel);

    FTimer->setInterval(TickInterval);
    connect(FTimer, &QTimer::timeout, this, &TTaskPanel::Tick);
    hide();
}

TTaskPanel::~TTaskPanel()
{
    // A piece still running is cancelled, and the watcher is unhooked from this panel so its
    // finished handler cannot run on a panel being destroyed; the wait keeps the work from
    // outliving the panel.
    if (FControl) {
        FControl->Cancel();
        FWatcher->disconnect(this);
        FWatcher->waitForFinished();
    }
}

QString TTaskPanel::GetCaption() const
{
    return LabelTask->text();
}

void TTaskPanel::Begin(const QString& caption, std::shared_ptr<TTaskControl> control, QFutureWatcherBase* watcher)
{
    FControl = std::move(control);
    FWatcher = watcher;
    LabelTask->setText(caption);
    BtnTaskCancel->setEnabled(true);
    // One tick before the panel shows makes the bar start from the new piece's state, not from the
    // last piece's value.
    Tick();
    FTimer->start();
    show();
    emit BusyChanged(true);
}

void TTaskPanel::Finish()
{
    FTimer->stop();
    FControl.reset();
    FWatcher = nullptr;
    hide();
    emit BusyChanged(false);
}

void TTaskPanel::Tick()
{
    // With no piece running the bar shows 0.
    const int perMille = FControl ? FControl->GetPerMille() : 0;
    if (perMille < 0) {
        // A range of 0 to 0 makes QProgressBar show a busy indicator instead of a fill.
        ProgressBarTask->setRange(0, 0);
    } else {
        ProgressBarTask->setRange(0, BarMaximum);
        ProgressBarTask->setValue(perMille);
    }
}

void TTaskPanel::Cancel()
{
    if (!FControl)
        return;
    FControl->Cancel();
    // The work ends at its next look; meanwhile the button has done its part.
    BtnTaskCancel->setEnabled(false);
}
