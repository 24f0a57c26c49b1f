/*
 * Carries out the list edits by changing cue objects directly and moving cues in or out of the
 * engine's top-level array, after which most list edits ask for one resort. The weakly held engine
 * is locked at the start of an edit that needs it, and a missing engine makes that edit do
 * nothing. Grouping moves cues from the top-level array into a group's sub-cues, so a cue has to
 * leave the one when it enters the other. Copy turns cues into archived snapshots on the
 * pasteboard, and paste creates blank cues and loads those snapshots into them. A dragged node is
 * broken into single value drags that share one creation path.
 */
#include "plugins/cues/models/CueListEditing.h"

#include "plugins/cues/models/CueListCSVReader.h"
#include "plugins/cues/models/CueTypes.h"
#include "plugins/cues/models/CuesCanvasLayers.h"
#include "control/input/M5OSCNodeValueRef.h"
#include "control/routing/BoolNodeReceiver.h"
#include "platform/foundation/PLKeyedArchive.h"
#include "platform/foundation/PLLog.h"
#include "platform/foundation/UserDefaults.h"
#include "ui/controls/additions/PLPasteboard.h"
#include "ui/items/OSCSendDropResolve.h"

#include <cmath>

// The returned pointer keeps the engine alive for the caller's scope. An engine marked as deleted
// counts as gone even while something else still holds it, so callers need only the null test.
std::shared_ptr<CuesEngine> CueListEditing::engine() const
{
    auto e = engine_.lock();
    return e && !e->deleted() ? e : nullptr;
}

// Lists each group directly before its sub-cues, one level deep: A, G(b, c), D gives A, G, b, c,
// D. The target upkeep in deleteDataSource and layerRenamed depends on this, because e->cues()
// alone leaves out cues that sit in groups.
QList<CueListEditing::CuePtr> CueListEditing::allCuesWithSubCues() const
{
    QList<CuePtr> all;
    if (const auto e = engine())
        for (const CuePtr& c : e->cues()) {
            all.append(c);
            if (c->isGroup())
                all.append(c->subCues());
        }
    return all;
}

bool CueListEditing::suppressDeleteWarning()
{
    return UserDefaults::standardUserDefaults().boolForKey(suppressDeleteWarningKey());
}

void CueListEditing::setSuppressDeleteWarning(bool suppress)
{
    UserDefaults& d = UserDefaults::standardUserDefaults();
    d.setBool(suppress, suppressDeleteWarningKey());
    d.synchronize();
}

// ---------------------------------------------------------------- cues

CueListEditing::CuePtr CueListEditing::createNewCueAtSelectedRow(const CuePtr& lastSelectedItem, bool itsRowSelected,
                                                                 CuePtr* intoGroup)
{
    const auto e = engine();
    if (!e)
        return nullptr;
    // The copy is taken before the new cue is made, so the new cue can't become its own reference.
    // "Last" means the last cue in the sorted and filtered list: with cues shown at 0 and 4 and
    // nothing selected, the new one starts at 5.
    const QList<CuePtr> shown = e->sortedFilteredCuesArray().lockCreateArrayCopy();
    double time = 0;
    CuePtr reference;
    if (lastSelectedItem) {
        reference = lastSelectedItem;
        time = lastSelectedItem->startTime();
    } else if (!shown.isEmpty()) {
        // This fallback reference goes through the same group test further down, so itsRowSelected
        // has to be false when no item is passed, or the cue would land in the last shown group.
        reference = shown.last();
        time = reference->startTime() + 1;
    }
    const CuePtr cue = e->createCueAtTime(time);
    if (!cue)
        return nullptr;
    // Only a group whose own row is selected takes the cue in; a selected sub-cue's group does not.
    if (reference && !reference->parentCue() && reference->isGroup() && itsRowSelected) {
        // createCueAtTime has already put the cue in the top-level array. It is taken out by
        // pointer, not by time, since other cues may share its start; left there, it would be
        // listed both on its own and in the group.
        e->cuesArray().lockRemoveIdenticalPtr(cue);
        reference->insertSubCue(cue);
        if (intoGroup)
            *intoGroup = reference;
    }
    e->resortAndFilterCuesArray();
    return cue;
}

