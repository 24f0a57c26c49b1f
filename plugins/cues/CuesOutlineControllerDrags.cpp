// The cue outline's mouse handling and its drags: the media menu, the context menu, data-source
// drags of a cue's target, cue drags between and within lists, and clips dropped from the media
// bin.
#include "plugins/cues/CuesOutlineController.h"

#include "control/routing/BoolNodeReceiver.h"
#include "control/routing/ColorNodeReceiver.h"
#include "control/routing/DataSourceDrag.h"
#include "control/routing/FloatNodeReceiver.h"
#include "control/routing/StringNodeReceiver.h"
#include "platform/foundation/MainThread.h"
#include "platform/foundation/PLKeyedArchive.h"
#include "platform/foundation/PLLog.h"
#include "platform/foundation/PLPropertyList.h"
#include "plugins/cues/models/CueTypes.h"
#include "plugins/cues/models/CueValue.h"

#include <QAction>
#include <QItemSelectionModel>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>

namespace {

// Data-source drags come from the Control key, which is Meta here.
constexpr Qt::KeyboardModifier kControlKey = Qt::MetaModifier;
// A drag carries at most this many cues: far more than any list a performer builds by hand.
constexpr qsizetype kMaxDraggedCues = 100000;

// Plain values only: a pasteboard from anywhere may carry anything.
bool isPlainValue(const QVariant& v, int depth = 0)
{
    // The root counts as depth 0, so a value 64 levels down still passes and one at 65 refuses the
    // payload. Without the limit, deeply nested lists could recurse until the stack runs out. Cue
    // payloads are shallow: the list at 0, a snapshot's map at 1, its values at 2 and a little
    // below.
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
    // Invalid variants, byte arrays and custom types end here. One such value refuses the whole
    // payload, not just the cue that holds it.
    default: return false;
    }
}

// The cue snapshots of a "CueValueDragType" payload; none when it is missing or not plain.
std::optional<QList<QVariantMap>> cueSnapshotsOf(const QMimeData* data)
{
    const QString type = QString::fromLatin1(CuesOutlineController::kCueDragType);
    if (!data || !data->hasFormat(type))
        return std::nullopt;
    PLError error;
    const QVariant root = PLKeyedArchive::unarchiveObjectWithData(data->data(type), &error);
    if (root.typeId() != QMetaType::QVariantList || !isPlainValue(root)) {
        PLLog("\t\terr: cue drag payload refused, %s", qPrintable(error.domain));
        return std::nullopt;
    }
    const QVariantList list = root.toList();
    // Over the cap the payload is refused whole, not cut short: 100000 entries pass, 100001 do
    // not.
    if (list.size() > kMaxDraggedCues)
        return std::nullopt;
    // Entries that aren't maps are skipped, so the result can be shorter than the payload or even
    // empty. An empty list is not the same as nullopt: when copying, _acceptCueDrop() falls back
    // to the live cues only for nullopt.
    QList<QVariantMap> out;
    for (const QVariant& v : list)
        if (v.typeId() == QMetaType::QVariantMap)
            out.append(v.toMap());
    return out;
}

// The media bin's paths, in order; strings only.
QStringList mediaPathsOf(const QMimeData* data)
{
    const QString type = QString::fromLatin1(CuesOutlineController::kFileDragType);
    QStringList out;
    if (!data || !data->hasFormat(type))
        return out;
    const QVariant tree = PLPropertyList::read(data->data(type));
    // A root that can't convert to a list gives an empty one here, so no paths come out and
    // acceptDrop() declines the drop.
    for (const QVariant& v : tree.toList())
        if (v.typeId() == QMetaType::QString && !v.toString().isEmpty())
            out.append(v.toString());
    return out;
}

} // namespace

// ---- mouse

bool CuesOutlineController::outlineViewShouldMouseDown(PLNSCuesOutlineView* view, QMouseEvent* event)
{
    (void)view;
    actingAsDSDragSource_ = false;
    if (event->modifiers() & kControlKey) {
        // startDSDrag() finds the dragged cue by this point, so it must be stored even though the
        // press itself is turned down.
        mouseDownLoc_ = event->position().toPoint();
        return false;   // a Control-drag becomes a data-source drag
    }
    return true;
}

