#include "ui/items/PLUIObject.h"

#include "ui/items/PLItemLists.h"
#include "ui/items/PLUIObjectPreset.h"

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
#include <QHash>
#include <QSet>

#include <algorithm>
#include <cmath>

namespace {
using PLItemLists::retireAt;
} // namespace

// The one delegate of all the item's receivers; forwards to the live item.
class PLUIObject::ReceiverLink : public SliderFloatReceiverDelegateProtocol,
                                 public BoolReceiverDelegateProtocol,
                                 public MIDIOSCDMXSenderDelegateProtocol {
public:
    explicit ReceiverLink(std::weak_ptr<PLUIObject> owner) : owner_(std::move(owner)) {}

    std::optional<QString> receiverOwnerUIItemDescription() const override
    {
        auto o = live();
        return o ? std::optional<QString>(o->uiItemDescription()) : std::nullopt;
    }

    void floatReceiverValueReceived(FloatNodeReceiver* r, double v) override
    {
        if (auto o = live())
            o->_floatReceived(r, v);
    }
    void floatReceiverEnableFlagChanged(FloatNodeReceiver* r) override
    {
        if (auto o = live())
            o->_receiverEnableFlagChanged(r);
    }
    bool floatReceiverIsPathSafe(FloatNodeReceiver* r, const QString& path) override
    {
        auto o = live();
        return o && o->_receiverIsPathSafe(r, path);
    }
    std::optional<double> doubleValue() const override
    {
        auto o = live();
        return o ? o->_receiverDoubleValue() : std::nullopt;
    }
    std::optional<double> convertRangedToVal(double ranged) const override
    {
        auto o = live();
        return o ? o->_receiverConvertRangedToVal(ranged) : std::nullopt;
    }
    std::optional<double> convertValToRanged(double normalized) const override
    {
        auto o = live();
        return o ? o->_receiverConvertValToRanged(normalized) : std::nullopt;
    }
    bool isASliderUIObject() const override
    {
        auto o = live();
        return o && o->_receiverOwnerIsSlider();
    }
    double minEnv() const override
    {
        auto o = live();
        return o ? o->_receiverMinEnv() : 0.0;
    }
    double maxEnv() const override
    {
        auto o = live();
        return o ? o->_receiverMaxEnv() : 1.0;
    }

    void boolReceiverValueReceived(BoolNodeReceiver* r, bool v) override
    {
        if (auto o = live())
            o->_boolReceived(r, v);
    }
    void boolReceiverToggleReceived(BoolNodeReceiver* r) override
    {
        if (auto o = live())
            o->_toggleReceived(r);
    }
    void boolReceiverEnableFlagChanged(BoolNodeReceiver* r) override
    {
        if (auto o = live())
            o->_receiverEnableFlagChanged(r);
    }
    bool boolReceiverIsPathSafe(BoolNodeReceiver* r, const QString& path) override
    {
        auto o = live();
        return o && o->_receiverIsPathSafe(r, path);
    }
    void nodeReceiverNodeDeleted(PLNodeReceiver*, const std::shared_ptr<OSCNode>&) override
    {
        if (auto o = live())
            o->setViewsNeedUpdate();
    }
    void senderDetailsChanged(MirxObject* sender) override
    {
        if (auto o = live())
            o->_senderDetailsChanged(dynamic_cast<DataSender*>(sender));
    }

private:
    std::shared_ptr<PLUIObject> live() const
    {
        auto o = owner_.lock();
        return o && !o->deleted() ? o : nullptr;
    }
    std::weak_ptr<PLUIObject> owner_;
};

PLUIObject::PLUIObject() = default;

PLUIObject::~PLUIObject()
{
    if (!deleted())
        PLUIObject::prepareToBeDeleted();
}

void PLUIObject::generalInit()
{
    receiverLink_ = std::make_shared<ReceiverLink>(weak_from_this());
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
    {
        std::lock_guard<std::mutex> lock(fieldLock_);
        myTarget_.reset();
        myAction_ = nullptr;
        objToPass_.clear();
        passControl_ = false;
    }
    retireAll(receiverArray_);
    retireAll(senderArray_);
    retireAll(presetArray_);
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
    viewArray_.lockAddObject(view->weakView());
    refreshPresetLabelAttribs();
}

