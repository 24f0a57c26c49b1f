#include "ui/items/PLUIObject.h"

#include "platform/foundation/NotificationCenter.h"
#include "ui/items/PLItemLists.h"
#include "ui/items/PLUIObjectPreset.h"
#include "ui/items/PLUIObjectReceiverLink.h"

#include "control/routing/DataSourceDrag.h"
#include "control/routing/BoolNodeReceiver.h"
#include "control/routing/DMXSender.h"
#include "control/routing/DataSender.h"
#include "control/routing/MIDISender.h"
#include "control/routing/OSCSender.h"
#include "control/routing/FloatNodeReceiver.h"
#include "control/routing/NodeReceiverPaneProtocol.h"
#include "control/routing/NumFXChain.h"
#include "control/routing/SenderPaneProtocol.h"
#include "platform/foundation/MainThread.h"
#include "platform/foundation/PLSnapshotValue.h"
#include "platform/osc/OSCStringAdditions.h"
#include "ui/workspace/models/InspSeams.h"

#include <QDebug>

PLUIObject::PLUIObject() = default;

PLUIObject::~PLUIObject()
{
    if (!deleted())
        PLUIObject::prepareToBeDeleted();
}

void PLUIObject::generalInit()
{
    receiverLink_ = std::make_shared<PLUIObjectReceiverLink>(weak_from_this());
}

std::weak_ptr<PLNodeReceiverDelegateProtocol> PLUIObject::receiverDelegate() const
{
    return std::static_pointer_cast<SliderFloatReceiverDelegateProtocol>(receiverLink_);
}

void PLUIObject::prepareToBeDeleted()
{
    if (deleted_.load())
        return;
    redrawToken_.reset();
    if (inspected_.load()) {
        auto self = weak_from_this().lock();   // none when run from the destructor
        if (auto inspector = _kindInspector(); inspector && self)
            inspector->uninspectThisObject(self);
    }
    action_.clear();
    routing_.retireAllReceivers();
    routing_.retireAllSenders();
    presets_.retireAll();
    for (const auto& v : liveViews())
        removeView(v.get());
    deleted_.store(true);
}

// ---- views

void PLUIObject::addView(PLUIObjectViewProtocol* view)
{
    if (!view || deleted())
        return;
    if (auto other = view->myUIObject())
        other->removeView(view);
    view->setMyObject(std::dynamic_pointer_cast<PLUIObjectProtocol>(shared_from_this()));
    views_.add(view);
    refreshPresetLabelAttribs();
}

void PLUIObject::removeView(PLUIObjectViewProtocol* view)
{
    if (!view || deleted())
        return;
    views_.remove(view);
    // Only a view still bound to this item is unbound; one that another item took keeps it.
    if (view->myUIObject().get() == static_cast<PLUIObjectProtocol*>(this))
        view->setMyObject(nullptr);
}

QList<std::shared_ptr<PLUIObjectViewProtocol>> PLUIObject::liveViews() const
{
    return views_.live();
}

void PLUIObject::setViewsNeedUpdate() const
{
    views_.setNeedUpdate();
}

bool PLUIObject::hasVisibleView() const
{
    return views_.anyVisible();
}

bool PLUIObject::skipReceivedValBecauseMouseDown() const
{
    return deleted() || views_.anyMouseDown();
}

bool PLUIObject::skipReceivedValBecauseNotVisible() const
{
    if (deleted())
        return true;
    return ignoreReceiversIfNotVisible() && !hasVisibleView();
}

bool PLUIObject::skipReceivedValBecauseMouseDownOrNotVisible() const
{
    return skipReceivedValBecauseMouseDown() || skipReceivedValBecauseNotVisible();
}

// ---- target and action

void PLUIObject::setTarget(const std::shared_ptr<MirxObject>& target)
{
    action_.setTarget(target);
}

std::shared_ptr<MirxObject> PLUIObject::myTarget() const
{
    return action_.target();
}

void PLUIObject::setAction(PLUIAction action)
{
    action_.setAction(std::move(action));
}

void PLUIObject::setObjToPassWithTarget(PLUIObjectViewProtocol* control)
{
    action_.setControlToPass(control);
}

