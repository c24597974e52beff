#pragma once
// The folder of the file last opened or saved, kept between runs in the
// user's settings, so that the file dialogs start where the user left off.
class QFileDialog;
class QString;

class TLastFolder {
public:
    // The folder remembered, if it still exists; empty otherwise.
    static QString Get();
    // Remembers the folder that holds `path`, or `path` itself when it is a folder.
    static void Remember(const QString& path);
    // Lets `dialog` start in the remembered folder, if there is one.
    static void StartIn(QFileDialog* dialog);
};