void CuesOutlineController::outlineViewMouseDown(PLNSOutlineView* view, QMouseEvent* event)
{
    (void)view;
    mouseDownLoc_ = event->position().toPoint();
    if (event->button() != Qt::LeftButton || !view_)
        return;
    const QModelIndex index = view_->indexAt(mouseDownLoc_);
    const CuePtr cue = cueAtIndex(index);
    if (!cue || index.column() != ValueColumn || cue->type() != CueTypes::Media)
        return;
    // Qt::ControlModifier is the Command key on macOS, not the kControlKey tested elsewhere here.
    // With it held, the file is inspected and no menu opens.
    if (event->modifiers() & Qt::ControlModifier) {
        host_.inspectMediaFile(cue);
        return;
    }
    // popup() returns at once. The choice arrives later through fileMenuUsed().
    if (QMenu* menu = makeMediaMenu(cue))
        menu->popup(view_->viewport()->mapToGlobal(mouseDownLoc_));
}

bool CuesOutlineController::outlineViewMouseDragged(PLNSCuesOutlineView* view, QMouseEvent* event)
{
    (void)view;
    if (!(event->modifiers() & kControlKey))
        return false;
    // startDSDrag() sets the flag before anything else, so further moves of the same drag don't
    // start a second session.
    if (!actingAsDSDragSource_)
        startDSDrag(event->position().toPoint());
    return true;
}

// A right-button drag needs no modifier to become a data-source drag.
void CuesOutlineController::outlineViewRightMouseDragged(PLNSCuesOutlineView* view, QMouseEvent* event)
{
    (void)view;
    if (!actingAsDSDragSource_)
        startDSDrag(event->position().toPoint());
}

void CuesOutlineController::outlineViewMouseUp(PLNSCuesOutlineView* view, QMouseEvent* event)
{
    if (event->modifiers() & kControlKey) {
        // After a Control-drag this call only clears the flag, since the flag is still set and the
        // menu is skipped.
        outlineViewShouldRightMouseUp(view, event);   // Control-click opens the context menu
        return;
    }
    actingAsDSDragSource_ = false;
}

bool CuesOutlineController::outlineViewShouldRightMouseDown(PLNSCuesOutlineView* view, QMouseEvent* event)
{
    actingAsDSDragSource_ = false;
    mouseDownLoc_ = event->position().toPoint();
    // True only where no row lies under the pointer. On a row, the selection is left to
    // _openContextMenu(), which is reached when the button goes up.
    return !view->indexAt(mouseDownLoc_).isValid();
}

bool CuesOutlineController::outlineViewShouldRightMouseUp(PLNSCuesOutlineView* view, QMouseEvent* event)
{
    (void)view;
    // The press became a drag, perhaps one with nothing to offer, so its release must not open a
    // menu.
    if (actingAsDSDragSource_) {
        actingAsDSDragSource_ = false;
        return false;
    }
    // What the menu needs is copied out of the event, which doesn't outlive this handler, while
    // the lambda may run after it.
    const QPoint pos = event->position().toPoint();
    const QPoint global = event->globalPosition().toPoint();
    const Qt::KeyboardModifiers modifiers = event->modifiers();
    // life_ ends with the controller. The weak copy lets the lambda notice that before it touches
    // any member.
    std::weak_ptr<void> life = life_;
    runOnMain(
        [this, life, pos, global, modifiers] {
            if (!life.expired())
                _openContextMenu(pos, modifiers, global);
        },
        true);
    return false;
}

void CuesOutlineController::_openContextMenu(const QPoint& viewportPos, Qt::KeyboardModifiers modifiers, const QPoint& globalPos)
{
    if (!view_)
        return;
    const QModelIndex index = view_->indexAt(viewportPos);
    if (index.isValid()) {
        clickedCue_ = cueAtIndex(index);
        // A click inside the selection leaves it whole, so the menu can act on several rows. With
        // rows 2 to 5 selected, a right-click on 3 keeps all four; one on 8 selects 8 alone, or
        // adds it to them when Shift is held.
        if (!view_->selectionModel()->isRowSelected(index.row(), index.parent()))
            view_->selectionModel()->select(index, ((modifiers & Qt::ShiftModifier) ? QItemSelectionModel::Select
                                                                                    : QItemSelectionModel::ClearAndSelect)
                                                       | QItemSelectionModel::Rows);
    } else
        clickedCue_.reset();
    // clickedCue_ is set or cleared before the host is asked for its menu, so a menu made there
    // goes by this click and not an earlier one.
    if (QMenu* menu = host_.contextualMenu())
        menu->popup(globalPos);
}

