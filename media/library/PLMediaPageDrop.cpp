/*
 * Sorts the nodes in one pass, keeping their order within each list, and asks `stopped` before
 * each node; a stop discards everything sorted so far.
 */
#include "media/library/PLMediaPageDrop.h"

#include "media/library/PLMediaPageRecents.h"

std::optional<PLMediaPageDrop> PLMediaPageDrop::sort(const PLFileArray& nodes, bool copy, const PLFilePtr& list,
                                                     const std::function<bool()>& stopped)
{
    PLMediaPageDrop out;
    for (const PLFilePtr& node : nodes) {
        if (stopped())
            return std::nullopt;
        if (node->type() == PLFile::typeClip) {
            // A clip moves only if `list` is among its path components; a copy, a clip without a
            // parent or a null `list` falls through to forClips.
            if (!copy && node->parent() && list && node->pathComponents().contains(list)) {
                out.clipsToMove.append(node);
            } else {
                out.forClips.append(node);
                if (node->isDiskBased())
                    out.recentFiles.append(node->filePath());
            }
        } else if (node->isDirectory()) {
            (copy ? out.foldersForPages : out.forClips).append(node);
            // Noted whichever list the folder went to, so copying and not copying fill the recents
            // alike.
            if (PLMediaPageRecents::recentable(node))
                out.recentFolders.append(node->filePath());
        } else {
            out.forClips.append(node);
            if (PLMediaPageRecents::recentable(node))
                out.recentFiles.append(node->filePath());
        }
    }
    return out;
}