void PLUIObject::removeView(PLUIObjectViewProtocol* view)
{
    if (!view || deleted())
        return;
    {
        const auto guard = viewArray_.writeGuard();
        auto& a = viewArray_.array();
        for (qsizetype i = a.size() - 1; i >= 0; --i) {
            const auto live = a.at(i).lock();
            if (!live || live.get() == view)
                a.removeAt(i);
        }
    }
    // Only a view still bound to this item is unbound; one that another item took keeps it.
    if (view->myUIObject().get() == static_cast<PLUIObjectProtocol*>(this))
        view->setMyObject(nullptr);
}

QList<std::shared_ptr<PLUIObjectViewProtocol>> PLUIObject::liveViews() const
{
    QList<std::shared_ptr<PLUIObjectViewProtocol>> out;
    {
        const auto guard = viewArray_.readGuard();
        for (const auto& v : viewArray_.array())
            if (auto live = v.lock())
                out.append(live);
    }
    return out;
}

void PLUIObject::setViewsNeedUpdate() const
{
    const auto guard = viewArray_.readGuard();
    for (const auto& v : viewArray_.array())
        if (auto live = v.lock())
            live->setSpritesNeedUpdate();
}

bool PLUIObject::hasVisibleView() const
{
    bool any = false;
    {
        const auto guard = viewArray_.readGuard();
        for (const auto& v : viewArray_.array())
            if (auto live = v.lock())
                any = any || live->viewIsVisible();
    }
    return any;
}

bool PLUIObject::skipReceivedValBecauseMouseDown() const
{
    if (deleted())
        return true;
    bool down = false;
    {
        const auto guard = viewArray_.readGuard();
        for (const auto& v : viewArray_.array())
            if (auto live = v.lock())
                down = down || live->mouseIsDown();
    }
    return down;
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
    std::lock_guard<std::mutex> lock(fieldLock_);
    myTarget_ = target;
    hasTarget_ = target != nullptr;
}

std::shared_ptr<MirxObject> PLUIObject::myTarget() const
{
    std::lock_guard<std::mutex> lock(fieldLock_);
    return myTarget_.lock();
}

void PLUIObject::setAction(PLUIAction action)
{
    std::lock_guard<std::mutex> lock(fieldLock_);
    myAction_ = std::move(action);
}

void PLUIObject::setObjToPassWithTarget(PLUIObjectViewProtocol* control)
{
    std::lock_guard<std::mutex> lock(fieldLock_);
    objToPass_ = control ? control->viewObject() : nullptr;
    passControl_ = control != nullptr;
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
    PLUIAction action;
    std::shared_ptr<MirxObject> target;
    PLUISender sender;
    {
        std::lock_guard<std::mutex> lock(fieldLock_);
        if (!myAction_)
            return;
        target = myTarget_.lock();
        if (hasTarget_ && !target)
            return;   // the target went away
        if (passControl_) {
            if (objToPass_.isNull())
                return;   // the control to pass went away
            sender.control = objToPass_;
        }
        action = myAction_;
    }
    if (!sender.control)
        sender.item = std::dynamic_pointer_cast<PLUIObjectProtocol>(shared_from_this());
    action(target, sender);
}

void PLUIObject::setEnabled(bool enabled)
{
    enabled_.store(enabled);
    setViewsNeedUpdate();
}

// ---- identity

QString PLUIObject::key() const
{
    std::lock_guard<std::mutex> lock(fieldLock_);
    return key_;
}

void PLUIObject::setKey(const QString& key)
{
    std::lock_guard<std::mutex> lock(fieldLock_);
    key_ = key;
}

QString PLUIObject::uiItemDescription() const
{
    if (deleted())
        return QString();
    std::lock_guard<std::mutex> lock(fieldLock_);
    return uiItemDescription_;
}

void PLUIObject::setUIItemDescription(const QString& description)
{
    if (deleted())
        return;
    {
        std::lock_guard<std::mutex> lock(fieldLock_);
        uiItemDescription_ = description;
    }
    _pushUIItemDescriptionToReceivers(description);
}

void PLUIObject::_pushUIItemDescriptionToReceivers(const QString& description)
{
    {
        const auto guard = receiverArray_.readGuard();
        for (const auto& r : receiverArray_.array())
            if (r)
                r->setReceiverDescription(description);
    }
    const auto guard = presetArray_.readGuard();
    for (const auto& p : presetArray_.array())
        if (p)
            p->setUIItemDescription(description);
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
    receiverArray_.lockInsertObject(r, 0);
    setViewsNeedUpdate();
    return r;
}

bool PLUIObject::usingAReceiver() const
{
    if (deleted())
        return false;
    bool any = false;
    {
        const auto guard = receiverArray_.readGuard();
        for (const auto& r : receiverArray_.array())
            any = any || (r && r->enabled());
    }
    return any;
}

