#include "ui/builder/models/FileElementIOController.h"

#include "app/services/ApplicationSeams.h"
#include "app/services/TheApplication.h"
#include "control/routing/OSCSender.h"
#include "platform/foundation/PLSnapshotValue.h"
#include "platform/osc/OSCMessage.h"
#include "ui/items/PLUIObject.h"

#include <algorithm>

namespace {
const QString kReceiversKey = QStringLiteral("rcvrs");
const QString kSendersKey = QStringLiteral("sndrs");
const QString kIgnoreKey = QStringLiteral("NoRcrNoVis");
const QString kTextKey = QStringLiteral("txt");

template <class T>
void retireAll(MutLockArray<std::shared_ptr<T>>& list)
{
    QList<std::shared_ptr<T>> taken;
    {
        const auto guard = list.writeGuard();
        taken = list.array();
        list.array().clear();
    }
    for (const auto& e : taken)
        if (e)
            e->prepareToBeDeleted();
}

template <class T>
bool retireAt(MutLockArray<std::shared_ptr<T>>& list, qint64 index)
{
    std::shared_ptr<T> taken;
    {
        const auto guard = list.writeGuard();
        if (index < 0 || index >= list.array().size())
            return false;
        taken = list.array().takeAt(index);
    }
    if (taken)
        taken->prepareToBeDeleted();
    return true;
}
} // namespace

void FileElementIOController::initialize()
{
    static std::once_flag once;
    std::call_once(once, [] {
        ApplicationSeams::uninspectAll.set(QString::fromLatin1(kClassName), [] { FileElementIOController::uninspectAll(); });
    });
}

std::shared_ptr<FileElementIOController> FileElementIOController::create()
{
    initialize();
    return std::shared_ptr<FileElementIOController>(new FileElementIOController());
}

FileElementIOController::FileElementIOController() = default;

FileElementIOController::~FileElementIOController()
{
    if (!deleted())
        prepareToBeDeleted();
}

QString FileElementIOController::description() const
{
    return QStringLiteral("<FileElementIOController %1>").arg(uiItemDescription());
}

std::shared_ptr<FileElementStringReceiverControllerDelegate> FileElementIOController::delegate() const
{
    std::lock_guard<std::mutex> lock(delegateLock_);
    return delegate_.lock();
}

void FileElementIOController::setDelegate(const std::shared_ptr<FileElementStringReceiverControllerDelegate>& delegate)
{
    std::lock_guard<std::mutex> lock(delegateLock_);
    delegate_ = delegate;
}

// ---- receivers

std::shared_ptr<StringNodeReceiver> FileElementIOController::_makeReceiver(const QString& src)
{
    auto r = StringNodeReceiver::createWithSrc(src, false);
    if (!r)
        return nullptr;
    r->setDelegate(std::static_pointer_cast<StringReceiverDelegateProtocol>(shared_from_this()));
    r->setReceiverDescription(uiItemDescription());
    return r;
}

std::shared_ptr<StringNodeReceiver> FileElementIOController::createNewReceiver()
{
    if (deleted())
        return nullptr;
    auto r = _makeReceiver(PLNodeReceiver::kNoSrcChosen);
    if (!r)
        return nullptr;
    receiverArray_.lockInsertObject(r, 0);
    _refreshInspectorTables();
    return r;
}

void FileElementIOController::deleteReceiverAtIndex(qint64 index)
{
    retireAt(receiverArray_, index);
}

void FileElementIOController::deleteAllReceivers()
{
    retireAll(receiverArray_);
}

void FileElementIOController::loadReceiverSnapArray(const QVariantList& snapshots)
{
    if (deleted())
        return;
    QList<QPair<QString, QVariantMap>> wanted;
    for (const QVariant& v : snapshots) {
        if (v.typeId() != QMetaType::QVariantMap)
            continue;
        const QVariantMap snap = v.toMap();
        if (const auto src = PLSnapshotValue::string(snap.value(QStringLiteral("src"))))
            wanted.append({*src, snap});
    }
    if (wanted.isEmpty()) {
        deleteAllReceivers();
        return;
    }
    // Each entry claims the first old receiver of its source; the rest get new ones. A new
    // receiver stays paired with its entry, so a source the receiver rewrites on creation still
    // yields its receiver.
    QList<std::shared_ptr<StringNodeReceiver>> old = receivers();
    QList<std::shared_ptr<StringNodeReceiver>> paired;
    for (const auto& w : wanted) {
        std::shared_ptr<StringNodeReceiver> r;
        for (qsizetype i = 0; i < old.size() && !r; ++i)
            if (old.at(i) && old.at(i)->srcString() == w.first)
                r = old.takeAt(i);
        if (!r)
            r = _makeReceiver(w.first);
        paired.append(r);
    }
    receiverArray_.lockRemoveAllObjects();
    // Each is placed before it loads, so the callbacks a load sets off see those loaded so far.
    for (qsizetype i = 0; i < wanted.size(); ++i) {
        const auto& r = paired.at(i);
        if (!r)
            continue;
        receiverArray_.lockAddObject(r);
        r->loadSnapshot(wanted.at(i).second);
    }
    for (const auto& r : old)
        if (r)
            r->prepareToBeDeleted();
}

