/*
 * Turns dragged cues into a pasteboard payload and carries out drops of cues and media files on
 * the host's list. Starting a drag stores both archived snapshots and weak references to the live
 * cues. A drop uses the references to move cues within the list, and the snapshots to copy them or
 * bring them in from another list. Payloads are checked for plain values and size before a cue is
 * made from them. Accepting a drop changes the cues but doesn't sort the list or reload the view,
 * which is left to the caller, and it ends the drag by forgetting the live cues.
 */
#include "plugins/cues/CuesOutlineDrops.h"

#include "platform/foundation/PLKeyedArchive.h"
#include "platform/foundation/PLLog.h"
#include "platform/foundation/PLPropertyList.h"
#include "plugins/cues/CuesOutlineRules.h"
#include "plugins/cues/models/CueTypes.h"
#include "plugins/cues/models/CueValue.h"

#include <QMimeData>

#include <algorithm>
#include <optional>

namespace {

// A drag carries at most this many cues: far more than any list a performer builds by hand.
constexpr qsizetype kMaxDraggedCues = 100000;

// Plain values only: a pasteboard from anywhere may carry anything.
bool isPlainValue(const QVariant& v, int depth = 0)
{
    // Bounds the recursion, since the nesting depth comes from the payload. The root is depth 0
    // and depth 64 is the last one accepted.
    if (depth > 64)
        return false;
    switch (v.typeId()) {
    case QMetaType::QString:
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float: return true;
    case QMetaType::QVariantList:
        for (const QVariant& e : v.toList())
            if (!isPlainValue(e, depth + 1))
                return false;
        return true;
    case QMetaType::QVariantMap: {
        const QVariantMap m = v.toMap();
        for (auto it = m.cbegin(); it != m.cend(); ++it)
            if (!isPlainValue(it.value(), depth + 1))
                return false;
        return true;
    }
    // A type not listed above, an invalid variant included, makes the whole payload unacceptable.
    default: return false;
    }
}

// The cue snapshots of a "CueValueDragType" payload; none when it is missing or not plain.
std::optional<QList<QVariantMap>> cueSnapshotsOf(const QMimeData* data)
{
    const QString type = QString::fromLatin1(CuesOutlineDrops::kCueDragType);
    if (!data || !data->hasFormat(type))
        return std::nullopt;
    PLError error;
    const QVariant root = PLKeyedArchive::unarchiveObjectWithData(data->data(type), &error);
    // The type itself is tested because toList() would also convert other types, such as a string
    // list.
    if (root.typeId() != QMetaType::QVariantList || !isPlainValue(root)) {
        PLLog("\t\terr: cue drag payload refused, %s", qPrintable(error.domain));
        return std::nullopt;
    }
    const QVariantList list = root.toList();
    if (list.size() > kMaxDraggedCues)
        return std::nullopt;
    // Entries that aren't maps are passed over, so a readable payload can still give an empty
    // list. Only nullopt makes a copy fall back to the live cues.
    QList<QVariantMap> out;
    for (const QVariant& v : list)
        if (v.typeId() == QMetaType::QVariantMap)
            out.append(v.toMap());
    return out;
}

// The media bin's paths, in order; strings only.
QStringList mediaPathsOf(const QMimeData* data)
{
    const QString type = QString::fromLatin1(CuesOutlineDrops::kFileDragType);
    QStringList out;
    if (!data || !data->hasFormat(type))
        return out;
    const QVariant tree = PLPropertyList::read(data->data(type));
    for (const QVariant& v : tree.toList())
        if (v.typeId() == QMetaType::QString && !v.toString().isEmpty())
            out.append(v.toString());
    return out;
}

} // namespace

QList<CuesOutlineDrops::CuePtr> CuesOutlineDrops::localDragCues() const
{
    QList<CuePtr> out;
    // A cue destroyed since the drag began no longer locks, and one marked deleted is passed over,
    // so a drop never moves either.
    for (const auto& weak : localDragCues_)
        if (const CuePtr cue = weak.lock(); cue && !cue->deleted())
            out.append(cue);
    return out;
}

