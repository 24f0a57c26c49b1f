#pragma once
// Drag and drop of the cue outline: cues written as "CueValueDragType" snapshots (the list's own
// cues remembered to be moved), drops of cues moved or copied within and between lists, and clips
// dropped from the media bin as media cues. Works on the host's cues; the outline controller
// reloads and selects afterwards. A payload from outside is checked: plain values only, at most
// a bounded number of cues. Main thread.
#include "plugins/cues/CuesOutlineHost.h"

#include <QList>
#include <QStringList>

#include <memory>

class QMimeData;

class CuesOutlineDrops {
public:
    static constexpr const char* kCueDragType = "CueValueDragType";
    static constexpr const char* kFileDragType = "com.palund.PLFileDragType";
    using CuePtr = CuesOutlineHost::CuePtr;

    // `host` outlives the drops (non-owning: the controller's host).
    explicit CuesOutlineDrops(CuesOutlineHost& host) : host_(host) {}

    // The "CueValueDragType" payload of the unlocked cues; null when none is left.
    QMimeData* writeItems(const QList<CuePtr>& cues);
    // A proposed drop onto `item` (none: between or below top-level rows); the answer in the
    // operation bits of CuesOutlineRules.
    int validateDrop(const QMimeData* data, const CuePtr& item, int mask) const;
    // Carries a drop out onto `item`, or near `reference` (the row it refers to) at `childIndex`;
    // `copy` when the drag asked for copies. Sets `select` to the cue to show. Forgets the list's
    // own dragged cues either way. False when declined.
    bool accept(const QMimeData* data, const CuePtr& item, const CuePtr& reference, int childIndex, bool copy,
                CuePtr* select);
    QList<CuePtr> localDragCues() const;

private:
    bool acceptCues(const QMimeData* data, const CuePtr& item, const CuePtr& reference, int childIndex, bool copy);
    bool acceptMedia(const QStringList& paths, const CuePtr& item, const CuePtr& reference, CuePtr* select);

    CuesOutlineHost& host_;
    QList<std::weak_ptr<CueValue>> localDragCues_;
};
