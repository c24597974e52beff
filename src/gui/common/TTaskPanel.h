#pragma once
// A long piece of work of a window, run on a pool thread (QtConcurrent) while
// the window shows what it does, how far it has come and a cancel button
// ("キャンセル", or Escape while the panel is shown). A panel runs one piece at
// a time; the window disables the commands that would disturb it while
// IsBusy() (BusyChanged tells when). The event loop is never held up: the
// progress is read from a timer, and the result comes back through a
// QFutureWatcher.
#include <QFutureWatcher>
#include <QString>
#include <QWidget>
#include <QtConcurrent/QtConcurrentRun>

#include <atomic>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <utility>

class QLabel;
class QProgressBar;
class QPushButton;
class QShortcut;
class QTimer;

// Thrown by a piece of work that stops because it was cancelled.
struct ETaskCancelled { };

// What a piece of work sees of its panel, from the thread it runs on.
class TTaskControl {
public:
    // How far the work has come, from 0 to 1; shown at the panel's next tick.
    // Until the first call the bar only shows that something goes on.
    void SetProgress(double fraction);
    // A stretch of the work that cannot tell how far it has come.
    void SetBusy() { FPerMille.store(-1, std::memory_order_relaxed); }
    // The user cancelled: the work should end soon, by throwing ETaskCancelled.
    bool IsCancelled() const { return FCancelled.load(std::memory_order_relaxed); }
    // Throws ETaskCancelled once the user has cancelled.
    void CheckCancelled() const;

    // The same as a stop token, for work that takes one.
    std::stop_token GetStopToken() const { return FStop.get_token(); }

    void Cancel()
    {
        FCancelled.store(true, std::memory_order_relaxed);
        FStop.request_stop();
    }
    // Per mille, or -1 before the first SetProgress.
    int GetPerMille() const { return FPerMille.load(std::memory_order_relaxed); }

private:
    std::atomic<bool> FCancelled{false};
    std::atomic<int> FPerMille{-1};
    std::stop_source FStop;
};

class TTaskPanel : public QWidget {
    Q_OBJECT
public:
    explicit TTaskPanel(QWidget* parent = nullptr);
    // A piece still running (the window is going away regardless) is
    // cancelled and waited for.
    ~TTaskPanel() override;

    using TFailed = std::function<void(const std::exception_ptr& error)>;

    // Runs `work` on a pool thread and shows `caption` until it ends. Then,
    // on this thread and with the panel idle again: `done` with what the work
    // returned, `failed` with what it threw, `cancelled` when it threw
    // ETaskCancelled. False, with nothing run, while busy.
    template<class T>
    bool Run(const QString& caption, std::function<T(TTaskControl&)> work, std::function<void(T&)> done,
             TFailed failed = {}, std::function<void()> cancelled = {});

    bool IsBusy() const { return FControl != nullptr; }
    QString GetCaption() const;

public slots:
    // Asks the running piece to stop; its result is dropped.
    void Cancel();

signals:
    void BusyChanged(bool busy);
    // A piece has ended and its callback has run.
    void Ended();

private:
    void Begin(const QString& caption, std::shared_ptr<TTaskControl> control, QFutureWatcherBase* watcher);
    void Finish();
    void Tick();

    std::shared_ptr<TTaskControl> FControl;
    QFutureWatcherBase* FWatcher = nullptr;
    QTimer* FTimer = nullptr;
    QLabel* LabelTask = nullptr;
    QProgressBar* ProgressBarTask = nullptr;
    QPushButton* BtnTaskCancel = nullptr;
    QShortcut* ShortcutTaskCancel = nullptr;
};

template<class T>
bool TTaskPanel::Run(const QString& caption, std::function<T(TTaskControl&)> work, std::function<void(T&)> done,
                     TFailed failed, std::function<void()> cancelled)
{
    if (IsBusy())
        return false;
    struct TOutcome {
        std::optional<T> Value;
        std::exception_ptr Error;
        bool Cancelled = false;
    };
    auto control = std::make_shared<TTaskControl>();
    auto* watcher = new QFutureWatcher<std::shared_ptr<TOutcome>>(this);
    connect(watcher, &QFutureWatcherBase::finished, this,
            [this, watcher, done = std::move(done), failed = std::move(failed), cancelled = std::move(cancelled)] {
                const std::shared_ptr<TOutcome> outcome = watcher->result();
                watcher->deleteLater();
                Finish();
                if (outcome->Value)
                    done(*outcome->Value);
                else if (outcome->Error && failed)
                    failed(outcome->Error);
                else if (outcome->Cancelled && cancelled)
                    cancelled();
                emit Ended();
            });
    Begin(caption, control, watcher);
    watcher->setFuture(QtConcurrent::run([control, work = std::move(work)] {
        auto outcome = std::make_shared<TOutcome>();
        try {
            control->CheckCancelled();
            outcome->Value.emplace(work(*control));
        } catch (const ETaskCancelled&) {
            outcome->Cancelled = true;
        } catch (...) {
            outcome->Error = std::current_exception();
        }
        return outcome;
    }));
    return true;
}