bool FileElementIOController::usingAReceiver() const
{
    if (deleted())
        return false;
    const auto guard = receiverArray_.readGuard();
    return std::any_of(receiverArray_.array().cbegin(), receiverArray_.array().cend(),
                       [](const auto& r) { return r && r->enabled(); });
}

// ---- senders

std::shared_ptr<DataSender> FileElementIOController::createNewSender()
{
    if (deleted())
        return nullptr;
    auto sd = DataSender::createWithDelegate(std::static_pointer_cast<MIDIOSCDMXSenderDelegateProtocol>(shared_from_this()));
    if (!sd)
        return nullptr;
    sd->setOscSenderTypesMask(kSenderTypesMask);
    sd->setOscSenderType(OSCSender::TypeString);
    sd->setMidiSenderTypesMask(0);
    sd->setMidiSenderType(0);
    sd->setDmxSenderTypesMask(0);
    sd->setDmxSenderType(0);
    sd->useOSC();
    senderArray_.lockAddObject(sd);
    _refreshInspectorTables();
    return sd;
}

void FileElementIOController::deleteSenderAtIndex(qint64 index)
{
    if (retireAt(senderArray_, index))
        _refreshInspectorTables();
}

void FileElementIOController::deleteAllSenders()
{
    retireAll(senderArray_);
}

void FileElementIOController::loadSenderSnapArray(const QVariantList& snapshots)
{
    if (deleted())
        return;
    deleteAllSenders();
    for (const QVariant& v : snapshots) {
        // An entry that is not a dictionary would load as an empty sender.
        if (v.typeId() != QMetaType::QVariantMap)
            continue;
        if (auto sd = createNewSender())
            sd->loadSnapshot(v.toMap());
    }
}

void FileElementIOController::oscSendDropHappened(const QVariantMap& dict)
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
    QVariantMap s = PLUIObject::senderSnapshotForOSCValue(t.address, t.valType, t.minimum, t.maximum);
    // A string holder sets the sender type only for the value types it can send.
    if (!QList<qint32>{1, 2, 3, 5, 6, 8}.contains(t.valType)) {
        s.remove(QStringLiteral("senderType"));
        s.remove(QStringLiteral("momentarySenderType"));
    }
    s.insert(QStringLiteral("outputPort"), int(t.port));
    if (!t.ipAddress.isEmpty())
        s.insert(QStringLiteral("outputIPAddress"), t.ipAddress);
    if (!t.label.isEmpty())
        s.insert(QStringLiteral("outputLabel"), t.label);
    auto first = senderArray_.lockObjectAtIndex(0);
    if (!first)
        first = createNewSender();
    if (first)
        first->loadSnapshot(s);
}

// ---- output

void FileElementIOController::outputStringToSenders(const QString& string)
{
    setStringValue(string);
    _outputStringToSendersPerformEcho(true);
}

void FileElementIOController::_outputStringToSendersPerformEcho(bool echo)
{
    if (deleted())
        return;
    QString value = stringValue();
    if (value.isNull())
        value = QStringLiteral("");
    // Copies, so that nothing is sent under the lists' locks.
    for (const auto& sd : senders()) {
        if (!sd || !sd->enabled() || sd->dataSenderType() != DataSender::KindOSC)
            continue;
        if (const auto osc = sd->oscSender(); osc && osc->senderType() == OSCSender::TypeString)
            osc->sendString(value);
    }
    if (!echo)
        return;
    for (const auto& r : receivers())
        if (r)
            r->echoStringVal(value);
}

QString FileElementIOController::stringValue() const
{
    std::lock_guard<std::mutex> lock(stringValueLock_);
    return stringValue_;
}

void FileElementIOController::setStringValue(const QString& string)
{
    std::lock_guard<std::mutex> lock(stringValueLock_);
    stringValue_ = string;
}

// ---- settings