void PLUIObject::bang()
{
    if (deleted() || !enabled())
        return;
    if (triggerOnMain()) {
        std::weak_ptr<PLUIObject> weak = weak_from_this();
        runOnMain([weak] {
            if (auto self = weak.lock())
                self->actualBang();
        });
        return;
    }
    actualBang();
}

void PLUIObject::actualBang()
{
    if (deleted() || !enabled())
        return;
    const auto call = action_.call();
    if (!call)
        return;
    PLUISender sender;
    sender.control = call->control;
    if (!sender.control)
        sender.item = std::dynamic_pointer_cast<PLUIObjectProtocol>(shared_from_this());
    call->action(call->target, sender);
}

void PLUIObject::setEnabled(bool enabled)
{
    enabled_.store(enabled);
    setViewsNeedUpdate();
}

// ---- identity

QString PLUIObject::key() const
{
    std::lock_guard lock(keyLock_);
    return key_;
}

void PLUIObject::setKey(const QString& key)
{
    std::lock_guard lock(keyLock_);
    key_ = key;
}

QString PLUIObject::uiItemDescription() const
{
    if (deleted())
        return QString();
    return routing_.description();
}

void PLUIObject::setUIItemDescription(const QString& description)
{
    if (deleted())
        return;
    routing_.setDescription(description);
    _pushUIItemDescriptionToReceivers(description);
}

void PLUIObject::_pushUIItemDescriptionToReceivers(const QString& description)
{
    routing_.describeReceivers(description);
    presets_.describe(description);
}

// ---- receivers

std::shared_ptr<PLNodeReceiver> PLUIObject::_makeReceiver(const QString& src)
{
    return FloatNodeReceiver::createWithSrc(src, false);
}

std::shared_ptr<PLNodeReceiver> PLUIObject::createNewReceiver()
{
    if (deleted())
        return nullptr;
    auto r = _makeReceiver(PLNodeReceiver::kNoSrcChosen);
    if (!r)
        return nullptr;
    r->setReceiverDescription(uiItemDescription());
    r->setDelegate(receiverDelegate());
    routing_.insertReceiver(r);
    setViewsNeedUpdate();
    return r;
}

bool PLUIObject::usingAReceiver() const
{
    return !deleted() && routing_.usingAReceiver();
}

QList<std::shared_ptr<PLNodeReceiver>> PLUIObject::receivers() const
{
    return routing_.receivers();
}

void PLUIObject::deleteAllReceivers()
{
    routing_.retireAllReceivers();
    setViewsNeedUpdate();
}

void PLUIObject::deleteReceiverAtIndex(qint64 index)
{
    routing_.retireReceiverAt(index);
    setViewsNeedUpdate();
}

bool PLUIObject::moveReceiverAtIndex(qint64 from, qint64 to)
{
    if (deleted() || !routing_.moveReceiver(from, to))
        return false;
    setViewsNeedUpdate();
    return true;
}

bool PLUIObject::moveSenderAtIndex(qint64 from, qint64 to)
{
    return !deleted() && routing_.moveSender(from, to);
}

bool PLUIObject::movePresetAtIndex(qint64 from, qint64 to)
{
    if (deleted() || !presets_.move(from, to))
        return false;
    for (const auto& view : liveViews())
        if (view)
            view->setSpritesNeedUpdate(true);
    setViewsNeedUpdate();
    return true;
}

