/*
 * Stores one recallable snapshot of an item and turns input on a trigger receiver into a recall
 * request to that item. createWithObject() builds the preset and then its receiver, which calls
 * back here as its delegate; a trigger hops to the main thread, where the item's presetTriggered()
 * is called. Changes of name or of the receiver's state reach the item as presetUpdated(). The
 * mutex is not recursive, so methods release it before calling nodeReceiver(), presetName() or
 * another object. After prepareToBeDeleted() triggers are ignored.
 */
#include "ui/items/PLUIObjectPreset.h"

#include "control/routing/BoolNodeReceiver.h"
#include "control/routing/NodeReceiverPaneProtocol.h"
#include "platform/foundation/MainThread.h"
#include "platform/foundation/PLSnapshotValue.h"
#include "ui/items/PLUIObject.h"
#include "ui/workspace/models/InspSeams.h"

#include <QDebug>

PLUIObjectPreset::Ptr PLUIObjectPreset::createWithObject(const std::shared_ptr<PLUIObject>& object)
{
    if (!object) {
        qWarning("\t\terr: %s - dBAIL", "PLUIObjectPreset::createWithObject");
        return nullptr;
    }
    Ptr p(new PLUIObjectPreset(object));
    // The receiver needs a shared_ptr to its delegate, and shared_from_this() throws until p owns
    // the preset, so this cannot move into the constructor.
    p->generalInit();
    return p;
}

PLUIObjectPreset::PLUIObjectPreset(const std::shared_ptr<PLUIObject>& object) : object_(object) {}

PLUIObjectPreset::~PLUIObjectPreset()
{
    // No subclass override is reached from this destructor, so it runs the base teardown only; an
    // override takes effect only when prepareToBeDeleted() is called earlier.
    if (!deleted())
        PLUIObjectPreset::prepareToBeDeleted();
}

void PLUIObjectPreset::generalInit()
{
    auto r = BoolNodeReceiver::createWithSrc(PLNodeReceiver::kNoSrcChosen, false);
    if (r) {
        r->setDelegate(std::static_pointer_cast<BoolReceiverDelegateProtocol>(shared_from_this()));
        r->setEchoAllowed(false);
    }
    std::lock_guard<std::mutex> lock(fieldLock_);
    nodeReceiver_ = r;
}

void PLUIObjectPreset::prepareToBeDeleted()
{
    if (deleted_.load())
        return;
    if (inspected())
        uninspectSelf();
    // Two threads may both pass the check above; exchange() lets one of them go on, so the
    // receiver is torn down once.
    if (deleted_.exchange(true))
        return;
    std::shared_ptr<BoolNodeReceiver> r;
    {
        std::lock_guard<std::mutex> lock(fieldLock_);
        snap_.reset();
        // Moved out under the lock but torn down after it, so that a callback from the receiver
        // can take fieldLock_ again.
        r = std::move(nodeReceiver_);
    }
    object_.reset();
    if (r)
        r->prepareToBeDeleted();
}

std::shared_ptr<BoolNodeReceiver> PLUIObjectPreset::nodeReceiver() const
{
    std::lock_guard<std::mutex> lock(fieldLock_);
    return nodeReceiver_;
}

// ---- snapshots

QVariantMap PLUIObjectPreset::createSnapshot() const
{
    QVariantMap out;
    if (deleted())
        return out;
    {
        // Keys this kind does not read go back out as they came in.
        std::lock_guard<std::mutex> lock(fieldLock_);
        // The kept entries go in first, so the preset's own keys written below win. The lock ends
        // with this block because nodeReceiver() takes it again.
        out = keptKeys_;
    }
    // A receiver at its default is left out; loadSnapshot() mirrors this by resetting the receiver
    // when the entry is absent.
    if (auto r = nodeReceiver(); r && !r->defaultState())
        out.insert(QStringLiteral("rcvr"), r->createSnapshot());
    std::lock_guard<std::mutex> lock(fieldLock_);
    if (snap_)
        out.insert(QStringLiteral("snap"), *snap_);
    if (!presetName_.isNull())
        out.insert(QStringLiteral("nam"), presetName_);
    return out;
}

