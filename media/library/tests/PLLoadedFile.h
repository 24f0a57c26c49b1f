#pragma once
// A node of a kind made for a path and loaded at once on the calling thread, as a loading queue
// would (`queued` picks the load, or the load and cache step). Null when the kind refuses the path.
#include "media/library/PLFile.h"

#include <memory>

template <class Kind>
std::shared_ptr<Kind> loadedFile(const QString& path, qint64 queued = PLFile::statusLoadQueued)
{
    auto file = std::dynamic_pointer_cast<Kind>(Kind::fileClass().createWithPath(path));
    if (file) {
        file->setStatus(queued);
        file->loadIfNeeded();
    }
    return file;
}
