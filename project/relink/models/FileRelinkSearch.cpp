/*
 * Finds where missing clips' media may have gone, by name and by path, without relinking anything
 * itself. One folder walk gathers the paths named like any queued clip and is remembered with its
 * run generation; candidatesFor then narrows that shared list to library files fitting one clip,
 * and chooseResult picks an index among such results. The path rules are pure string work, while
 * the remembered walk and the project path are members guarded by lock_.
 */
#include "project/relink/models/FileRelinkSearch.h"

#include "media/library/PLFileClip.h"
#include "media/library/PLFileManager.h"
#include "media/library/PLPageController.h"
#include "platform/foundation/PLLog.h"
#include "platform/metadata/PLFolderNameSearch.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

QString FileRelinkSearch::baseName(const QString& path)
{
    return QFileInfo(path).completeBaseName();
}

// Swaps the part of the path that changed, by length. With "/a/old/x.mov" relinked to
// "/b/old/x.mov" and "/a/old/y.mov" missing, the shared prefix is "/a/old/"; the five characters
// of "x.mov" are cut from the new path and "y.mov" is added, giving "/b/old/y.mov".
QString FileRelinkSearch::relatedCandidatePath(const QString& oldPath, const QString& newPath, const QString& otherMissing)
{
    qsizetype n = 0;
    const qsizetype max = std::min(oldPath.size(), otherMissing.size());
    while (n < max && oldPath.at(n) == otherMissing.at(n))
        ++n;
    if (n == 0)
        return {};
    const QString rest = otherMissing.mid(n);
    const QString oldRest = oldPath.mid(n);
    // Nothing of the new path would be left to serve as the folder part.
    if (oldRest.size() >= newPath.size())
        return {};
    return newPath.left(newPath.size() - oldRest.size()) + rest;
}

qsizetype FileRelinkSearch::chooseResult(const PLFileArray& results, const QString& missingPath)
{
    if (results.isEmpty())
        return -1;
    const QString base = baseName(missingPath);
    qsizetype remembered = -1;
    // Starts below zero so that a result sharing no leading character can still be remembered.
    qsizetype rememberedLength = -1;
    for (qsizetype i = 0; i < results.size(); ++i) {
        const PLFilePtr& r = results.at(i);
        if (!r || !r->allowAutomaticRelinking())
            continue;
        const QString path = r->filePath();
        if (baseName(path) == base)
            return i;
        qsizetype n = 0;
        const qsizetype max = std::min(path.size(), missingPath.size());
        while (n < max && path.at(n) == missingPath.at(n))
            ++n;
        // Strictly greater, so the earlier result wins a tie.
        if (n > rememberedLength) {
            remembered = i;
            rememberedLength = n;
        }
    }
    return remembered >= 0 ? remembered : 0;
}

void FileRelinkSearch::setProjectPath(const QString& path)
{
    std::lock_guard g(lock_);
    projectPath_ = path;
}

QStringList FileRelinkSearch::movedFileSearchFolders() const
{
    QStringList folders;
    {
        // Held just for the project path; the library's pages are read after it is released.
        std::lock_guard g(lock_);
        if (!projectPath_.isEmpty())
            folders << QFileInfo(projectPath_).absolutePath();
    }
    if (const auto pages = PLPageController::defaultController())
        for (const PLFilePtr& page : pages->contents())
            if (page)
                for (const PLFilePtr& f : page->contents())
                    if (const auto other = std::dynamic_pointer_cast<PLFileClip>(f)) {
                        const QString path = other->mediaFilePath();
                        // A relative path would be resolved against the working directory and add
                        // an unrelated folder.
                        if (!path.isEmpty() && QDir::isAbsolutePath(path))
                            folders << QFileInfo(path).absolutePath();
                    }
    for (const auto where : {QStandardPaths::MoviesLocation, QStandardPaths::PicturesLocation,
                             QStandardPaths::DocumentsLocation, QStandardPaths::HomeLocation})
        folders << QStandardPaths::writableLocation(where);
    // Keeps the first occurrence of each folder, so the project's folder stays in front.
    folders.removeDuplicates();
    return folders;
}

QStringList FileRelinkSearch::namedFilesForRun(const PLFileArray& queue, quint64 generation,
                                               const std::function<bool()>& cancelled)
{
    std::unique_lock g(lock_);
    // Run generations start at 1 and walkGeneration_ at 0, so the first call walks.
    if (walkGeneration_ != generation) {
        // lock_ is not recursive and movedFileSearchFolders() takes it too, so holding it here
        // would deadlock.
        g.unlock();
        // The names of every clip of the run at once: one walk serves them all.
        QStringList names, bases;
        for (const PLFilePtr& f : queue)
            if (const auto c = std::dynamic_pointer_cast<PLFileClip>(f); c && !c->mediaFilePath().isEmpty()) {
                names << QFileInfo(c->mediaFilePath()).fileName();
                bases << baseName(c->mediaFilePath());
            }
        const QStringList folders = movedFileSearchFolders();
        PLFolderNameSearch::Limits limits;
        limits.maxResults = 256;
        const QStringList walked = PLFolderNameSearch::find(names, bases, folders, limits, cancelled);
        PLLog("\t\trelinking: %lld files named as missing ones in %lld folders", qint64(walked.size()), qint64(folders.size()));
        g.lock();
        walkGeneration_ = generation;
        walkFound_ = walked;
    }
    return walkFound_;
}

PLFileArray FileRelinkSearch::candidatesFor(const PLFilePtr& media, const QString& missingPath, const QStringList& found)
{
    const QStringList names{QFileInfo(missingPath).fileName()}, bases{baseName(missingPath)};
    PLFileArray files;
    const auto manager = PLFileManager::defaultManager();
    for (const QString& path : found) {
        // The list serves every clip of the run, so names belonging to the others are dropped
        // here.
        if (!PLFolderNameSearch::nameMatches(QFileInfo(path).fileName(), names, bases))
            continue;
        const PLFilePtr f = manager->fileAtPath(path);
        // Excludes the missing media object itself by identity; media without a kind accepts any
        // kind.
        if (f && f.get() != media.get() && f->status() != PLFile::statusMissing
            && (media->kind().isEmpty() || f->kind() == media->kind()))
            files.append(f);
    }
    return files;
}
