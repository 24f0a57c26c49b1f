/*
 * Binds a receiver to a node of an OSC address space, chosen by a source path, and hands the
 * messages arriving there to a weakly held delegate. Setting a path parses it into a source type
 * with MIDI or OSC details; enabling looks the node up and registers the receiver as its delegate.
 * A process-wide list lets static calls reach the receivers to repair links, announce output
 * changes or switch learning. Learning takes the path from a detected node, and echo calls go on
 * to echo_. Separate locks guard path, parsed details, node, enabled state and delegate.
 */
#include "control/routing/PLNodeReceiver.h"

#include "control/input/InputSeams.h"
#include "control/input/M5DMXManager.h"
#include "control/input/M5MIDIManager.h"
#include "control/routing/NodeReceiverIO.h"
#include "control/routing/NodeReceiverPaneProtocol.h"
#include "control/routing/PLHardwareLearn.h"
#include "control/routing/RoutingSeams.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/PLSnapshotValue.h"
#include "platform/osc/OSCStringAdditions.h"

#include <QRegularExpression>

#include <cmath>
#include <mutex>

// The path that stands for "no source": _baseResetToDefault() sets it and _baseDefaultState()
// recognises it.
const QString PLNodeReceiver::kNoSrcChosen = QStringLiteral("/<No Src Chosen>");
const QString PLNodeReceiver::kListItemIndexKey = QStringLiteral("LII");