void PLUIObjectPreset::loadSnapshot(const QVariantMap& snapshot, bool andOutput)
{
    if (deleted())
        return;
    {
        QVariantMap kept = snapshot;
        // Loading "nam", "snap" and "foo" keeps just "foo", and each load replaces the set kept
        // before. A key newly read below belongs in this list too, or createSnapshot() would write
        // back its loaded value whenever the preset has none of its own.
        for (const char* known : {"rcvr", "snap", "nam"})
            kept.remove(QLatin1String(known));
        std::lock_guard<std::mutex> lock(fieldLock_);
        keptKeys_ = kept;
    }
    if (auto r = nodeReceiver()) {
        const QVariant rcvr = snapshot.value(QStringLiteral("rcvr"));
        // A "rcvr" of the wrong type counts as absent: the receiver goes back to its default.
        if (rcvr.metaType().id() == QMetaType::QVariantMap)
            r->loadSnapshot(rcvr.toMap(), andOutput);
        else
            r->resetToDefault();
    }
    // Unlike the receiver, a missing name or snap leaves the present value as it is.
    if (auto name = PLSnapshotValue::string(snapshot.value(QStringLiteral("nam"))))
        setPresetName(*name);
    const QVariant s = snapshot.value(QStringLiteral("snap"));
    if (s.metaType().id() == QMetaType::QVariantMap)
        setSnap(s.toMap());
}

std::optional<QVariantMap> PLUIObjectPreset::snap() const
{
    std::lock_guard<std::mutex> lock(fieldLock_);
    return snap_;
}

void PLUIObjectPreset::setSnap(const std::optional<QVariantMap>& snap)
{
    std::lock_guard<std::mutex> lock(fieldLock_);
    snap_ = snap;
}

QVariantMap PLUIObjectPreset::labelAttribs() const
{
    std::lock_guard<std::mutex> lock(fieldLock_);
    return labelAttribs_;
}

void PLUIObjectPreset::setLabelAttribs(const QVariantMap& attribs)
{
    std::lock_guard<std::mutex> lock(fieldLock_);
    labelAttribs_ = attribs;
}

bool PLUIObjectPreset::receiverEnabled() const
{
    const auto r = nodeReceiver();
    return r && r->enabled();
}

// ---- name and description

QString PLUIObjectPreset::presetName() const
{
    std::lock_guard<std::mutex> lock(fieldLock_);
    return presetName_;
}

void PLUIObjectPreset::setPresetName(const QString& name)
{
    {
        std::lock_guard<std::mutex> lock(fieldLock_);
        presetName_ = name;
    }
    // Runs unlocked, since setUIItemDescription() reads presetName(), which takes fieldLock_.
    // Without a live item the name is stored and nobody is told.
    auto item = object();
    if (!item)
        return;
    item->setViewsNeedUpdate();
    setUIItemDescription(item->uiItemDescription());
    item->presetUpdated(this);
}

void PLUIObjectPreset::setUIItemDescription(const QString& itemDescription)
{
    auto r = nodeReceiver();
    if (deleted() || !r)
        return;
    r->setReceiverDescription(QStringLiteral("%1 -> Preset '%2'").arg(itemDescription, presetName()));
}

void PLUIObjectPreset::inspectSelf(bool too)
{
    if (deleted())
        return;
    if (auto i = presetInspector()) {
        if (too)
            i->inspectThisObjectToo(shared_from_this());
        else
            i->inspectThisObject(shared_from_this());
    }
    if (auto r = nodeReceiver(); r && !r->inspected()) {
        if (auto pane = PLNodeReceiver::inspectorNamed(r->inspectorClassName())) {
            if (too)
                pane->inspectThisObjectToo(r);
            else
                pane->inspectThisObject(r);
        }
    }
}

void PLUIObjectPreset::uninspectSelf()
{
    // weak_from_this: none while the destructor runs; the flag is then cleared by hand.
    if (auto i = presetInspector()) {
        if (auto self = weak_from_this().lock())
            i->uninspectThisObject(self);
    }
    inspected_.store(false);
    if (auto r = nodeReceiver(); r && r->inspected()) {
        if (auto pane = PLNodeReceiver::inspectorNamed(r->inspectorClassName()))
            pane->uninspectThisObject(r.get());
    }
}

void PLUIObjectPreset::dataSourceDropHappened(const QVariantMap& dict)
{
    auto r = nodeReceiver();
    if (deleted() || !r)
        return;
    // Only the entry under this receiver's own class name counts; snapshots for other receiver
    // kinds in the same drop are ignored.
    const QVariant entry = dict.value(QStringLiteral("BoolNodeReceiver"));
    if (entry.metaType().id() == QMetaType::QVariantMap)
        r->loadSnapshot(entry.toMap());
}

// ---- inspector texts

std::optional<QString> PLUIObjectPreset::valStringForInspector() const
{
    const auto s = snap();
    if (!s)
        return std::nullopt;
    // A stored "val" of 0.5 gives "Val:0.5000"; one that number() does not accept gives none.
    const auto v = PLSnapshotValue::number(s->value(QStringLiteral("val")));
    if (!v)
        return std::nullopt;
    return QString::asprintf("Val:%0.4f", *v);
}