// A cue's own name wins and is shown without a prefix. Otherwise the text is built from 1-based
// positions: the second sub-cue of an unnamed group in third place reads "Cue 3-2", and the first
// one of a group named Pair reads "Cue Pair-1". The numbers are worked out at each call, so they
// change as the list is reordered. An item that isn't in the list gets 0, as indexOf answers -1.
QString CueListEditing::displayName(const CuePtr& item) const
{
    const auto e = engine();
    if (!item || !e)
        return {};
    if (!item->cueName().isEmpty())
        return item->cueName();
    const QList<CuePtr> cues = e->cues();
    if (const CuePtr group = item->parentCue()) {
        const qint64 inGroup = group->subCues().indexOf(item) + 1;
        if (!group->cueName().isEmpty())
            return QStringLiteral("Cue %1-%2").arg(group->cueName()).arg(inGroup);
        return QStringLiteral("Cue %1-%2").arg(cues.indexOf(group) + 1).arg(inGroup);
    }
    return QStringLiteral("Cue %1").arg(cues.indexOf(item) + 1);
}

QString CueListEditing::deleteQuestion(const QList<CuePtr>& items) const
{
    const auto e = engine();
    // The plural text also serves an empty selection ("Delete 0 cues?") and an engine that is
    // gone.
    if (items.size() != 1 || !e)
        return QStringLiteral("Delete %1 cues?").arg(items.size());
    // A single item has to be non-null here, since its start time is read directly.
    const CuePtr& item = items.first();
    const bool clock = e->useClockTime();
    // useClockTime picks the notation of the time: under the settings used in the tests, a start
    // of 3 reads 00:00:03:00 with it off, and a start of 1 reads 2:1:1 with it on.
    const QString time = CueListCSVReader::timeFieldText(clock ? 2 : 4, item->startTime(), e->clockBeatsPerMeasure(),
                                                         e->clockDivisions(), e->displayFPS());
    if (item->isGroup())
        return QStringLiteral("Delete group \u201c%1\u201d at time %2 and its contents?").arg(displayName(item), time);
    return QStringLiteral("Delete \u201c%1\u201d at time %2?").arg(displayName(item), time);
}

void CueListEditing::deleteSelectedCues(const QList<CuePtr>& items)
{
    const auto e = engine();
    if (!e)
        return;
    // The deletable cues are collected first and handed over in one call, so the engine's array
    // isn't changed while the items are being walked.
    QList<CuePtr> doomed;
    for (const CuePtr& c : items) {
        if (!c)
            continue;
        if (c->locked()) {
            PLLog("err: not deleting locked cue at time %f", c->startTime());
            continue;
        }
        doomed.append(c);
    }
    e->removeCues(doomed);
}

void CueListEditing::shiftSelectedCuesByTime(const QList<CuePtr>& items, double delta)
{
    const auto e = engine();
    // A NaN start time compares false with every other, which would leave the sort without a valid
    // order, so a delta that isn't finite is refused before any cue is touched.
    if (!e || !std::isfinite(delta))
        return;
    // A delta of -1 takes cues at 2 and 3.5 to 1 and 2.5. No lower limit is applied at this point:
    // a cue at 0.5 hands -0.5 to justSetStartTime. The order is restored once, after the whole
    // loop.
    for (const CuePtr& c : items)
        if (c && !c->locked())
            c->justSetStartTime(c->startTime() + delta);
    e->resortAndFilterCuesArray();
}

// Only builds the group. The members stay in the top-level array until the caller removes them,
// and the caller also does the resort, as groupSelectedCues and autoGroupCues both do.
CueListEditing::CuePtr CueListEditing::createGroupForCues(const QList<CuePtr>& cues, double atTime)
{
    const auto e = engine();
    if (!e)
        return nullptr;
    const CuePtr group = e->createCueAtTime(atTime);
    group->setType(CueTypes::Group);
    group->insertSubCues(cues);
    return group;
}

CueListEditing::CuePtr CueListEditing::groupSelectedCues(const QList<CuePtr>& items)
{
    const auto e = engine();
    if (!e || items.isEmpty())
        return nullptr;
    // Locked items are grouped too, so the group's time is theirs (unlocking is the user's).
    const CuePtr group = createGroupForCues(items, items.first()->startTime());
    // Runs after the group has taken the cues in; without it each would show both at the top level
    // and inside the group.
    for (const CuePtr& c : items)
        e->cuesArray().lockRemoveIdenticalPtr(c);
    e->resortAndFilterCuesArray();
    return group;
}