QMenu* CuesOutlineController::makeMediaMenu(const CuePtr& cue)
{
    if (!cue || !view_)
        return nullptr;
    // One clipCue_ serves every media menu, so a choice goes to the cue whose menu was made last.
    clipCue_ = cue;
    auto* menu = new QMenu(view_);
    // Nobody waits for the menu to close, so it has to delete itself; otherwise each click would
    // leave one more child on the view.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    std::weak_ptr<void> life = life_;
    auto addItem = [this, life](QMenu* into, const QString& title, const QString& path) {
        QAction* action = into->addAction(title);
        // The title and path are captured by value because the host's entries may be gone by the
        // time an item is chosen. With the menu as context, the connection ends when that menu is
        // deleted.
        QObject::connect(action, &QAction::triggered, into, [this, life, title, path] {
            if (!life.expired())
                fileMenuUsed(path, title);
        });
    };
    addItem(menu, QStringLiteral("<Eject>"), QString());
    for (const auto& entry : host_.mediaMenuEntries()) {
        // Only a childless entry with a path becomes an item. One with children becomes a submenu
        // and its own path goes unused; one with neither becomes an empty submenu.
        if (entry.children.isEmpty() && !entry.path.isEmpty()) {
            addItem(menu, entry.title, entry.path);
            continue;
        }
        QMenu* page = menu->addMenu(entry.title);
        // Files without a path are left out, because an empty path is how fileMenuUsed()
        // recognises an eject.
        for (const auto& file : entry.children)
            if (!file.path.isEmpty())
                addItem(page, file.title, file.path);
    }
    return menu;
}

void CuesOutlineController::fileMenuUsed(const QString& path, const QString& title)
{
    // The program runs on while the menu is open, so the cue may have gone, been deleted or been
    // locked since; the choice is then dropped.
    const CuePtr cue = clipCue_.lock();
    if (!cue || cue->deleted() || cue->locked())
        return;
    // An empty path clears the clip only under the exact title makeMediaMenu() gives its first
    // item.
    if (path.isEmpty() && title != QLatin1String("<Eject>"))
        return;
    cue->setFilePath(path.isEmpty() ? QString() : path);
    reloadOutline();
}

// ---- data-source drags

QVariantMap CuesOutlineController::dataSourceDragDict(const CuePtr& cue) const
{
    QVariantMap dict;
    if (!cue || cue->targetName().isEmpty())
        return dict;
    // The two-argument arg() fills both places in one pass, so a "%2" inside the plugin's name
    // stays plain text. A plugin "Cues" with the target "Fade" gives "/Cues/Fade".
    const QString address = QStringLiteral("/%1/%2").arg(host_.pluginName(), cue->targetName());
    // Takes the snapshot by value, so each receiver class gets its own copy with the same source
    // address.
    auto with = [&address](QVariantMap snapshot) {
        snapshot.insert(QStringLiteral("src"), address);
        return snapshot;
    };
    switch (cue->type()) {
    case CueTypes::Index:
        dict.insert(QStringLiteral("IndexNodeReceiver"), with(FloatNodeReceiver::createGenericSnapshot()));
        dict.insert(QStringLiteral("BoolNodeReceiver"), with(BoolNodeReceiver::createGenericValFromInputSnapshot()));
        dict.insert(QStringLiteral("FloatNodeReceiver"), with(FloatNodeReceiver::createGenericSnapshot()));
        break;
    case CueTypes::Color: dict.insert(QStringLiteral("ColorNodeReceiver"), with(ColorNodeReceiver::createGenericSnapshot())); break;
    case CueTypes::String: dict.insert(QStringLiteral("StringNodeReceiver"), with(StringNodeReceiver::createGenericSnapshot())); break;
    // Leaves the dictionary empty, which startDSDrag() reads as nothing to drag.
    case CueTypes::Media: break;
    case CueTypes::Event:
        dict.insert(QStringLiteral("BoolNodeReceiver"), with(BoolNodeReceiver::createGenericToggleOnAllRisesSnapshot()));
        dict.insert(QStringLiteral("FloatNodeReceiver"), with(FloatNodeReceiver::createGenericSnapshot()));
        break;
    default:
        dict.insert(QStringLiteral("BoolNodeReceiver"), with(BoolNodeReceiver::createGenericValFromInputSnapshot()));
        dict.insert(QStringLiteral("FloatNodeReceiver"), with(FloatNodeReceiver::createGenericSnapshot()));
        break;
    }
    return dict;
}

