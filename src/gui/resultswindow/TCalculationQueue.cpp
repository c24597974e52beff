/*
 * Keeps a first-in, first-out list of jobs, each a QObject pointer used only as a key, together
 * with its start callback. Only the head runs: FHeadStarted records that its callback has been
 * called. The next start is posted through a zero-time timer when a job enters an empty queue and
 * when the head is removed. Nothing else moves the queue on, so a job has to call Remove once it
 * ends.
 */
#include "resultswindow/TCalculationQueue.h"

#include <QCoreApplication>
#include <QPointer>
#include <QTimer>

#include <algorithm>

TCalculationQueue::TCalculationQueue(QObject* parent) : QObject(parent)
{
}

TCalculationQueue* TCalculationQueue::Instance()
{
    // QPointer clears itself when the queue dies with the application, so a later application gets
    // a new queue.
    static QPointer<TCalculationQueue> instance;
    QCoreApplication* application = QCoreApplication::instance();
    if (application == nullptr)
        return nullptr;
    if (instance.isNull())
        instance = new TCalculationQueue(application);
    return instance;
}

void TCalculationQueue::Add(QObject* job, std::function<void()> start)
{
    // A job already queued is not added twice; its first callback stays.
    if (Contains(job))
        return;
    FEntries.push_back({job, std::move(start)});
    // Only an add to an empty queue schedules; otherwise the head is waiting or running and its
    // removal moves the queue on.
    if (FEntries.size() == 1)
        ScheduleNext();
}

void TCalculationQueue::Remove(QObject* job)
{
    const auto found =
        std::find_if(FEntries.begin(), FEntries.end(), [job](const TEntry& entry) { return entry.Job == job; });
    if (found == FEntries.end())
        return;
    const bool wasHead = found == FEntries.begin();
    FEntries.erase(found);
    if (wasHead) {
        FHeadStarted = false;
        ScheduleNext();
    }
}

bool TCalculationQueue::Contains(const QObject* job) const
{
    return std::any_of(FEntries.begin(), FEntries.end(), [job](const TEntry& entry) { return entry.Job == job; });
}

QObject* TCalculationQueue::GetRunning() const
{
    return FHeadStarted ? FEntries.front().Job : nullptr;
}

void TCalculationQueue::ScheduleNext()
{
    // Never start a job inside the call that ended the previous one.
    QTimer::singleShot(0, this, &TCalculationQueue::StartNext);
}

void TCalculationQueue::StartNext()
{
    // Stops a second posted call from starting the head again.
    if (FHeadStarted || FEntries.empty())
        return;
    FHeadStarted = true;
    // Copy: the start may remove the job (a calculation with nothing to do).
    const std::function<void()> start = FEntries.front().Start;
    start();
}
