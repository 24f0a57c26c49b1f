#include "ui/builder/models/StringElementTextField.h"

#include "app/services/TheApplication.h"
#include "control/routing/DMXSender.h"
#include "control/routing/MIDISender.h"
#include "control/routing/OSCSender.h"
#include "control/routing/SenderPaneProtocol.h"
#include "platform/foundation/MainThread.h"
#include "platform/foundation/PLLog.h"
#include "platform/foundation/PLSnapshotValue.h"
#include "ui/items/PLUIObject.h"

#include <limits>

namespace {
// Takes the element at the index out under the write lock; the caller tears it down after.
template <class T>
std::shared_ptr<T> takeAt(MutLockArray<std::shared_ptr<T>>& list, qint64 index)
{
    std::shared_ptr<T> taken;
    {
        const auto guard = list.writeGuard();
        if (index >= 0 && index < list.array().size())
            taken = list.array().takeAt(index);
    }
    return taken;
}

template <class T>
void retireAll(MutLockArray<std::shared_ptr<T>>& list)
{
    QList<std::shared_ptr<T>> taken;
    {
        const auto guard = list.writeGuard();
        taken.swap(list.array());
    }
    for (const auto& e : taken)
        if (e)
            e->prepareToBeDeleted();
}

std::shared_ptr<MIDIOSCDMXSender> activeSender(const DataSender& sd)
{
    switch (sd.dataSenderType()) {
    case DataSender::KindMIDI: return std::static_pointer_cast<MIDIOSCDMXSender>(sd.midiSender());
    case DataSender::KindOSC: return std::static_pointer_cast<MIDIOSCDMXSender>(sd.oscSender());
    case DataSender::KindDMX: return std::static_pointer_cast<MIDIOSCDMXSender>(sd.dmxSender());
    default: return nullptr;
    }
}

// The value types a string holder's OSC sender may take from a dropped remote value; the others
// leave the sender's type alone.
bool stringHolderTakesValueType(qint32 valType)
{
    switch (valType) {
    case 1: case 2: case 3: case 5: case 6: case 8: return true;
    default: return false;
    }
}
} // namespace

StringElementTextField::Ptr StringElementTextField::create(const QRectF& frame)
{
    Ptr f(new StringElementTextField(frame));
    f->generalInit();
    return f;
}

StringElementTextField::StringElementTextField(const QRectF& frame) : frame_(frame) {}

StringElementTextField::~StringElementTextField()
{
    if (!deleted())
        prepareToBeDeleted();
    std::lock_guard<std::mutex> lock(uiItemDescriptionLock_);
    uiItemDescription_.clear();
}

void StringElementTextField::generalInit() {}

QString StringElementTextField::description() const
{
    return QStringLiteral("<StringElementTextField \"%1\">").arg(stringValue());
}

void StringElementTextField::prepareToBeDeleted()
{
    if (deleted_.exchange(true))
        return;
    {
        std::lock_guard<std::mutex> lock(linkLock_);
        delegate_.reset();
        view_.reset();
        action_ = nullptr;
    }
    if (inspected())
        if (auto self = weak_from_this().lock())
            uninspectThisObject(self);
    retireAll(receiverArray_);
    retireAll(senderArray_);
}

// ---- text

QString StringElementTextField::stringValue() const
{
    std::lock_guard<std::mutex> lock(textLock_);
    return text_;
}

bool StringElementTextField::_storeText(const QString& text)
{
    const QString value = text.isNull() ? QStringLiteral("") : text;
    std::lock_guard<std::mutex> lock(textLock_);
    if (text_ == value)
        return false;
    text_ = value;
    return true;
}

void StringElementTextField::setStringValue(const QString& value)
{
    if (deleted())
        return;
    _storeText(value);
    _tellView(&StringElementTextFieldViewProtocol::stringFieldTextChanged);
    _outputStringToSendersPerformEcho(true);
}

void StringElementTextField::textDidEndEditing(const QString& text)
{
    if (deleted())
        return;
    _storeText(text);
    _performAction();
    _outputStringToSendersPerformEcho(true);
}