namespace {

const QString kSrcKey = QStringLiteral("src");
const QString kWantsEnabledKey = QStringLiteral("wantsEnbl");
const QString kEchoKey = QStringLiteral("echo");
const QString kEchoNameKey = QStringLiteral("echNm2");
// Read by loadSnapshot() but not written by createSnapshot(). It carries a plain destination name,
// which has to be resolved to a full name first.
const QString kOldEchoNameKey = QStringLiteral("echNm");

// QChar::isDigit() would also accept the digits of other scripts and so count them as part of a
// number.
bool isAsciiDigit(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

// The number of a component that holds exactly one run of digits; nothing for none, for several,
// and for a run too long to be a 32-bit number.
std::optional<std::int32_t> soleNumberIn(const QString& s)
{
    // A run starts at a digit with no digit before it. In "ctrl [12]" the only run starts at index
    // 6 with length 2 and gives 12; "a1b2" has two runs and gives nothing.
    int runs = 0;
    qsizetype start = 0;
    qsizetype length = 0;
    for (qsizetype i = 0; i < s.size(); ++i) {
        if (!isAsciiDigit(s.at(i)))
            continue;
        if (i == 0 || !isAsciiDigit(s.at(i - 1))) {
            ++runs;
            start = i;
            length = 0;
        }
        ++length;
    }
    if (runs != 1)
        return std::nullopt;
    bool ok = false;
    const std::int32_t n = s.mid(start, length).toInt(&ok);
    return ok ? std::optional<std::int32_t>(n) : std::nullopt;
}

// Components as the source string reads them: "/" first for an absolute path, then the names.
QStringList pathComponents(const QString& path)
{
    // "/MIDI/ch. 3/ctrl [7]" gives "/", "MIDI", "ch. 3", "ctrl [7]", so the word naming the kind
    // of source is at index 1. Without the leading slash each name moves down by one and the kind
    // is not recognised. Doubled slashes leave no empty component.
    QStringList out;
    if (path.startsWith(QLatin1Char('/')))
        out << QStringLiteral("/");
    out += path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    return out;
}

} // namespace

// ---------------------------------------------------------------- creation and class state

PLNodeReceiver::Ptr PLNodeReceiver::createWithSrc(const QString& src, bool enabled, const std::shared_ptr<OSCAddressSpace>& space)
{
    return _createWithSrc<PLNodeReceiver>(src, enabled, space);
}

// The path is parsed here, but binding has to wait for _finishInit(): no shared pointer owns the
// object during construction, and setSrcNode() refuses to bind without one. A path that is empty
// after sanitizing leaves the source string null.
PLNodeReceiver::PLNodeReceiver(const QString& src, const std::shared_ptr<OSCAddressSpace>& space)
    : addressSpace_(space ? space : OSCAddressSpace::mainAddressSpace())
{
    _classSetUp();
    const QString clean = stringBySanitizingForOSCPath(src);
    if (!clean.isEmpty()) {
        {
            std::lock_guard g(srcStringLock_);
            srcString_ = clean;
        }
        _parseSrcString();
    }
}

// Does nothing more if prepareToBeDeleted() was already called. When it runs from here, the
// derived parts are gone, so a derived class cannot count on its own overrides being reached; what
// it must release has to be released earlier.
PLNodeReceiver::~PLNodeReceiver()
{
    if (!deleted())
        PLNodeReceiver::prepareToBeDeleted();
}

// Runs once a shared pointer owns the receiver, since both calls need that: setEnabled() to bind
// and _joinClassLists() for shared_from_this(), which throws without an owner.
void PLNodeReceiver::_finishInit(bool enabled)
{
    setEnabled(enabled);
    _joinClassLists();
}

void PLNodeReceiver::_joinClassLists()
{
    _joinClassList(_nodeReceiverArray(), shared_from_this());
}

MutNRLockArray<PLNodeReceiver>& PLNodeReceiver::_nodeReceiverArray()
{
    // Never destroyed: receivers may outlive static destruction order at exit.
    static auto* list = [] {
        auto* l = new MutNRLockArray<PLNodeReceiver>;
        l->setZwrFlag(true);
        return l;
    }();
    return *list;
}

void PLNodeReceiver::_classSetUp()
{
    // The first receiver constructed installs the hooks; constructors running at the same time on
    // other threads wait here until that is done, so no receiver gets past this point before the
    // hooks are in place.
    static std::once_flag once;
    std::call_once(once, [] {
        // The managers tell every receiver around changes of their outputs.
        InputSeams::midiSetupAboutToChange.set(&PLNodeReceiver::sendMIDISetupAboutToChangeNotification);
        InputSeams::midiSetupChanged.set(&PLNodeReceiver::sendMIDISetupChangedNotification);
        InputSeams::oscOutputsAboutToChange.set(&PLNodeReceiver::sendOSCOutputsAboutToChangeNotification);
        InputSeams::oscOutputsChanged.set(&PLNodeReceiver::sendOSCOutputsChangedNotification);
        // Kept for the life of the process: the center may be gone before any static here.
        (void)NotificationCenter::defaultCenter().addObserver(
            PLHardwareLearn::kChangedNotification, nullptr, [](const PLNotification&) {
                // On a copy, so that a receiver released meanwhile never waits for this list.
                _nodeReceiverArray().lockMakeObjectsPerform(
                    [](const Ptr& r) { r->hardwareLearnFlagChanged(); });
            });
    });
}

// Offers one node to the listed receivers; those that want to be enabled and whose source is the
// full name of the node bind to it.
void PLNodeReceiver::checkForBrokenLinksToNode(const std::shared_ptr<OSCNode>& node)
{
    if (!node)
        return;
    _nodeReceiverArray().lockMakeObjectsPerform([&node](const Ptr& r) { r->checkForBrokenLinkToNode(node); });
}

QString PLNodeReceiver::description() const
{
    return _descriptionWithClassName("PLNodeReceiver");
}

QString PLNodeReceiver::_descriptionWithClassName(const char* className) const
{
    const QString src = srcString();
    // The source goes in last on purpose. Each arg() replaces the lowest place marker left in the
    // whole text, so a source containing "%2" would be filled by a later argument if it went in
    // earlier.
    return QStringLiteral("<%1:%2:%3:%4>")
        .arg(QLatin1String(className))
        .arg(int(enabled()))
        .arg(int(wantsToBeEnabled()))
        .arg(src.isNull() ? QStringLiteral("(null)") : src);
}

// Uses the keys that loadSnapshot() reads, so the result can be loaded like a snapshot of a real
// receiver.
QVariantMap PLNodeReceiver::_createGenericSnapshot()
{
    return {{kWantsEnabledKey, true}, {kSrcKey, kNoSrcChosen}};
}

// ---------------------------------------------------------------- inspector

std::shared_ptr<NodeReceiverPaneProtocol> PLNodeReceiver::inspectorNamed(const QString& inspectorClassName)
{
    if (inspectorClassName.isEmpty())
        return nullptr;
    return RoutingSeams::receiverInspectorInstance(inspectorClassName).value_or(nullptr);
}

void PLNodeReceiver::_refreshInspector() const
{
    if (!inspected())
        return;
    if (const auto i = inspectorNamed(inspectorClassName()))
        i->setNeedsRefresh(true);
}

// ---------------------------------------------------------------- source

QString PLNodeReceiver::srcString() const
{
    std::lock_guard g(srcStringLock_);
    return srcString_;
}

// A null path is ignored, and so is one that is empty after sanitizing, so the source can be
// replaced here but not cleared. To go back to no source, set kNoSrcChosen.
void PLNodeReceiver::setSrcString(const QString& src)
{
    if (src.isNull() || deleted() || !_isPathSafe(src))
        return;
    _setSrcString(src);
    _refreshInspector();
}

bool PLNodeReceiver::_isPathSafe(const QString& src)
{
    (void)src;
    return true;
}

void PLNodeReceiver::_setSrcString(const QString& src)
{
    if (src.isNull() || deleted())
        return;
    const QString clean = stringBySanitizingForOSCPath(src);
    if (clean.isEmpty())
        return;
    // An enabled receiver is unbound before the path changes and bound again after parsing,
    // because setEnabled(true) looks the node up by the current path and type. If that lookup
    // finds no node, the receiver ends up disabled but still wants to be enabled.
    const bool wasEnabled = enabled();
    if (wasEnabled)
        setEnabled(false);
    {
        std::lock_guard g(srcStringLock_);
        srcString_ = clean;
    }
    {
        // Cleared here because _parseSrcString() writes this field only for an OSC source; without
        // it, a change from OSC to MIDI would keep the old address.
        std::lock_guard g(srcLock_);
        oscSrcString_.clear();
    }
    _parseSrcString();
    if (wasEnabled)
        setEnabled(true);
}

std::int32_t PLNodeReceiver::srcType() const { return srcType_.load(); }

std::int32_t PLNodeReceiver::midiSrcType() const { return midiSrcType_.load(); }

std::int32_t PLNodeReceiver::midiChannel() const
{
    std::lock_guard g(srcLock_);
    return midiChannel_;
}

std::int32_t PLNodeReceiver::midiSrcNum() const
{
    std::lock_guard g(srcLock_);
    return midiSrcNum_;
}

QString PLNodeReceiver::oscSrcString() const
{
    std::lock_guard g(srcLock_);
    return oscSrcString_;
}

// Derives type, MIDI details and OSC address from the path. The results are gathered in locals and
// stored together under srcLock_, while the path is read and rewritten under srcStringLock_; the
// two locks are not held at the same time. A path that matches no known kind stays SrcOther with
// zero details.
void PLNodeReceiver::_parseSrcString()
{
    if (deleted())
        return;
    std::int32_t oldType;
    {
        std::lock_guard g(srcLock_);
        // Kept for the comparison at the end, since srcType_ is reset to SrcOther in the next step
        // and no longer tells what the type was.
        oldType = srcType_;
        srcType_ = SrcOther;
        midiSrcType_ = 0;
        midiChannel_ = 0;
        midiSrcNum_ = 0;
    }
    const QString src = srcString();
    if (src.isNull())
        return;

    std::int32_t type = SrcOther;
    std::int32_t midiType = 0;
    std::int32_t channel = 0;
    std::int32_t number = 0;
    QString oscAddress;
    QString rewritten;

    const QStringList comps = pathComponents(src);
    const QString word = comps.value(1);
    const auto is = [&word](const char* w) { return word.compare(QLatin1String(w), Qt::CaseInsensitive) == 0; };
    if (is("Dedicated MIDI")) {
        // Skips the two slashes around the word: "Dedicated MIDI" has 14 characters, so the
        // published name starts at index 16. The name is taken from the path and not from the
        // components, so slashes inside it survive.
        const qsizetype at = word.size() + 2;
        const auto midi = NodeReceiverIO::midiManager();
        if (src.size() > at && midi) {
            const QVariantMap c = midi->componentsForPublishedName(src.mid(at));
            if (!c.isEmpty()) {
                type = SrcMIDI;
                switch (PLSnapshotValue::integer(c.value(QStringLiteral("type"))).value_or(0)) {
                case 1: midiType = MIDINote; break;
                case 2: midiType = MIDIController; break;
                case 6: midiType = MIDITimecode; break;
                default: midiType = 0; break;
                }
                // The dictionary counts channels from 1 and midiChannel_ from 0. A channel that
                // cannot be read counts as 1 and is stored as 0.
                const qint64 ch = PLSnapshotValue::integer(c.value(QStringLiteral("channel")), 0, 1 << 20).value_or(1);
                channel = std::int32_t(ch) - 1;
                number = std::int32_t(PLSnapshotValue::integer(c.value(QStringLiteral("number")), 0, 1 << 20).value_or(0));
            }
        }
    } else if (is("MIDI")) {
        if (comps.size() > 3) {
            const QString channelPart = comps.at(2);
            const QString messagePart = comps.at(3);
            const auto has = [&messagePart](const char* w) { return messagePart.contains(QLatin1String(w), Qt::CaseInsensitive); };
            // The channel part must hold exactly one number, and so must the message part for ctrl
            // and note. "/midi/Channel 3/CTRL 7" gives channel 2, a controller and number 7, and
            // is rewritten to "/MIDI/ch. 3/ctrl [7]". A message of another kind is still SrcMIDI,
            // but with message type 0.
            if (const auto n = soleNumberIn(channelPart)) {
                type = SrcMIDI;
                channel = *n - 1;
                const auto m = soleNumberIn(messagePart);
                if (has("ctrl") && m) {
                    midiType = MIDIController;
                    number = *m;
                    rewritten = QStringLiteral("/%1/ch. %2/ctrl [%3]").arg(QStringLiteral("MIDI")).arg(channel + 1).arg(number);
                } else if (has("note") && m) {
                    midiType = MIDINote;
                    number = *m;
                    rewritten = QStringLiteral("/%1/ch. %2/note [%3]").arg(QStringLiteral("MIDI")).arg(channel + 1).arg(number);
                } else if (has("pitch")) {
                    midiType = MIDIPitchWheel;
                    rewritten = QStringLiteral("/%1/ch. %2/pitch wheel").arg(QStringLiteral("MIDI")).arg(channel + 1);
                } else if (has("MTC")) {
                    midiType = MIDITimecode;
                }
            } else if (has("MTC")) {
                // Timecode needs no channel, so it is accepted even when the channel part has no
                // single number; the channel then stays 0.
                type = SrcMIDI;
                midiType = MIDITimecode;
            }
        }
    } else if (is("OSC")) {
        type = SrcOSC;
        // Drops "/OSC" but keeps the slash after it: "/OSC/a/b" gives the address "/a/b".
        oscAddress = src.mid(4);
    } else if (is("Key")) {
        type = SrcKey;
    } else if (is("DMX")) {
        type = SrcDMX;
    }

    {
        std::lock_guard g(srcLock_);
        srcType_ = type;
        midiSrcType_ = midiType;
        midiChannel_ = channel;
        midiSrcNum_ = number;
        if (type == SrcOSC)
            oscSrcString_ = oscAddress;
    }
    // Replaces the path by its uniform spelling. Nodes are looked up by this string, so different
    // spellings of the same MIDI source lead to the same address.
    if (!rewritten.isNull()) {
        std::lock_guard g(srcStringLock_);
        srcString_ = rewritten;
    }
    // Both echo calls come after the new type is stored and with no lock of this class held by
    // this method.
    if (type != oldType)
        echo_.forgetOutput();
    if (type == SrcOSC || type == SrcMIDI)
        echo_.keepOnlyMessageOfKind(type);
}

// ---------------------------------------------------------------- binding

bool PLNodeReceiver::enabled() const { return enabled_.load(); }

// enabled_ tells whether the receiver is bound now, wantsToBeEnabled_ whether it should be. They
// differ after a failed lookup or a deleted node, and checkForBrokenLinkToNode() acts on the
// difference.
bool PLNodeReceiver::wantsToBeEnabled() const
{
    std::lock_guard g(enabledLock_);
    return wantsToBeEnabled_;
}

std::shared_ptr<OSCNode> PLNodeReceiver::_lookUpNode(const QString& src, std::int32_t kind) const
{
    const auto space = addressSpace();
    if (!space)
        return nullptr;
    // Input kinds make their node: the input may simply not have arrived yet.
    const bool create = kind == SrcMIDI || kind == SrcOSC || kind == SrcKey || kind == SrcDMX;
    // For SrcOther, create is false, so enabling such a receiver fails until something else has
    // made the node.
    return space->findNodeForAddress(src, create);
}

// Turns the wish into a binding: true looks up the node for the current path and attaches to it,
// false detaches. Setting the current value, or having no source string, changes nothing.
// enabledLock_ is released before the lookup and before the delegate is called.
void PLNodeReceiver::setEnabled(bool flag)
{
    if (deleted())
        return;
    {
        std::lock_guard g(enabledLock_);
        if (flag == enabled_)
            return;
    }
    // Asked to change: the inspector shows the outcome, also when binding then fails.
    _refreshInspector();
    const QString src = srcString();
    if (src.isNull())
        return;
    if (flag) {
        {
            std::lock_guard g(enabledLock_);
            enabled_ = true;
            wantsToBeEnabled_ = true;
        }
        const auto node = _lookUpNode(src, srcType());
        setSrcNode(node);
        // The second test catches a refused binding: setSrcNode() attaches nothing when no shared
        // pointer owns the receiver. Only enabled_ is taken back; wantsToBeEnabled_ stays true, so
        // the link can be made later.
        if (!node || srcNode() != node) {
            std::lock_guard g(enabledLock_);
            enabled_ = false;
        }
    } else {
        {
            std::lock_guard g(enabledLock_);
            enabled_ = false;
            wantsToBeEnabled_ = false;
        }
        setSrcNode(nullptr);
    }
    if (delegate())
        enableFlagChanged();
}

void PLNodeReceiver::enableFlagChanged()
{
    if (skipAllOutput())
        return;
    if (const auto d = delegate())
        d->receiverEnableFlagChanged(srcNode());
}

std::shared_ptr<OSCNode> PLNodeReceiver::srcNode() const
{
    std::lock_guard g(nodeLock_);
    return srcNode_.lock();
}

// Moves the delegate registration from the old node to the new one; null only detaches. Weak
// pointer, identity and registration change under one hold of nodeLock_, so callers must not hold
// that lock already, as nodeDeleted() shows by closing its block first.
void PLNodeReceiver::setSrcNode(const std::shared_ptr<OSCNode>& node)
{
    std::shared_ptr<OSCNode> held;   // released after nodeLock_
    std::lock_guard g(nodeLock_);
    held = srcNode_.lock();
    if (node && held == node)
        return;
    // Tests the identity and not held: when the old node has already expired, held is null but the
    // stale identity still has to be cleared.
    if (!node && !srcNodeIdentity_)
        return;
    // The cast matters: the protocol base may lie at another address than the receiver, and the
    // pointer has to match the one registered through addDelegate() below.
    if (held)
        held->removeDelegate(static_cast<const OSCNodeDelegateProtocol*>(this));
    srcNode_.reset();
    srcNodeIdentity_ = nullptr;
    if (!node)
        return;
    // A receiver that no shared pointer owns (inside its destructor) binds to nothing.
    const std::shared_ptr<PLNodeReceiver> self = weak_from_this().lock();
    if (!self)
        return;
    srcNode_ = node;
    // Compared but not dereferenced. It lets nodeDeleted() recognise the bound node even when the
    // weak pointer can no longer be locked.
    srcNodeIdentity_ = node.get();
    node->addDelegate(std::weak_ptr<OSCNodeDelegateProtocol>(std::static_pointer_cast<OSCNodeDelegateProtocol>(self)));
}

// Binds a waiting receiver when a node with exactly its source path is offered. For a receiver
// that is already enabled, setEnabled(true) returns at once.
void PLNodeReceiver::checkForBrokenLinkToNode(const std::shared_ptr<OSCNode>& node)
{
    if (deleted() || !node || !wantsToBeEnabled())
        return;
    const QString src = srcString();
    if (!src.isNull() && src == node->fullName())
        setEnabled(true);
}

// Replays the last message of the bound node through node(), so the same checks apply as for fresh
// input. Without a node or an earlier message nothing happens.
void PLNodeReceiver::bang()
{
    const auto n = srcNode();
    if (!n)
        return;
    if (const auto msg = n->lastReceivedMessage())
        node(n, msg);
}

// ---------------------------------------------------------------- delegate

std::shared_ptr<PLNodeReceiverDelegateProtocol> PLNodeReceiver::delegate() const
{
    // Returns an owning pointer, which keeps the delegate alive while a caller uses it. The lock
    // ends with this method, so a delegate may call setDelegate() from inside a callback.
    std::lock_guard g(delegateLock_);
    return delegate_.lock();
}

void PLNodeReceiver::setDelegate(const std::weak_ptr<PLNodeReceiverDelegateProtocol>& d)
{
    std::lock_guard g(delegateLock_);
    delegate_ = d;
}

// ---------------------------------------------------------------- node callbacks

void PLNodeReceiver::node(const std::shared_ptr<OSCNode>& node, const std::shared_ptr<OSCMessage>& msg)
{
    (void)node;
    if (deleted() || !msg || skipAllOutput())
        return;
    if (const auto d = delegate())
        d->receivedOSCMessage(msg, this);
}

// Follows a renamed node. The new name is stored directly and not through _setSrcString(), which
// would unbind and bind again although the node is the same.
void PLNodeReceiver::nodeNameChanged(const std::shared_ptr<OSCNode>& node)
{
    if (deleted())
        return;
    setSrcNode(node);
    const auto bound = srcNode();
    {
        std::lock_guard g(srcStringLock_);
        // Without a bound node the source string becomes null, which other methods read as "no
        // source".
        srcString_ = bound ? bound->fullName() : QString();
    }
    if (!node || skipAllOutput())
        return;
    if (const auto d = delegate())
        d->nodeReceiverNodeNameChanged(this, node);
}

// Unbinds when the bound node goes away, and ignores other nodes. The wish is remembered, so that
// checkForBrokenLinkToNode() can bind again once a node with the same full name is offered.
void PLNodeReceiver::nodeDeleted(const std::shared_ptr<OSCNode>& node)
{
    if (deleted() || !node)
        return;
    {
        std::lock_guard g(nodeLock_);
        if (node.get() != srcNodeIdentity_)
            return;
    }
    {
        std::lock_guard g(enabledLock_);
        // Set by hand because setEnabled(false) would clear the wish as well. This line must come
        // before enabled_ is cleared, or the wish would always become false.
        wantsToBeEnabled_ = enabled_;
        enabled_ = false;
    }
    setSrcNode(nullptr);
    if (skipAllOutput())
        return;
    if (const auto d = delegate())
        d->nodeReceiverNodeDeleted(this, node);
}

// ---------------------------------------------------------------- description and defaults

QString PLNodeReceiver::receiverDescription() const
{
    std::lock_guard g(receiverDescriptionLock_);
    return receiverDescription_;
}

void PLNodeReceiver::setReceiverDescription(const QString& description)
{
    std::lock_guard g(receiverDescriptionLock_);
    receiverDescription_ = description;
}

PLNodeReceiver::DefaultStateBlock PLNodeReceiver::defaultStateBlock() const
{
    // Hands out a copy, so the block runs without blockLock_ held and may itself replace either
    // block.
    std::lock_guard g(blockLock_);
    return defaultStateBlock_;
}

void PLNodeReceiver::setDefaultStateBlock(DefaultStateBlock block)
{
    std::lock_guard g(blockLock_);
    // After the swap the parameter holds the old block. It is destroyed after the lock guard, so
    // whatever the old block captured is released with blockLock_ free.
    defaultStateBlock_.swap(block);
}

PLNodeReceiver::ResetToDefaultBlock PLNodeReceiver::resetToDefaultBlock() const
{
    std::lock_guard g(blockLock_);
    return resetToDefaultBlock_;
}

void PLNodeReceiver::setResetToDefaultBlock(ResetToDefaultBlock block)
{
    std::lock_guard g(blockLock_);
    resetToDefaultBlock_.swap(block);
}

// Default means disabled, echo off and no real source. Besides kNoSrcChosen, two other placeholder
// texts count as no source wherever they occur in the path.
bool PLNodeReceiver::_baseDefaultState() const
{
    if (enabled() || echoEnabled())
        return false;
    const QString src = srcString();
    return src.isNull() || src == kNoSrcChosen || src.contains(QLatin1String("No Source Chosen")) ||
           src.contains(QLatin1String("No Trigger Src"));
}

// A block set by the owner replaces the whole test, kind settings included.
bool PLNodeReceiver::defaultState() const
{
    if (const auto block = defaultStateBlock())
        return block(this);
    return _baseDefaultState() && _kindSettingsAreDefault();
}

// Learning stops first, so that input arriving meanwhile is not adopted as a source. Disabling
// comes before the new path, because _setSrcString() would otherwise bind the receiver again to
// the placeholder.
void PLNodeReceiver::_baseResetToDefault()
{
    stopAllDetects();
    setEnabled(false);
    setEchoEnabled(false);
    setSrcString(kNoSrcChosen);
}

void PLNodeReceiver::resetToDefault()
{
    // The block takes over completely: neither the base reset, the kind settings nor the inspector
    // refresh below runs after it.
    if (const auto block = resetToDefaultBlock()) {
        block(this);
        return;
    }
    _baseResetToDefault();
    _resetKindSettings();
    _refreshInspector();
}

// ---------------------------------------------------------------- snapshot

QVariantMap PLNodeReceiver::createSnapshot() const
{
    // Flags are written only when true, and loadSnapshot() reads a missing one as false. The wish
    // is saved, not the current binding, so a receiver whose node is absent at the moment comes
    // back wanting to be enabled.
    QVariantMap snap;
    const QString src = srcString();
    if (!src.isNull())
        snap.insert(kSrcKey, src);
    if (wantsToBeEnabled())
        snap.insert(kWantsEnabledKey, true);
    QString echoName;
    if (echo_.onForSnapshot(&echoName))
        snap.insert(kEchoKey, true);
    if (!echoName.isNull())
        snap.insert(kEchoNameKey, echoName);
    return snap;
}

// With andOutput false, the delegate callbacks are held back for the length of the load. The path
// goes first, so that enabling looks up the new address, and the echo port name is set before echo
// is switched. A snapshot without a path keeps the current one, while missing flags switch off.
void PLNodeReceiver::loadSnapshot(const QVariantMap& snap, bool andOutput)
{
    skipAllOutput_.store(!andOutput);
    if (const auto src = PLSnapshotValue::string(snap.value(kSrcKey)))
        setSrcString(*src);
    setEnabled(PLSnapshotValue::boolean(snap.value(kWantsEnabledKey)).value_or(false));
    if (const auto name = PLSnapshotValue::string(snap.value(kEchoNameKey))) {
        setEchoOutPortName(*name);
    } else if (const auto plain = PLSnapshotValue::string(snap.value(kOldEchoNameKey))) {
        // The older key holds a plain name, so the MIDI destination is searched and its full name
        // used. With no manager or no match the echo port name stays as it is.
        const auto midi = NodeReceiverIO::midiManager();
        if (const auto dest = midi ? midi->findDestNodeNamed(*plain) : nullptr)
            setEchoOutPortName(dest->fullName());
    }
    setEchoEnabled(PLSnapshotValue::boolean(snap.value(kEchoKey)).value_or(false));
    skipAllOutput_.store(false);
}

void PLNodeReceiver::addSnapshotToArray(QVariantList& array) const
{
    array.append(createSnapshot());
}

// ---------------------------------------------------------------- teardown

void PLNodeReceiver::prepareToBeDeleted()
{
    // Makes a second call harmless, including the one from the destructor after an explicit call.
    if (deleted())
        return;
    if (inspected()) {
        if (const auto i = inspectorNamed(inspectorClassName()))
            i->uninspectThisObject(this);
    }
    _kindPrepareToBeDeleted();
    // Dropped before disabling, so that the delegate gets no enable callback from a receiver being
    // torn down.
    setDelegate({});
    setEnabled(false);
    stopAllDetects();
    _leaveClassList(_nodeReceiverArray(), this);
    // Has to come last: setEnabled() returns early on a deleted receiver, so setting this sooner
    // would leave the receiver registered with its node.
    deleted_.store(true);
}

// ---------------------------------------------------------------- helpers for the kinds

std::shared_ptr<OSCValue> PLNodeReceiver::valueForMessage(const OSCMessage& msg, std::int32_t type, std::int32_t listItemIndex)
{
    // The index counts only for an OSC message with several values. A message with one value, or
    // from another kind of source, gives its value whatever the index.
    if (type == SrcOSC && msg.valueCount() > 1)
        return msg.valueAtIndex(listItemIndex);
    return msg.value();
}

std::optional<double> PLNodeReceiver::numberForMessage(const OSCMessage& msg, std::int32_t type, std::int32_t listItemIndex)
{
    const auto value = valueForMessage(msg, type, listItemIndex);
    return value ? numberForValue(*value) : std::nullopt;
}

std::optional<double> PLNodeReceiver::numberForValue(const OSCValue& value)
{
    double x;
    switch (value.type()) {
    case OSCValFloat: x = value.floatValue(); break;
    case OSCValDouble: x = value.doubleValue(); break;
    default: x = value.calculateDoubleValue(); break;
    }
    // NaN and infinity give nothing, so callers of this method and of numberForMessage() get
    // either a finite number or none.
    if (!std::isfinite(x))
        return std::nullopt;
    return x;
}

// Has three outcomes: an empty map when the array gives no path, nothing at all for "/Mouse/X"
// with the sync flag off, and otherwise a map with the path, plus the enabled wish if the flag is
// on. Callers must tell the empty map from nothing.
std::optional<QVariantMap> PLNodeReceiver::_convertB7SyncDict(const QVariantMap& dict)
{
    QVariantMap out;
    const QString src = _b7SrcForSyncArray(dict.value(QStringLiteral("syncArray")));
    if (src.isNull())
        return out;
    out.insert(kSrcKey, src);
    if (PLSnapshotValue::boolean(dict.value(QStringLiteral("syncFlag"))).value_or(false))
        out.insert(kWantsEnabledKey, true);
    else if (src == QLatin1String("/Mouse/X"))
        return std::nullopt;
    return out;
}

// Builds a path from a list of names, so "OSC", "a", "b" becomes "/OSC/a/b". A value that is no
// list, an empty list, or a single unreadable or empty name gives a null string for the whole.
QString PLNodeReceiver::_b7SrcForSyncArray(const QVariant& syncArray)
{
    if (syncArray.metaType().id() != QMetaType::QVariantList && syncArray.metaType().id() != QMetaType::QStringList)
        return QString();
    QStringList names;
    for (const QVariant& v : syncArray.toList()) {
        const auto name = PLSnapshotValue::string(v);
        if (!name || name->isEmpty())
            return QString();
        names << *name;
    }
    if (names.isEmpty())
        return QString();
    if (names.size() == 2 && names.first() == QLatin1String("MIDI")) {
        // Puts the channel first: the pair "MIDI", "ctrl [7] ch. 3" captures ctrl, 7 and 3 and
        // becomes "/MIDI/ch. 3/ctrl [7]", the form that _parseSrcString() reads.
        static const QRegularExpression re(QStringLiteral("([a-zA-Z]+) \\[([0-9]+)] ch\\. ([0-9]+)"));
        const QRegularExpressionMatch m = re.match(names.at(1));
        if (!m.hasMatch())
            return QString();
        return QStringLiteral("/MIDI/ch. %1/%2 [%3]").arg(m.captured(3), m.captured(1), m.captured(2));
    }
    return QLatin1Char('/') + names.join(QLatin1Char('/'));
}

// ---- learn

const QString PLNodeReceiver::kMIDIDetectNotification = QStringLiteral("PLMIDIDetectNotification");
const QString PLNodeReceiver::kOSCDetectNotification = QStringLiteral("DIZAZDetectNotification");
const QString PLNodeReceiver::kKeyDetectNotification = QStringLiteral("PLKeyDetectNotification");
const QString PLNodeReceiver::kButtonDetectNotification = QStringLiteral("PLButtonDetectNotification");
const QString PLNodeReceiver::kDMXDetectNotification = QStringLiteral("PLDMXDetectedNotification");
const QString PLNodeReceiver::kDetectNodeKey = QStringLiteral("node");

void PLNodeReceiver::_observeDetect(const QString& name, void (PLNodeReceiver::*handler)(const std::shared_ptr<OSCNode>&))
{
    // The observer holds the receiver weakly, so learning does not keep it alive. If the receiver
    // still exists when a notification comes, the locked pointer keeps it until the handler
    // returns. A notification without a node passes a null pointer, which _adoptDetectedNode()
    // ignores.
    const std::weak_ptr<PLNodeReceiver> weak = weak_from_this();
    PLObserverToken token(NotificationCenter::defaultCenter().addObserver(
        name, nullptr, [weak, handler](const PLNotification& note) {
            const auto self = weak.lock();
            if (!self)
                return;
            ((*self).*handler)(note.userInfo.value(kDetectNodeKey).value<std::shared_ptr<OSCNode>>());
        }));
    learn_.keep(std::move(token));
}

void PLNodeReceiver::_startDetect(std::int32_t state)
{
    if (deleted())
        return;
    // Ends an earlier learn first, so switching from one kind to another does not mix the two. The
    // new state is set before the observers are added, because _adoptDetectedNode() drops whatever
    // comes while learn_ is not learning.
    stopAllDetects();
    learn_.begin(state);
    if (state == DetectAll || state == DetectMIDI)
        _observeDetect(kMIDIDetectNotification, &PLNodeReceiver::midiDetectNotification);
    if (state == DetectAll || state == DetectOSC)
        _observeDetect(kOSCDetectNotification, &PLNodeReceiver::oscDetectNotification);
    if (state == DetectAll || state == DetectButton)
        _observeDetect(kButtonDetectNotification, &PLNodeReceiver::buttonDetectNotification);
    if (state == DetectAll || state == DetectKey)
        _observeDetect(kKeyDetectNotification, &PLNodeReceiver::keyDetectNotification);
    if (state == DetectAll || state == DetectDMX)
        _observeDetect(kDMXDetectNotification, &PLNodeReceiver::dmxDetectNotification);
}

void PLNodeReceiver::startAllDetects()
{
    _startDetect(DetectAll);
}

void PLNodeReceiver::startMIDIDetect()
{
    _startDetect(DetectMIDI);
}

void PLNodeReceiver::startOSCDetect()
{
    _startDetect(DetectOSC);
}

void PLNodeReceiver::startKeyDetect()
{
    _startDetect(DetectKey);
}

void PLNodeReceiver::startButtonDetect()
{
    _startDetect(DetectButton);
}

void PLNodeReceiver::startDMXDetect()
{
    // Checked here as well as in _startDetect(), whose early return would not keep the manager
    // from being started below.
    if (deleted())
        return;
    // The observer is in place before the manager starts detecting, so the first result is not
    // missed.
    _startDetect(DetectDMX);
    if (const auto dmx = NodeReceiverIO::dmxManager())
        dmx->startDMXDetect();
}

void PLNodeReceiver::stopAllDetects()
{
    learn_.stop();
}

// Common end of the detect handlers: takes path, echo port and binding from the detected node.
// Calls that come after learning has stopped are ignored.
void PLNodeReceiver::_adoptDetectedNode(const std::shared_ptr<OSCNode>& node, std::int32_t kind)
{
    if (deleted() || !learn_.learning() || !node)
        return;
    // Outside the learn mode one detection is enough, so learning ends before the node is adopted.
    // In the mode it goes on, and the next input replaces this source.
    if (!PLHardwareLearn::hardwareLearnFlag())
        stopAllDetects();
    setSrcString(node->fullName());
    const auto msg = node->lastReceivedMessage();
    QString echoName;
    if (msg && (kind == DetectMIDI || kind == DetectOSC))
        echoName = NodeReceiverEcho::defaultNameForMessage(*msg, kind == DetectMIDI ? SrcMIDI : SrcOSC);
    // Set after the path, because parsing a path of another kind calls forgetOutput() on the echo;
    // the new name must follow that call. Detected keys, buttons and DMX get no echo name.
    if (!echoName.isEmpty())
        setEchoOutPortName(echoName);
    setEnabled(true);
}

void PLNodeReceiver::midiDetectNotification(const std::shared_ptr<OSCNode>& node)
{
    _adoptDetectedNode(node, DetectMIDI);
}

void PLNodeReceiver::oscDetectNotification(const std::shared_ptr<OSCNode>& node)
{
    _adoptDetectedNode(node, DetectOSC);
}

void PLNodeReceiver::keyDetectNotification(const std::shared_ptr<OSCNode>& node)
{
    _adoptDetectedNode(node, DetectKey);
}

void PLNodeReceiver::buttonDetectNotification(const std::shared_ptr<OSCNode>& node)
{
    _adoptDetectedNode(node, DetectButton);
}

void PLNodeReceiver::dmxDetectNotification(const std::shared_ptr<OSCNode>& node)
{
    _adoptDetectedNode(node, DetectDMX);
}

void PLNodeReceiver::hardwareLearnFlagChanged()
{
    if (inspected() && !detectFlag())
        startAllDetects();
    // Switching the mode off ends learning on inspected and other receivers alike, including a
    // detect started on its own.
    if (!PLHardwareLearn::hardwareLearnFlag())
        stopAllDetects();
}

// Losing inspection stops learning, whoever started it. Gaining inspection starts it only while
// the learn mode is on.
void PLNodeReceiver::setInspected(bool inspected)
{
    if (deleted())
        return;
    inspected_.store(inspected);
    if (!inspected)
        stopAllDetects();
    else if (PLHardwareLearn::hardwareLearnFlag())
        startAllDetects();
}

// ---- echo

bool PLNodeReceiver::echoCapable() const
{
    return echo_.capable();
}

bool PLNodeReceiver::echoAllowed() const
{
    return echo_.allowed();
}

void PLNodeReceiver::setEchoAllowed(bool allowed)
{
    echo_.setAllowed(allowed);
}

bool PLNodeReceiver::echoEnabled() const
{
    return echo_.enabled();
}

void PLNodeReceiver::setEchoEnabled(bool enabled)
{
    echo_.setEnabled(enabled);
}

QString PLNodeReceiver::echoOutPortName() const
{
    return echo_.outPortName();
}

void PLNodeReceiver::setEchoOutPortName(const QString& name)
{
    echo_.setOutPortName(name);
}

void PLNodeReceiver::refreshEchoOutPortNameIfNeeded()
{
    echo_.refreshOutPortNameIfNeeded();
}

void PLNodeReceiver::refreshEchoOutPortName()
{
    echo_.refreshOutPortName();
}

void PLNodeReceiver::refreshEchoOutPort()
{
    echo_.refreshOutPort();
}

void PLNodeReceiver::echoBoolVal(bool value)
{
    // Without explicit note values, off and on use 0 and 127, the ends of the 7-bit MIDI data
    // range.
    echo_.boolVal(value, 0, 127);
}

void PLNodeReceiver::echoBoolVal(bool value, std::int32_t midiNoteOff, std::int32_t midiNoteOn)
{
    echo_.boolVal(value, midiNoteOff, midiNoteOn);
}

void PLNodeReceiver::echoNormalizedDouble(double value)
{
    echo_.normalizedDouble(value);
}

void PLNodeReceiver::echoNonNormalizedDouble(double value)
{
    echo_.nonNormalizedDouble(value);
}

void PLNodeReceiver::echoStringVal(const QString& value)
{
    echo_.stringVal(value);
}

void PLNodeReceiver::echoColorVals(double red, double green, double blue, double alpha)
{
    echo_.colorVals(red, green, blue, alpha);
}

void PLNodeReceiver::resendLastEchoMsg()
{
    echo_.resendLast();
}

std::shared_ptr<OSCMessage> PLNodeReceiver::lastEchoOSCMessage() const
{
    return echo_.lastOSCMessage();
}

PLMIDIMessage::Ptr PLNodeReceiver::lastEchoMIDIMessage() const
{
    return echo_.lastMIDIMessage();
}

void PLNodeReceiver::midiSetupAboutToChangeNotification()
{
    echo_.midiSetupAboutToChange();
}

void PLNodeReceiver::midiSetupChangedNotification()
{
    echo_.midiSetupChanged();
}

void PLNodeReceiver::oscOutputsAboutToChangeNotification()
{
    echo_.oscOutputsAboutToChange();
}

void PLNodeReceiver::oscOutputsChangedNotification()
{
    echo_.oscOutputsChanged();
}

// Calls one member function without arguments on the listed receivers.
void PLNodeReceiver::_makeAllReceiversPerform(void (PLNodeReceiver::*operation)())
{
    _nodeReceiverArray().lockMakeObjectsPerform([operation](const Ptr& r) { ((*r).*operation)(); });
}

// This and the three functions below are static because _classSetUp() installs them as plain
// callbacks in InputSeams. Each pair brackets a change of outputs, one call before it and one
// after.
void PLNodeReceiver::sendMIDISetupAboutToChangeNotification()
{
    _makeAllReceiversPerform(&PLNodeReceiver::midiSetupAboutToChangeNotification);
}

void PLNodeReceiver::sendMIDISetupChangedNotification()
{
    _makeAllReceiversPerform(&PLNodeReceiver::midiSetupChangedNotification);
}

void PLNodeReceiver::sendOSCOutputsAboutToChangeNotification()
{
    _makeAllReceiversPerform(&PLNodeReceiver::oscOutputsAboutToChangeNotification);
}

void PLNodeReceiver::sendOSCOutputsChangedNotification()
{
    _makeAllReceiversPerform(&PLNodeReceiver::oscOutputsChangedNotification);
}