void PLUIObject::loadReceiverSnapArray(const QVariantList& snapshots)
{
    if (deleted())
        return;
    if (snapshots.isEmpty()) {
        deleteAllReceivers();
        return;
    }
    QList<QPair<QString, QVariantMap>> wanted;
    for (const auto& v : snapshots) {
        if (v.typeId() != QMetaType::QVariantMap)
            continue;
        const QVariantMap snap = v.toMap();
        // Matched as the receivers hold it: a stored source may predate sanitising.
        if (const auto src = PLSnapshotValue::string(snap.value(QStringLiteral("src"))))
            if (const QString clean = stringBySanitizingForOSCPath(*src); !clean.isEmpty())
                wanted.append({clean, snap});
    }
    QList<std::shared_ptr<PLNodeReceiver>> existing = receivers();
    QList<std::shared_ptr<PLNodeReceiver>> pool;
    for (const auto& w : wanted) {
        qsizetype found = -1;
        for (qsizetype i = 0; i < existing.size() && found < 0; ++i)
            if (existing.at(i) && existing.at(i)->srcString() == w.first)
                found = i;
        if (found >= 0) {
            pool.append(existing.takeAt(found));
        } else if (auto r = _makeReceiver(w.first)) {
            r->setReceiverDescription(uiItemDescription());
            r->setDelegate(receiverDelegate());
            pool.append(r);
        }
    }
    QList<std::shared_ptr<PLNodeReceiver>> ordered;
    for (const auto& w : wanted) {
        for (qsizetype i = 0; i < pool.size(); ++i) {
            if (pool.at(i)->srcString() != w.first)
                continue;
            auto r = pool.takeAt(i);
            r->loadSnapshot(w.second, outputOnReceiverUpdate());
            if (!outputOnReceiverUpdate()) {
                if (auto fr = std::dynamic_pointer_cast<FloatNodeReceiver>(r); fr && fr->useNumFX()) {
                    if (auto chain = std::dynamic_pointer_cast<NumFXChain>(fr->numFXChain()))
                        chain->setNeedsEval(false);
                }
            }
            ordered.append(r);
            break;
        }
    }
    routing_.replaceReceivers(ordered);
    for (const auto& r : existing)
        if (r)
            r->prepareToBeDeleted();
    setViewsNeedUpdate();
}

// ---- receiver callbacks (kinds override)

void PLUIObject::_floatReceived(FloatNodeReceiver*, double) {}
void PLUIObject::_boolReceived(BoolNodeReceiver*, bool) {}
void PLUIObject::_toggleReceived(BoolNodeReceiver*) {}
bool PLUIObject::_receiverIsPathSafe(PLNodeReceiver*, const QString&)
{
    return !deleted();
}
void PLUIObject::_receiverEnableFlagChanged(PLNodeReceiver*)
{
    // A receiver that learned or lost its source: the inspector's tables show it at once.
    if (inspected())
        if (const auto tables = std::dynamic_pointer_cast<InspectorTablesProtocol>(_kindInspector()))
            tables->setTablesNeedRefresh(true);
    setViewsNeedUpdate();
}

// ---- snapshots

QVariantMap PLUIObject::createLocalSnapshot() const
{
    QVariantMap snap;
    if (deleted())
        return snap;
    routing_.addToSnapshot(snap);
    return snap;
}

QVariantMap PLUIObject::createSnapshot() const
{
    if (deleted())
        return QVariantMap();
    QVariantMap snap = createLocalSnapshot();
    const QVariantList prsts = presets_.snapshots();
    if (!prsts.isEmpty())
        snap.insert(QStringLiteral("prsts"), prsts);
    if (!showPresetButtons())
        snap.insert(QStringLiteral("showPrsts"), false);
    return snap;
}

void PLUIObject::loadSnapshot(const QVariantMap& snapshot, bool andOutput)
{
    if (deleted())
        return;
    showPresetButtonsFlag_.store(PLSnapshotValue::boolean(snapshot.value(QStringLiteral("showPrsts"))).value_or(true));
    loadLocalSnapshot(snapshot, andOutput);
    if (!allowPresets())
        return;
    deleteAllPresets();
    // Entries that are not dictionaries are skipped rather than made into empty presets.
    for (const QVariant& entry : snapshot.value(QStringLiteral("prsts")).toList()) {
        if (entry.metaType().id() != QMetaType::QVariantMap)
            continue;
        if (auto p = createNewPreset())
            p->loadSnapshot(entry.toMap());
    }
}

void PLUIObject::loadLocalSnapshot(const QVariantMap& snapshot, bool andOutput)
{
    if (deleted())
        return;
    triggeringPreset_.store(true);
    routing_.loadIgnoreFlag(snapshot);
    routing_.setOutputOnReceiverUpdate(andOutput);
    loadSenderSnapArray(snapshot.value(QStringLiteral("sndrs")).toList());
    loadReceiverSnapArray(snapshot.value(QStringLiteral("rcvrs")).toList());
    setViewsNeedUpdate();
    routing_.setOutputOnReceiverUpdate(true);
    triggeringPreset_.store(false);
}

bool PLUIObject::defaultState() const
{
    if (deleted())
        return false;
    const bool noReceivers = routing_.receiverCount() == 0;
    const bool noSenders = routing_.senderCount() == 0;
    return noReceivers && noSenders && presetArrayCount() == 0;
}