void StringElementTextField::setAction(Action action)
{
    std::lock_guard<std::mutex> lock(linkLock_);
    action_ = std::move(action);
}

bool StringElementTextField::hasAction() const
{
    std::lock_guard<std::mutex> lock(linkLock_);
    return bool(action_);
}

void StringElementTextField::_performAction()
{
    Action action;
    {
        std::lock_guard<std::mutex> lock(linkLock_);
        action = action_;
    }
    if (action)
        action(this);
}

void StringElementTextField::_tellView(void (StringElementTextFieldViewProtocol::*call)(StringElementTextField*))
{
    std::weak_ptr<StringElementTextField> weak = weak_from_this();
    runOnMain(
        [weak, call] {
            auto self = weak.lock();
            if (!self || self->deleted())
                return;
            std::shared_ptr<StringElementTextFieldViewProtocol> view;
            {
                std::lock_guard<std::mutex> lock(self->linkLock_);
                view = self->view_.lock();
            }
            if (view)
                (view.get()->*call)(self.get());
        },
        true);
}

void StringElementTextField::_outputStringToSendersPerformEcho(bool echo)
{
    if (deleted())
        return;
    const QString text = stringValue();
    for (const auto& sd : senders()) {
        if (!sd || !sd->enabled() || sd->dataSenderType() != DataSender::KindOSC)
            continue;
        if (auto osc = sd->oscSender(); osc && osc->senderType() == kSenderTypesMask)
            osc->sendString(text);
    }
    if (!echo)
        return;
    for (const auto& r : receivers())
        if (r)
            r->echoStringVal(text);
}

// ---- geometry and visibility

QRectF StringElementTextField::frame() const
{
    std::lock_guard<std::mutex> lock(geometryLock_);
    return frame_;
}

void StringElementTextField::setFrame(const QRectF& frame)
{
    if (deleted())
        return;
    {
        std::lock_guard<std::mutex> lock(geometryLock_);
        frame_ = frame;
    }
    _tellView(&StringElementTextFieldViewProtocol::stringFieldFrameChanged);
}

QObject* StringElementTextField::localWindow() const
{
    std::lock_guard<std::mutex> lock(geometryLock_);
    return localWindow_.data();
}

void StringElementTextField::setLocalWindow(QObject* window)
{
    std::lock_guard<std::mutex> lock(geometryLock_);
    localWindow_ = window;
}

QRectF StringElementTextField::localVisibleRect() const
{
    std::lock_guard<std::mutex> lock(geometryLock_);
    return localVisibleRect_;
}

void StringElementTextField::setLocalVisibleRect(const QRectF& rect)
{
    std::lock_guard<std::mutex> lock(geometryLock_);
    localVisibleRect_ = rect;
}

bool StringElementTextField::hasVisibleView() const
{
    std::lock_guard<std::mutex> lock(geometryLock_);
    return !localWindow_.isNull() && localVisibleRect_.width() > 0 && localVisibleRect_.height() > 0;
}

// ---- owner, view, OSCQuery

std::shared_ptr<StringElementTextFieldDelegate> StringElementTextField::stringElementDelegate() const
{
    std::lock_guard<std::mutex> lock(linkLock_);
    return delegate_.lock();
}

void StringElementTextField::setStringElementDelegate(const std::weak_ptr<StringElementTextFieldDelegate>& delegate)
{
    if (deleted())
        return;
    std::lock_guard<std::mutex> lock(linkLock_);
    delegate_ = delegate;
}

void StringElementTextField::setView(const std::weak_ptr<StringElementTextFieldViewProtocol>& view)
{
    if (deleted())
        return;
    std::lock_guard<std::mutex> lock(linkLock_);
    view_ = view;
}

std::shared_ptr<OSCMessage> StringElementTextField::lastPublishedOSCQMsg() const
{
    std::lock_guard<std::mutex> lock(lastPublishedOSCQLock_);
    return lastPublishedOSCQMsg_.lock();
}

