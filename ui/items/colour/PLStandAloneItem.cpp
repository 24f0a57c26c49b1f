#include "ui/items/colour/PLStandAloneItem.h"

#include "app/services/TheApplication.h"
#include "control/input/M5OSCNodeValueRef.h"
#include "control/routing/ColorNodeReceiver.h"
#include "control/routing/DataSourceDrag.h"
#include "control/routing/DMXSender.h"
#include "control/routing/DataSender.h"
#include "control/routing/OSCSender.h"
#include "control/routing/SenderPaneProtocol.h"
#include "control/routing/StringNodeReceiver.h"
#include "platform/foundation/PLLog.h"
#include "platform/foundation/PLSnapshotValue.h"
#include "ui/items/PLItemLink.h"
#include "ui/items/PLItemLists.h"
#include "ui/items/colour/ColorItemArchive.h"
#include "ui/items/PLUIObject.h"
#include "ui/items/button/ButtonUIObject.h"

#include <algorithm>
#include <cstring>

const QString PLStandAloneItem::kDataSourceDragType = DataSourceDrag::kPasteboardType;
const QString PLStandAloneItem::kOSCSendDragValueType = DataSourceDrag::kOSCSendValueType;

namespace {

const QString kSrcKey = QStringLiteral("src");
const QString kReceiversKey = QStringLiteral("rcvrs");
const QString kSendersKey = QStringLiteral("sndrs");

// The inner sender a holder routes through for inspection and output: OSC, or DMX for the colour
// holders; null for any other kind.
std::shared_ptr<MIDIOSCDMXSender> activeSender(const DataSender& holder, bool colour)
{
    switch (holder.dataSenderType()) {
    case DataSender::KindOSC: return holder.oscSender();
    case DataSender::KindDMX: return colour ? std::shared_ptr<MIDIOSCDMXSender>(holder.dmxSender()) : nullptr;
    default: return nullptr;
    }
}

} // namespace

// The one delegate of the item's receivers and senders; forwards to the live item.
class PLStandAloneItem::Link : public PLItemLink<PLStandAloneItem>,
                               public ColorReceiverDelegateProtocol,
                               public StringReceiverDelegateProtocol,
                               public MIDIOSCDMXSenderDelegateProtocol {
public:
    using PLItemLink::PLItemLink;

    void colorReceiverValueReceived(ColorNodeReceiver* r, const QColor& v) override
    {
        if (auto o = live())
            o->_colorReceived(r, v);
    }
    void colorReceiverEnableFlagChanged(ColorNodeReceiver* r) override
    {
        if (auto o = live())
            o->_receiverEnableFlagChanged(r);
    }
    bool colorReceiverIsPathSafe(ColorNodeReceiver* r, const QString& path) override
    {
        auto o = live();
        return !o || o->_receiverIsPathSafe(r, path);
    }
    void stringReceiverValueReceived(StringNodeReceiver* r, const QString& v) override
    {
        if (auto o = live())
            o->_stringReceived(r, v);
    }
    void stringReceiverEnableFlagChanged(StringNodeReceiver* r) override
    {
        if (auto o = live())
            o->_receiverEnableFlagChanged(r);
    }
    bool stringReceiverIsPathSafe(StringNodeReceiver* r, const QString& path) override
    {
        auto o = live();
        return !o || o->_receiverIsPathSafe(r, path);
    }
    void nodeReceiverNodeNameChanged(PLNodeReceiver*, const std::shared_ptr<OSCNode>&) override
    {
        if (auto o = live())
            o->_nodeChanged();
    }
    void nodeReceiverNodeDeleted(PLNodeReceiver*, const std::shared_ptr<OSCNode>&) override
    {
        if (auto o = live())
            o->_nodeChanged();
    }
    void senderDetailsChanged(MirxObject* sender) override
    {
        if (auto o = live())
            o->senderDetailsChanged(dynamic_cast<DataSender*>(sender));
    }
};

PLStandAloneItem::PLStandAloneItem(ValueKind kind) : valueKind_(kind) {}

PLStandAloneItem::~PLStandAloneItem()
{
    if (!deleted())
        PLStandAloneItem::prepareToBeDeleted();
}

void PLStandAloneItem::generalInit()
{
    link_ = std::make_shared<Link>(weak_from_this());
}

std::weak_ptr<PLNodeReceiverDelegateProtocol> PLStandAloneItem::receiverDelegate() const
{
    return std::static_pointer_cast<ColorReceiverDelegateProtocol>(link_);
}

