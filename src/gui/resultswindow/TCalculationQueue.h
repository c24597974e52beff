#pragma once
// Runs the results windows' calculations one after another, in the order
// they were added. A calculation starts from the event loop once every
// calculation added before it has ended or been removed.
#include <QObject>

#include <deque>
#include <functional>

class TCalculationQueue : public QObject {
    Q_OBJECT
public:
    // The application's queue (a child of the application object); null
    // when there is no application.
    static TCalculationQueue* Instance();

    // `start` is called once, from the event loop, when the job's turn comes.
    void Add(QObject* job, std::function<void()> start);
    // The job has ended or goes away: it leaves the queue and, if it was the
    // running one, the next job starts.
    void Remove(QObject* job);

    bool Contains(const QObject* job) const;
    // The job that has started and not yet been removed, if any.
    QObject* GetRunning() const;

private:
    explicit TCalculationQueue(QObject* parent);
    void ScheduleNext();
    void StartNext();

    struct TEntry {
        QObject* Job;
        std::function<void()> Start;
    };
    std::deque<TEntry> FEntries;
    bool FHeadStarted = false;
};
