#pragma once
// How the file inspector reads and writes the inspected files' attributes as a whole: the values
// all of them agree on, the state of the FX-chain attribute across them, and the write-back of a
// file's stored keys from the inspector's current values.
//
// Threads: any; the files guard their own attributes.
#include "media/library/PLFile.h"

#include <QList>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <functional>

class FileInspFileAttributes {
public:
    static constexpr const char* kFXChainKey = "FXChain";

    // The attributes every file holds with one value (none for no files).
    static QVariantMap agreed(const QList<PLFilePtr>& files);
    // Off: no file holds the chain; On: all hold the same; Mixed otherwise (the inspector's states).
    static int fxChainState(const QList<PLFilePtr>& files);
    // Each key the file stores is written again from valueFor (invalid: left). Nothing for a
    // read-only file.
    static void writeStoredKeys(const PLFilePtr& file, const std::function<QVariant(const QString& key)>& valueFor);
};
