// The calculation loop on its own, without a window: pairs in order over
// time slices, progress, and the three ways it ends.
#include <QtTest>

#include <QSignalSpy>

#include "TestCalculator.h"
#include "resultswindow/TCalculationLoop.h"

namespace {

using TPair = TTestCalculator::TPair;
using TPairs = std::vector<TPair>;

TCalcState EndOf(const QSignalSpy& ended)
{
    return ended.value(0).value(0).value<TCalcState>();
}

}  // namespace

class TCalculationLoopTest : public QObject {
    Q_OBJECT
private slots:
    void runsEveryPairOverSlicesAndFinishes();
    void endsAtOnceWithoutPairs();
    void cancelStopsBeforeTheNextPair_data();
    void cancelStopsBeforeTheNextPair();
    void cancelBeforeStartEndsWithoutAPair();
    void errorEndsTheLoopAsFailed();
    void stopEndsSilently();
};

void TCalculationLoopTest::runsEveryPairOverSlicesAndFinishes()
{
    // 45 pairs of 2 ms each take several slices; the event loop runs between them.
    TTestCalculator calculator(TTestCalculator::Labels(10));
    calculator.Delay = std::chrono::milliseconds(2);
    TCalculationLoop loop(calculator);
    QSignalSpy progress(&loop, &TCalculationLoop::Progress);
    QSignalSpy ended(&loop, &TCalculationLoop::Ended);
    bool eventLoopRanDuringTheRun = false;
    calculator.OnPair = [&](TPair pair) {
        if (pair == TPair{0, 1})
            QTimer::singleShot(0, [&] { eventLoopRanDuringTheRun = calculator.Computed.size() < 45; });
    };
    loop.Start();
    QVERIFY(loop.IsRunning());
    QTRY_COMPARE(ended.count(), 1);
    QCOMPARE(EndOf(ended), TCalcState::Finished);
    QVERIFY(!loop.IsRunning());
    QVERIFY(eventLoopRanDuringTheRun);
    QCOMPARE(calculator.Computed.size(), std::size_t(45));
    QCOMPARE(calculator.Computed.front(), TPair(0, 1));
    QCOMPARE(calculator.Computed.back(), TPair(8, 9));
    QCOMPARE(loop.GetPairsDone(), quint64(45));

    // Progress after every slice but the last, rising, short of the end.
    QVERIFY(progress.count() >= 1);
    quint64 last = 0;
    for (const QList<QVariant>& report : progress) {
        const auto done = report.value(0).value<std::uint64_t>();
        QVERIFY(done > last && done < 45);
        QCOMPARE(report.value(1).value<std::uint64_t>(), std::uint64_t(45));
        last = done;
    }
    // Started once only.
    loop.Start();
    QTest::qWait(10);
    QCOMPARE(ended.count(), 1);
}

void TCalculationLoopTest::endsAtOnceWithoutPairs()
{
    for (int persons : {0, 1}) {
        TTestCalculator calculator(TTestCalculator::Labels(persons));
        TCalculationLoop loop(calculator);
        QSignalSpy ended(&loop, &TCalculationLoop::Ended);
        loop.Start();
        QCOMPARE(ended.count(), 1);
        QCOMPARE(EndOf(ended), TCalcState::Finished);
    }
}

void TCalculationLoopTest::cancelStopsBeforeTheNextPair_data()
{
    QTest::addColumn<TPair>("cancelDuring");
    QTest::addColumn<int>("computed");
    QTest::addColumn<TCalcState>("end");
    QTest::newRow("first pair") << TPair{0, 1} << 1 << TCalcState::Cancelled;
    QTest::newRow("second pair") << TPair{0, 2} << 2 << TCalcState::Cancelled;
    // A cancel during the last pair changes nothing.
    QTest::newRow("last pair") << TPair{1, 2} << 3 << TCalcState::Finished;
}

void TCalculationLoopTest::cancelStopsBeforeTheNextPair()
{
    QFETCH(TPair, cancelDuring);
    QFETCH(int, computed);
    QFETCH(TCalcState, end);
    TTestCalculator calculator(TTestCalculator::Labels(3));
    TCalculationLoop loop(calculator);
    QSignalSpy ended(&loop, &TCalculationLoop::Ended);
    calculator.OnPair = [&](TPair pair) {
        if (pair == cancelDuring)
            loop.Cancel();
    };
    loop.Start();
    QTRY_COMPARE(ended.count(), 1);
    QCOMPARE(EndOf(ended), end);
    QCOMPARE(calculator.Computed.size(), std::size_t(computed));
    QCOMPARE(loop.GetPairsDone(), quint64(computed));
}

void TCalculationLoopTest::cancelBeforeStartEndsWithoutAPair()
{
    TTestCalculator calculator(TTestCalculator::Labels(3));
    TCalculationLoop loop(calculator);
    QSignalSpy ended(&loop, &TCalculationLoop::Ended);
    loop.Cancel();
    QCOMPARE(ended.count(), 1);
    QCOMPARE(EndOf(ended), TCalcState::Cancelled);
    loop.Start();
    QTest::qWait(10);
    QVERIFY(calculator.Computed.empty());
    QCOMPARE(ended.count(), 1);
}

void TCalculationLoopTest::errorEndsTheLoopAsFailed()
{
    TTestCalculator calculator(TTestCalculator::Labels(3));
    calculator.FailOn = {0, 2};
    TCalculationLoop loop(calculator);
    QSignalSpy ended(&loop, &TCalculationLoop::Ended);
    loop.Start();
    QTRY_COMPARE(ended.count(), 1);
    QCOMPARE(EndOf(ended), TCalcState::Failed);
    QCOMPARE(ended.value(0).value(1).toString(), QStringLiteral("浮動小数点数のエラーです。"));
    QCOMPARE(calculator.Computed, TPairs({{0, 1}}));
    QCOMPARE(loop.GetPairsDone(), quint64(1));
}

void TCalculationLoopTest::stopEndsSilently()
{
    // Stopped inside a pair: that pair is the last, and no end is reported.
    TTestCalculator calculator(TTestCalculator::Labels(5));
    TCalculationLoop loop(calculator);
    QSignalSpy ended(&loop, &TCalculationLoop::Ended);
    calculator.OnPair = [&](TPair pair) {
        if (pair == TPair{0, 3})
            loop.Stop();
    };
    loop.Start();
    QTest::qWait(20);
    QCOMPARE(calculator.Computed.size(), std::size_t(3));
    QCOMPARE(ended.count(), 0);
    QVERIFY(!loop.IsRunning());
}

int RunCalculationLoopTest(int argc, char** argv)
{
    TCalculationLoopTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "TCalculationLoopTest.moc"