void StringElementTextField::setLastPublishedOSCQMsg(const std::shared_ptr<OSCMessage>& message)
{
    std::lock_guard<std::mutex> lock(lastPublishedOSCQLock_);
    lastPublishedOSCQMsg_ = message;
}

// ---- receivers

std::shared_ptr<StringNodeReceiver> StringElementTextField::createNewReceiver()
{
    if (deleted())
        return nullptr;
    auto r = StringNodeReceiver::createWithSrc(PLNodeReceiver::kNoSrcChosen, false);
    if (!r)
        return nullptr;
    r->setReceiverDescription(uiItemDescription());
    receiverArray_.lockInsertObject(r, 0);
    r->setDelegate(std::weak_ptr<PLNodeReceiverDelegateProtocol>(shared_from_this()));
    _refreshInspectorTables();
    return r;
}

void StringElementTextField::deleteReceiverAtIndex(qint64 index)
{
    if (auto r = takeAt(receiverArray_, index))
        r->prepareToBeDeleted();
}

void StringElementTextField::deleteAllReceivers()
{
    retireAll(receiverArray_);
}

void StringElementTextField::loadReceiverSnapArray(const QVariantList& snapshots)
{
    if (deleted())
        return;
    if (snapshots.isEmpty()) {
        deleteAllReceivers();
        return;
    }
    QList<QPair<QString, QVariantMap>> wanted;   // the sources S with their snapshots E
    for (const auto& v : snapshots) {
        if (v.typeId() != QMetaType::QVariantMap)
            continue;
        const QVariantMap snap = v.toMap();
        if (const auto src = PLSnapshotValue::string(snap.value(QStringLiteral("src"))))
            wanted.append({*src, snap});
    }
    QList<std::shared_ptr<StringNodeReceiver>> old = receivers();
    QList<std::shared_ptr<StringNodeReceiver>> kept;
    QStringList toCreate;
    for (const auto& w : wanted) {
        qsizetype found = -1;
        for (qsizetype i = 0; i < old.size() && found < 0; ++i)
            if (old.at(i) && old.at(i)->srcString() == w.first)
                found = i;
        if (found >= 0)
            kept.append(old.takeAt(found));
        else
            toCreate.append(w.first);
    }
    const QString description = uiItemDescription();
    const std::weak_ptr<PLNodeReceiverDelegateProtocol> self(shared_from_this());
    for (const auto& src : toCreate) {
        auto r = StringNodeReceiver::createWithSrc(src, false);
        if (!r)
            continue;
        r->setDelegate(self);
        r->setReceiverDescription(description);
        kept.append(r);
    }
    receiverArray_.lockRemoveAllObjects();
    // Each receiver loads right after it is placed, so what loading triggers sees the ones before.
    for (const auto& w : wanted) {
        for (qsizetype i = 0; i < kept.size(); ++i) {
            if (kept.at(i)->srcString() != w.first)
                continue;
            auto r = kept.takeAt(i);
            receiverArray_.lockAddObject(r);
            r->loadSnapshot(w.second);
            break;
        }
    }
    // Sources the receivers sanitised into another form match nothing and are dropped here.
    for (const auto& r : kept)
        r->prepareToBeDeleted();
    for (const auto& r : old)
        if (r)
            r->prepareToBeDeleted();
}

bool StringElementTextField::usingAReceiver() const
{
    if (deleted())
        return false;
    const auto guard = receiverArray_.readGuard();
    for (const auto& r : receiverArray_.array())
        if (r && r->enabled())
            return true;
    return false;
}

// ---- senders

std::shared_ptr<DataSender> StringElementTextField::createNewSender()
{
    if (deleted())
        return nullptr;
    auto sd = DataSender::createWithDelegate(std::static_pointer_cast<MIDIOSCDMXSenderDelegateProtocol>(shared_from_this()));
    if (!sd)
        return nullptr;
    sd->setOscSenderTypesMask(senderTypesMask());
    sd->setOscSenderType(kSenderTypesMask);
    sd->setMidiSenderTypesMask(0);
    sd->setMidiSenderType(0);
    sd->setDmxSenderTypesMask(0);
    sd->setDmxSenderType(0);
    sd->useOSC();
    senderArray_.lockAddObject(sd);
    _refreshInspectorTables();
    return sd;
}