void PLStandAloneItem::prepareToBeDeleted()
{
    if (deleted_.load())
        return;
    if (inspected()) {
        // Through the inspector, which calls setInspected(false) and so hides receivers and
        // senders too; the pane holds objects weakly, so this works from the destructor.
        if (auto pane = inspectorInstance()) {
            if (auto self = weak_from_this().lock())
                pane->uninspectThisObject(self);
        }
        if (inspected())
            setInspected(false);
    }
    routing_.retireAllReceivers();
    routing_.retireAllSenders();
    deleted_.store(true);
}

// ---- receivers

QString PLStandAloneItem::receiverClass() const
{
    return valueKind_ == ValueKind::Colour ? QStringLiteral("ColorNodeReceiver") : QStringLiteral("StringNodeReceiver");
}

std::shared_ptr<PLNodeReceiver> PLStandAloneItem::_makeReceiver(const QString& src) const
{
    std::shared_ptr<PLNodeReceiver> r;
    if (valueKind_ == ValueKind::Colour)
        r = ColorNodeReceiver::createWithSrc(src, false);
    else
        r = StringNodeReceiver::createWithSrc(src, false);
    if (r) {
        r->setDelegate(receiverDelegate());
        r->setReceiverDescription(uiItemDescription());
    }
    return r;
}

QList<std::shared_ptr<PLNodeReceiver>> PLStandAloneItem::receivers() const
{
    return routing_.receivers();
}

std::shared_ptr<PLNodeReceiver> PLStandAloneItem::createNewReceiver()
{
    if (deleted())
        return nullptr;
    auto r = _makeReceiver(PLNodeReceiver::kNoSrcChosen);
    if (!r)
        return nullptr;
    routing_.insertReceiver(r);
    refreshInspectorTables();
    return r;
}

void PLStandAloneItem::deleteReceiverAtIndex(qint64 index)
{
    routing_.retireReceiverAt(index);
    if (_refreshesTablesAfterReceiverDelete(false))
        refreshInspectorTables();
}

void PLStandAloneItem::deleteAllReceivers()
{
    routing_.retireAllReceivers();
    if (_refreshesTablesAfterReceiverDelete(true))
        refreshInspectorTables();
}

void PLStandAloneItem::loadReceiverSnapArray(const QVariantList& snapshots)
{
    if (deleted())
        return;
    if (snapshots.isEmpty()) {
        deleteAllReceivers();
        return;
    }
    // Entries with a source, each paired with the receiver that will load it: an old one with
    // that very source (each claimed once), or a new one. Pairing by identity keeps an entry
    // whose source the receiver stores in another form.
    struct Entry {
        QVariantMap snapshot;
        std::shared_ptr<PLNodeReceiver> receiver;
    };
    QList<Entry> entries;
    const QList<std::shared_ptr<PLNodeReceiver>> before = receivers();
    QList<std::shared_ptr<PLNodeReceiver>> old = before;
    for (const QVariant& v : snapshots) {
        if (v.typeId() != QMetaType::QVariantMap)
            continue;
        const QVariantMap snap = v.toMap();
        const auto src = PLSnapshotValue::string(snap.value(kSrcKey));
        if (!src)
            continue;
        std::shared_ptr<PLNodeReceiver> found;
        for (qsizetype i = 0; i < old.size(); ++i) {
            if (old.at(i) && old.at(i)->srcString() == *src) {
                found = old.takeAt(i);
                break;
            }
        }
        entries.append({snap, found});
    }
    for (Entry& e : entries)
        if (!e.receiver)
            e.receiver = _makeReceiver(PLSnapshotValue::string(e.snapshot.value(kSrcKey)).value_or(QString()));
    routing_.clearReceivers();
    // Placed one by one, each loaded right after it is placed, so the callbacks of a load see
    // the receivers loaded so far.
    const bool output = outputOnReceiverUpdate();
    QList<std::shared_ptr<PLNodeReceiver>> placed;
    for (const Entry& e : entries) {
        if (!e.receiver)
            continue;
        routing_.appendReceiver(e.receiver);
        placed.append(e.receiver);
        e.receiver->loadSnapshot(e.snapshot, output);
    }
    // An old receiver is torn down only when it did not end up in the list.
    for (const auto& r : before)
        if (r && !placed.contains(r))
            r->prepareToBeDeleted();
}