// Works in two passes: first the items are cut into runs of equal start time, then each run is
// folded into one group, either one it already holds or a new one. A run of a single cue gets a
// group as well.
QList<CueListEditing::CuePtr> CueListEditing::autoGroupCues(const QList<CuePtr>& items)
{
    const auto e = engine();
    if (!e)
        return {};
    QList<QList<CuePtr>> runs;
    for (const CuePtr& c : items) {
        if (!c)
            continue;
        // Only the latest run is compared, so the items must come in time order: 1, 1, 2, 3, 3
        // makes three runs, while 1, 2, 1 would also make three and leave the two cues at 1 apart.
        // The comparison is exact, so times that differ by a rounding error fall into separate
        // runs.
        if (!runs.isEmpty() && runs.last().last()->startTime() == c->startTime())
            runs.last().append(c);
        else
            runs.append({c});
    }
    QList<CuePtr> groups;
    for (const QList<CuePtr>& run : runs) {
        QVariantMap trigger;
        QString name;
        CuePtr keep;
        for (const CuePtr& c : run) {
            // The first enabled receiver found in the run supplies the trigger for the group. Its
            // snapshot is taken before it is switched off; left on, the member would go on
            // answering the trigger that now belongs to the group.
            if (trigger.isEmpty() && c->enabledReceiver()) {
                if (const auto rx = c->jumpRxr()) {
                    trigger = rx->createSnapshot();
                    rx->setEnabled(false);
                }
            }
            // The first non-empty name in the run is remembered, even if it isn't the first cue's,
            // and is used only when the group has no name of its own.
            if (name.isEmpty())
                name = c->cueName();
            if (c->isGroup() && (!keep || (c->enabledReceiver() && !keep->enabledReceiver())))
                keep = c;
        }
        CuePtr group = keep;
        // A kept group already starts at the run's time, so it needs no new time. The rest of the
        // run, other groups included, goes into it as sub-cues.
        if (group) {
            QList<CuePtr> others;
            for (const CuePtr& c : run)
                if (c != group)
                    others.append(c);
            group->insertSubCues(others);
        } else {
            group = createGroupForCues(run, run.first()->startTime());
        }
        if (group->cueName().isEmpty() && !name.isEmpty())
            group->setCueName(name);
        // A group whose own receiver is enabled keeps its trigger; the remembered one is loaded
        // only where there is none to overwrite.
        if (!group->enabledReceiver() && !trigger.isEmpty())
            if (const auto rx = group->jumpRxr())
                rx->loadSnapshot(trigger);
        // The group is skipped because a kept one is itself a member of the run, and removing it
        // would take the group and its contents off the list.
        for (const CuePtr& c : run)
            if (c != group)
                e->cuesArray().lockRemoveIdenticalPtr(c);
        groups.append(group);
    }
    e->resortAndFilterCuesArray();
    return groups;
}

void CueListEditing::setEnabled(const QList<CuePtr>& items, bool enabled)
{
    for (const CuePtr& c : items)
        if (c && !c->locked())
            c->setEnabled(enabled);
}

// Unlike the other setters this one also acts on locked cues, since otherwise nothing could be
// unlocked through it.
void CueListEditing::setLocked(const QList<CuePtr>& items, bool locked)
{
    for (const CuePtr& c : items)
        if (c)
            c->setLocked(locked);
}

void CueListEditing::setColor(const QList<CuePtr>& items, const QColor& color)
{
    // QColorDialog answers an invalid colour when it is cancelled; the cues then keep the one they
    // have.
    if (!color.isValid())
        return;
    for (const CuePtr& c : items)
        if (c && !c->locked())
            c->setColorValue(color);
}