void StringElementTextField::deleteSenderAtIndex(qint64 index)
{
    if (auto sd = takeAt(senderArray_, index))
        sd->prepareToBeDeleted();
    _refreshInspectorTables();
}

void StringElementTextField::deleteAllSenders()
{
    retireAll(senderArray_);
}

void StringElementTextField::loadSenderSnapArray(const QVariantList& snapshots)
{
    if (deleted())
        return;
    deleteAllSenders();
    for (const auto& v : snapshots) {
        // An entry that is not a dictionary would load as a default sender: it makes none.
        if (v.typeId() != QMetaType::QVariantMap)
            continue;
        if (auto sd = createNewSender())
            sd->loadSnapshot(v.toMap());
    }
}

void StringElementTextField::oscSendDropHappened(const QVariantMap& dict)
{
    if (deleted())
        return;
    const auto server = PLSnapshotValue::string(dict.value(QStringLiteral("serverName")));
    const QVariant ref = dict.value(QStringLiteral("snap"));
    if (!server || ref.typeId() != QMetaType::QVariantMap)
        return;
    const auto found = UIItemsSeams::resolveOSCSendDrop(*server, ref.toMap());
    if (!found || !*found)
        return;
    const PLUIObjectOSCSendTarget& t = **found;
    QVariantMap s = PLUIObject::senderSnapshotForOSCValue(t.address, stringHolderTakesValueType(t.valType) ? t.valType : 0,
                                                          t.minimum, t.maximum);
    s.insert(QStringLiteral("outputPort"), int(t.port));
    if (!t.ipAddress.isEmpty())
        s.insert(QStringLiteral("outputIPAddress"), t.ipAddress);
    if (!t.label.isEmpty())
        s.insert(QStringLiteral("outputLabel"), t.label);
    auto first = senders().value(0);
    if (!first)
        first = createNewSender();
    if (first)
        first->loadSnapshot(s);
}

// ---- description

QString StringElementTextField::uiItemDescription() const
{
    if (deleted())
        return QString();
    std::lock_guard<std::mutex> lock(uiItemDescriptionLock_);
    return uiItemDescription_;
}

void StringElementTextField::setUIItemDescription(const QString& description)
{
    if (deleted())
        return;
    {
        std::lock_guard<std::mutex> lock(uiItemDescriptionLock_);
        uiItemDescription_ = description;
    }
    _pushUIItemDescriptionToReceivers(description);
}

void StringElementTextField::_pushUIItemDescriptionToReceivers(const QString& description)
{
    if (deleted())
        return;
    for (const auto& r : receivers())
        if (r)
            r->setReceiverDescription(description);
}

// ---- inspection

std::shared_ptr<InspectorPaneProtocol> StringElementTextField::classInspector()
{
    return InspectionSeams::inspectorNamed(QString::fromLatin1(kInspectorClassName)).value_or(nullptr);
}

void StringElementTextField::inspectThisObject(const Ptr& field)
{
    TheApplication::uninspectLowLevelUIItems();
    if (auto pane = field ? classInspector() : nullptr)
        pane->inspectThisObject(field);
}

void StringElementTextField::inspectThisObjectToo(const Ptr& field)
{
    TheApplication::uninspectLowLevelUIItems();
    if (auto pane = field ? classInspector() : nullptr)
        pane->inspectThisObjectToo(field);
}

void StringElementTextField::uninspectThisObject(const Ptr& field)
{
    if (auto pane = field ? classInspector() : nullptr)
        pane->uninspectThisObject(field);
}

void StringElementTextField::uninspectAll()
{
    if (auto pane = classInspector())
        pane->uninspectAll();
}

StringElementTextField::Ptr StringElementTextField::firstInspectedObject()
{
    auto pane = classInspector();
    return pane ? std::dynamic_pointer_cast<StringElementTextField>(pane->firstInspectedObject()) : nullptr;
}