std::optional<QString> PLUIObjectPreset::sendingStringForInspector() const
{
    const auto s = snap();
    if (!s)
        return std::nullopt;
    const QVariantList sndrs = s->value(QStringLiteral("sndrs")).toList();
    // A snapshot with no senders gives an empty text, unlike no snapshot at all, which gives none.
    if (sndrs.isEmpty())
        return QString();
    const QVariantMap first = sndrs.first().toMap();
    const auto label = PLSnapshotValue::string(first.value(QStringLiteral("outputLabel")));
    const auto kind = PLSnapshotValue::number(first.value(QStringLiteral("dataSenderType")));
    // Only the first sender is named. Three senders, the first without a label and of type 1, give
    // others = 2 and "Unknown MIDI & 2 others"; alone it would read "Unknown MIDI Dest.".
    const qsizetype others = sndrs.size() - 1;
    QString unknown;
    if (kind && *kind == 1)
        unknown = others ? QStringLiteral("Unknown MIDI") : QStringLiteral("Unknown MIDI Dest.");
    else if (kind && *kind == 2)
        unknown = others ? QStringLiteral("Unknown OSC") : QStringLiteral("Unknown OSC Dest.");
    if (label) {
        if (!others)
            return *label;
        return QStringLiteral("%1 & %2 others").arg(*label).arg(others);
    }
    if (unknown.isEmpty())
        return std::nullopt;
    if (!others)
        return unknown;
    return QStringLiteral("%1 & %2 others").arg(unknown).arg(others);
}

std::optional<QString> PLUIObjectPreset::receivingStringForInspector() const
{
    const auto s = snap();
    if (!s)
        return std::nullopt;
    int enabledCount = 0;
    QVariantMap first;
    for (const QVariant& v : s->value(QStringLiteral("rcvrs")).toList()) {
        const QVariantMap r = v.toMap();
        if (!PLSnapshotValue::boolean(r.value(QStringLiteral("wantsEnbl"))).value_or(false))
            continue;
        if (enabledCount++ == 0)
            first = r;
    }
    if (enabledCount == 0)
        return std::nullopt;
    // With three enabled receivers, a first one whose source is "/a" gives "/a & 2 others"; if it
    // has no source the text is "recv. from 3".
    if (auto src = PLSnapshotValue::string(first.value(QStringLiteral("src")))) {
        if (enabledCount == 1)
            return *src;
        return QStringLiteral("%1 & %2 others").arg(*src).arg(enabledCount - 1);
    }
    return QStringLiteral("recv. from %1").arg(enabledCount);
}

// ---- trigger receiver

void PLUIObjectPreset::_triggerOnMain()
{
    // A weak reference lets the preset die while the call is waiting; the deleted flag is read
    // again because teardown may happen between trigger and call.
    std::weak_ptr<PLUIObjectPreset> weak = weak_from_this();
    runOnMain([weak] {
        auto self = weak.lock();
        if (!self || self->deleted())
            return;
        if (auto item = self->object())
            item->presetTriggered(self.get());
    });
}

void PLUIObjectPreset::boolReceiverValueReceived(BoolNodeReceiver*, bool value)
{
    // Only true recalls, so a press and release sent as true then false recalls once, whereas a
    // toggle recalls each time.
    if (value && !deleted())
        _triggerOnMain();
}

void PLUIObjectPreset::boolReceiverToggleReceived(BoolNodeReceiver*)
{
    if (!deleted())
        _triggerOnMain();
}

void PLUIObjectPreset::boolReceiverValReceivedButNoActionTaken(BoolNodeReceiver*)
{
    if (deleted())
        return;
    if (auto r = nodeReceiver())
        r->resendLastEchoMsg();
}

void PLUIObjectPreset::boolReceiverEnableFlagChanged(BoolNodeReceiver*)
{
    if (deleted())
        return;
    if (auto item = object())
        item->presetUpdated(this);
}

bool PLUIObjectPreset::boolReceiverIsPathSafe(BoolNodeReceiver* receiver, const QString& path)
{
    auto item = object();
    // With no live item to ask, the path is accepted; otherwise the item decides.
    if (deleted() || !item)
        return true;
    return item->receiverIsPathSafe(receiver, path);
}

void PLUIObjectPreset::nodeReceiverNodeNameChanged(PLNodeReceiver*, const std::shared_ptr<OSCNode>&)
{
    // The enable callback does not use its argument, so null will do; the item just hears that the
    // preset changed.
    boolReceiverEnableFlagChanged(nullptr);
}

void PLUIObjectPreset::nodeReceiverNodeDeleted(PLNodeReceiver*, const std::shared_ptr<OSCNode>&)
{
    boolReceiverEnableFlagChanged(nullptr);
}