QString FileElementIOController::uiItemDescription() const
{
    if (deleted())
        return QString();
    std::lock_guard<std::mutex> lock(uiItemDescriptionLock_);
    return uiItemDescription_;
}

void FileElementIOController::setUIItemDescription(const QString& description)
{
    if (deleted())
        return;
    {
        std::lock_guard<std::mutex> lock(uiItemDescriptionLock_);
        uiItemDescription_ = description;
    }
    _pushUIItemDescriptionToReceivers(description);
}

void FileElementIOController::_pushUIItemDescriptionToReceivers(const QString& description)
{
    if (deleted())
        return;
    const auto guard = receiverArray_.readGuard();
    for (const auto& r : receiverArray_.array())
        if (r)
            r->setReceiverDescription(description);
}

std::shared_ptr<OSCMessage> FileElementIOController::lastPublishedOSCQMsg() const
{
    std::lock_guard<std::mutex> lock(lastPublishedOSCQLock_);
    return lastPublishedOSCQMsg_.lock();
}

void FileElementIOController::setLastPublishedOSCQMsg(const std::shared_ptr<OSCMessage>& msg)
{
    std::lock_guard<std::mutex> lock(lastPublishedOSCQLock_);
    lastPublishedOSCQMsg_ = msg;
}

// ---- snapshot

QVariantMap FileElementIOController::createSnapshot() const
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
        snap.insert(kReceiversKey, rcvrs);
    QVariantList sndrs;
    {
        const auto guard = senderArray_.readGuard();
        for (const auto& sd : senderArray_.array())
            if (sd)
                sd->addSnapshotToArray(sndrs);
    }
    if (!sndrs.isEmpty())
        snap.insert(kSendersKey, sndrs);
    if (ignoreReceiversIfNotVisible())
        snap.insert(kIgnoreKey, true);
    const QString text = stringValue();
    if (!text.isNull())
        snap.insert(kTextKey, text);
    return snap;
}

void FileElementIOController::loadSnapshot(const QVariantMap& snapshot)
{
    if (deleted())
        return;
    setIgnoreReceiversIfNotVisible(PLSnapshotValue::boolean(snapshot.value(kIgnoreKey)).value_or(false));
    loadSenderSnapArray(snapshot.value(kSendersKey).toList());
    loadReceiverSnapArray(snapshot.value(kReceiversKey).toList());
    _refreshInspectorTables();
}

// ---- inspection

std::shared_ptr<InspectorPaneProtocol> FileElementIOController::classInspector()
{
    return InspectionSeams::inspectorNamed(QString::fromLatin1(kInspectorClassName)).value_or(nullptr);
}

void FileElementIOController::_refreshInspectorTables() const
{
    if (!inspected())
        return;
    if (auto tables = std::dynamic_pointer_cast<FileElementInspectorTables>(classInspector()))
        tables->setTablesNeedRefresh(true);
}

void FileElementIOController::inspectThisObject(const std::shared_ptr<FileElementIOController>& controller)
{
    TheApplication::uninspectLowLevelUIItems();
    if (auto i = controller ? classInspector() : nullptr)
        i->inspectThisObject(controller);
}

void FileElementIOController::inspectThisObjectToo(const std::shared_ptr<FileElementIOController>& controller)
{
    TheApplication::uninspectLowLevelUIItems();
    if (auto i = controller ? classInspector() : nullptr)
        i->inspectThisObjectToo(controller);
}

void FileElementIOController::uninspectThisObject(const std::shared_ptr<FileElementIOController>& controller)
{
    if (auto i = controller ? classInspector() : nullptr)
        i->uninspectThisObject(controller);
}

void FileElementIOController::uninspectAll()
{
    if (auto i = classInspector())
        i->uninspectAll();
}

std::shared_ptr<FileElementIOController> FileElementIOController::firstInspectedObject()
{
    auto i = classInspector();
    return i ? std::dynamic_pointer_cast<FileElementIOController>(i->firstInspectedObject()) : nullptr;
}

void FileElementIOController::setInspected(bool inspected)
{
    const bool was = inspected_.exchange(inspected);
    if (!inspected) {
        for (const auto& r : receivers())
            if (r && r->inspected())
                StringNodeReceiver::uninspectThisObject(r.get());
        bool chainChanged = false;
        for (const auto& sd : senders()) {
            const auto osc = sd ? sd->oscSender() : nullptr;
            if (!osc || !osc->inspected())
                continue;
            OSCSender::uninspectThisObject(osc.get());
            if (auto pane = OSCSender::inspectorInstance()) {
                pane->setNeedsRefresh(true);
                chainChanged = true;
            }
        }
        if (chainChanged)
            InspectionSeams::resizeChainViews();
    }
    if (was == inspected)
        return;
    if (auto d = delegate())
        d->inspectDidChange(this);
}