void StringElementTextField::_refreshInspectorTables() const
{
    if (!inspected())
        return;
    if (auto tables = std::dynamic_pointer_cast<StringElementTextFieldInspectorProtocol>(classInspector()))
        tables->setTablesNeedRefresh(true);
}

void StringElementTextField::setInspected(bool inspected)
{
    const bool was = inspected_.exchange(inspected);
    if (!inspected) {
        for (const auto& r : receivers())
            if (r && r->inspected())
                if (auto pane = PLNodeReceiver::inspectorNamed(r->inspectorClassName()))
                    pane->uninspectThisObject(r.get());
        bool refreshed = false;
        for (const auto& sd : senders()) {
            auto osc = sd ? sd->oscSender() : nullptr;
            if (!osc || !osc->inspected())
                continue;
            if (auto pane = MIDIOSCDMXSender::inspectorNamed(osc->inspectorClassName())) {
                pane->uninspectThisObject(osc.get());
                pane->setNeedsRefresh(true);
                refreshed = true;
            }
        }
        if (refreshed)
            InspectionSeams::resizeChainViews();
    }
    if (was == inspected)
        return;
    _tellView(&StringElementTextFieldViewProtocol::stringFieldInspectedChanged);
    if (auto d = stringElementDelegate())
        d->inspectDidChange(this);
}

void StringElementTextField::focusChanged(bool hasFocus)
{
    if (deleted())
        return;
    auto self = shared_from_this();
    if (hasFocus && !inspected())
        inspectThisObject(self);
    else if (!hasFocus && inspected())
        uninspectThisObject(self);
}

void StringElementTextField::inspectReceiverAtIndex(qint64 index)
{
    const auto rs = receivers();
    for (qsizetype i = 0; i < rs.size(); ++i) {
        const auto& r = rs.at(i);
        auto pane = r ? PLNodeReceiver::inspectorNamed(r->inspectorClassName()) : nullptr;
        if (!pane)
            continue;
        if (i == index) {
            if (!r->inspected())
                pane->inspectThisObject(r);
        } else if (r->inspected()) {
            pane->uninspectThisObject(r.get());
        }
    }
}

void StringElementTextField::inspectSenderAtIndex(qint64 index)
{
    const auto ss = senders();
    for (qsizetype i = 0; i < ss.size(); ++i) {
        auto part = ss.at(i) ? activeSender(*ss.at(i)) : nullptr;
        auto pane = part ? MIDIOSCDMXSender::inspectorNamed(part->inspectorClassName()) : nullptr;
        if (!pane)
            continue;
        if (i == index) {
            if (!part->inspected())
                pane->inspectThisObject(part);
        } else if (part->inspected()) {
            pane->uninspectThisObject(part.get());
        }
    }
}

void StringElementTextField::inspectReceiversAtIndices(const QList<qint64>& indices)
{
    if (deleted())
        return;
    auto pane = PLNodeReceiver::inspectorNamed(QString::fromLatin1(StringNodeReceiver::kInspectorClassName));
    if (!pane)
        return;
    if (indices.isEmpty()) {
        pane->uninspectAll();
        return;
    }
    QList<qint64> sorted = indices;
    std::sort(sorted.begin(), sorted.end());
    const auto rs = receivers();
    QList<std::shared_ptr<StringNodeReceiver>> picked;
    for (qint64 i : sorted) {
        if (i < 0)
            continue;
        if (i >= rs.size())
            break;
        if (rs.at(i) && !picked.contains(rs.at(i)))
            picked.append(rs.at(i));
    }
    // Drop what is shown and not picked, add what is picked and not shown, both by identity.
    for (const auto& r : rs)
        if (r && r->inspected() && !picked.contains(r))
            pane->uninspectThisObject(r.get());
    for (const auto& r : picked)
        if (!r->inspected())
            pane->inspectThisObjectToo(r);
}

// ---- receiver and sender callbacks

