#pragma once
// The application object. An exception that leaves a command or an event
// handler is shown to the user with its message, and the program goes on.
#include <QApplication>

#include <exception>
#include <functional>

class TApplication : public QApplication {
public:
    TApplication(int& argc, char** argv);

    bool notify(QObject* receiver, QEvent* event) override;

    // Shows the message of the exception being handled (call inside a catch).
    static void ShowCurrentException();

    // Runs a command; an exception it throws is shown instead of leaving it.
    // Returns false when the command ended with an exception.
    static bool Guard(const std::function<void()>& command);
};
