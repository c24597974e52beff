#pragma once
// Computes a calculator's pairs one Step at a time in short slices from the
// event loop, so the program stays usable while it runs. It reports progress
// after every slice and ends once: finished, cancelled or failed.
#include <QObject>
#include <QString>

#include <cstdint>

#include "resultswindow/TCalcState.h"

class QTimer;
class TCalculator;

class TCalculationLoop : public QObject {
    Q_OBJECT
public:
    // The calculator must outlive the loop.
    explicit TCalculationLoop(TCalculator& calculator, QObject* parent = nullptr);

    // Runs the first slice now and the others from the event loop. A loop
    // starts once; a call after that does nothing.
    void Start();
    // No pair is started after this; the loop ends as cancelled at its next
    // pair, or at once when it has not started yet.
    void Cancel();
    // Stops without a word: no further slice, no Ended.
    void Stop();

    bool IsRunning() const;
    std::uint64_t GetPairsDone() const { return FPairsDone; }
    std::uint64_t GetPairCount() const { return FPairCount; }

signals:
    // After every slice that did not end the loop.
    void Progress(std::uint64_t pairsDone, std::uint64_t pairCount);
    // Once. `error` is the message of the failing pair (Failed only).
    void Ended(TCalcState end, const QString& error);

private:
    void RunSlice();
    void End(TCalcState end, const QString& error = {});

    TCalculator& FCalculator;
    QTimer* FTimer;
    std::uint64_t FPairCount;
    std::uint64_t FPairsDone = 0;
    bool FCancel = false;
    bool FStarted = false;
    bool FEnded = false;
};