QList<std::shared_ptr<PLNodeReceiver>> PLUIObject::receivers() const
{
    return receiverArray_.lockCreateArrayCopy();
}

void PLUIObject::deleteAllReceivers()
{
    retireAll(receiverArray_);
    setViewsNeedUpdate();
}

void PLUIObject::deleteReceiverAtIndex(qint64 index)
{
    retireAt(receiverArray_, index);
    setViewsNeedUpdate();
}

namespace {
template <class T>
bool moveInList(MutLockArray<std::shared_ptr<T>>& list, qint64 from, qint64 to)
{
    const auto guard = list.writeGuard();
    auto& a = list.array();
    if (from < 0 || to < 0 || from >= a.size() || to >= a.size() || from == to)
        return false;
    a.move(from, to);
    return true;
}
} // namespace

bool PLUIObject::moveReceiverAtIndex(qint64 from, qint64 to)
{
    if (deleted() || !moveInList(receiverArray_, from, to))
        return false;
    setViewsNeedUpdate();
    return true;
}

bool PLUIObject::moveSenderAtIndex(qint64 from, qint64 to)
{
    return !deleted() && moveInList(senderArray_, from, to);
}

bool PLUIObject::movePresetAtIndex(qint64 from, qint64 to)
{
    if (deleted() || !moveInList(presetArray_, from, to))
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
    receiverArray_.lockReplaceWithObjectsFromArray(ordered);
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
    setViewsNeedUpdate();
}

// ---- snapshots

QVariantMap PLUIObject::createLocalSnapshot() const
{
    QVariantMap snap;
    if (deleted())
        return snap;
    QVariantList rcvrs;
    {
        const auto guard = receiverArray_.readGuard();
        for (const auto& r : receiverArray_.array())
            if (r)
                r->addSnapshotToArray(rcvrs);
    }
    if (!rcvrs.isEmpty())
        snap.insert(QStringLiteral("rcvrs"), rcvrs);
    QVariantList sndrs;
    {
        const auto guard = senderArray_.readGuard();
        for (const auto& sd : senderArray_.array())
            if (sd)
                sd->addSnapshotToArray(sndrs);
    }
    if (!sndrs.isEmpty())
        snap.insert(QStringLiteral("sndrs"), sndrs);
    if (ignoreReceiversIfNotVisible())
        snap.insert(QStringLiteral("NoRcrNoVis"), true);
    return snap;
}

QVariantMap PLUIObject::createSnapshot() const
{
    if (deleted())
        return QVariantMap();
    QVariantMap snap = createLocalSnapshot();
    QVariantList prsts;
    {
        const auto guard = presetArray_.readGuard();
        for (const auto& p : presetArray_.array())
            if (p && !p->deleted())
                prsts.append(p->createSnapshot());
    }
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
    setIgnoreReceiversIfNotVisible(PLSnapshotValue::boolean(snapshot.value(QStringLiteral("NoRcrNoVis"))).value_or(false));
    outputOnReceiverUpdate_.store(andOutput);
    loadSenderSnapArray(snapshot.value(QStringLiteral("sndrs")).toList());
    loadReceiverSnapArray(snapshot.value(QStringLiteral("rcvrs")).toList());
    setViewsNeedUpdate();
    outputOnReceiverUpdate_.store(true);
    triggeringPreset_.store(false);
}

bool PLUIObject::defaultState() const
{
    if (deleted())
        return false;
    const bool noReceivers = receiverArray_.lockCount() == 0;
    const bool noSenders = senderArray_.lockCount() == 0;
    return noReceivers && noSenders && presetArrayCount() == 0;
}

void PLUIObject::resetToDefault(bool andOutput)
{
    if (deleted())
        return;
    outputOnReceiverUpdate_.store(andOutput);
    deleteAllReceivers();
    deleteAllSenders();
    deleteAllPresets();
    outputOnReceiverUpdate_.store(true);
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
    // Named and pushed under one write lock so two creators never pick the same name.
    int n = 1;
    {
        const auto guard = presetArray_.writeGuard();
        QSet<QString> taken;
        for (const auto& q : presetArray_.array())
            if (q)
                taken.insert(q->presetName());
        while (taken.contains(QString::number(n)))
            ++n;
        presetArray_.array().append(p);
    }
    p->setPresetName(QString::number(n));
    setViewsNeedUpdate();
    return p;
}

QString PLUIObject::getUniquePresetName() const
{
    QSet<QString> taken;
    {
        const auto guard = presetArray_.readGuard();
        for (const auto& p : presetArray_.array())
            if (p)
                taken.insert(p->presetName());
    }
    int n = 1;
    while (taken.contains(QString::number(n)))
        ++n;
    return QString::number(n);
}

