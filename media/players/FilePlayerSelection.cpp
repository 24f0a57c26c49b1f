/*
 * Decides what a player shows for a set of files. An empty set ejects and a single file loads
 * directly; with several, the type and path of the media behind each are compared with the first
 * one's. The result picks between loading the first file and ejecting, sets the player kind, and
 * may tell the delegate of a null file.
 */
#include "media/players/FilePlayerSelection.h"

#include "media/players/FilePlayer.h"
#include "media/players/FilePlayerInternal.h"
#include "media/players/FilePlayerLoadChain.h"

#include <optional>
#include <utility>

using namespace FilePlayerDetail;

void FilePlayerSelection::load(FilePlayer& fp, const PLFileArray& files)
{
    if (fp.deleted())
        return;
    if (files.isEmpty() || !files.first()) {
        fp.loadChain_->ejectInline();
        return;
    }
    if (files.size() == 1) {
        // A refused claim means nothing is loaded; a granted one must be released after the inline
        // run.
        if (fp.loadChain_->claimForRestore()) {
            fp.loadChain_->runInline(files.first(), true);
            fp.loadChain_->releaseRestoreClaim();
        }
        return;
    }
    // Files are judged by their media, so two clips of one movie give equal pairs. Without media
    // the pair is 0 and an empty path.
    const auto effective = [](const PLFilePtr& f) {
        const auto media = mediaOf(f);
        return std::make_pair(media ? media->type() : qint64(0), media ? media->filePath() : QString());
    };
    const auto [firstType, firstPath] = effective(files.first());
    bool uniform = true, pathsAgree = true;
    for (const auto& f : files) {
        const auto [t, path] = effective(f);
        // The element of another type still counts for the paths: a movie and an image never
        // name one thing.
        if (path != firstPath)
            pathsAgree = false;
        if (t != firstType) {
            uniform = false;
            break;
        }
    }
    const auto d = fp.delegate();
    if (!uniform) {
        fp.loadChain_->ejectInline();
        if (!pathsAgree && d)
            d->filePlayerLoadedNewFile(&fp, nullptr);
        return;
    }
    // Texts show the first one even when their paths differ, while types 0, 6, 9 and 29 are not
    // shown even when the paths agree.
    const bool isText = firstType == PLFile::typeText;
    const bool never = firstType == 0 || firstType == 6 || firstType == 9 || firstType == 29;
    const bool shown = (isText || pathsAgree) && !never;
    if (!shown)
        fp.loadChain_->ejectInline();
    std::optional<qint64> kind;
    switch (firstType) {
    case 1: case 36: case 38: kind = MediaSourceType::movie; break;
    case 2: case 4: kind = MediaSourceType::quartzComposer; break;
    case 3: kind = MediaSourceType::image; break;
    case 8: kind = MediaSourceType::coreImage; break;
    case 34: kind = MediaSourceType::isf; break;
    case 37: kind = MediaSourceType::vuo; break;
    case 45: kind = MediaSourceType::touchDesigner; break;
    case 0: kind = MediaSourceType::none; break;
    default:
        if (isLiveType(firstType))
            kind = MediaSourceType::receiver;
        break;
    }
    // Applied even when nothing is shown: two different movies leave the layer empty but with the
    // movie kind chosen.
    if (kind)
        fp._useSourceType(*kind);
    if (shown && fp.currentSource() && fp.loadChain_->claimForRestore()) {
        fp.loadChain_->runInline(files.first(), true);
        fp.loadChain_->releaseRestoreClaim();
    }
    // Texts are left out because their first file was picked for loading despite the differing
    // paths.
    if (!isText && !pathsAgree && d)
        d->filePlayerLoadedNewFile(&fp, nullptr);
}
