#include "resultswindow/TCalculationLoop.h"

#include <QTimer>

#include <chrono>
#include <exception>

#include "calc/TCalculator.h"
#include "common/ErrorText.h"

namespace {

// One slice runs this long before the window repaints and the event loop
// handles what has come in meanwhile.
constexpr std::chrono::milliseconds SliceTime{20};
// The clock is read once per this many pairs.
constexpr unsigned StepsPerClockCheck = 16;

}  // namespace

TCalculationLoop::TCalculationLoop(TCalculator& calculator, QObject* parent)
    : QObject(parent), FCalculator(calculator), FTimer(new QTimer(this)), FPairCount(calculator.GetPairCount())
{
    FTimer->setInterval(0);
    connect(FTimer, &QTimer::timeout, this, &TCalculationLoop::RunSlice);
}

void TCalculationLoop::Start()
{
    if (FStarted || FEnded)
        return;
    FStarted = true;
    FPairsDone = FCalculator.GetPairsDone();
    FTimer->start();
    RunSlice();
}

void TCalculationLoop::Cancel()
{
    FCancel = true;
    if (!FStarted && !FEnded)
        End(TCalcState::Cancelled);
}

void TCalculationLoop::Stop()
{
    FTimer->stop();
    FCancel = true;
    FEnded = true;
}

bool TCalculationLoop::IsRunning() const
{
    return FStarted && !FEnded;
}

void TCalculationLoop::RunSlice()
{
    const auto deadline = std::chrono::steady_clock::now() + SliceTime;
    try {
        unsigned sinceClockCheck = 0;
        while (FPairsDone < FPairCount && !FCancel) {
            FCalculator.Step();
            ++FPairsDone;
            if (++sinceClockCheck == StepsPerClockCheck) {
                sinceClockCheck = 0;
                if (std::chrono::steady_clock::now() >= deadline)
                    break;
            }
        }
    } catch (const std::exception& e) {
        if (FEnded)
            return;
        End(TCalcState::Failed, ErrorText(e));
        return;
    } catch (...) {
        if (FEnded)
            return;
        End(TCalcState::Failed);
        return;
    }
    if (FEnded)
        return;  // stopped inside a pair
    // A cancel made during the last pair changes nothing.
    if (FPairsDone >= FPairCount)
        End(TCalcState::Finished);
    else if (FCancel)
        End(TCalcState::Cancelled);
    else
        emit Progress(FPairsDone, FPairCount);
}

void TCalculationLoop::End(TCalcState end, const QString& error)
{
    FTimer->stop();
    FEnded = true;
    emit Ended(end, error);
}