void FileElementIOController::inspectReceiverAtIndex(qint64 index)
{
    const auto rs = receivers();
    for (qsizetype i = 0; i < rs.size(); ++i) {
        const auto& r = rs.at(i);
        if (!r)
            continue;
        if (i == index) {
            if (!r->inspected())
                StringNodeReceiver::inspectThisObject(r);
        } else if (r->inspected()) {
            StringNodeReceiver::uninspectThisObject(r.get());
        }
    }
}

void FileElementIOController::inspectReceiversAtIndices(const QList<qint64>& indices)
{
    if (deleted())
        return;
    QList<qint64> sorted;
    for (qint64 i : indices)
        if (i >= 0)
            sorted.append(i);
    std::sort(sorted.begin(), sorted.end());
    if (sorted.isEmpty()) {
        StringNodeReceiver::uninspectAll();
        return;
    }
    const auto rs = receivers();
    QList<std::shared_ptr<StringNodeReceiver>> picked;
    for (qint64 i : sorted) {
        if (i >= rs.size())
            break;
        if (rs.at(i) && !picked.contains(rs.at(i)))
            picked.append(rs.at(i));
    }
    // What the receivers' inspector shows that is not picked goes; what is picked and not shown
    // is added.
    const auto pane = StringNodeReceiver::inspectorInstance();
    if (!pane)
        return;
    for (const auto& r : rs)
        if (r && r->inspected() && !picked.contains(r))
            pane->uninspectThisObject(r.get());
    for (const auto& r : picked)
        if (!r->inspected())
            pane->inspectThisObjectToo(r);
}

void FileElementIOController::inspectSenderAtIndex(qint64 index)
{
    const auto ss = senders();
    for (qsizetype i = 0; i < ss.size(); ++i) {
        const auto& sd = ss.at(i);
        if (!sd || sd->dataSenderType() != DataSender::KindOSC)
            continue;
        const auto osc = sd->oscSender();
        if (!osc)
            continue;
        if (i == index) {
            if (!osc->inspected())
                OSCSender::inspectThisObject(osc);
        } else if (osc->inspected()) {
            OSCSender::uninspectThisObject(osc.get());
        }
    }
}

// ---- teardown

void FileElementIOController::prepareToBeDeleted()
{
    if (deleted_.load())
        return;
    setDelegate(nullptr);
    // From the destructor there is no owner left to name; the inspector's weak entry lapses.
    if (inspected()) {
        if (auto self = weak_from_this().lock())
            if (auto i = classInspector())
                i->uninspectThisObject(std::static_pointer_cast<MirxObject>(self));
    }
    deleteAllReceivers();
    deleteAllSenders();
    deleted_.store(true);
}

// ---- receiver and sender callbacks

void FileElementIOController::stringReceiverValueReceived(StringNodeReceiver* receiver, const QString& value)
{
    (void)receiver;
    if (value.isNull() || deleted())
        return;
    if (auto d = delegate())
        d->stringIOControllerReceivedString(this, value);
}

void FileElementIOController::stringReceiverEnableFlagChanged(StringNodeReceiver* receiver)
{
    if (deleted())
        return;
    _refreshInspectorTables();
    // The node's current value is taken at once.
    if (receiver && receiver->enabled())
        receiver->bang();
    if (auto d = delegate())
        d->stringIOControllerReceiverEnableDidChange(this, receiver);
}

bool FileElementIOController::stringReceiverIsPathSafe(StringNodeReceiver* receiver, const QString& path)
{
    if (deleted())
        return true;
    auto d = delegate();
    return d ? d->isReceiverPathSafeForStringIOController(receiver, path, this) : true;
}

void FileElementIOController::nodeReceiverNodeNameChanged(PLNodeReceiver* receiver, const std::shared_ptr<OSCNode>& node)
{
    (void)receiver;
    (void)node;
    _refreshInspectorTables();
}

void FileElementIOController::nodeReceiverNodeDeleted(PLNodeReceiver* receiver, const std::shared_ptr<OSCNode>& node)
{
    (void)receiver;
    (void)node;
    _refreshInspectorTables();
}

void FileElementIOController::senderDetailsChanged(MirxObject* sender)
{
    (void)sender;
    _refreshInspectorTables();
}