void CueListEditing::updateSelectedLayerCuesToTargetClip(const QList<CuePtr>& items)
{
    const auto e = engine();
    if (!e)
        return;
    const auto host = e->host();
    for (const CuePtr& c : items) {
        if (!c || c->type() != CueTypes::Media)
            continue;
        const QString layer = c->targetName();
        // The host answers for the layers when there is one, and CuesCanvasLayers otherwise. A cue
        // whose layer doesn't exist is left alone.
        if (!(host ? host->cuesLayerExists(layer) : CuesCanvasLayers::layerExists(layer)))
            continue;
        const QString path = host ? host->cuesSettledFilePathOnLayer(layer) : CuesCanvasLayers::settledFilePathOnLayer(layer);
        // An empty path means the layer has no settled clip to offer, so the cue keeps the file it
        // already has.
        if (!path.isEmpty())
            c->setFilePath(path);
    }
    e->resortAndFilterCuesArray();
}

// ---------------------------------------------------------------- copy and paste

void CueListEditing::copyCues(const QList<CuePtr>& items)
{
    // The snapshots keep the order of the items, which matters on paste: the first one is the
    // anchor the others are placed against. A sub-cue copied without its group gets a snapshot of
    // its own and is pasted as a top-level cue.
    QVariantList snaps;
    for (const CuePtr& c : items) {
        // A sub-cue whose group is copied too comes with it.
        if (!c || (c->parentCue() && items.contains(c->parentCue())))
            continue;
        snaps.append(c->createSnapshot());
    }
    // With nothing to copy, the pasteboard keeps its earlier contents.
    if (snaps.isEmpty())
        return;
    PLPasteboard::storeObject(PLKeyedArchive::archivedDataWithRootObject(snaps), pasteboardKey(), pasteboardName());
}

// Checks the type at each level, because the pasteboard's content comes from outside this class.
// Entries that aren't maps are dropped, so the paste helpers can call toMap on what is left
// without getting blank cues from stray values.
QVariantList CueListEditing::pastedSnapshots()
{
    const QVariant data = PLPasteboard::objectForKey(pasteboardKey(), pasteboardName());
    if (data.typeId() != QMetaType::QByteArray)
        return {};
    const QVariant root = PLKeyedArchive::unarchiveObjectWithData(data.toByteArray());
    QVariantList snaps;
    if (root.typeId() == QMetaType::QVariantList)
        for (const QVariant& s : root.toList())
            if (s.typeId() == QMetaType::QVariantMap)
                snaps.append(s);
    return snaps;
}

CueListEditing::CuePtr CueListEditing::pasteCues(const CuePtr& firstItem)
{
    const auto e = engine();
    const QVariantList snaps = pastedSnapshots();
    if (!e || snaps.isEmpty())
        return nullptr;
    const QList<CuePtr> made = firstItem ? insertCuesFromSnapshots(snaps, firstItem->startTime()) : pasteCuesFromSnapshots(snaps);
    // The helper has already resorted the list; validation then runs on fully loaded cues, and the
    // second resort covers any change it makes.
    e->validateCueValues();
    e->resortAndFilterCuesArray();
    return made.isEmpty() ? nullptr : made.first();
}

QList<CueListEditing::CuePtr> CueListEditing::pasteCuesFromSnapshots(const QVariantList& snapshots)
{
    const auto e = engine();
    QList<CuePtr> made;
    if (!e || snapshots.isEmpty())
        return made;
    for (const QVariant& s : snapshots) {
        // The time 0 is a placeholder, since loading the snapshot brings the cue's own start time.
        if (const CuePtr c = e->createCueAtTime(0)) {
            c->loadSnapshot(s.toMap());
            made.append(c);
        }
    }
    e->resortAndFilterCuesArray();
    return made;
}

QList<CueListEditing::CuePtr> CueListEditing::insertCuesFromSnapshots(const QVariantList& snapshots, double time)
{
    const auto e = engine();
    QList<CuePtr> made;
    if (!e || snapshots.isEmpty())
        return made;
    // A negative, NaN or infinite time becomes 0.
    const double t = std::isfinite(time) && time > 0 ? time : 0;
    double offset = 0;
    for (const QVariant& s : snapshots) {
        const CuePtr c = e->createCueAtTime(0);
        if (!c)
            continue;
        c->loadSnapshot(s.toMap());
        // The offset comes from the first cue really made, and only after its snapshot is loaded,
        // because until then its start is the placeholder 0. Snapshots at 2 and 3.5 pasted at 10
        // give an offset of 2 - 10 = -8, so the cues land on 10 and 11.5. If a cue can't be
        // created, the next one made becomes the anchor.
        if (made.isEmpty())
            offset = c->startTime() - t;
        c->setStartTime(c->startTime() - offset);
        made.append(c);
    }
    e->resortAndFilterCuesArray();
    return made;
}

