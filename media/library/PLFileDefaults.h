#pragma once
// What a new library node starts with, from the performer's preferences (the "FileDefault..."
// and "FileMaxImageSizeMode" user defaults): frame rate, size and sizing mode, and the lock and
// revert-on-eject states when the preferences set them. Read once per node; any thread.
#include <QSizeF>
#include <QtGlobal>

#include <optional>

struct PLFileDefaults {
    qint64 sizingMode = 0;
    QSizeF size{0, 0};
    double fps = 30.0;
    std::optional<bool> locked;
    bool revertOnEject = true;

    static PLFileDefaults fromUserDefaults();
};
