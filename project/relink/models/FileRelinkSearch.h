#pragma once
// The relinking's search for moved media, apart from its window: the folders a moved file is
// looked for in (the project's, those of the other clips' media, the user's media folders), one
// walk of them per run for the names of every clip queued then, the files of that walk that match
// one missing clip, the automatic choice among results and the related-files rule.
//
// Threads: any. The walk's results and the project path sit behind a leaf lock, not held while
// walking.
#include "media/library/PLFile.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <mutex>

class FileRelinkSearch {
public:
    // "a/b/name.tar.gz" -> "name.tar".
    static QString baseName(const QString& path);
    // The related-files rule: the candidate path for `otherMissing` after `oldPath` was relinked
    // to `newPath`; null when there is none.
    static QString relatedCandidatePath(const QString& oldPath, const QString& newPath, const QString& otherMissing);
    // Automatic resolution's choice among results for the missing path: an exact base name first,
    // else the longest common prefix, else the first; results that may not be relinked
    // automatically are passed over. -1 for none.
    static qsizetype chooseResult(const PLFileArray& results, const QString& missingPath);

    // The project of the last load (null: unsaved); its folder is searched first.
    void setProjectPath(const QString& path);
    // The places a moved media folder is looked for when the index knows nothing of it.
    QStringList movedFileSearchFolders() const;
    // The files in those folders named as any clip of `queue`: walked once per run `generation`
    // (later calls of the run answer the same), up to 256; `cancelled` stops a walk.
    QStringList namedFilesForRun(const PLFileArray& queue, quint64 generation, const std::function<bool()>& cancelled);
    // Of `found`, the files named as `missingPath` that the library knows, present, not `media`
    // itself and of its kind (when it has one).
    static PLFileArray candidatesFor(const PLFilePtr& media, const QString& missingPath, const QStringList& found);

private:
    mutable std::mutex lock_;   // a leaf
    quint64 walkGeneration_ = 0;
    QStringList walkFound_;
    QString projectPath_;
};