// Only the first cue changes its place in the array; the others just have their times moved along
// with it.
void CueListEditing::insertCues(const QList<CuePtr>& cues, double time, qint64 baseIndex)
{
    const auto e = engine();
    if (!e || cues.isEmpty() || !cues.first())
        return;
    const double t = std::isfinite(time) && time > 0 ? time : 0;
    {
        // The inner block releases the write guard before the start times are changed, so
        // setStartTime doesn't run with the array locked.
        auto g = e->cuesArray().writeGuard();
        QList<CuePtr>& a = e->cuesArray().array();
        const qint64 n = a.size();
        // A negative index, or one past the end, means the end of the list.
        const qint64 f = baseIndex < 0 || baseIndex > n ? n : baseIndex;
        const qint64 h = a.indexOf(cues.first());
        if (h >= 0) {
            a.removeAt(h);
            a.insert(qsizetype(std::clamp<qint64>(f >= h ? f - 1 : f, 0, a.size())), cues.first());
        }
    }
    // Worked out before the loop, because the loop moves the first cue too. With cues at 7 and 9
    // and a time of 4 the offset is 3 and they land on 4 and 6; read inside the loop it would be 0
    // from the second cue on.
    const double offset = cues.first()->startTime() - t;
    for (const CuePtr& c : cues)
        if (c)
            c->setStartTime(c->startTime() - offset);
}

// ---------------------------------------------------------------- data sources

void CueListEditing::deleteDataSource(const CuesEngine::DataSourcePtr& ds, bool andDeleteAssociatedCues)
{
    const auto e = engine();
    if (!e || !ds)
        return;
    const QString name = ds->cueNodeName();
    QList<CuePtr> doomed;
    // Cues without a target have an empty target name, so an unnamed source would match all of
    // them; the search is skipped for it.
    if (!name.isEmpty()) {
        for (const CuePtr& c : allCuesWithSubCues()) {
            // A media cue's target is a layer, so one whose layer happens to share the source's
            // name must not be cleared.
            if (c->type() == CueTypes::Media || c->isGroup() || c->targetName() != name)
                continue;
            // Locked cues lose their target as well, because the source is going away; the lock
            // only saves them from deletion. This happens before the source is removed, so no
            // matching cue still names it by then.
            c->setTargetName(QString());
            c->setType(CueTypes::None);
            if (andDeleteAssociatedCues && !c->locked())
                doomed.append(c);
        }
    }
    e->removeDataSource(ds);
    if (!doomed.isEmpty())
        e->removeCues(doomed);
}

const M5OSCQueryManager& CueListEditing::registry() const
{
    return registry_ ? *registry_ : *M5OSCQueryManager::mainManager();
}

CuesEngine::DataSourcePtr CueListEditing::createDataSourceFromDragValueDict(const QVariantMap& drag)
{
    const auto e = engine();
    const QVariant server = drag.value(QStringLiteral("serverName"));
    const QVariant snap = drag.value(QStringLiteral("snap"));
    // The types are checked before use, and an unknown server is refused before anything is
    // resolved or created.
    if (!e || server.typeId() != QMetaType::QString || snap.typeId() != QMetaType::QVariantMap
        || !registry().findServerWithFullName(server.toString()))
        return nullptr;
    const auto ref = M5OSCNodeValueRef::createWithSnapshot(snap.toMap());
    if (!ref)
        return nullptr;
    // The reference serves only for this position check; the remote value itself is resolved from
    // the raw snapshot below.
    if (ref->index() != 0) {
        PLLog("\t\terr: can't drag to this UI item, dragged node value isn't the first item, %s", "createDataSourceFromDragValueDict:");
        return nullptr;
    }
    const auto remote = OSCSendDropResolve::resolveValue(registry(), server.toString(), snap.toMap());
    if (!remote)
        return nullptr;
    if (remote->target.valueCount >= 2) {
        PLLog("\t\terr: can't drag to this UI item, dragged node value requires a list, %s", "createDataSourceFromDragValueDict:");
        return nullptr;
    }
    const auto ds = e->createDataSourceOfType(CueValueDataSource::typeForRemoteValue(*remote), remote->nodeName);
    if (!ds)
        return nullptr;
    // The earlier flag is put back instead of a plain false, so a drop handled during a preset
    // load doesn't end that load's state early.
    const bool wasLoading = e->loadingPreset();
    e->setLoadingPreset(true);
    ds->oscSendDropHappened(drag, registry());
    e->setLoadingPreset(wasLoading);
    return ds;
}

