#pragma once
// Runs a calculator's pairs in short slices from the event loop, so the
// program stays usable while it runs. Worker threads on every core compute
// the pairs ahead of the cursor, and a timer moves the cursor over those
// that are ready, in pair order, without ever waiting for them; a
// calculator that is not thread safe is stepped on this thread instead, in
// slices of a few milliseconds. It reports progress after every slice
// that moved on and ends once: finished, cancelled or failed.
#include <QObject>
#include <QString>

#include <cstdint>
#include <memory>

#include "resultswindow/TCalcState.h"

class QTimer;
class TCalculator;
class TPairsAhead;

class TCalculationLoop : public QObject {
    Q_OBJECT
public:
    // The calculator must outlive the loop.
    explicit TCalculationLoop(TCalculator& calculator, QObject* parent = nullptr);
    ~TCalculationLoop() override;

    // Runs the first slice now and the others from the event loop. A loop
    // starts once; a call after that does nothing.
    void Start();
    // No pair is shown after this; the workers are told to stop, and the
    // loop ends as cancelled at its next pair (at the latest its next
    // slice), or at once when it has not started yet.
    void Cancel();
    // Stops without a word: the workers stopped and joined, no further
    // slice, no Ended.
    void Stop();
    // While paused the cursor stays where it is (the workers go on ahead),
    // so that work reading the pairs shown elsewhere sees them hold still.
    void SetPaused(bool paused);
    bool IsPaused() const { return FPaused; }

    bool IsRunning() const;
    // Worker threads still computing (0 once the loop has ended).
    unsigned GetRunningWorkers() const;
    std::uint64_t GetPairsDone() const { return FPairsDone; }
    std::uint64_t GetPairCount() const { return FPairCount; }

signals:
    // After every slice that did not end the loop.
    void Progress(std::uint64_t pairsDone, std::uint64_t pairCount);
    // Once. `error` is the message of the failing pair (Failed only).
    void Ended(TCalcState end, const QString& error);

private:
    void RunSlice();
    // One slice: steps on this thread, or moves the cursor over the pairs
    // the workers have done.
    void StepSlice();
    void RevealSlice();
    void StopWorkers();
    void End(TCalcState end, const QString& error = {});

    TCalculator& FCalculator;
    QTimer* FTimer;
    // While the loop runs on worker threads.
    std::unique_ptr<TPairsAhead> FAhead;
    std::uint64_t FPairCount;
    std::uint64_t FPairsDone = 0;
    bool FCancel = false;
    bool FPaused = false;
    bool FStarted = false;
    bool FEnded = false;
};
