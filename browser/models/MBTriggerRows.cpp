/*
 * Connects a clip grid to control input and output. Values from the trigger rows and the
 * navigation receivers arrive through the delegate callbacks, are checked against the host's state
 * and become triggers, ejects or a new transposition, the offset that maps row r to displayed clip
 * r + transpose. The other way, triggered clips go out through the senders, and the rows' states
 * go back to their receivers: changes only raise a flag or mark a row, and the next
 * drawPassRefresh sends them. Objects come from create, since the receivers need a shared pointer
 * as delegate, and prepareToBeDeleted tears everything down once.
 */
#include "browser/models/MBTriggerRows.h"

#include "browser/models/MBLayerItem.h"
#include "control/routing/DMXSender.h"
#include "control/routing/DataSender.h"
#include "control/routing/FloatNodeReceiver.h"
#include "control/routing/MIDISender.h"
#include "control/routing/OSCSender.h"
#include "control/routing/PLHardwareLearn.h"
#include "control/routing/SenderPaneProtocol.h"
#include "control/routing/StringNodeReceiver.h"
#include "media/library/PLFile.h"
#include "platform/osc/OSCAddressSpace.h"
#include "platform/osc/OSCMessage.h"
#include "platform/osc/OSCStringAdditions.h"
#include "plugins/core/statesender/MBStateSender.h"
#include "ui/controls/additions/CollectionAdditions.h"

#include <algorithm>
#include <cmath>