void CuesOutlineController::startDSDrag(const QPoint& viewportPos)
{
    if (!view_)
        return;
    // Set ahead of the early return below, so a drag with nothing to offer isn't tried again at
    // every move and its release opens no context menu.
    actingAsDSDragSource_ = true;
    // The cue is the one where the button went down. The pointer may already be over another row.
    const CuePtr cue = cueAtIndex(view_->indexAt(mouseDownLoc_));
    const QVariantMap dict = dataSourceDragDict(cue);
    if (dict.isEmpty() || viewportPos == mouseDownLoc_)
        return;   // the flag stays until the mouse goes up
    DataSourceDrag::runSession(view_, dict, view_->viewport()->mapToGlobal(QPointF(mouseDownLoc_)), "-[CuesPlugin startDSDragWithEvent:]");
}

// ---- cue drags

QList<CuesOutlineController::CuePtr> CuesOutlineController::localDragCues() const
{
    // The cues are held weakly, so one destroyed during the drag simply drops out; one still alive
    // but marked deleted is skipped as well.
    QList<CuePtr> out;
    for (const auto& weak : localDragCues_)
        if (const CuePtr cue = weak.lock(); cue && !cue->deleted())
            out.append(cue);
    return out;
}

QMimeData* CuesOutlineController::writeItems(const QList<CuePtr>& cues)
{
    QList<std::weak_ptr<CueValue>> items;
    QVariantList snapshots;
    for (const CuePtr& cue : cues) {
        // Locked cues stay behind: with one of three locked, two are dragged, and with all three
        // locked there is no drag.
        if (!cue || cue->locked())
            continue;
        // The cue is recorded even if its snapshot turns out empty, so the two lists can differ in
        // length. The items serve a move within this list, the snapshots a copy or a drop on
        // another list.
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
    // Stored only once the archive exists, so a failed write leaves the previous list as it was.
    localDragCues_ = items;
    // It has no parent, so the caller takes ownership.
    auto* data = new QMimeData;
    data->setData(QString::fromLatin1(kCueDragType), archive);
    return data;
}

int CuesOutlineController::validateDrop(const QMimeData* data, const CuePtr& item, int childIndex, int mask) const
{
    (void)childIndex;
    if (!data)
        return CuesOutlineRules::OperationNone;
    // An empty optional keeps "no cue under the pointer" apart from every type value.
    const std::optional<std::int64_t> kind = item ? std::optional<std::int64_t>(item->type()) : std::nullopt;
    return CuesOutlineRules::validatedDropOperation(mask, kind, data->hasUrls(), data->hasFormat(QString::fromLatin1(kFileDragType)));
}

bool CuesOutlineController::acceptDrop(const QMimeData* data, const CuePtr& item, int childIndex, bool copy)
{
    // Read before the drop changes anything, while childIndex still matches the rows.
    const QList<CuePtr> list = host_.sortedFilteredCues();
    CuePtr reference = item;
    if (!reference) {
        // A negative row means there is no cue to go by. A cue drop then takes the time 0, and a
        // media drop looks for a start of its own.
        const int row = CuesOutlineRules::referenceRowForDrop(childIndex, int(list.size()));
        if (row >= 0)
            reference = list.at(row);
    }
    CuePtr select;
    bool accepted = false;
    if (data && data->hasFormat(QString::fromLatin1(kCueDragType)))
        accepted = _acceptCueDrop(data, item, reference, childIndex, copy, &select);
    else if (data && data->hasFormat(QString::fromLatin1(kFileDragType))) {
        const QStringList paths = mediaPathsOf(data);
        accepted = !paths.isEmpty() && _acceptMediaDrop(paths, item, reference, &select);
    }
    // Cleared whether or not the drop was accepted. A later drop from another list would otherwise
    // find these cues and move them instead of copying what was dragged.
    localDragCues_.clear();
    if (!accepted)
        return false;
    // The order matters: _reloadNow() builds rows from the host's sorted and filtered cues, so
    // these must be up to date first, and selectCue() in turn needs the new rows.
    host_.validateCueValues();
    host_.resortAndFilterCuesArray();
    _reloadNow();
    if (select) {
        std::weak_ptr<void> life = life_;
        // Held weakly, so the pending selection doesn't keep alive a cue that is removed before it
        // runs.
        std::weak_ptr<CueValue> weak = select;
        runOnMain(
            [this, life, weak] {
                if (!life.expired())
                    if (const CuePtr cue = weak.lock())
                        selectCue(cue);
            },
            true);
    }
    return true;
}

bool CuesOutlineController::_acceptCueDrop(const QMimeData* data, const CuePtr& item, const CuePtr& reference, int childIndex,
                                           bool copy, CuePtr* select)
{
    (void)select;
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
        // The payload goes before the live cues, so copies match the cues as they were when the
        // drag began. The live cues are used only if the payload can't be read.
        if (pasted) {
            snapshots = *pasted;
            // A snapshot without a start time counts as starting at 0.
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
            // The snapshot is loaded before the time is set, so the time from copiedStartTimes()
            // is the one that stands, whatever the snapshot holds.
            cue->loadSnapshot(snapshots.at(i));
            // A group never goes into a group: it would leave the list's flat time line.
            if (intoGroup && cue->isGroup()) {
                cue->prepareToBeDeleted();
                continue;
            }
            // The index counts snapshots, not copies made: if the second of three is skipped, the
            // third still gets times.at(2).
            cue->setStartTime(times.at(i));
            copies.append(cue);
        }
        if (copies.isEmpty())
            return false;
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
        // Groups and the target itself are left out. Dragging a cue and a group onto a group moves
        // the cue alone; dragging only a group is declined.
        for (const CuePtr& cue : local)
            if (cue != item && !cue->isGroup())
                moving.append(cue);
        if (moving.isEmpty())
            return false;
        // The cues leave every group and the top level before they go in. The target is a group
        // too, so removing them afterwards could take them straight out again.
        for (const CuePtr& group : host_.cuesArray())
            if (group && group->isGroup())
                group->removeSubCues(moving);
        host_.removeTopLevelCues(moving);
        item->insertSubCues(moving, std::max(0, childIndex));
        return true;
    }
    QList<CuePtr> appended;
    // Only sub-cues are appended, because top-level cues are in the list already and would be
    // there twice. With A at top level and B in a group, B alone is appended, then both are placed
    // at t.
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

bool CuesOutlineController::_acceptMediaDrop(const QStringList& paths, const CuePtr& item, const CuePtr& reference, CuePtr* select)
{
    // A drop right on a media cue replaces its clip with the first path and ignores the others.
    // acceptDrop() has already made sure that there is a first path.
    if (item && item->type() == CueTypes::Media) {
        if (item->locked())
            return false;
        item->setFilePath(paths.first());
        *select = item;
        return true;
    }
    // New clips take the target of the media cue they land by, else the first media target the
    // host lists; with neither, it stays empty.
    QString target;
    if (reference && reference->type() == CueTypes::Media)
        target = reference->targetName();
    else
        for (const auto& entry : host_.targetsMenu())
            if (entry.kind == CueTypes::Media) {
                target = entry.title;
                break;
            }
    // Without a reference the clips start from the last shown cue's start, or from 0 in an empty
    // list.
    double start = 0.0;
    if (reference)
        start = reference->startTime();
    else if (const QList<CuePtr> list = host_.sortedFilteredCues(); !list.isEmpty())
        start = list.last()->startTime();
    // One entry per path, empty where the duration is unknown, so that the times worked out from
    // it line up with the paths by index.
    QList<std::optional<double>> durations;
    for (const QString& path : paths)
        durations.append(host_.mediaDurationAtPath(path));
    const QList<double> times = CuesOutlineRules::droppedClipStartTimes(start, durations);
    const bool intoGroup = item && item->isGroup();
    for (qsizetype i = 0; i < paths.size(); ++i) {
        const CuePtr cue = host_.createCueAtStartTime(times.at(i));
        if (!cue)
            continue;
        // The first cue made is the one to select. For a drop into a group it is the group, whose
        // row shows even when collapsed.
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
    // Null still means that the host made no cue at all, so the drop counts as declined.
    return bool(*select);
}
