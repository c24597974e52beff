#include "resultswindow/TCalculationLoop.h"

#include <QTimer>

#include <chrono>
#include <exception>
#include <system_error>

#include "calc/TCalculator.h"
#include "calc/TPairsAhead.h"
#include "common/ErrorText.h"

namespace {

// A slice that steps on this thread runs this long before the window
// repaints and the event loop handles what has come in meanwhile.
constexpr std::chrono::milliseconds SliceTime{20};
// While workers compute, the pairs they have done are revealed this often;
// in between the event loop is free.
constexpr std::chrono::milliseconds RevealInterval{20};
// The clock is read once per this many pairs.
constexpr unsigned StepsPerClockCheck = 16;

}  // namespace

TCalculationLoop::TCalculationLoop(TCalculator& calculator, QObject* parent)
    : QObject(parent), FCalculator(calculator), FTimer(new QTimer(this)), FPairCount(calculator.GetPairCount())
{
    FTimer->setInterval(0);
    connect(FTimer, &QTimer::timeout, this, &TCalculationLoop::RunSlice);
}

TCalculationLoop::~TCalculationLoop() = default;

void TCalculationLoop::Start()
{
    if (FStarted || FEnded)
        return;
    FStarted = true;
    FPairsDone = FCalculator.GetPairsDone();
    if (FCalculator.IsThreadSafe() && FPairsDone < FPairCount) {
        try {
            FAhead = std::make_unique<TPairsAhead>(FCalculator);
        } catch (const std::system_error&) {
            // No thread to be had: the pairs are computed here.
        }
    }
    FTimer->setInterval(FAhead ? RevealInterval : std::chrono::milliseconds{0});
    FTimer->start();
    RunSlice();
}

void TCalculationLoop::Cancel()
{
    FCancel = true;
    if (FAhead)
        FAhead->RequestStop();
    if (!FStarted && !FEnded)
        End(TCalcState::Cancelled);
}

void TCalculationLoop::Stop()
{
    FTimer->stop();
    FCancel = true;
    FEnded = true;
    StopWorkers();
}

void TCalculationLoop::StopWorkers()
{
    FAhead.reset();
}

bool TCalculationLoop::IsRunning() const
{
    return FStarted && !FEnded;
}

unsigned TCalculationLoop::GetRunningWorkers() const
{
    return FAhead ? FAhead->GetRunningWorkers() : 0;
}

void TCalculationLoop::RunSlice()
{
    const std::uint64_t before = FPairsDone;
    try {
        if (FAhead)
            RevealSlice();
        else
            StepSlice();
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
    else if (FPairsDone != before)
        emit Progress(FPairsDone, FPairCount);
}

void TCalculationLoop::SetPaused(bool paused)
{
    FPaused = paused;
}

void TCalculationLoop::StepSlice()
{
    const auto deadline = std::chrono::steady_clock::now() + SliceTime;
    unsigned sinceClockCheck = 0;
    while (FPairsDone < FPairCount && !FCancel && !FPaused) {
        FCalculator.Step();
        ++FPairsDone;
        if (++sinceClockCheck == StepsPerClockCheck) {
            sinceClockCheck = 0;
            if (std::chrono::steady_clock::now() >= deadline)
                break;
        }
    }
}

void TCalculationLoop::RevealSlice()
{
    if (FCancel || FPaused)
        return;
    // Never waits: what the workers have not finished yet comes with a later tick.
    try {
        FPairsDone = FAhead->Reveal();
    } catch (...) {
        FPairsDone = FCalculator.GetPairsDone();
        throw;
    }
}

void TCalculationLoop::End(TCalcState end, const QString& error)
{
    FTimer->stop();
    FEnded = true;
    StopWorkers();
    emit Ended(end, error);
}
