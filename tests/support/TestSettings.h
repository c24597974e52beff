#pragma once
// Keeps a test program's settings away from the user's: everything written
// through QSettings (the program's own and the file dialog's) goes to a
// temporary folder that is removed at the end. Make it first thing in main,
// before any settings are read.
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>

class TTestSettings {
public:
    TTestSettings()
    {
        QStandardPaths::setTestModeEnabled(true);
        for (const QSettings::Format format : {QSettings::NativeFormat, QSettings::IniFormat}) {
            QSettings::setPath(format, QSettings::UserScope, FFolder.filePath(QStringLiteral("user")));
            QSettings::setPath(format, QSettings::SystemScope, FFolder.filePath(QStringLiteral("system")));
        }
    }

private:
    QTemporaryDir FFolder;
};