void StringElementTextField::stringReceiverValueReceived(StringNodeReceiver* receiver, const QString& value)
{
    (void)receiver;
    if (deleted() || value.isNull())
        return;
    if (ignoreReceiversIfNotVisible() && !hasVisibleView())
        return;
    std::weak_ptr<StringElementTextField> weak = weak_from_this();
    runOnMain(
        [weak, value] {
            if (auto self = weak.lock())
                self->_takeReceivedString(value);
        },
        true);
}

void StringElementTextField::_takeReceivedString(const QString& value)
{
    if (deleted())
        return;
    if (value != stringValue())
        setStringValue(value);
    if (!hasAction())
        return;
    Action action;
    {
        std::lock_guard<std::mutex> lock(linkLock_);
        action = action_;
    }
    if (action)
        action(nullptr);
    _outputStringToSendersPerformEcho(false);
}

void StringElementTextField::stringReceiverEnableFlagChanged(StringNodeReceiver* receiver)
{
    if (deleted() || !receiver)
        return;
    _refreshInspectorTables();
    if (receiver->enabled())
        receiver->bang();
    if (auto d = stringElementDelegate())
        d->stringElementTextFieldReceiverEnableDidChange(this, receiver);
}

bool StringElementTextField::stringReceiverIsPathSafe(StringNodeReceiver* receiver, const QString& path)
{
    if (deleted())
        return true;
    auto d = stringElementDelegate();
    return d ? d->isReceiverPathSafeForStringElementTextField(receiver, path, this) : true;
}

void StringElementTextField::nodeReceiverNodeNameChanged(PLNodeReceiver* receiver, const std::shared_ptr<OSCNode>& node)
{
    (void)receiver;
    (void)node;
    _refreshInspectorTables();
}

void StringElementTextField::nodeReceiverNodeDeleted(PLNodeReceiver* receiver, const std::shared_ptr<OSCNode>& node)
{
    (void)receiver;
    (void)node;
    _refreshInspectorTables();
}

void StringElementTextField::senderDetailsChanged(MirxObject* sender)
{
    (void)sender;
    _refreshInspectorTables();
}

// ---- snapshot

QVariantMap StringElementTextField::createSnapshot() const
{
    QVariantMap s;
    if (deleted())
        return s;
    QVariantList rcvrs;
    for (const auto& r : receivers())
        if (r)
            r->addSnapshotToArray(rcvrs);
    if (!rcvrs.isEmpty())
        s.insert(QStringLiteral("rcvrs"), rcvrs);
    QVariantList sndrs;
    for (const auto& sd : senders())
        if (sd)
            sd->addSnapshotToArray(sndrs);
    if (!sndrs.isEmpty())
        s.insert(QStringLiteral("sndrs"), sndrs);
    s.insert(QStringLiteral("txt"), stringValue());
    if (ignoreReceiversIfNotVisible())
        s.insert(QStringLiteral("NoRcrNoVis"), true);
    return s;
}

void StringElementTextField::loadSnapshot(const QVariantMap& snapshot)
{
    if (deleted())
        return;
    setIgnoreReceiversIfNotVisible(PLSnapshotValue::boolean(snapshot.value(QStringLiteral("NoRcrNoVis"))).value_or(false));
    loadSenderSnapArray(snapshot.value(QStringLiteral("sndrs")).toList());
    loadReceiverSnapArray(snapshot.value(QStringLiteral("rcvrs")).toList());
    if (snapshot.contains(QStringLiteral("txt"))) {
        const auto text = PLSnapshotValue::string(snapshot.value(QStringLiteral("txt")));
        if (!text) {
            PLLog("\t\terr: %s, \"txt\" is not a string", "StringElementTextField::loadSnapshot");
        } else {
            std::weak_ptr<StringElementTextField> weak = weak_from_this();
            const QString value = *text;
            runOnMain(
                [weak, value] {
                    auto self = weak.lock();
                    if (!self || self->deleted())
                        return;
                    self->setStringValue(value);
                    self->_outputStringToSendersPerformEcho(true);
                },
                true);
        }
    }
    _refreshInspectorTables();
}