bool PLStandAloneItem::usingAReceiver() const
{
    return routing_.usingAReceiver();
}

// ---- senders

std::int32_t PLStandAloneItem::senderTypesMask() const
{
    return valueKind_ == ValueKind::Colour ? 16 : 8;
}

std::shared_ptr<DataSender> PLStandAloneItem::createNewSender()
{
    if (deleted())
        return nullptr;
    auto sd = DataSender::createWithDelegate(std::static_pointer_cast<MIDIOSCDMXSenderDelegateProtocol>(link_));
    if (!sd)
        return nullptr;
    const bool colour = valueKind_ == ValueKind::Colour;
    sd->setOscSenderTypesMask(senderTypesMask());
    sd->setOscSenderType(senderTypesMask());
    sd->setMidiSenderTypesMask(0);
    sd->setMidiSenderType(0);
    sd->setDmxSenderTypesMask(colour ? 2 : 0);
    sd->setDmxSenderType(colour ? 2 : 0);
    if (!colour)
        sd->useOSC();
    routing_.addSender(sd);
    refreshInspectorTables();
    return sd;
}

QList<std::shared_ptr<DataSender>> PLStandAloneItem::senders() const
{
    return routing_.senders();
}

void PLStandAloneItem::deleteSenderAtIndex(qint64 index)
{
    routing_.retireSenderAt(index);
    refreshInspectorTables();
}

bool PLStandAloneItem::moveSenderAtIndex(qint64 from, qint64 to)
{
    return !deleted() && routing_.moveSender(from, to);
}

void PLStandAloneItem::deleteAllSenders()
{
    routing_.retireAllSenders();
}

void PLStandAloneItem::loadSenderSnapArray(const QVariantList& snapshots)
{
    if (deleted())
        return;
    routing_.loadSenders(snapshots, [this] { return createNewSender(); });
}

void PLStandAloneItem::senderDetailsChanged(DataSender* sender)
{
    (void)sender;
    refreshInspectorTables();
}

// ---- output

void PLStandAloneItem::_outputColorToSenders(const std::array<double, 4>& rgba, bool echo)
{
    if (deleted())
        return;
    const QColor colour = QColor::fromRgbF(float(rgba[0]), float(rgba[1]), float(rgba[2]), float(rgba[3]));
    for (const auto& sd : senders()) {
        if (!sd || !sd->enabled())
            continue;
        if (sd->dataSenderType() == DataSender::KindDMX) {
            if (auto dmx = sd->dmxSender(); dmx && dmx->senderType() == 2)
                dmx->sendColor(colour);
        } else if (sd->dataSenderType() == DataSender::KindOSC) {
            if (auto osc = sd->oscSender(); osc && osc->senderType() == 16)
                osc->sendColor(colour);
        }
    }
    if (!echo)
        return;
    for (const auto& r : receivers())
        if (r)
            r->echoColorVals(rgba[0], rgba[1], rgba[2], rgba[3]);
}

void PLStandAloneItem::_outputStringToSenders(const QString& value, bool echo)
{
    if (deleted())
        return;
    const QString text = value.isNull() ? QStringLiteral("") : value;
    for (const auto& sd : senders()) {
        if (!sd || !sd->enabled() || sd->dataSenderType() != DataSender::KindOSC)
            continue;
        if (auto osc = sd->oscSender(); osc && osc->senderType() == 8)
            osc->sendString(text);
    }
    if (!echo)
        return;
    for (const auto& r : receivers())
        if (r)
            r->echoStringVal(text);
}

// ---- receiver callbacks

void PLStandAloneItem::_colorReceived(ColorNodeReceiver*, const QColor&) {}
void PLStandAloneItem::_stringReceived(StringNodeReceiver*, const QString&) {}

bool PLStandAloneItem::_receiverIsPathSafe(PLNodeReceiver*, const QString&)
{
    return true;
}

bool PLStandAloneItem::_bangsReceiverOnEnable() const
{
    if (valueKind_ == ValueKind::String)
        return true;
    return outputOnReceiverUpdate() && (!ignoreReceiversIfNotVisible() || hasVisibleView());
}

void PLStandAloneItem::_receiverEnableFlagChanged(PLNodeReceiver* receiver)
{
    refreshInspectorTables();
    if (receiver && receiver->enabled() && _bangsReceiverOnEnable())
        receiver->bang();
    _receiverEnableDidChange(receiver);
}

