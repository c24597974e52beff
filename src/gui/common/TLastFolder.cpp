#include "common/TLastFolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QSettings>
#include <QString>

namespace {

const QString Key = QStringLiteral("Folders/LastUsed");

// The application's shown name is provisional; the settings file keeps a
// name of its own so that a new name does not lose them.
QSettings UserSettings()
{
    return QSettings(QSettings::UserScope, QCoreApplication::organizationName(), QStringLiteral("Tavrin"));
}

}  // namespace

QString TLastFolder::Get()
{
    const QString folder = UserSettings().value(Key).toString();
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        return {};
    return folder;
}

void TLastFolder::Remember(const QString& path)
{
    if (path.isEmpty())
        return;
    const QFileInfo info(path);
    const QString folder = info.isDir() ? info.absoluteFilePath() : info.absolutePath();
    QSettings settings = UserSettings();
    settings.setValue(Key, QDir::cleanPath(folder));
}

void TLastFolder::StartIn(QFileDialog* dialog)
{
    const QString folder = Get();
    if (!folder.isEmpty())
        dialog->setDirectory(folder);
}
