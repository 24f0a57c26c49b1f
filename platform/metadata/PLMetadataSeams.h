#pragma once
// What the metadata index asks of the media library above it. The library sets these at its
// class set-up; unset, the index stores what it reads itself.
#include "platform/foundation/PLSeam.h"

#include <QString>
#include <QVariantMap>

namespace PLMetadataSeams {

// The name of the media kind ("Movie", "Folder") that accepts a file the index has just typed,
// from its fresh record (an attribute map); null for none. Called on the crawling thread, with
// no lock of the index held; it must not touch the disk.
inline const PLSeam<QString(const QVariantMap& record)> kindForRecord{"Metadata.kindForRecord"};

} // namespace PLMetadataSeams