void PLStandAloneItem::_nodeChanged()
{
    refreshInspectorTables();
}

bool PLStandAloneItem::skipReceivedValBecauseNotVisible() const
{
    return deleted() || (ignoreReceiversIfNotVisible() && !hasVisibleView());
}

// ---- description

QString PLStandAloneItem::uiItemDescription() const
{
    if (deleted())
        return QString();
    return routing_.description();
}

void PLStandAloneItem::setUIItemDescription(const QString& description)
{
    if (deleted())
        return;
    routing_.setDescription(description);
    routing_.describeReceivers(description);
}

// ---- snapshot parts

void PLStandAloneItem::addRoutingToSnapshot(QVariantMap& snapshot) const
{
    routing_.addToSnapshot(snapshot);
}

void PLStandAloneItem::loadIgnoreReceiversFlag(const QVariantMap& snapshot)
{
    routing_.loadIgnoreFlag(snapshot);
}

void PLStandAloneItem::loadRoutingFromSnapshot(const QVariantMap& snapshot, bool andOutput)
{
    if (deleted())
        return;
    loadIgnoreReceiversFlag(snapshot);
    routing_.setOutputOnReceiverUpdate(andOutput);
    const QVariant ss = snapshot.value(kSendersKey);
    loadSenderSnapArray(ss.typeId() == QMetaType::QVariantList ? ss.toList() : QVariantList());
    const QVariant rs = snapshot.value(kReceiversKey);
    loadReceiverSnapArray(rs.typeId() == QMetaType::QVariantList ? rs.toList() : QVariantList());
    routing_.setOutputOnReceiverUpdate(true);
}

QVariantMap PLStandAloneItem::_colourSnapshot(const std::array<double, 4>& rgba) const
{
    if (deleted())
        return {};
    QByteArray data;
    {
        // Bit for bit, so that -0 and 0 (and NaNs) keep the text each writes.
        std::lock_guard g(archiveLock_);
        if (archivedColour_.isEmpty() || std::memcmp(archivedRGBA_.data(), rgba.data(), sizeof(double) * 4) != 0) {
            archivedColour_ = ColorItemArchive::archiveDeviceRGB(rgba);
            archivedRGBA_ = rgba;
        }
        data = archivedColour_;
    }
    QVariantMap s;
    s.insert(QStringLiteral("colorData"), data);
    addRoutingToSnapshot(s);
    return s;
}

std::optional<std::array<double, 4>> PLStandAloneItem::_loadColourSnapshot(const QVariantMap& snapshot, bool andOutput)
{
    if (deleted() || snapshot.isEmpty())
        return std::nullopt;
    loadRoutingFromSnapshot(snapshot, andOutput);
    return ColorItemArchive::colorFromSnapshot(snapshot);
}

// ---- inspection

std::shared_ptr<InspectorPaneProtocol> PLStandAloneItem::inspectorInstance() const
{
    return InspectionSeams::inspectorNamed(inspectorName()).value_or(nullptr);
}

void PLStandAloneItem::refreshInspectorTables() const
{
    if (!inspected())
        return;
    if (auto pane = inspectorInstance())
        _inspectorTablesNeedRefresh(*pane);
}

void PLStandAloneItem::_inspectorTablesNeedRefresh(InspectorPaneProtocol& pane) const
{
    pane.setNeedsRefresh(true);
}

void PLStandAloneItem::setInspected(bool inspected)
{
    const bool was = inspected_.exchange(inspected);
    if (!inspected) {
        const bool colour = valueKind_ == ValueKind::Colour;
        const bool chainChanged = routing_.uninspectAll(
            [colour](const DataSender& sd) { return QList<std::shared_ptr<MIDIOSCDMXSender>>{activeSender(sd, colour)}; });
        if (chainChanged)
            InspectionSeams::resizeChainViews();
    }
    if (was != inspected)
        _inspectedDidChange(inspected);
}

void PLStandAloneItem::inspectReceiverAtIndex(qint64 index)
{
    PLItemLists::inspectOnlyReceiverAt(receivers(), index);
}