bool PLUIObject::isThisPresetNameUnique(const QString& name) const
{
    if (name.isNull())
        return false;
    bool unique = true;
    {
        const auto guard = presetArray_.readGuard();
        for (const auto& p : presetArray_.array())
            if (p && p->presetName() == name)
                unique = false;
    }
    return unique;
}

void PLUIObject::deleteAllPresets()
{
    if (deleted() || !allowPresets())
        return;
    if (retireAll(presetArray_) > 0)
        setViewsNeedUpdate();
}

void PLUIObject::deletePresetAtIndex(qint64 index)
{
    if (retireAt(presetArray_, index))
        setViewsNeedUpdate();
}

std::shared_ptr<PLUIObjectPreset> PLUIObject::presetAtIndex(qint64 index) const
{
    std::shared_ptr<PLUIObjectPreset> p;
    {
        const auto guard = presetArray_.readGuard();
        if (index >= 0 && index < presetArray_.array().size())
            p = presetArray_.array().at(index);
    }
    return p;
}

QList<std::shared_ptr<PLUIObjectPreset>> PLUIObject::presets() const
{
    return presetArray_.lockCreateArrayCopy();
}

qint64 PLUIObject::presetArrayCount() const
{
    if (deleted())
        return -1;
    const qint64 n = presetArray_.lockCount();
    return n;
}

void PLUIObject::presetUpdated(PLUIObjectPreset* preset)
{
    if (!preset || deleted())
        return;
    refreshPresetLabelAttribs(*preset);
    const auto guard = viewArray_.readGuard();
    for (const auto& v : viewArray_.array())
        if (auto live = v.lock())
            live->setNeedsRender(true);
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
    auto r = receivers().value(0);
    if (!r)
        r = createNewReceiver();
    if (r)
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
        const auto rs = receiverArray_.lockCreateArrayCopy();
        for (const auto& r : rs)
            if (r && r->inspected())
                if (auto pane = PLNodeReceiver::inspectorNamed(r->inspectorClassName()))
                    pane->uninspectThisObject(r.get());
        const auto ss = senderArray_.lockCreateArrayCopy();
        for (const auto& sd : ss) {
            if (!sd)
                continue;
            const std::shared_ptr<MIDIOSCDMXSender> parts[] = {sd->midiSender(), sd->oscSender(), sd->dmxSender()};
            for (const auto& part : parts) {
                if (!part || !part->inspected())
                    continue;
                if (auto pane = MIDIOSCDMXSender::inspectorNamed(part->inspectorClassName())) {
                    pane->uninspectThisObject(part.get());
                    pane->setNeedsRefresh(true);
                }
            }
        }
        const auto ps = presetArray_.lockCreateArrayCopy();
        for (const auto& p : ps)
            if (p && (p->inspected() || (p->nodeReceiver() && p->nodeReceiver()->inspected())))
                p->uninspectSelf();
    }
    // The "selected" and "unselected" halves colour the preset labels differently.
    refreshPresetLabelAttribs();
    if (was != inspected)
        setViewsNeedUpdate();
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
    QList<qint64> sorted = indices;
    std::sort(sorted.begin(), sorted.end());
    const auto rs = receivers();
    QList<std::shared_ptr<PLNodeReceiver>> picked;
    for (qint64 i : sorted) {
        if (i < 0)
            continue;
        if (i >= rs.size())
            break;
        picked.append(rs.at(i));
    }
    inspectReceivers(picked);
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
    const auto ps = presets();
    for (qsizetype i = 0; i < ps.size(); ++i) {
        const auto& p = ps.at(i);
        if (!p)
            continue;
        if (i == index) {
            if (!p->inspected())
                p->inspectSelf(false);
        } else if (p->inspected()) {
            p->uninspectSelf();
        }
    }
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
    senderArray_.lockAddObject(sd);
    return sd;
}

QList<std::shared_ptr<DataSender>> PLUIObject::senders() const
{
    return senderArray_.lockCreateArrayCopy();
}

void PLUIObject::deleteAllSenders()
{
    retireAll(senderArray_);
}

void PLUIObject::deleteSenderAtIndex(qint64 index)
{
    retireAt(senderArray_, index);
}