void PLUIObject::resetToDefault(bool andOutput)
{
    if (deleted())
        return;
    routing_.setOutputOnReceiverUpdate(andOutput);
    deleteAllReceivers();
    deleteAllSenders();
    deleteAllPresets();
    routing_.setOutputOnReceiverUpdate(true);
}

// ---- presets

std::shared_ptr<PLUIObjectPreset> PLUIObject::_makePreset()
{
    return PLUIObjectPreset::createWithObject(shared_from_this());
}

void PLUIObject::setShowPresetButtons(bool show)
{
    if (showPresetButtonsFlag_.exchange(show) != show)
        setViewsNeedUpdate();
}

std::shared_ptr<PLUIObjectPreset> PLUIObject::createNewPreset()
{
    if (!allowPresets())
        return nullptr;
    return _addNewPreset();
}

std::shared_ptr<PLUIObjectPreset> PLUIObject::_addNewPreset()
{
    if (deleted())
        return nullptr;
    auto p = _makePreset();
    if (!p)
        return nullptr;
    presets_.addWithUniqueName(p);
    setViewsNeedUpdate();
    return p;
}

QString PLUIObject::getUniquePresetName() const
{
    return presets_.uniqueName();
}

bool PLUIObject::isThisPresetNameUnique(const QString& name) const
{
    return presets_.isNameUnique(name);
}

void PLUIObject::deleteAllPresets()
{
    if (deleted() || !allowPresets())
        return;
    if (presets_.retireAll() > 0)
        setViewsNeedUpdate();
}

void PLUIObject::deletePresetAtIndex(qint64 index)
{
    if (presets_.retireAt(index))
        setViewsNeedUpdate();
}

std::shared_ptr<PLUIObjectPreset> PLUIObject::presetAtIndex(qint64 index) const
{
    return presets_.at(index);
}

QList<std::shared_ptr<PLUIObjectPreset>> PLUIObject::presets() const
{
    return presets_.all();
}

qint64 PLUIObject::presetArrayCount() const
{
    return deleted() ? -1 : qint64(presets_.count());
}

void PLUIObject::presetUpdated(PLUIObjectPreset* preset)
{
    if (!preset || deleted())
        return;
    refreshPresetLabelAttribs(*preset);
    views_.setNeedRender();
}

void PLUIObject::presetTriggered(PLUIObjectPreset* preset)
{
    if (!preset || deleted())
        return;
    if (auto s = preset->snap())
        loadLocalSnapshot(*s, true);
}

// ---- inspection

void PLUIObject::loadDroppedReceiverSnapshot(const QVariantMap& dict, const QString& kind)
{
    if (deleted())
        return;
    const QVariant entry = dict.value(kind);
    if (entry.typeId() != QMetaType::QVariantMap)
        return;
    if (auto r = routing_.firstReceiverOr([this] { return createNewReceiver(); }))
        r->loadSnapshot(entry.toMap());
}

void PLUIObject::inspectThisItem()
{
    if (deleted())
        return;
    if (const auto inspector = _kindInspector())
        inspector->inspectThisObject(shared_from_this());
    else
        setInspected(true);
}

void PLUIObject::inspectThisItemToo()
{
    if (deleted())
        return;
    if (const auto inspector = _kindInspector())
        inspector->inspectThisObjectToo(shared_from_this());
    else
        setInspected(true);
}

void PLUIObject::uninspectThisItem()
{
    if (const auto inspector = _kindInspector())
        inspector->uninspectThisObject(shared_from_this());
    else
        setInspected(false);
}

void PLUIObject::setInspected(bool inspected)
{
    const bool was = inspected_.exchange(inspected);
    if (!inspected) {
        routing_.uninspectAll(&PLUIObject::_inspectableSenderParts);
        presets_.uninspectAll();
    }
    // The "selected" and "unselected" halves colour the preset labels differently.
    refreshPresetLabelAttribs();
    if (was != inspected)
        setViewsNeedUpdate();
}

QList<std::shared_ptr<MIDIOSCDMXSender>> PLUIObject::_inspectableSenderParts(const DataSender& holder)
{
    return {holder.midiSender(), holder.oscSender(), holder.dmxSender()};
}