QList<CuesEngine::DataSourcePtr> CueListEditing::createDataSourcesFromDragNodeDict(const QVariantMap& drag)
{
    const QString server = drag.value(QStringLiteral("serverName")).toString();
    const auto refs = OSCSendDropResolve::singleValueChildRefs(registry(), server, drag.value(QStringLiteral("address")).toString());
    if (!refs)
        return {};
    QList<CuesEngine::DataSourcePtr> made;
    // Each child is wrapped as a value drag and passes the same checks as a single one. A refused
    // child is skipped, so the result can be shorter than the list of children.
    for (const QVariantMap& ref : *refs)
        if (const auto ds = createDataSourceFromDragValueDict({{QStringLiteral("serverName"), server}, {QStringLiteral("snap"), ref}}))
            made.append(ds);
    return made;
}

void CueListEditing::moveCueDataSourceFromIndex(qint64 from, qint64 to)
{
    const auto e = engine();
    if (!e)
        return;
    {
        auto g = e->cuesDataSourcesArray().writeGuard();
        auto& a = e->cuesDataSourcesArray().array();
        if (from < 0 || from >= a.size())
            return;
        const auto ds = a.takeAt(qsizetype(from));
        // The target index counts positions after the removal: in A, B, C, moving 0 to 1 gives B,
        // A, C and moving 0 to 2 gives B, C, A. Larger values are clamped to the end.
        a.insert(qsizetype(std::clamp<qint64>(to, 0, a.size())), ds);
    }
    e->resortAndFilterCuesArray();
}

void CueListEditing::layerRenamed(const QString& oldName, const QString& newName)
{
    const auto e = engine();
    if (!e || oldName.isNull())
        return;
    // Only media cues are matched, since for other types the same text would be a data source's
    // name. Cues inside groups follow the rename too.
    for (const CuePtr& c : allCuesWithSubCues())
        if (c->type() == CueTypes::Media && c->targetName() == oldName)
            c->setTargetName(newName);
    e->resortAndFilterCuesArray();
}

QList<CueListEditing::TargetMenuEntry> CueListEditing::targetsMenu() const
{
    QList<TargetMenuEntry> menu;
    const auto e = engine();
    if (!e)
        return menu;
    const auto heading = [](const QString& title) { return TargetMenuEntry{title, 0, QString(), false, false}; };
    // These entries are filled by position, so they depend on the field order of TargetMenuEntry:
    // title, tag, represented object, enabled, separator.
    const TargetMenuEntry separator{QString(), 0, QString(), false, true};
    // "None" has an empty represented object just as headings do, but it is enabled; the enabled
    // flag is what tells a choice from a heading.
    menu.append({QStringLiteral("None"), 0, QString(), true, false});
    menu.append(separator);
    const auto sources = e->dataSources();
    if (sources.isEmpty()) {
        menu.append(heading(QStringLiteral("No Data-Sources - Configure In Inspector")));
    } else {
        menu.append(heading(QStringLiteral("Set Data-Source To Value")));
        for (const auto& ds : sources) {
            const QString name = ds->cueNodeName();
            // The type in front of the name keeps a data source and a layer of the same name apart
            // when their types differ. A source without a name can't be targeted and gets no
            // entry.
            if (!name.isEmpty())
                menu.append({name, ds->type(), QStringLiteral("%1-%2").arg(ds->type()).arg(name), true, false});
        }
    }
    menu.append(separator);
    const auto host = e->host();
    const QStringList layers = host ? host->cuesLayerNames() : CuesCanvasLayers::layerNames();
    if (layers.isEmpty()) {
        menu.append(heading(QStringLiteral("No Layers")));
    } else {
        menu.append(heading(QStringLiteral("Trigger To Layer")));
        for (const QString& l : layers)
            menu.append({l, CueTypes::Media, QStringLiteral("%1-%2").arg(qint64(CueTypes::Media)).arg(l), true, false});
    }
    return menu;
}
