/*
 * Carries text both ways between the base item's routing and a weakly held owner. Outgoing text is
 * stored first and then handed to the base's sender loop; incoming text and receiver questions
 * arrive through the protected callbacks, which take a strong reference to the delegate and call
 * it on the same thread. Teardown lets go of the delegate before the base drops its lists, so
 * later callbacks fall back to their answers for no owner.
 */
#include "ui/builder/models/FileElementIOController.h"

#include "app/services/ApplicationSeams.h"
#include "platform/osc/OSCMessage.h"

namespace {
const QString kTextKey = QStringLiteral("txt");
} // namespace

void FileElementIOController::initialize()
{
    // Function-local and static, so the step is registered once per process however many
    // controllers are created, and threads creating at the same time wait for it.
    static std::once_flag once;
    std::call_once(once, [] {
        ApplicationSeams::uninspectAll.set(QString::fromLatin1(kClassName), [] { FileElementIOController::uninspectAll(); });
    });
}

std::shared_ptr<FileElementIOController> FileElementIOController::create()
{
    initialize();
    // Plain new because the private constructor is out of reach of make_shared; generalInit waits
    // until the object is complete and owned.
    std::shared_ptr<FileElementIOController> c(new FileElementIOController());
    c->generalInit();
    return c;
}

FileElementIOController::FileElementIOController() : PLStandAloneItem(ValueKind::String) {}

FileElementIOController::~FileElementIOController()
{
    // Skipped when the host already tore the controller down. The qualified name spells out that a
    // destructor runs this class's version, not an override further down.
    if (!deleted())
        FileElementIOController::prepareToBeDeleted();
}

QString FileElementIOController::description() const
{
    return QStringLiteral("<FileElementIOController %1>").arg(uiItemDescription());
}

// The string family makes only string receivers.
QList<std::shared_ptr<StringNodeReceiver>> FileElementIOController::receivers() const
{
    QList<std::shared_ptr<StringNodeReceiver>> out;
    for (const auto& r : PLStandAloneItem::receivers())
        out.append(std::static_pointer_cast<StringNodeReceiver>(r));
    return out;
}

std::shared_ptr<StringNodeReceiver> FileElementIOController::createNewReceiver()
{
    return std::static_pointer_cast<StringNodeReceiver>(PLStandAloneItem::createNewReceiver());
}

// ---- output

void FileElementIOController::outputStringToSenders(const QString& string)
{
    // Stored before sending, so whoever asks for stringValue() while the text goes out gets this
    // text. The lock is released by then, so asking cannot deadlock.
    setStringValue(string);
    _outputStringToSenders(string, true);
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
    addRoutingToSnapshot(snap);
    const QString text = stringValue();
    // Tests for null, not for empty: after sending "" the key is written with an empty text; after
    // sending null, or nothing at all, it is left out.
    if (!text.isNull())
        snap.insert(kTextKey, text);
    return snap;
}

void FileElementIOController::loadSnapshot(const QVariantMap& snapshot)
{
    if (deleted())
        return;
    loadRoutingFromSnapshot(snapshot, true);
    refreshInspectorTables();
}

// ---- inspection

std::shared_ptr<FileElementIOController> FileElementIOController::firstInspectedObject()
{
    return std::dynamic_pointer_cast<FileElementIOController>(
        PLStandAloneItem::firstInspectedObject(QString::fromLatin1(kInspectorClassName)));
}

// Casts sideways to a second interface: a pane that does not implement FileElementInspectorTables
// is passed over.
void FileElementIOController::_inspectorTablesNeedRefresh(InspectorPaneProtocol& pane) const
{
    // The file inspector re-reads its tables only when asked to.
    if (auto* tables = dynamic_cast<FileElementInspectorTables*>(&pane))
        tables->setTablesNeedRefresh(true);
}

void FileElementIOController::_inspectedDidChange(bool inspected)
{
    (void)inspected;
    if (auto d = delegate())
        d->inspectDidChange(this);
}

// ---- teardown

void FileElementIOController::prepareToBeDeleted()
{
    if (deleted())
        return;
    // Goes first so that the owner, perhaps half torn down itself, hears nothing while the base
    // deletes receivers and senders.
    setDelegate(nullptr);
    PLStandAloneItem::prepareToBeDeleted();
}

// ---- receiver callbacks

void FileElementIOController::_stringReceived(StringNodeReceiver* receiver, const QString& value)
{
    (void)receiver;
    // Only null is dropped; an empty text is a real value and reaches the owner.
    if (value.isNull() || deleted())
        return;
    if (auto d = delegate())
        d->stringIOControllerReceivedString(this, value);
}

void FileElementIOController::_receiverEnableDidChange(PLNodeReceiver* receiver)
{
    if (auto d = delegate())
        d->stringIOControllerReceiverEnableDidChange(this, dynamic_cast<StringNodeReceiver*>(receiver));
}

bool FileElementIOController::_receiverIsPathSafe(PLNodeReceiver* receiver, const QString& path)
{
    auto d = delegate();
    // Without an owner every path is accepted.
    return d ? d->isReceiverPathSafeForStringIOController(dynamic_cast<StringNodeReceiver*>(receiver), path, this) : true;
}
