#pragma once
// What the file inspector's fields show (description, title, path, info) and what its lock and
// revert-on-eject switches start at, for the inspected files: one file's own values (placeholders
// where they are empty), or "Multiple Files" with the switches mixed where the files differ.
//
// Threads: any. lock_ is a leaf, held only to copy the texts.
#include "media/library/PLFile.h"

#include <QList>
#include <QString>

#include <mutex>

class FileInspFields {
public:
    // Switch states, as the inspector's.
    enum State : int { Off = 0, On = 1, Mixed = -1 };

    struct Texts {
        QString description, title, path, info;
    };
    struct Described {
        Texts texts;
        int lockedState = On;   // On while the files may be edited
        int revertSettingsState = On;
    };
    // The files must not be empty.
    static Described describe(const QList<PLFilePtr>& files);

    void set(const Texts& texts);
    void clear() { set({}); }
    void setDescription(const QString& description);
    QString description() const;
    QString title() const;
    QString path() const;
    QString info() const;

private:
    mutable std::mutex lock_;
    Texts texts_;
};