void PLStandAloneItem::inspectReceiversAtIndices(const QList<qint64>& indices)
{
    if (deleted())
        return;
    const QString paneName = valueKind_ == ValueKind::Colour ? QString::fromLatin1(ColorNodeReceiver::kInspectorClassName)
                                                             : QString::fromLatin1(StringNodeReceiver::kInspectorClassName);
    auto pane = PLNodeReceiver::inspectorNamed(paneName);
    if (!pane)
        return;
    if (indices.isEmpty()) {
        pane->uninspectAll();
        return;
    }
    const auto rs = receivers();
    const auto picked = PLItemRouting::receiversAtIndices(rs, indices);
    // Objects shown that are not picked go first: this item's by their flags, and a receiver of
    // another item leaves by clearing the pane.
    for (const auto& r : rs)
        if (r && r->inspected() && !picked.contains(r))
            pane->uninspectThisObject(r.get());
    if (const auto first = pane->firstInspectedObject(); first && !picked.contains(first))
        pane->uninspectAll();
    for (const auto& r : picked)
        if (!r->inspected())
            pane->inspectThisObjectToo(r);
}

void PLStandAloneItem::inspectSenderAtIndex(qint64 index)
{
    const bool colour = valueKind_ == ValueKind::Colour;
    PLItemLists::inspectOnlySenderAt(senders(), index, [colour](const DataSender& sd) { return activeSender(sd, colour); });
}

void PLStandAloneItem::inspectThisObject(const std::shared_ptr<PLStandAloneItem>& item)
{
    TheApplication::uninspectLowLevelUIItems();
    if (auto pane = item ? item->inspectorInstance() : nullptr)
        pane->inspectThisObject(item);
}

void PLStandAloneItem::inspectThisObjectToo(const std::shared_ptr<PLStandAloneItem>& item)
{
    TheApplication::uninspectLowLevelUIItems();
    if (auto pane = item ? item->inspectorInstance() : nullptr)
        pane->inspectThisObjectToo(item);
}

void PLStandAloneItem::uninspectThisObject(const std::shared_ptr<PLStandAloneItem>& item)
{
    if (auto pane = item ? item->inspectorInstance() : nullptr)
        pane->uninspectThisObject(item);
}

void PLStandAloneItem::uninspectAll(const QString& inspectorName)
{
    if (auto pane = InspectionSeams::inspectorNamed(inspectorName).value_or(nullptr))
        pane->uninspectAll();
}

std::shared_ptr<MirxObject> PLStandAloneItem::firstInspectedObject(const QString& inspectorName)
{
    auto pane = InspectionSeams::inspectorNamed(inspectorName).value_or(nullptr);
    return pane ? pane->firstInspectedObject() : nullptr;
}

// ---- drops

std::optional<QVariantMap> PLStandAloneItem::decodeDragPayload(const QByteArray& data)
{
    return DataSourceDrag::decodeDataSourcePayload(data);
}

QByteArray PLStandAloneItem::encodeDragPayload(const QVariantMap& dict)
{
    return DataSourceDrag::encode(dict);
}

PLStandAloneItem::DropKind PLStandAloneItem::dropHighlight() const
{
    std::lock_guard lock(dropLock_);
    return dropHighlight_;
}

void PLStandAloneItem::setDropHighlight(DropKind kind)
{
    {
        std::lock_guard lock(dropLock_);
        if (dropHighlight_ == kind)
            return;
        dropHighlight_ = kind;
    }
    _dropHighlightChanged();
}

namespace {

// The sender type a dropped OSCQuery value of type code `valType` gives a holder of that family;
// 0 for none.
std::int32_t senderTypeForDroppedValue(PLStandAloneItem::ValueKind kind, qint32 valType)
{
    if (valType == 8)
        return 16;
    if (kind == PLStandAloneItem::ValueKind::Colour)
        return 0;
    switch (valType) {
    case 1:
    case 5: return 2;
    case 2:
    case 6: return 4;
    case 3: return 8;
    default: return 0;
    }
}

} // namespace