void PLUIObject::loadSenderSnapArray(const QVariantList& snapshots)
{
    if (deleted())
        return;
    deleteAllSenders();
    for (const auto& v : snapshots) {
        // An entry that is not a dictionary makes no sender (it would load as an empty one).
        if (v.typeId() != QMetaType::QVariantMap)
            continue;
        if (auto sd = createNewSender())
            sd->loadSnapshot(v.toMap());
    }
}

// ---- data-source drags and drops

void PLUIObject::setDSDragSourceSnapshot(const QVariantMap& snapshot, const QString& key)
{
    if (deleted() || key.isEmpty() || snapshot.isEmpty())
        return;
    std::lock_guard<std::mutex> lock(dragSourceLock_);
    dsDragSourceSnapshots_.insert(key, snapshot);
}

void PLUIObject::clearDSDragSourceSnapshotsDict()
{
    if (deleted())
        return;
    std::lock_guard<std::mutex> lock(dragSourceLock_);
    dsDragSourceSnapshots_.clear();
}

QVariantMap PLUIObject::dsDragSourceSnapshotsDict() const
{
    if (deleted())
        return {};
    std::lock_guard<std::mutex> lock(dragSourceLock_);
    return dsDragSourceSnapshots_;
}

bool PLUIObject::canActAsDSDragSource() const
{
    if (deleted())
        return false;
    std::lock_guard<std::mutex> lock(dragSourceLock_);
    return !dsDragSourceSnapshots_.isEmpty();
}

void PLUIObject::setActingAsDSDragSource(bool acting)
{
    if (deleted())
        return;
    std::lock_guard<std::mutex> lock(dragSourceLock_);
    actingAsDSDragSource_ = acting;
}

bool PLUIObject::actingAsDSDragSource() const
{
    if (deleted())
        return false;
    std::lock_guard<std::mutex> lock(dragSourceLock_);
    return actingAsDSDragSource_;
}

void PLUIObject::dataSourceDropHappened(const QVariantMap& dict)
{
    (void)dict;
    qWarning("ERR: %s", "PLUIObject::dataSourceDropHappened");
}

QVariantMap PLUIObject::senderSnapshotForOSCValue(const QString& address, qint32 valType, std::optional<double> minimum,
                                                  std::optional<double> maximum)
{
    QVariantMap s{{QStringLiteral("dataSenderType"), 2}, {QStringLiteral("enabled"), true}, {QStringLiteral("msgAddress"), address}};
    const bool ranged = minimum && maximum && std::isfinite(*minimum) && std::isfinite(*maximum);
    switch (valType) {
    case 1:
    case 5:
        s.insert(QStringLiteral("senderType"), 2);
        if (ranged) {
            s.insert(QStringLiteral("lowIntVal"), qint64(std::llround(*minimum)));
            s.insert(QStringLiteral("highIntVal"), qint64(std::llround(*maximum)));
        }
        s.insert(QStringLiteral("intInvertFlag"), false);
        if (valType == 5)
            s.insert(QStringLiteral("sendAsLongLong"), true);
        break;
    case 2:
    case 6:
        s.insert(QStringLiteral("senderType"), 4);
        s.insert(QStringLiteral("floatInvertFlag"), false);
        s.insert(QStringLiteral("normalizeFlag"), true);
        if (ranged) {
            s.insert(QStringLiteral("expr"), QString::asprintf("($VAL * %f) + %f", *maximum - *minimum, *minimum));
            s.insert(QStringLiteral("exprF"), true);
        }
        if (valType == 6)
            s.insert(QStringLiteral("sendAsDouble"), true);
        break;
    case 3: s.insert(QStringLiteral("senderType"), 8); break;
    case 8: s.insert(QStringLiteral("senderType"), 16); break;
    case 11:
        s.insert(QStringLiteral("senderType"), 32);
        s.insert(QStringLiteral("momentarySenderType"), 0);
        break;
    case 12:
        s.insert(QStringLiteral("senderType"), 32);
        s.insert(QStringLiteral("momentarySenderType"), 1);
        break;
    default: break;
    }
    return s;
}

void PLUIObject::oscSendDropHappened(const QVariantMap& dict)
{
    if (deleted())
        return;
    const auto s = PLItemLists::senderSnapshotForOSCSendDrop(dict, nullptr);
    if (!s)
        return;
    auto first = senders().value(0);
    if (!first)
        first = createNewSender();
    if (first)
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
    QStringList out;
    for (const auto& p : presets())
        if (p)
            out.append(p->presetName());
    return out;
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
    const auto guard = presetArray_.readGuard();
    for (const auto& p : presetArray_.array())
        if (p)
            p->setLabelAttribs(p->receiverEnabled() ? syncAttribs : unsyncAttribs);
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