void PLUIObject::inspectReceivers(const QList<std::shared_ptr<PLNodeReceiver>>& list)
{
    if (deleted())
        return;
    QList<std::shared_ptr<PLNodeReceiver>> rs;
    for (const auto& r : list)
        if (r)
            rs.append(r);
    if (rs.isEmpty()) {
        // The pane of the receivers' class shows nothing.
        if (auto probe = _makeReceiver(PLNodeReceiver::kNoSrcChosen)) {
            if (auto pane = PLNodeReceiver::inspectorNamed(probe->inspectorClassName()))
                pane->uninspectAll();
            probe->prepareToBeDeleted();
        }
        return;
    }
    for (const auto& r : rs) {
        if (r->inspected())
            continue;
        auto pane = PLNodeReceiver::inspectorNamed(r->inspectorClassName());
        if (!pane)
            continue;
        if (rs.size() == 1)
            pane->inspectThisObject(r);
        else
            pane->inspectThisObjectToo(r);
    }
}

void PLUIObject::inspectOnlyReceiverAt(const QList<std::shared_ptr<PLNodeReceiver>>& receivers, qint64 index)
{
    PLItemLists::inspectOnlyReceiverAt(receivers, index);
}

void PLUIObject::inspectReceiver(const std::shared_ptr<PLNodeReceiver>& receiver)
{
    inspectReceivers(receiver ? QList<std::shared_ptr<PLNodeReceiver>>{receiver} : QList<std::shared_ptr<PLNodeReceiver>>{});
}

void PLUIObject::inspectReceiverAtIndex(qint64 index)
{
    const auto rs = receivers();
    if (index < 0 || index >= rs.size())
        inspectReceivers({});
    else
        inspectReceivers({rs.at(index)});
}

void PLUIObject::inspectReceiversAtIndices(const QList<qint64>& indices)
{
    inspectReceivers(PLItemRouting::receiversAtIndices(receivers(), indices));
}

void PLUIObject::inspectSenderAtIndex(qint64 index)
{
    if (deleted())
        return;
    PLItemLists::inspectOnlySenderAt(senders(), index, [](const DataSender& sd) -> std::shared_ptr<MIDIOSCDMXSender> {
        switch (sd.dataSenderType()) {
        case DataSender::KindMIDI: return sd.midiSender();
        case DataSender::KindOSC: return sd.oscSender();
        case DataSender::KindDMX: return sd.dmxSender();
        default: return nullptr;
        }
    });
}

void PLUIObject::inspectPresetAtIndex(qint64 index)
{
    if (deleted())
        return;
    presets_.inspectOnlyAt(index);
}

// ---- senders

std::shared_ptr<DataSender> PLUIObject::createNewSender()
{
    if (deleted())
        return nullptr;
    auto sd = DataSender::createWithDelegate(std::static_pointer_cast<MIDIOSCDMXSenderDelegateProtocol>(receiverLink_));
    if (!sd)
        return nullptr;
    sd->setOscSenderTypesMask(senderTypesMask());
    sd->setOscSenderType(4);
    sd->setMidiSenderTypesMask(4);
    sd->setMidiSenderType(4);
    routing_.addSender(sd);
    return sd;
}

QList<std::shared_ptr<DataSender>> PLUIObject::senders() const
{
    return routing_.senders();
}

void PLUIObject::deleteAllSenders()
{
    routing_.retireAllSenders();
}

void PLUIObject::deleteSenderAtIndex(qint64 index)
{
    routing_.retireSenderAt(index);
}

void PLUIObject::loadSenderSnapArray(const QVariantList& snapshots)
{
    if (deleted())
        return;
    routing_.loadSenders(snapshots, [this] { return createNewSender(); });
}

// ---- data-source drags and drops

void PLUIObject::setDSDragSourceSnapshot(const QVariantMap& snapshot, const QString& key)
{
    if (!deleted())
        dragSource_.set(snapshot, key);
}

void PLUIObject::clearDSDragSourceSnapshotsDict()
{
    if (!deleted())
        dragSource_.clear();
}

void PLUIObject::resetDSDragSourceSnapshots(const QString& src, const std::function<void(PLUIObject& object, const QString& src)>& fill)
{
    if (deleted())
        return;
    dragSource_.clear();
    if (!src.isEmpty() && fill)
        fill(*this, src);
}

QVariantMap PLUIObject::dsDragSourceSnapshotsDict() const
{
    return deleted() ? QVariantMap() : dragSource_.snapshots();
}