namespace {

const QString kStateSenderKey = QStringLiteral("stateSender");
const QString kTriggerRowReceiversKey = QStringLiteral("triggerRowReceivers");
const QString kSenderArrayKey = QStringLiteral("senderArray");

// The navigation receivers' snapshot keys and description formats, in NavIndex order.
struct NavInfo {
    const char* key;
    const char* format;
};
// The keys are what saved snapshots hold, so a renamed one is passed over on load and that
// receiver keeps its present settings. A new entry needs its case in navReceiverAtIndex as well.
constexpr NavInfo kNavInfo[MBTriggerRows::NavCount] = {
    {"transposeUpReceiver", "%1 Transpose Up"},
    {"transposeDownReceiver", "%1 Transpose Down"},
    {"transposeByFloatReceiver", "%1 Transpose Float"},
    {"transposeReceiver", "%1 Transpose By Index"},
    {"triggerByFloatReceiver", "%1 Trigger by Float"},
    {"triggerByIndexReceiver", "%1 Trigger by Index"},
    {"triggerByNameReceiver", "%1 Trigger by Name"},
};

QString rowDescription(const QString& d)
{
    return QStringLiteral("%1 -> Cell Trigger").arg(d);
}

bool nestedTriggerRefused()
{
    return MBTriggerSenders::nestedTriggerRefused();
}

// A received value as a list position: truncated toward zero; nothing when it does not fit.
std::optional<qint64> positionForValue(double v)
{
    if (!std::isfinite(v))
        return std::nullopt;
    // Truncated before the range test, so 2147483647.9 still fits and -0.5 becomes 0. Keeping to
    // the int range lets callers narrow the result without overflow.
    const double t = std::trunc(v);
    if (t < double(std::numeric_limits<int>::min()) || t > double(std::numeric_limits<int>::max()))
        return std::nullopt;
    return qint64(t);
}

std::int32_t clampToInt32(qint64 v)
{
    return std::int32_t(std::clamp<qint64>(v, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
}

std::shared_ptr<MIDIOSCDMXSender> innerSender(const DataSender& sender)
{
    switch (sender.dataSenderType()) {
    case DataSender::KindMIDI:
        return sender.midiSender();
    case DataSender::KindOSC:
        return sender.oscSender();
    case DataSender::KindDMX:
        return sender.dmxSender();
    default:
        return nullptr;
    }
}

// Shows the entry at `index` alone in its class's pane and takes every other shown one out.
template <class T, class Pane, class Find>
void inspectOnly(const QList<std::shared_ptr<T>>& list, qint64 index, const Find& paneFor)
{
    // Runs through the whole list even after the match, since entries on either side of it may be
    // shown. An index outside the list, such as -1, matches nothing and so only takes entries out.
    for (qsizetype i = 0; i < list.size(); ++i) {
        const auto& item = list.at(i);
        if (!item)
            continue;
        const std::shared_ptr<Pane> pane = paneFor(*item);
        if (!pane)
            continue;
        if (i == index) {
            if (!item->inspected())
                pane->inspectThisObject(item);
        } else if (item->inspected()) {
            pane->uninspectThisObject(item.get());
        }
    }
}

}  // namespace

// ---------------------------------------------------------------- life

MBTriggerRows::Ptr MBTriggerRows::create(std::weak_ptr<MBTriggerRowsHost> host, const std::shared_ptr<OSCAddressSpace>& space)
{
    // Two steps, because shared_from_this, which the navigation receivers' delegate needs, does
    // not work inside the constructor.
    auto rows = std::make_shared<MBTriggerRows>(Key(), std::move(host), space);
    rows->makeNavReceivers(space);
    return rows;
}

MBTriggerRows::MBTriggerRows(Key, std::weak_ptr<MBTriggerRowsHost> host, const std::shared_ptr<OSCAddressSpace>& space)
    : host_(std::move(host)),
      space_(space ? space : OSCAddressSpace::mainAddressSpace()),
      stateSender_(MBStateSender::create()),
      senders_(space_)
{
}

MBTriggerRows::~MBTriggerRows()
{
    // Teardown uses no shared_from_this, which would throw in a destructor.
    if (!deleted_.load())
        prepareToBeDeleted();
}

void MBTriggerRows::makeNavReceivers(const std::shared_ptr<OSCAddressSpace>& space)
{
    // Weak, because this object owns the receivers and a strong pointer back would keep both
    // alive.
    const std::weak_ptr<PLNodeReceiverDelegateProtocol> self = std::static_pointer_cast<BoolReceiverDelegateProtocol>(shared_from_this());
    const auto prepare = [&](const std::shared_ptr<PLNodeReceiver>& r) {
        r->setDelegate(self);
        r->setEchoEnabled(false);
    };
    // Normalised receivers deliver a fraction that is later scaled by the clip count; the other
    // two deliver a position. The two triggering ones skip duplicates, so a control that repeats
    // its value does not trigger again, while the transposers take each repeat.
    const auto makeFloat = [&](bool normalized, bool skipDuplicates) {
        auto r = FloatNodeReceiver::createWithSrc(PLNodeReceiver::kNoSrcChosen, false, space);
        prepare(r);
        r->setUseNumFX(false);
        r->setScaleFlag(false);
        r->setNormalizedFlag(normalized);
        r->setSkipDuplicates(skipDuplicates);
        r->setDefaultSkipDuplicates(skipDuplicates);
        return r;
    };
    transposeUpReceiver_ = BoolNodeReceiver::createWithSrc(PLNodeReceiver::kNoSrcChosen, false, space);
    prepare(transposeUpReceiver_);
    transposeDownReceiver_ = BoolNodeReceiver::createWithSrc(PLNodeReceiver::kNoSrcChosen, false, space);
    prepare(transposeDownReceiver_);
    transposeByFloatReceiver_ = makeFloat(true, false);
    transposeReceiver_ = makeFloat(false, false);
    triggerByFloatReceiver_ = makeFloat(true, true);
    triggerByIndexReceiver_ = makeFloat(false, true);
    triggerByNameReceiver_ = StringNodeReceiver::createWithSrc(PLNodeReceiver::kNoSrcChosen, false, space);
    prepare(triggerByNameReceiver_);
}

void MBTriggerRows::prepareToBeDeleted()
{
    // The exchange lets one caller through, whichever thread it is on.
    if (deleted_.exchange(true))
        return;
    stateSender_->prepareToBeDeleted();
    for (qint64 i = 0; i < NavCount; ++i)
        if (const auto r = navReceiverAtIndex(i))
            r->prepareToBeDeleted();
    // Taken out under the lock and torn down outside it, so that a callback into rowIndexOf or
    // another reader does not meet a held lock.
    QList<std::shared_ptr<MBTriggerReceiver>> rows;
    {
        auto g = triggerRowReceivers_.writeGuard();
        rows.swap(triggerRowReceivers_.array());
    }
    for (const auto& r : rows)
        r->prepareToBeDeleted();
    senders_.deleteAll();
}

QString MBTriggerRows::description() const
{
    return QStringLiteral("<MBTriggerRows %1 rows>").arg(rowReceiverCount());
}

// ---------------------------------------------------------------- trigger rows

std::shared_ptr<MBTriggerReceiver> MBTriggerRows::createRowReceiver()
{
    const auto h = host();
    if (deleted() || !h || h->isDeleted())
        return nullptr;
    auto r = MBTriggerReceiver::createWithSrc(PLNodeReceiver::kNoSrcChosen, false, space_.lock());
    r->setDelegate(std::static_pointer_cast<BoolReceiverDelegateProtocol>(shared_from_this()));
    // Rows must deliver values: boolReceiverToggleReceived acts on the transposers only, so a row
    // in toggle mode would trigger nothing.
    r->setToggleOnInputFlag(false);
    r->setReceiverDescription(rowDescription(h->uiItemDescription()));
    // Added only now, so other threads see a row once its delegate, mode and description are set.
    triggerRowReceivers_.lockAddObject(r);
    h->setSpritesNeedUpdate();
    h->requestRedraw();
    if (h->isInspected())
        h->refreshInspectorTables();
    return r;
}

void MBTriggerRows::removeAllRowReceivers()
{
    if (deleted())
        return;
    QList<std::shared_ptr<MBTriggerReceiver>> rows;
    {
        auto g = triggerRowReceivers_.writeGuard();
        rows.swap(triggerRowReceivers_.array());
    }
    tearDownRows(rows);
    if (const auto h = host()) {
        h->setSpritesNeedUpdate();
        h->reloadDataOnMain();
        h->requestRedraw();
    }
}

void MBTriggerRows::removeRowReceiverAtIndex(int index)
{
    if (deleted())
        return;
    std::shared_ptr<MBTriggerReceiver> row;
    {
        // Test and removal share one guard, so the index cannot go stale between them.
        auto g = triggerRowReceivers_.writeGuard();
        auto& a = triggerRowReceivers_.array();
        if (index < 0 || index >= a.size())
            return;
        row = a.takeAt(index);
    }
    tearDownRows({row});
    if (const auto h = host()) {
        h->requestRedraw();
        if (h->isInspected())
            h->refreshInspectorTables();
    }
}

void MBTriggerRows::tearDownRows(const QList<std::shared_ptr<MBTriggerReceiver>>& rows)
{
    for (const auto& r : rows)
        if (r)
            r->prepareToBeDeleted();
}

int MBTriggerRows::rowReceiverCount() const
{
    auto g = triggerRowReceivers_.readGuard();
    return int(triggerRowReceivers_.array().size());
}

std::shared_ptr<MBTriggerReceiver> MBTriggerRows::rowReceiverAtIndex(int index) const
{
    return triggerRowReceivers_.lockObjectAtIndex(index);
}

QList<std::shared_ptr<MBTriggerReceiver>> MBTriggerRows::triggerRowReceivers() const
{
    return triggerRowReceivers_.lockCreateArrayCopy();
}

int MBTriggerRows::rowIndexOf(const PLNodeReceiver* receiver) const
{
    auto g = triggerRowReceivers_.readGuard();
    const auto& a = triggerRowReceivers_.array();
    // Compared by address; the navigation receivers are not in this list and give -1.
    for (qsizetype i = 0; i < a.size(); ++i)
        if (a.at(i).get() == receiver)
            return int(i);
    return -1;
}

void MBTriggerRows::inspectRowReceiverAtIndex(qint64 index)
{
    inspectOnly<MBTriggerReceiver, NodeReceiverPaneProtocol>(triggerRowReceivers(), index, [](const PLNodeReceiver& r) {
        return PLNodeReceiver::inspectorNamed(r.inspectorClassName());
    });
}

void MBTriggerRows::inspectNavReceiverAtIndex(qint64 index)
{
    QList<std::shared_ptr<PLNodeReceiver>> nav;
    for (qint64 i = 0; i < NavCount; ++i)
        nav.append(navReceiverAtIndex(i));
    inspectOnly<PLNodeReceiver, NodeReceiverPaneProtocol>(nav, index, [](const PLNodeReceiver& r) {
        return PLNodeReceiver::inspectorNamed(r.inspectorClassName());
    });
}

std::shared_ptr<PLNodeReceiver> MBTriggerRows::navReceiverAtIndex(qint64 index) const
{
    switch (index) {
    case NavTransposeUp:
        return transposeUpReceiver_;
    case NavTransposeDown:
        return transposeDownReceiver_;
    case NavTransposeByFloat:
        return transposeByFloatReceiver_;
    case NavTranspose:
        return transposeReceiver_;
    case NavTriggerByFloat:
        return triggerByFloatReceiver_;
    case NavTriggerByIndex:
        return triggerByIndexReceiver_;
    case NavTriggerByName:
        return triggerByNameReceiver_;
    default:
        return nullptr;
    }
}

// ---------------------------------------------------------------- transposition

void MBTriggerRows::setTranspose(int t)
{
    const auto h = host();
    const qint64 rows = rowReceiverCount();
    // Without rows there is no bank to shift by, and the division below would be by zero.
    if (rows == 0 || !h) {
        transpose_.store(0);
        return;
    }
    const qint64 n = h->sortedFilterArrayCopy().size();
    qint64 lastBank = 0;
    // The last bank starts at the highest multiple of the row count that still has a clip. With 16
    // rows, 50 clips give (49 / 16) * 16 = 48, and exactly 32 clips give 16, not an empty bank at
    // 32. Values in between, such as 5, are not rounded to a bank.
    if (h->currentDirectoryFile() && n > 0)
        lastBank = ((n - 1) / rows) * rows;
    const qint64 tr = std::clamp<qint64>(t, 0, lastBank);
    transpose_.store(std::int32_t(tr));

    const qint64 columns = h->columns();
    if (columns <= 0)
        return;
    const qint64 first = tr / columns;
    const qint64 last = (rows + tr - 1) / columns;
    const float visible = float(last - first + 1);
    float rowsTotal = std::ceil(float(n) / float(columns));
    const float perBank = std::trunc(float(rows) / float(columns));
    if (perBank > 0.0f)
        rowsTotal = std::ceil(rowsTotal / perBank) * perBank;
    // Less than twice the visible lines needs no scrolling. The test also guards the division
    // below: the total is then at least twice the visible lines, and perBank never exceeds those,
    // so the divisor stays positive.
    if (rowsTotal / visible < 2.0f) {
        h->requestRedraw();
        return;
    }
    setStatesNeedRefresh();
    // In the example above this is 4 / (16 - 4), a third of the way; the last bank at 48 gives 12
    // / 12, the very end.
    h->setScrollPositionOnMain(double(first) / double(rowsTotal - perBank));
    h->requestRedraw();
}

void MBTriggerRows::transposeUp()
{
    // Up means towards the first clip: with 16 rows, 48 becomes 32. setTranspose clamps, so a step
    // past either end stays on the first or last bank.
    setTranspose(clampToInt32(qint64(transpose()) - rowReceiverCount()));
}

void MBTriggerRows::transposeDown()
{
    setTranspose(clampToInt32(qint64(transpose()) + rowReceiverCount()));
}

void MBTriggerRows::resetTranspose()
{
    // Sets the number only; scrolling, state refresh and redraw are left to the caller.
    transpose_.store(0);
}

// ---------------------------------------------------------------- receiver values

bool MBTriggerRows::valuesAccepted(const MBTriggerRowsHost& h) const
{
    // While a preset or snapshot loads, restored receivers may deliver values, and those must not
    // trigger clips.
    if (deleted() || h.isDeleted() || h.presetLoading() || h.snapshotLoading())
        return false;
    return !h.ignoreReceiversIfNotVisible() || h.hasVisibleView();
}

void MBTriggerRows::boolReceiverValueReceived(BoolNodeReceiver* receiver, bool value)
{
    const auto h = host();
    if (!h || !receiver)
        return;
    if (!valuesAccepted(*h)) {
        // A value refused for want of a visible view still marks the states, so they are sent
        // again once the grid is drawn.
        if (!deleted() && !h->isDeleted() && h->ignoreReceiversIfNotVisible() && !h->hasVisibleView())
            setStatesNeedRefresh();
        return;
    }
    if (receiver == transposeUpReceiver_.get()) {
        // Only the press counts: a release would otherwise step a second bank.
        if (value)
            transposeUp();
        return;
    }
    if (receiver == transposeDownReceiver_.get()) {
        if (value)
            transposeDown();
        return;
    }
    const int row = rowIndexOf(receiver);
    if (value) {
        if (row < 0 || nestedTriggerRefused())
            return;
        // The cast holds because a row of 0 or more has shown this receiver to be in the row list,
        // which contains trigger receivers only.
        triggerRow(*h, static_cast<const MBTriggerReceiver&>(*receiver), row);
        return;
    }
    // The source string is the event path that triggerRow handed over, so only layers filled from
    // this source are emptied.
    if (h->stopOnNoteOff())
        h->ejectLayersWithEventPath(receiver->srcString());
    if (row >= 0)
        markRowDirty(*h, row);
}

void MBTriggerRows::triggerRow(MBTriggerRowsHost& h, const MBTriggerReceiver& receiver, int row)
{
    const QList<PLFilePtr> clips = h.sortedFilterArrayCopy();
    // With transpose 16, row 3 stands for displayed clip 19. A position past the end is treated
    // like an empty cell.
    const qint64 i = qint64(row) + transpose();
    const PLFilePtr clip = (i >= 0 && i < clips.size()) ? clips.at(i) : nullptr;
    if (!clip || clip->isEmptyFile()) {
        if (h.ejectOnEmptyClip())
            h.triggerFile(nullptr, true, receiver.srcString(), QString());
    } else {
        h.triggerFile(clip, true, receiver.srcString(), receiver.layerName());
    }
    markRowDirty(h, row);
}

void MBTriggerRows::markRowDirty(MBTriggerRowsHost& h, int row)
{
    setStatesNeedRefresh();
    // Stored as a row, not a clip position. The pass that serves the flag leaves this mark in
    // place, so the pass after it sends the states once more.
    dirtyReceiverIndexes_.lockAddIndex(row);
    h.requestRedraw();
}

void MBTriggerRows::boolReceiverToggleReceived(BoolNodeReceiver* receiver)
{
    const auto h = host();
    if (!h || deleted() || h->isDeleted())
        return;
    if (h->ignoreReceiversIfNotVisible() && !h->hasVisibleView())
        return;
    // Each toggle steps one bank, whichever state the receiver flips to; rows are passed over
    // here.
    if (receiver == transposeUpReceiver_.get())
        transposeUp();
    else if (receiver == transposeDownReceiver_.get())
        transposeDown();
}

void MBTriggerRows::boolReceiverValReceivedButNoActionTaken(BoolNodeReceiver* receiver)
{
    if (receiver && !deleted())
        receiver->resendLastEchoMsg();
}

void MBTriggerRows::floatReceiverValueReceived(FloatNodeReceiver* receiver, double value)
{
    const auto h = host();
    if (!h || !receiver || !valuesAccepted(*h) || !std::isfinite(value))
        return;
    if (receiver == transposeReceiver_.get()) {
        if (const auto t = positionForValue(value))
            setTranspose(int(*t));
        h->requestRedraw();
    } else if (receiver == transposeByFloatReceiver_.get()) {
        const double n = double(h->sortedFilterArrayCopy().size());
        // The control's range ends on the last full bank: with 64 clips and 16 rows, 1.0 gives 48
        // and 0.5 gives 16, while anything below 0.25 ends as 0 through the clamp in setTranspose.
        if (const auto t = positionForValue(value * n - double(rowReceiverCount())))
            setTranspose(int(*t));
        h->requestRedraw();
    } else if (receiver == triggerByFloatReceiver_.get()) {
        // Scaled by the displayed list, so that the whole range of the control reaches the clips
        // a filter leaves.
        const double n = double(h->sortedFilterArrayCopy().size());
        // With 10 clips, 0.35 gives 3.5 and so position 3. A sweep passes many values that fall on
        // the same clip, so no retrigger is asked for, unlike by index.
        triggerAtIndex(*h, value * n, false);
    } else if (receiver == triggerByIndexReceiver_.get()) {
        triggerAtIndex(*h, value, true);
    }
}

void MBTriggerRows::triggerAtIndex(MBTriggerRowsHost& h, double index, bool retrigger)
{
    const auto position = positionForValue(index);
    if (!position || nestedTriggerRefused())
        return;
    // If the lock is held elsewhere, this value is dropped, not queued, so a fast control cannot
    // pile up waiting threads.
    std::unique_lock lock(h.triggerLock(), std::try_to_lock);
    if (!lock.owns_lock())
        return;
    const QList<PLFilePtr> clips = h.sortedFilterArrayCopy();
    const qint64 i = *position;
    // An index out of range, a null entry and an empty file all count as an empty cell, which
    // ejects only if the host says so.
    const PLFilePtr clip = (i >= 0 && i < clips.size()) ? clips.at(i) : nullptr;
    if (clip && !clip->isEmptyFile())
        h.triggerFile(clip, retrigger, QString(), QString());
    else if (h.ejectOnEmptyClip())
        h.triggerFile(nullptr, retrigger, QString(), QString());
    h.requestRedraw();
}

void MBTriggerRows::stringReceiverValueReceived(StringNodeReceiver* receiver, const QString& value)
{
    const auto h = host();
    if (!h || deleted() || h->isDeleted() || h->presetLoading() || h->snapshotLoading() || value.isEmpty())
        return;
    if (receiver != triggerByNameReceiver_.get() || nestedTriggerRefused())
        return;
    // Exact, case-sensitive match on the displayed clips. The loop does not stop at the first hit:
    // two clips of the same name are both triggered, in list order.
    for (const PLFilePtr& clip : h->sortedFilterArrayCopy())
        if (clip && clip->fileName() == value)
            h->triggerFile(clip, true, QString(), QString());
}

// ---------------------------------------------------------------- inspector refreshes

void MBTriggerRows::refreshInspectorWhenInspected()
{
    if (const auto h = host(); h && h->isInspected())
        h->refreshInspectorTables();
}

void MBTriggerRows::boolReceiverEnableFlagChanged(BoolNodeReceiver* receiver)
{
    const auto h = host();
    if (!h || deleted() || h->isDeleted())
        return;
    // While a hardware learn runs, only changes to the two transposers reload the inspector; row
    // changes merely redraw the grid.
    const bool transposer = receiver == transposeUpReceiver_.get() || receiver == transposeDownReceiver_.get();
    if (h->isInspected() && (!PLHardwareLearn::hardwareLearnFlag() || transposer))
        h->refreshInspectorTables();
    h->requestRedraw();
}

void MBTriggerRows::floatReceiverEnableFlagChanged(FloatNodeReceiver* receiver)
{
    (void)receiver;
    refreshInspectorWhenInspected();
}

void MBTriggerRows::stringReceiverEnableFlagChanged(StringNodeReceiver* receiver)
{
    (void)receiver;
    if (!deleted())
        refreshInspectorWhenInspected();
}

void MBTriggerRows::nodeReceiverNodeNameChanged(PLNodeReceiver* receiver, const std::shared_ptr<OSCNode>& node)
{
    (void)receiver;
    (void)node;
    if (!deleted())
        refreshInspectorWhenInspected();
}

void MBTriggerRows::nodeReceiverNodeDeleted(PLNodeReceiver* receiver, const std::shared_ptr<OSCNode>& node)
{
    (void)receiver;
    (void)node;
    if (!deleted())
        refreshInspectorWhenInspected();
}

// ---------------------------------------------------------------- path safety

QString MBTriggerRows::nodeComponentForPluginName(const QString& pluginName)
{
    QString name = pluginName;
    // Slashes go first, as they would split the name into several path components: Grid/A becomes
    // Grid_A. The sanitised path then loses its leading slash, which leaves a bare component.
    name.replace(QLatin1Char('/'), QLatin1Char('_'));
    const QString path = stringBySanitizingForOSCPath(name);
    return path.size() > 1 ? path.mid(1) : QString();
}

bool MBTriggerRows::isPathSafe(const QString& path) const
{
    // Refuses addresses below the plugin's own node, where the senders publish: a receiver
    // listening there could be set off by the very trigger it caused. Both the plain name and its
    // published form are compared, since the two differ once a character was replaced. An empty
    // path or plugin name is accepted.
    const QStringList parts = OSCAddressSpace::addressArrayForString(path);
    if (parts.isEmpty())
        return true;
    const auto h = host();
    const QString name = h ? h->pluginName() : QString();
    if (name.isEmpty())
        return true;
    return parts.first() != name && parts.first() != nodeComponentForPluginName(name);
}

bool MBTriggerRows::boolReceiverIsPathSafe(BoolNodeReceiver* receiver, const QString& path)
{
    (void)receiver;
    return isPathSafe(path);
}

bool MBTriggerRows::floatReceiverIsPathSafe(FloatNodeReceiver* receiver, const QString& path)
{
    (void)receiver;
    return isPathSafe(path);
}

bool MBTriggerRows::stringReceiverIsPathSafe(StringNodeReceiver* receiver, const QString& path)
{
    (void)receiver;
    return isPathSafe(path);
}

// ---------------------------------------------------------------- senders

QList<std::shared_ptr<DataSender>> MBTriggerRows::senderArray() const
{
    return senders_.senders();
}

std::shared_ptr<DataSender> MBTriggerRows::createNewSender()
{
    if (deleted())
        return nullptr;
    auto s = senders_.createSender(std::static_pointer_cast<MIDIOSCDMXSenderDelegateProtocol>(shared_from_this()));
    if (!s)
        return nullptr;
    refreshInspectorWhenInspected();
    return s;
}

void MBTriggerRows::deleteAllSenders()
{
    senders_.deleteAll();
    refreshInspectorWhenInspected();
}

void MBTriggerRows::deleteSenderAtIndex(int index)
{
    if (senders_.deleteAt(index))
        refreshInspectorWhenInspected();
}

void MBTriggerRows::inspectSenderAtIndex(qint64 index)
{
    // Senders without an inner sender leave a null, so positions still match the sender list.
    QList<std::shared_ptr<MIDIOSCDMXSender>> inner;
    for (const auto& s : senderArray())
        inner.append(s ? innerSender(*s) : nullptr);
    inspectOnly<MIDIOSCDMXSender, SenderPaneProtocol>(inner, index, [](const MIDIOSCDMXSender& s) {
        return MIDIOSCDMXSender::inspectorNamed(s.inspectorClassName());
    });
}

void MBTriggerRows::senderDetailsChanged(MirxObject* sender)
{
    (void)sender;
    refreshInspectorWhenInspected();
}

void MBTriggerRows::outputTriggerToSendersForFile(const PLFilePtr& file)
{
    const auto h = host();
    if (!file || !h || deleted() || h->isDeleted())
        return;
    // Without a page, -1 and 0 go out; a clip that is not among the page's clips keeps -1 but
    // comes with the real count.
    qint64 i = -1;
    qint64 count = 0;
    if (h->currentDirectoryFile()) {
        const QList<PLFilePtr> page = h->currentPageClips();
        count = page.size();
        i = indexOfIdenticalPtr(page, file);
    }
    senders_.send(file, i, count);
}

// ---------------------------------------------------------------- published nodes

void MBTriggerRows::prepareDataSources(const QString& pluginName)
{
    // Publishes under the same component that isPathSafe refuses, so the two must go on sharing
    // nodeComponentForPluginName.
    if (!deleted())
        senders_.prepareNodes(nodeComponentForPluginName(pluginName));
}

std::shared_ptr<OSCNode> MBTriggerRows::triggeredIndexNode() const
{
    return senders_.triggeredIndexNode();
}

std::shared_ptr<OSCNode> MBTriggerRows::triggeredIndexNormalizedNode() const
{
    return senders_.triggeredIndexNormalizedNode();
}

// ---------------------------------------------------------------- state feedback

qint64 MBTriggerRows::stateForFile(const PLFilePtr& file, const MBTriggerRowsHost& h, const QString& layerName)
{
    // The order of the tests sets the priority: a parked clip reports waiting even if a layer
    // already shows it, and a shown clip reports where it is shown rather than that it is loaded.
    if (!file || file->isEmptyFile())
        return StateEmpty;
    if (const auto item = h.layerItemForFilePath(file->filePath()); item && item->waitingForTrigger() && item->active())
        return StateWaiting;
    const QStringList shownBy = file->delegateDisplayNames();
    // With an empty target layer name, a shown clip counts as on another layer.
    if (!shownBy.isEmpty())
        return (!layerName.isEmpty() && shownBy.contains(layerName)) ? StateOnTargetLayer : StateOnOtherLayer;
    const qint64 status = file->status();
    if (status == PLFile::statusLoaded || status == PLFile::statusCached)
        return StateLoaded;
    // A clip that is neither loaded nor cached is reported like an empty cell.
    return StateEmpty;
}

QList<qint64> MBTriggerRows::statesForRows(qsizetype rowCount, const MBTriggerRowsHost& h) const
{
    const QList<PLFilePtr> clips = h.sortedFilterArrayCopy();
    const QString layer = h.currentLayerName();
    const qint64 t = transpose();
    QList<qint64> codes;
    codes.reserve(rowCount);
    for (qsizetype r = 0; r < rowCount; ++r) {
        // Rows past the last clip get the empty state: with 20 clips, 16 rows and transpose 16,
        // rows 0 to 3 stand for clips 16 to 19 and the other 12 are empty.
        const qint64 i = qint64(r) + t;
        codes.append(stateForFile((i >= 0 && i < clips.size()) ? clips.at(i) : nullptr, h, layer));
    }
    return codes;
}

QList<qint64> MBTriggerRows::currentReceiverStates() const
{
    const auto h = host();
    return h ? statesForRows(rowReceiverCount(), *h) : QList<qint64>();
}

void MBTriggerRows::updateAllReceiverStates()
{
    const auto h = host();
    if (deleted() || !h || h->isDeleted())
        return;
    // One update at a time, so the codes sent by two threads do not interleave.
    std::lock_guard g(stateLock_);
    // Cleared before the states are read: a change that comes in meanwhile raises it again and
    // gets its own pass.
    statesNeedRefresh_.store(false);
    // Codes for this copy of the rows, so the two lists match.
    const auto rows = triggerRowReceivers();
    const QList<std::shared_ptr<PLNodeReceiver>> receivers(rows.cbegin(), rows.cend());
    stateSender_->updateReceivers(receivers, statesForRows(rows.size(), *h));
}

void MBTriggerRows::updateDirtyStateForFile(const PLFilePtr& file)
{
    const auto h = host();
    if (!file || !h || deleted())
        return;
    const qint64 i = indexOfIdenticalPtr(h->sortedFilterArrayCopy(), file);
    const qint64 t = transpose();
    // The transposition is never negative, so a clip that is not displayed, at -1, fails the first
    // test. With transpose 16 and 16 rows, clip 19 marks row 3 and clip 5 marks none.
    if (i >= t && i < t + rowReceiverCount())
        dirtyReceiverIndexes_.lockAddIndex(i - t);
}

void MBTriggerRows::drawPassRefresh()
{
    const auto h = host();
    if (deleted() || !h || h->isDeleted())
        return;
    if (h->ignoreReceiversIfNotVisible() && !h->hasVisibleView()) {
        // The flag is kept raised while hidden, so the first pass with a visible view sends the
        // full set.
        setStatesNeedRefresh();
        return;
    }
    if (statesNeedRefresh()) {
        updateAllReceiverStates();
        return;
    }
    bool dirty = false;
    {
        // Read and cleared under one guard, so a mark set in between is not lost. The marks only
        // decide whether to send; the update covers all rows.
        auto g = dirtyReceiverIndexes_.writeGuard();
        dirty = dirtyReceiverIndexes_.count() > 0;
        dirtyReceiverIndexes_.removeAllIndexes();
    }
    if (dirty)
        updateAllReceiverStates();
}

// ---------------------------------------------------------------- descriptions, snapshot

void MBTriggerRows::setUIItemDescription(const QString& description)
{
    if (deleted())
        return;
    for (const auto& r : triggerRowReceivers())
        r->setReceiverDescription(rowDescription(description));
    for (qint64 i = 0; i < NavCount; ++i)
        if (const auto r = navReceiverAtIndex(i))
            r->setReceiverDescription(QString::fromLatin1(kNavInfo[i].format).arg(description));
}

void MBTriggerRows::addSnapshotKeys(QVariantMap& snapshot) const
{
    if (deleted())
        return;
    snapshot.insert(kStateSenderKey, stateSender_->createSnapshot());
    // Saved in list order, which is what ties a row to its clips; loading recreates the rows in
    // the same order.
    QVariantList rows;
    for (const auto& r : triggerRowReceivers())
        rows.append(r->createSnapshot());
    snapshot.insert(kTriggerRowReceiversKey, rows);
    for (qint64 i = 0; i < NavCount; ++i)
        if (const auto r = navReceiverAtIndex(i))
            snapshot.insert(QString::fromLatin1(kNavInfo[i].key), r->createSnapshot());
    snapshot.insert(kSenderArrayKey, senders_.createSnapshot());
}

void MBTriggerRows::loadSnapshotKeys(const QVariantMap& snapshot)
{
    if (deleted())
        return;
    const auto h = host();
    // Here and below, a part is loaded only if its key is present with the right type; otherwise
    // it stays as it is.
    if (const auto it = snapshot.constFind(kStateSenderKey); it != snapshot.constEnd() && it->typeId() == QMetaType::QVariantMap) {
        stateSender_->loadSnapshot(it->toMap());
        setStatesNeedRefresh();
        if (h)
            h->requestRedraw();
    }
    if (const auto it = snapshot.constFind(kTriggerRowReceiversKey); it != snapshot.constEnd() && it->typeId() == QMetaType::QVariantList) {
        // createRowReceiver takes the list's lock itself, so the guard must be gone before the
        // loop. An empty list leaves no rows, and an entry that is no map is skipped without
        // leaving a gap.
        QList<std::shared_ptr<MBTriggerReceiver>> old;
        {
            auto g = triggerRowReceivers_.writeGuard();
            old.swap(triggerRowReceivers_.array());
        }
        tearDownRows(old);
        for (const QVariant& entry : it->toList()) {
            if (entry.typeId() != QMetaType::QVariantMap)
                continue;
            if (const auto r = createRowReceiver())
                r->loadSnapshot(entry.toMap());
        }
    }
    for (qint64 i = 0; i < NavCount; ++i) {
        const auto it = snapshot.constFind(QString::fromLatin1(kNavInfo[i].key));
        if (it == snapshot.constEnd() || it->typeId() != QMetaType::QVariantMap)
            continue;
        if (const auto r = navReceiverAtIndex(i))
            r->loadSnapshot(it->toMap());
    }
    if (const auto it = snapshot.constFind(kSenderArrayKey); it != snapshot.constEnd() && it->typeId() == QMetaType::QVariantList) {
        senders_.loadSnapshot(it->toList(), std::static_pointer_cast<MIDIOSCDMXSenderDelegateProtocol>(shared_from_this()));
        refreshInspectorWhenInspected();
    }
}