QMimeData* CuesOutlineDrops::writeItems(const QList<CuePtr>& cues)
{
    QList<std::weak_ptr<CueValue>> items;
    QVariantList snapshots;
    for (const CuePtr& cue : cues) {
        if (!cue || cue->locked())
            continue;
        // Recorded before the snapshot is looked at: a cue whose snapshot is empty can still be
        // moved within this list, though not copied from the payload.
        items.append(cue);
        const QVariantMap snapshot = cue->createSnapshot();
        if (!snapshot.isEmpty())
            snapshots.append(snapshot);
    }
    if (items.isEmpty() || snapshots.isEmpty())
        return nullptr;
    PLError error;
    const QByteArray archive = PLKeyedArchive::archivedDataWithRootObject(snapshots, &error);
    if (archive.isEmpty()) {
        PLLog("\t\terr: couldn't archive dragged cues, %s", qPrintable(error.domain));
        return nullptr;
    }
    // Replaces the previous drag's cues only after archiving has worked. The data returned below
    // belongs to the caller.
    localDragCues_ = items;
    auto* data = new QMimeData;
    data->setData(QString::fromLatin1(kCueDragType), archive);
    return data;
}

int CuesOutlineDrops::validateDrop(const QMimeData* data, const CuePtr& item, int mask) const
{
    if (!data)
        return CuesOutlineRules::OperationNone;
    const std::optional<std::int64_t> kind = item ? std::optional<std::int64_t>(item->type()) : std::nullopt;
    return CuesOutlineRules::validatedDropOperation(mask, kind, data->hasUrls(), data->hasFormat(QString::fromLatin1(kFileDragType)));
}

// *select must be null on entry: acceptMedia() fills it only while it is null and reports success
// by it. Cue data goes before file paths when a drag carries both.
bool CuesOutlineDrops::accept(const QMimeData* data, const CuePtr& item, const CuePtr& reference, int childIndex, bool copy,
                              CuePtr* select)
{
    bool accepted = false;
    if (data && data->hasFormat(QString::fromLatin1(kCueDragType)))
        accepted = acceptCues(data, item, reference, childIndex, copy);
    else if (data && data->hasFormat(QString::fromLatin1(kFileDragType))) {
        const QStringList paths = mediaPathsOf(data);
        accepted = !paths.isEmpty() && acceptMedia(paths, item, reference, select);
    }
    // Forgotten after a declined drop too, so that the next drop from another list isn't taken for
    // a move of these cues.
    localDragCues_.clear();
    return accepted;
}