bool PLUIObject::canActAsDSDragSource() const
{
    return !deleted() && dragSource_.any();
}

void PLUIObject::setActingAsDSDragSource(bool acting)
{
    if (!deleted())
        dragSource_.setActing(acting);
}

bool PLUIObject::actingAsDSDragSource() const
{
    return !deleted() && dragSource_.acting();
}

void PLUIObject::dataSourceDropHappened(const QVariantMap& dict)
{
    (void)dict;
    qWarning("ERR: %s", "PLUIObject::dataSourceDropHappened");
}

void PLUIObject::oscSendDropHappened(const QVariantMap& dict)
{
    if (deleted())
        return;
    const auto s = PLItemLists::senderSnapshotForOSCSendDrop(dict, nullptr);
    if (!s)
        return;
    if (auto first = routing_.firstSenderOr([this] { return createNewSender(); }))
        first->loadSnapshot(*s);
}

bool PLUIObject::acceptsDataSourceReceiverClass(const QString& className) const
{
    return !deleted() && _acceptedReceiverClassNames().contains(className);
}

bool PLUIObject::acceptsOSCSendDrop(const QVariantMap& dict) const
{
    if (deleted())
        return false;
    const auto value = DataSourceDrag::oscSendValue(dict);
    if (!value)
        return false;
    // Only the first value of a remote node is looked up; the decision refuses the others.
    DataSourceDrag::RemoteValue remote;
    if (value->index == 0)
        if (const auto t = UIItemsSeams::resolveOSCSendDrop(value->serverName, value->snap); t && *t)
            remote = {(*t)->valueCount, (*t)->valType};
    return DataSourceDrag::oscSendDecision(*value, remote, senderTypesMask(), __func__)
           == DataSourceDrag::OSCSendRefusal::None;
}

// ---- presets for the views

QStringList PLUIObject::presetNames() const
{
    return presets_.names();
}

void PLUIObject::triggerPresetAtIndex(qint64 index)
{
    if (auto p = presetAtIndex(index))
        presetTriggered(p.get());
}

void PLUIObject::presetDataSourceDropHappened(qint64 index, const QVariantMap& dict)
{
    if (auto p = presetAtIndex(index))
        p->dataSourceDropHappened(dict);
}

QVariantMap PLUIObject::presetLabelAttribs(qint64 index) const
{
    const auto p = presetAtIndex(index);
    return p ? p->labelAttribs() : QVariantMap();
}

// ---- colours

QVariantMap PLUIObject::relevantColorDict() const
{
    const QVariantMap partial = partialRelevantColorDict();
    if (partial.isEmpty())
        return {};
    return partial.value(QLatin1String(usingAReceiver() ? "sync" : "unsync")).toMap();
}

namespace {
QVariantMap presetAttribsIn(const QVariantMap& partial, bool sync, const QString& key)
{
    return partial.value(QLatin1String(sync ? "sync" : "unsync")).toMap().value(key).toMap();
}
} // namespace

void PLUIObject::refreshPresetLabelAttribs()
{
    if (deleted())
        return;
    const QVariantMap partial = partialRelevantColorDict();
    const QString key = presetTextAttribsKey();
    const QVariantMap syncAttribs = presetAttribsIn(partial, true, key);
    const QVariantMap unsyncAttribs = presetAttribsIn(partial, false, key);
    if (syncAttribs.isEmpty() || unsyncAttribs.isEmpty())
        return;
    presets_.setLabelAttribs(syncAttribs, unsyncAttribs);
}

void PLUIObject::refreshPresetLabelAttribs(PLUIObjectPreset& preset)
{
    if (deleted())
        return;
    preset.setLabelAttribs(presetAttribsIn(partialRelevantColorDict(), preset.receiverEnabled(), presetTextAttribsKey()));
}

void PLUIObject::redrawNotification()
{
    if (deleted())
        return;
    refreshPresetLabelAttribs();
    setViewsNeedUpdate();
}

void PLUIObject::_observeRedrawNotification(const QString& name)
{
    const std::weak_ptr<PLUIObject> weak = weak_from_this();
    redrawToken_ = PLObserverToken(NotificationCenter::defaultCenter().addMainThreadObserver(name, nullptr, [weak](const PLNotification&) {
        if (const auto self = weak.lock())
            self->redrawNotification();
    }));
}