PLStandAloneItem::DropKind PLStandAloneItem::dropEntered(const QByteArray& dataSourcePayload, const QByteArray& oscSendPayload)
{
    if (deleted() || _refusesDrops())
        return DropKind::None;
    if (!dataSourcePayload.isEmpty()) {
        // Only the colour holders take data sources.
        const auto dict = decodeDragPayload(dataSourcePayload);
        if (!dict || valueKind_ != ValueKind::Colour)
            return DropKind::None;
        // Taken only when the drop builds the receiver: the entry of the item's own kind.
        if (!DataSourceDrag::payloadFitsReceiver(*dict, receiverClass(), {receiverClass()}))
            return DropKind::None;
        setDropHighlight(DropKind::DataSource);
        return DropKind::DataSource;
    }
    if (oscSendPayload.isEmpty())
        return DropKind::None;
    const auto dict = DataSourceDrag::decodeOSCSendPayload(oscSendPayload);
    if (!dict)
        return DropKind::None;
    const auto server = PLSnapshotValue::string(dict->value(QStringLiteral("serverName")));
    const QVariant snap = dict->value(QStringLiteral("snap"));
    if (!server || snap.typeId() != QMetaType::QVariantMap)
        return DropKind::None;
    const auto ref = M5OSCNodeValueRef::createWithSnapshot(snap.toMap());
    if (!ref)
        return DropKind::None;
    if (ref->index() != 0) {
        PLLog("\t\terr: can't drag to this UI item, dragged node value isn't the first item, %s", __func__);
        return DropKind::None;
    }
    const auto target = UIItemsSeams::resolveOSCSendDrop(*server, snap.toMap());
    if (!target || !*target)
        return DropKind::None;
    if ((*target)->valueCount >= 2) {
        PLLog("\t\terr: can't drag to this UI item, dragged node value requires a list, %s", __func__);
        return DropKind::None;
    }
    const std::int32_t type = senderTypeForDroppedValue(valueKind_, (*target)->valType);
    if (type == 0 || (valueKind_ == ValueKind::Colour && !(senderTypesMask() & 16)))
        return DropKind::None;
    setDropHighlight(DropKind::OSCSend);
    return DropKind::OSCSend;
}

void PLStandAloneItem::dropExited()
{
    setDropHighlight(DropKind::None);
}

void PLStandAloneItem::dropConcluded(const QByteArray& dataSourcePayload, const QByteArray& oscSendPayload)
{
    if (deleted())
        return;
    if (const auto ds = decodeDragPayload(dataSourcePayload)) {
        dataSourceDropHappened(*ds);
        return;
    }
    if (const auto osc = DataSourceDrag::decodeOSCSendPayload(oscSendPayload))
        oscSendDropHappened(*osc);
}

void PLStandAloneItem::dataSourceDropHappened(const QVariantMap& dict)
{
    if (deleted())
        return;
    const QVariant entry = dict.value(receiverClass());
    if (entry.typeId() != QMetaType::QVariantMap)
        return;
    if (auto first = routing_.firstReceiverOr([this] { return createNewReceiver(); }))
        first->loadSnapshot(entry.toMap());
}

void PLStandAloneItem::oscSendDropHappened(const QVariantMap& dict)
{
    if (deleted())
        return;
    // A value the family has no sender type for (any but colour for the colour holders) leaves
    // the sender's type as it was.
    const ValueKind kind = valueKind_;
    const auto s = PLItemLists::senderSnapshotForOSCSendDrop(
        dict, [kind](qint32 valType) { return senderTypeForDroppedValue(kind, valType) != 0 ? valType : 0; });
    if (!s)
        return;
    if (auto first = routing_.firstSenderOr([this] { return createNewSender(); }))
        first->loadSnapshot(*s);
}

// ---- context menu

void PLStandAloneItem::oscNodeChosen(const QString& address)
{
    if (deleted())
        return;
    const auto first = routing_.firstReceiverOr([this] { return createNewReceiver(); });
    if (!first)
        return;
    if (!address.isNull()) {
        first->setSrcString(address);
        first->setEnabled(true);
    } else {
        first->setEnabled(false);
        first->setSrcString(PLNodeReceiver::kNoSrcChosen);
    }
}

void PLStandAloneItem::disableItemChosen()
{
    if (deleted())
        return;
    if (auto first = receivers().value(0))
        first->setEnabled(false);
}

// ---- for the views

void PLStandAloneItem::setNeedsRender()
{
    if (!deleted())
        renderGeneration_.fetch_add(1);
}

std::optional<QColor> PLStandAloneItem::inspectedFrameColor() const
{
    if (!inspected())
        return std::nullopt;
    const QVariantMap half = ButtonUIObject::buttonColorDict().value(QStringLiteral("selected")).toMap();
    const QVariant stroke = half.value(QStringLiteral("unsync")).toMap().value(QStringLiteral("onStrokeColor"));
    if (stroke.typeId() != QMetaType::QColor || !stroke.value<QColor>().isValid())
        return std::nullopt;
    return stroke.value<QColor>();
}