bool CuesOutlineDrops::acceptCues(const QMimeData* data, const CuePtr& item, const CuePtr& reference, int childIndex, bool copy)
{
    // Dropped cues are placed by the reference's start time, or from 0 when there is none.
    const double t = reference ? reference->startTime() : 0.0;
    const QList<CuePtr> local = localDragCues();
    const std::optional<QList<QVariantMap>> pasted = cueSnapshotsOf(data);
    // A move from another list has nothing of this list to move: its cues are copied here.
    if (!copy && local.isEmpty()) {
        if (!pasted || pasted->isEmpty())
            return false;
        copy = true;
    }
    const bool intoGroup = reference && reference->isGroup();
    if (copy) {
        QList<QVariantMap> snapshots;
        QList<double> starts;
        // The payload holds the cues as they were when the drag began, so it is preferred to their
        // present state.
        if (pasted) {
            snapshots = *pasted;
            for (const QVariantMap& s : snapshots)
                starts.append(s.value(QStringLiteral("startTime1")).toDouble());
        } else {
            for (const CuePtr& cue : local) {
                snapshots.append(cue->createSnapshot());
                starts.append(cue->startTime());
            }
        }
        const QList<double> times = CuesOutlineRules::copiedStartTimes(starts, t);
        QList<CuePtr> copies;
        for (qsizetype i = 0; i < snapshots.size(); ++i) {
            const CuePtr cue = host_.createCueAtStartTime(t);
            if (!cue)
                continue;
            cue->loadSnapshot(snapshots.at(i));
            // A group never goes into a group: it would leave the list's flat time line.
            if (intoGroup && cue->isGroup()) {
                cue->prepareToBeDeleted();
                continue;
            }
            // Set after loading so that it overrides a time from the snapshot. The index follows
            // the snapshots, so a skipped one doesn't shift the times of those after it.
            cue->setStartTime(times.at(i));
            copies.append(cue);
        }
        if (copies.isEmpty())
            return false;
        // A negative childIndex, which names no position among the sub-cues, becomes 0.
        if (intoGroup)
            reference->insertSubCues(copies, std::max(0, childIndex));
        else {
            host_.appendCues(copies);
            host_.insertCuesAtTime(copies, t, childIndex);
        }
        return true;
    }
    if (item && item->isGroup()) {
        QList<CuePtr> moving;
        // The target can't go into itself, nor a group into a group. If nothing else was dragged,
        // the drop is declined before any cue is touched.
        for (const CuePtr& cue : local)
            if (cue != item && !cue->isGroup())
                moving.append(cue);
        if (moving.isEmpty())
            return false;
        // Taking the cues out comes before putting them in, because the target is itself a group
        // and would lose them again.
        for (const CuePtr& group : host_.cuesArray())
            if (group && group->isGroup())
                group->removeSubCues(moving);
        host_.removeTopLevelCues(moving);
        item->insertSubCues(moving, std::max(0, childIndex));
        return true;
    }
    QList<CuePtr> appended;
    // Cues from inside groups join the top level here. Those already there are only placed anew
    // below, which avoids listing them twice.
    for (const CuePtr& cue : local)
        if (const CuePtr group = cue->parentCue()) {
            group->removeSubCue(cue);
            appended.append(cue);
        }
    if (!appended.isEmpty())
        host_.appendCues(appended);
    host_.insertCuesAtTime(local, t, childIndex);
    return true;
}

bool CuesOutlineDrops::acceptMedia(const QStringList& paths, const CuePtr& item, const CuePtr& reference, CuePtr* select)
{
    // The first path replaces the clip of the media cue dropped on, unless that cue is locked; any
    // further paths are ignored. The paths must not be empty, which accept() checks.
    if (item && item->type() == CueTypes::Media) {
        if (item->locked())
            return false;
        item->setFilePath(paths.first());
        *select = item;
        return true;
    }
    QString target;
    if (reference && reference->type() == CueTypes::Media)
        target = reference->targetName();
    else
        for (const auto& entry : host_.targetsMenu())
            if (entry.kind == CueTypes::Media) {
                target = entry.title;
                break;
            }
    double start = 0.0;
    if (reference)
        start = reference->startTime();
    else if (const QList<CuePtr> list = host_.sortedFilteredCues(); !list.isEmpty())
        start = list.last()->startTime();
    // Unknown durations keep an empty entry, so times.at(i) below belongs to paths.at(i).
    QList<std::optional<double>> durations;
    for (const QString& path : paths)
        durations.append(host_.mediaDurationAtPath(path));
    const QList<double> times = CuesOutlineRules::droppedClipStartTimes(start, durations);
    const bool intoGroup = item && item->isGroup();
    for (qsizetype i = 0; i < paths.size(); ++i) {
        const CuePtr cue = host_.createCueAtStartTime(times.at(i));
        if (!cue)
            continue;
        // Remembers the first cue made, or the group when the clips go into one. A path for which
        // the host makes no cue is skipped without stopping the rest.
        if (!*select)
            *select = intoGroup ? item : cue;
        if (intoGroup) {
            item->insertSubCue(cue);
            if (i == 0)
                cue->setTargetName(target);
        } else {
            host_.appendCues({cue});
            cue->setTargetName(target);
        }
        cue->setType(CueTypes::Media);
        cue->setFilePath(paths.at(i));
    }
    return bool(*select);
}
