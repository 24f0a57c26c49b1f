/*
 * Keeps one track's rows, steps and nodes, and turns a playback position into messages on the
 * track's node. The row and step setters change a list, release its lock, mark the vertex array
 * and then tell the delegate. A publish takes publishLock_, refreshes the cached addresses, reads
 * the current and the next step, blends them by the fade time, converts the result by track type
 * and dispatches it; a colour then also goes to the component nodes. scratch_ belongs to whoever
 * holds publishLock_.
 */
#include "plugins/sequencing/models/StepSequencerTrack.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/PLLog.h"
#include "platform/osc/OSCAddressSpace.h"
#include "platform/osc/OSCMessage.h"
#include "platform/osc/OSCNode.h"
#include "platform/osc/OSCStringAdditions.h"
#include "plugins/sequencing/models/StepSequencerCounts.h"
#include "plugins/sequencing/models/StepSequencerNotifications.h"
#include "ui/controls/additions/TimeColorStrings.h"

#include <algorithm>
#include <cmath>

namespace {

// The component sub-nodes, in the order of componentNodes_.
enum Component { R, G, B, H, S, V, A, ComponentCount };
constexpr const char* kComponentNames[ComponentCount] = {"R", "G", "B", "H", "S", "V", "A"};

QColor mixColors(const QColor& a, const QColor& b, double x)
{
    // x = 0 gives a and x = 1 gives b; from 0.2 to 0.6 at x = 0.5 gives 0.4. Alpha is blended like
    // the rest.
    const auto mix = [x](float p, float q) { return float(p + (q - p) * x); };
    return QColor::fromRgbF(mix(a.redF(), b.redF()), mix(a.greenF(), b.greenF()), mix(a.blueF(), b.blueF()),
                            mix(a.alphaF(), b.alphaF()));
}

const QColor kGrey = QColor::fromRgbF(0.5f, 0.5f, 0.5f, 1.0f);

// A row as a colour (device RGB); grey for anything that is not one.
QColor rowColor(const QVariant& v)
{
    if (v.typeId() == QMetaType::QColor) {
        const QColor c = v.value<QColor>();
        // QColor's comparison also looks at the colour model, so bringing every row to RGB lets
        // the row cache tell equal colours by a plain comparison.
        if (c.isValid())
            return c.toRgb();
    }
    return kGrey;
}

// Puts one plain number into a pooled message, in place when nobody else holds its value.
void setNumber(OSCMessage& m, OSCValueType type, std::int64_t i, double r)
{
    if (m.valueCount() >= 1 && m._refillNumberAt(0, type, i, r)) {
        // A refilled message may still carry further values from its last use; they must not go
        // out with the new number.
        m._truncateValues(1);
        return;
    }
    m._truncateValues(0);
    m._placeValue(0, type == OSCValBool ? OSCValue::createWithBool(i != 0) : OSCValue::createWithFloat(float(r)));
}

void setValue(OSCMessage& m, const OSCValue::Ptr& v)
{
    m._truncateValues(0);
    // _placeValue takes its argument by move; moving a local copy leaves the caller's pointer,
    // which may be an entry of the row cache, in place.
    OSCValue::Ptr copy = v;
    m._placeValue(0, std::move(copy));
}

} // namespace

// What one publish keeps for the next: the pool and the addresses it fills messages with (read
// again only when the address tree changed), and the colour and string values of the rows.
struct StepSequencerTrack::PublishScratch {
    // An address's own messages, refilled in place while nobody else holds one; two take turns,
    // as the node keeps the last. Held here, the node's copy is never the last, so the node lets
    // go of it at once on whichever thread replaced it: nothing waits for the thread that lets go
    // of replaced values, which a busy machine leaves behind while the publishing thread's pool
    // runs dry (another thread publishing here, a jump, had sent the tick's messages there).
    struct Kept {
        std::array<OSCMessage::Ptr, 2> messages;
        int last = 0;
    };
    // Both generations start at the largest value so that the first refreshAddressesIfMoved finds
    // a difference and reads the addresses.
    std::uint64_t generation = ~std::uint64_t(0);        // of the address tree
    std::uint64_t nodesGeneration = ~std::uint64_t(0);   // of this track's nodes
    std::weak_ptr<OSCNode> node;
    QByteArray address;
    std::array<std::weak_ptr<OSCNode>, ComponentCount> components;
    std::array<QByteArray, ComponentCount> componentAddresses;
    Kept kept;
    std::array<Kept, ComponentCount> componentKept;
    // Indexed by row. It grows and is not shrunk, because an entry is compared with its row before
    // it is used.
    std::vector<OSCValue::Ptr> rowCache;
};

// ---------------------------------------------------------------- life

const QList<QColor>& StepSequencerTrack::factoryDefaultColorsArray()
{
    static const QList<QColor> colors{
        QColor::fromRgbF(0, 0, 0, 1),       QColor::fromRgbF(1, 1, 1, 1),       QColor::fromRgbF(1, 0, 0, 1),
        QColor::fromRgbF(0, 1, 0, 1),       QColor::fromRgbF(0, 0, 1, 1),       QColor::fromRgbF(1, 1, 0, 1),
        QColor::fromRgbF(1, 0.5f, 0, 1),    QColor::fromRgbF(0.5f, 0, 0.5f, 1), QColor::fromRgbF(1, 0, 1, 1),
        QColor::fromRgbF(0.6f, 0.4f, 0.2f, 1), QColor::fromRgbF(0, 1, 1, 1),    QColor::fromRgbF(0.5f, 0.5f, 0.5f, 1),
    };
    return colors;
}

QColor StepSequencerTrack::factoryColorForRow(int row)
{
    const auto& colors = factoryDefaultColorsArray();
    // The table has 12 colours, rows 0 to 11; row 12 and beyond, or a negative row, is white.
    return row >= 0 && row < colors.size() ? colors.at(row) : QColor::fromRgbF(1, 1, 1, 1);
}

StepSequencerTrack::Ptr StepSequencerTrack::createWithNode(const std::shared_ptr<OSCNode>& node, std::uint32_t seed)
{
    if (!node)
        return nullptr;
    // A track has to live in a shared_ptr, as setNumberOfSteps hands it to its steps through
    // shared_from_this. The node is held weakly, so somebody else must own it.
    auto t = std::make_shared<StepSequencerTrack>(Key{}, node, seed);
    t->generalInit();
    return t;
}

StepSequencerTrack::StepSequencerTrack(Key, const std::shared_ptr<OSCNode>& node, std::uint32_t seed)
    : trackNode_(node)
    , random_(seed)
    , scratch_(std::make_unique<PublishScratch>())
{
}

StepSequencerTrack::~StepSequencerTrack()
{
    if (!deleted())
        prepareToBeDeleted();
}

void StepSequencerTrack::generalInit()
{
    if (const auto n = trackNode())
        n->setNodeType(OSCNodeTypeFloat);
}

void StepSequencerTrack::prepareToBeDeleted()
{
    if (deleted_.exchange(true))
        return;
    std::shared_ptr<OSCNode> node;
    std::array<std::shared_ptr<OSCNode>, ComponentCount> components;
    {
        // The nodes are taken out under the lock but removed after it is released, so that a call
        // back into trackNode() during the removal does not meet a held lock.
        std::lock_guard g(nodeLock_);
        node = trackNode_.lock();
        trackNode_.reset();
        for (int i = 0; i < ComponentCount; ++i) {
            components[i] = componentNodes_[i].lock();
            componentNodes_[i].reset();
        }
        // Makes the next refreshAddressesIfMoved drop the cached nodes and addresses; the release
        // pairs with the acquire there.
        nodesGeneration_.fetch_add(1, std::memory_order_release);
    }
    const auto remove = [](const std::shared_ptr<OSCNode>& n) {
        if (!n)
            return;
        const auto space = n->addressSpace();
        const QString address = n->fullName();
        // A node without an address has no place in the space to clear, and the root is left where
        // it is.
        if (space && !address.isEmpty() && address != QLatin1String("/"))
            space->setNode(nullptr, address);
        n->prepareToBeDeleted();
    };
    // The components lie below the track's node in the address tree, so they go first, while their
    // full names still lead through it.
    for (const auto& c : components)
        remove(c);
    remove(node);
    // The list is emptied before the steps are torn down, so a publish that starts now finds no
    // steps, and the teardown runs without the list's lock.
    const auto steps = steps_.lockCreateArrayCopy();
    steps_.lockRemoveAllObjects();
    for (const auto& s : steps)
        s->prepareToBeDeleted();
}

std::shared_ptr<StepSequencerTrackDelegate> StepSequencerTrack::delegate() const
{
    std::lock_guard g(delegateLock_);
    return delegate_.lock();
}

void StepSequencerTrack::setDelegate(const std::weak_ptr<StepSequencerTrackDelegate>& delegate)
{
    std::lock_guard g(delegateLock_);
    delegate_ = delegate;
}

void StepSequencerTrack::trackChanged()
{
    // Set before the delegate is told, so a delegate that redraws at once already sees the mark.
    vertexArrayNeedsUpdate_.store(true);
    if (const auto d = delegate())
        d->trackDidChange(this);
}

void StepSequencerTrack::stepsChanged()
{
    vertexArrayNeedsUpdate_.store(true);
    if (const auto d = delegate())
        d->trackStepsDidChange(this);
}

void StepSequencerTrack::setInspected(bool v)
{
    inspected_.store(v);
    // Posted on each call with true, even when the track was inspected before; switching off posts
    // nothing.
    if (v && !deleted())
        NotificationCenter::defaultCenter().post(StepSequencerNotifications::TrackTablesNeedRefresh, this);
}

// ---------------------------------------------------------------- node and description

std::shared_ptr<OSCNode> StepSequencerTrack::trackNode() const
{
    std::lock_guard g(nodeLock_);
    return trackNode_.lock();
}

QString StepSequencerTrack::nodeName() const
{
    const auto n = trackNode();
    return n ? n->nodeName() : QString();
}

bool StepSequencerTrack::setNodeName(const QString& name)
{
    // The name is one part of an address: "a/b" would mean a node one level deeper.
    if (deleted() || name.isEmpty() || name.contains(QLatin1Char('/')))
        return false;
    const auto n = trackNode();
    if (!n || !n->setNodeName(name))
        return false;
    // The text is unchanged, but the steps build their receiver descriptions from the node's name
    // as well and have to do so again after a rename.
    setUIItemDescription(uiItemDescription());
    trackChanged();
    return true;
}

QString StepSequencerTrack::uiItemDescription() const
{
    std::lock_guard g(descriptionLock_);
    return uiItemDescription_;
}

void StepSequencerTrack::setUIItemDescription(const QString& description)
{
    {
        std::lock_guard g(descriptionLock_);
        uiItemDescription_ = description;
    }
    // The lock is released by now because each step asks the track back through
    // uiItemDescription(), which takes the same one.
    for (const auto& s : steps_.lockCreateArrayCopy())
        s->setUIItemDescription(description);
}

// ---------------------------------------------------------------- type and shape

bool StepSequencerTrack::switchToTrackType(std::int64_t type)
{
    if (deleted())
        return false;
    if (!StepSequencerTypes::isKnownTrackType(type)) {
        PLLog("\t\terr: %s, unknown track type %lld refused", "-[StepSequencerTrack switchToTrackType:]", static_cast<long long>(type));
        return false;
    }
    // Remembered before the rows are dropped, so the new type starts with as many. A Number track
    // of 8 rows turned into Color gets 8 colours; one with a single row gets 6 from the rule
    // below.
    const int m = numberOfRows();
    {
        QList<QVariant> dropped;   // let go after the lock
        auto w = rowValues_.writeGuard();
        dropped.swap(rowValues_.array());
        // Changed under the same lock as the list, so that the count and the list agree for
        // whoever holds it.
        rowCount_.store(0);
    }
    // The type changes while the list is empty, so no row of the old kind is read as the new one.
    // setNumberOfRows has to follow, since defaultRowValue goes by the type.
    trackType_.store(type);
    setNumberOfRows(m);
    setColorMode(0);
    // The node type each kind publishes and the rows it starts with when it has at most one.
    struct Rule {
        int nodeType;
        int rows;      // 0: none are made
        bool always;   // the row count is always set
    };
    const Rule rule = type == StepSequencerTypes::Number  ? Rule{OSCNodeTypeFloat, 8, false}
                      : type == StepSequencerTypes::Index ? Rule{OSCNodeTypeFloat, 5, false}
                      : type == StepSequencerTypes::Boolean ? Rule{OSCNodeTypeFloat, 1, true}
                      : type == StepSequencerTypes::Color   ? Rule{4, 6, false}
                                                            : Rule{5, 0, false};
    if (const auto node = trackNode())
        node->setNodeType(rule.nodeType);
    // Coming from a String track without rows, m is 0 and setNumberOfRows made a single row, so
    // the rule's count applies here as well.
    if (rule.always || (rule.rows > 0 && numberOfRows() <= 1))
        setNumberOfRows(rule.rows);
    trackChanged();
    return true;
}

QVariant StepSequencerTrack::defaultRowValue(int row) const
{
    switch (trackType()) {
    case StepSequencerTypes::Number:
    case StepSequencerTypes::Index: return double(row);
    case StepSequencerTypes::Boolean: return 1.0;
    case StepSequencerTypes::Color: return factoryColorForRow(row);
    default: return QVariant();
    }
}

void StepSequencerTrack::setNumberOfRows(int count)
{
    if (deleted())
        return;
    count = StepSequencerCounts::capped(count, StepSequencerTypes::kMaxRows, "rows", "-[StepSequencerTrack setNumberOfRows:]");
    // Zero and negative counts end up as one row, and a Boolean track has one whatever is asked
    // for.
    if (trackType() == StepSequencerTypes::Boolean || count < 2)
        count = 1;
    _setNumberOfRowsLocked(count);
    trackChanged();
}

// Takes the write lock itself, so it must not be called with the rows' lock held. Shrinking cuts
// rows from the end; growing keeps the present ones and appends defaults.
void StepSequencerTrack::_setNumberOfRowsLocked(int count)
{
    const bool strings = trackType() == StepSequencerTypes::String;
    auto w = rowValues_.writeGuard();
    auto& rows = rowValues_.array();
    if (rows.size() > count)
        rows.resize(count);
    // Nothing is made for a String track: its rows come from a snapshot.
    while (!strings && rows.size() < count)
        rows.append(defaultRowValue(int(rows.size())));
    // The list's real size rather than count: a String track asked for more rows than it has stays
    // as it is.
    rowCount_.store(int(rows.size()));
}

void StepSequencerTrack::setNumberOfSteps(int count)
{
    if (deleted())
        return;
    count = StepSequencerCounts::capped(count, StepSequencerTypes::kMaxSteps, "steps", "-[StepSequencerTrack setNumberOfSteps:]");
    QList<StepPtr> removed, added;
    const QString description = uiItemDescription();
    {
        auto w = steps_.writeGuard();
        auto& steps = steps_.array();
        while (steps.size() > count)
            removed.append(steps.takeLast());
        while (steps.size() < count) {
            auto s = StepSequencerStep::create();
            // The delegate is set before the step enters the list, so nobody finds a step there
            // that cannot reach its track.
            s->setDelegate(std::static_pointer_cast<StepSequencerStepDelegate>(shared_from_this()));
            steps.append(s);
            added.append(s);
        }
    }
    for (const auto& s : added)
        s->setUIItemDescription(description);
    // Going from 16 to 12 steps takes off steps 15, 14, 13 and 12, and the first 12 keep their
    // values. The teardown reaches into the receivers, so it waits until the list's lock is
    // released.
    for (const auto& s : removed)
        s->prepareToBeDeleted();
    trackChanged();
}

void StepSequencerTrack::setFadeTime(double f)
{
    // std::clamp would hand a NaN through unchanged; an infinity is simply limited to 0 or 1.
    if (deleted() || std::isnan(f))
        return;
    fadeTime_.store(std::clamp(f, 0.0, 1.0));
    trackChanged();
}

void StepSequencerTrack::setColorMode(std::int64_t mode)
{
    if (deleted() || trackType() != StepSequencerTypes::Color)
        return;
    // Stored even when the nodes cannot be made below; publishComponents skips a component that
    // has no node.
    colorMode_.store(mode);
    const auto node = trackNode();
    const auto space = node ? node->addressSpace() : nullptr;
    const QString base = node ? node->fullName() : QString();
    if (!space || base.isEmpty())
        return;
    const auto wanted = [mode](int c) {
        switch (c) {
        case R:
        case G:
        case B: return (mode & StepSequencerTypes::ColorModeRGBA) != 0;
        case H:
        case S:
        case V: return (mode & StepSequencerTypes::ColorModeHSVA) != 0;
        // Alpha belongs to both colour models, so its node stays as long as either of them is on.
        default: return (mode & (StepSequencerTypes::ColorModeRGBA | StepSequencerTypes::ColorModeHSVA)) != 0;
        }
    };
    QList<std::shared_ptr<OSCNode>> drop;
    for (int c = 0; c < ComponentCount; ++c) {
        std::shared_ptr<OSCNode> have;
        {
            // Held only while a slot is read or written: finding and removing nodes works on the
            // address space and is done without this lock.
            std::lock_guard g(nodeLock_);
            have = componentNodes_[c].lock();
        }
        if (wanted(c) && !have) {
            const QString address = stringBySanitizingForOSCPath(QStringLiteral("%1/%2").arg(base, QLatin1String(kComponentNames[c])));
            auto n = space->findNodeForAddress(address, true);
            if (n)
                n->setNodeType(OSCNodeTypeFloat);
            std::lock_guard g(nodeLock_);
            componentNodes_[c] = n;
            // Counted up after the slot is written and under the same lock, so a publisher that
            // sees the new number also reads the new node.
            nodesGeneration_.fetch_add(1, std::memory_order_release);
        } else if (!wanted(c) && have) {
            // The slot is emptied first and the node removed after the loop, so later refreshes no
            // longer pick it up.
            drop.append(have);
            std::lock_guard g(nodeLock_);
            componentNodes_[c].reset();
            nodesGeneration_.fetch_add(1, std::memory_order_release);
        }
    }
    for (const auto& n : drop) {
        const QString address = n->fullName();
        if (!address.isEmpty())
            space->setNode(nullptr, address);
    }
}

QStringList StepSequencerTrack::colorComponentNodeNames() const
{
    QStringList names;
    std::lock_guard g(nodeLock_);
    for (int c = 0; c < ComponentCount; ++c)
        if (const auto n = componentNodes_[c].lock(); n && !n->deleted())
            names.append(QLatin1String(kComponentNames[c]));
    // Alphabetical, not in slot order: with all seven present the result is A, B, G, H, R, S, V.
    std::sort(names.begin(), names.end());
    return names;
}

// ---------------------------------------------------------------- rows and steps

double StepSequencerTrack::valueForStepAtIndex(int index) const
{
    const auto s = steps_.lockObjectAtIndex(index);
    return s ? s->value() : 0.0;
}

QVariant StepSequencerTrack::rowValueAtIndex(int row) const { return rowValues_.lockObjectAtIndex(row); }

void StepSequencerTrack::setRowValue(int row, const QVariant& value)
{
    if (deleted())
        return;
    // Rows of a Color track are kept as RGB colours; anything that is not a valid colour is stored
    // as grey.
    const QVariant v = trackType() == StepSequencerTypes::Color ? QVariant(rowColor(value)) : value;
    {
        auto w = rowValues_.writeGuard();
        auto& rows = rowValues_.array();
        // A row that does not exist changes nothing, so the delegate is not told either.
        if (row < 0 || row >= rows.size())
            return;
        rows[row] = v;
    }
    stepsChanged();
}

void StepSequencerTrack::setRowValues(const QList<QVariant>& rows)
{
    if (deleted())
        return;
    QList<QVariant> list = rows;
    if (list.size() > StepSequencerTypes::kMaxRows) {
        PLLog("\t\terr: %s, %lld rows capped at %d", "-[StepSequencerTrack setRowValues:]", static_cast<long long>(list.size()),
              StepSequencerTypes::kMaxRows);
        list.resize(StepSequencerTypes::kMaxRows);
    }
    if (trackType() == StepSequencerTypes::Color)
        for (QVariant& v : list)
            v = rowColor(v);
    {
        // Declared before the guard and therefore destroyed after it: the old rows are freed with
        // the lock already released.
        QList<QVariant> dropped = mirx_detail::privateCopy(list);   // the old rows after the swap
        auto w = rowValues_.writeGuard();
        dropped.swap(rowValues_.array());
        rowCount_.store(int(rowValues_.array().size()));
    }
    trackChanged();
}

void StepSequencerTrack::stepDidChange(StepSequencerStep* step)
{
    (void)step;
    if (deleted())
        return;
    // The tables are refreshed only for changes of a step's receiver. stepValueDidChange posts
    // nothing, or a moving control would refresh them with each value it sends.
    if (inspected())
        NotificationCenter::defaultCenter().post(StepSequencerNotifications::TrackTablesNeedRefresh, this);
    stepsChanged();
}

void StepSequencerTrack::stepValueDidChange(StepSequencerStep* step)
{
    (void)step;
    if (!deleted())
        stepsChanged();
}

// ---------------------------------------------------------------- mutation

void StepSequencerTrack::setMutateFactor(double f)
{
    if (std::isfinite(f))
        mutateFactor_.store(f);
}

void StepSequencerTrack::setRandomSeed(std::uint32_t seed)
{
    std::lock_guard g(randomLock_);
    random_.seed(seed);
}

void StepSequencerTrack::mutate()
{
    if (deleted())
        return;
    // The largest number the mask below leaves, so r / kMax lies in 0..1 with both ends included.
    constexpr double kMax = 2147483647.0;
    const bool boolean = trackType() == StepSequencerTypes::Boolean;
    const double rows = numberOfRows();
    const double factor = mutateFactor();
    for (const auto& s : steps_.lockCreateArrayCopy()) {
        if (s->locked())
            continue;
        std::uint32_t r;
        {
            // Held for a single draw, so a publish or a new seed never waits for a whole mutation.
            // Locked steps draw nothing, so for a given seed the outcome depends on which steps
            // are locked.
            std::lock_guard g(randomLock_);
            r = random_() & 0x7fffffffu;
        }
        if (boolean) {
            // A step flips when its draw lies above the factor: with 0.25 about three in four
            // flip, with 1 or more none does.
            if (r / kMax > factor)
                s->setValue(s->value() > 0 ? 0.0 : 1.0);
        } else {
            // The factor plays no part here. With 8 rows a draw at half of kMax gives 4.
            s->setValue(r * rows / kMax);
        }
    }
    vertexArrayNeedsUpdate_.store(true);
}

// ---------------------------------------------------------------- publishing

std::optional<QColor> StepSequencerTrack::lastPublishedColor() const
{
    // The colour and its flag are read together, so a half-written colour is never returned.
    std::lock_guard g(colorLock_);
    if (!hasLastPublishedColor_)
        return std::nullopt;
    return lastPublishedColor_;
}

// Works on scratch_, so it must be called with publishLock_ held. In the usual case, with nothing
// moved, it compares two numbers and takes no lock.
void StepSequencerTrack::refreshAddressesIfMoved()
{
    PublishScratch& s = *scratch_;
    // Both read before the nodes, so a change made meanwhile is seen at the next publish.
    const std::uint64_t generation = OSCNode::structureGeneration();
    const std::uint64_t nodes = nodesGeneration_.load(std::memory_order_acquire);
    if (generation == s.generation && nodes == s.nodesGeneration)
        return;
    s.generation = generation;
    s.nodesGeneration = nodes;
    std::lock_guard g(nodeLock_);
    s.node = trackNode_;
    const auto node = trackNode_.lock();
    s.address = node ? node->fullName().toUtf8() : QByteArray();
    for (int c = 0; c < ComponentCount; ++c) {
        s.components[c] = componentNodes_[c];
        const auto n = componentNodes_[c].lock();
        s.componentAddresses[c] = n ? n->fullName().toUtf8() : QByteArray();
    }
}

std::shared_ptr<OSCMessage> StepSequencerTrack::messageFor(const QByteArray& address, bool number)
{
    // One pair of pools per publishing thread (a pool hands out messages on its own thread only):
    // messages of numbers and messages of colours or strings apart, so that a refill finds a
    // value of its kind to reuse.
    thread_local OSCMessagePool numbers, values;
    auto m = (number ? numbers : values).take();
    m->_refillAddress(address.constData(), address.size());
    return m;
}

std::shared_ptr<OSCMessage> StepSequencerTrack::keptMessageFor(int component, bool number)
{
    PublishScratch& s = *scratch_;
    // A component of -1 stands for the track's own node; 0 and up index the component slots.
    PublishScratch::Kept& k = component < 0 ? s.kept : s.componentKept[std::size_t(component)];
    const QByteArray& address = component < 0 ? s.address : s.componentAddresses[std::size_t(component)];
    // The one not published last first: the node mostly still holds that one.
    for (const int i : {1 - k.last, k.last}) {
        OSCMessage::Ptr& m = k.messages[std::size_t(i)];
        // A count of 1 means that scratch_ alone holds the message. Nobody else can then gain a
        // reference to it, so it can be overwritten; with a higher count a receiver would see its
        // message change.
        if (!m || m.use_count() != 1)
            continue;
        std::atomic_thread_fence(std::memory_order_acquire);   // after the other holders' releases
        m->_refillAddress(address.constData(), address.size());   // also forgets a sender and info
        k.last = i;
        return m;
    }
    // Both still held elsewhere (a receiver keeps one): a pooled one in place of the older.
    const int i = 1 - k.last;
    // With last = 0, slot 1 is tried first, then slot 0. If both are held, slot 1 gets the new
    // message and becomes the last; the replaced one lives on with its holder.
    k.messages[std::size_t(i)] = messageFor(address, number);
    k.last = i;
    return k.messages[std::size_t(i)];
}

void StepSequencerTrack::publishComponents(const QColor& c)
{
    const std::int64_t mode = colorMode();
    if (!(mode & (StepSequencerTypes::ColorModeRGBA | StepSequencerTypes::ColorModeHSVA)))
        return;
    PublishScratch& s = *scratch_;
    const auto send = [this, &s](int component, double v) {
        const auto n = s.components[component].lock();
        if (!n || s.componentAddresses[component].isEmpty())
            return;
        if (auto m = keptMessageFor(component, true)) {
            setNumber(*m, OSCValFloat, 0, double(float(v)));
            n->dispatchMessage(m);
        }
    };
    if (mode & StepSequencerTypes::ColorModeRGBA) {
        send(R, c.redF());
        send(G, c.greenF());
        send(B, c.blueF());
        send(A, c.alphaF());
    }
    if (mode & StepSequencerTypes::ColorModeHSVA) {
        const QColor h = c.toHsv();
        // Qt gives a hue of -1 for black, white and greys; they are sent as 0.
        send(H, std::max<float>(0, h.hsvHueF()));
        send(S, h.hsvSaturationF());
        send(V, h.valueF());
        // With both models on, alpha has already gone out with RGB and is not sent twice.
        if (!(mode & StepSequencerTypes::ColorModeRGBA))
            send(A, c.alphaF());
    }
}

// x counts steps: 3.75 is three quarters of the way through step 3. The caller may come as often
// as it likes; apart from colours, a message goes out only on entering a step or when the value
// changes.
void StepSequencerTrack::publishValueForStepAtInterpolatedIndex(double x)
{
    // A negative or non-finite x must not reach the integer cast that picks the step.
    if (deleted() || !std::isfinite(x) || x < 0)
        return;
    // One publish at a time; one reached again through a node (a receiver of this track's value
    // publishing it) leaves it to the publish under way.
    std::unique_lock pg(publishLock_, std::try_to_lock);
    // Asked again because a teardown may have begun between the first check and the lock.
    if (!pg.owns_lock() || deleted())
        return;
    refreshAddressesIfMoved();
    PublishScratch& s = *scratch_;
    // Most ticks publish nothing: the node is taken only for a publish (a look at whether it is
    // still there moves no count).
    if (s.node.expired() || s.address.isEmpty())
        return;

    // The two steps' values read under the list's lock, without a count taken on either.
    double v = 0, w = 0;
    {
        auto r = steps_.readGuard();
        const auto& steps = steps_.array();
        const qsizetype n = steps.size();
        if (n == 0 || !(x < double(n)))
            return;   // x = steps (the very end of the loop) has no step
        const qsizetype ci = qsizetype(x);
        const StepPtr& current = steps.at(ci);
        // Wraps around, so the last step fades into the first: with 16 steps and x = 15.9, ci is
        // 15 and the next step is 0.
        const StepPtr& next = steps.at((ci + 1) % n);
        if (!current || !next || !current->active())
            return;
        v = current->value();
        // An inactive next step counts as having this step's value, so the fade leads nowhere
        // instead of towards a value that will not be published.
        w = next->active() ? next->value() : v;
    }

    double b = 0;
    const double fade = fadeTime();
    // A fade this short is treated as none, which also keeps the division below away from zero.
    if (fade > 0.001) {
        const double f = x - std::floor(x);
        // The fade fills the end of the step. With fade = 0.25 and x = 3.875, f is 0.875 and b =
        // (0.875 - 0.75) / 0.25 = 0.5; up to f = 0.75, b stays 0.
        if (f > 1 - fade)
            b = (f - (1 - fade)) / fade;
    }

    const std::int64_t type = trackType();
    // The rows this publish needs, read under their lock without copying the list.
    qsizetype rowCount = 0;
    QVariant rowV, rowW;
    if (type != StepSequencerTypes::Color && type != StepSequencerTypes::String) {
        rowCount = rowCount_.load();   // a number needs no row itself
    } else {
        auto r = rowValues_.readGuard();
        const auto& rows = rowValues_.array();
        rowCount = rows.size();
        if (type == StepSequencerTypes::Color && rowCount > 0) {
            // The top edge of the grid gives a value equal to the row count: with 6 rows, 6.0 is
            // brought back to row 5.
            const auto rowOf = [rowCount](double val) { return qsizetype(std::clamp(std::floor(val), 0.0, double(rowCount - 1))); };
            rowV = rows.at(rowOf(v));
            rowW = rows.at(rowOf(w));
        } else if (type == StepSequencerTypes::String) {
            const double row = std::trunc(v);
            // Unlike a colour, a string is not brought back into range: with 4 rows, 4.0 finds no
            // row.
            if (row >= 0 && row < double(rowCount))
                rowV = rows.at(qsizetype(row));
        }
    }
    const double R = double(rowCount);
    // Entering another step always publishes, even with the value of the step before, so receivers
    // notice each one.
    bool publish = std::floor(x) != std::floor(lastPublishedTime());
    // The Index branch divides by R - 1, which needs at least two rows.
    const bool normalized = publishNormalizedValues() && rowCount >= 2;

    double value = 0;
    std::shared_ptr<OSCMessage> msg;
    std::optional<QColor> color;
    // The cached value of row i (a colour or a string), made again when the row changed.
    const auto rowValue = [&s, rowCount](qsizetype i, const QVariant& row, bool colour) -> const OSCValue::Ptr& {
        if (s.rowCache.size() < std::size_t(rowCount))
            s.rowCache.resize(std::size_t(rowCount));
        // While a row stays the same its value object is shared by successive publishes, so a tick
        // without a change creates none.
        OSCValue::Ptr& cached = s.rowCache[std::size_t(i)];
        if (colour) {
            const QColor c = rowColor(row);
            if (!cached || cached->colorValue() != c)
                cached = OSCValue::createWithColor(c);
        } else {
            const QString text = row.toString();
            if (!cached || cached->stringValue() != text)
                cached = OSCValue::createWithString(text);
        }
        return cached;
    };

    switch (type) {
    case StepSequencerTypes::Number: {
        // Values above the row count are limited to it, so with 8 rows a stored 12 counts as 8, or
        // as 1 when normalized.
        double a = std::min(v, R), c = std::min(w, R);
        if (normalized) {
            a /= R;
            c /= R;
        }
        // With a = 2, c = 6 and b = 0.5 this gives 4; with b = 0 it is a itself.
        value = a * (1 - b) + c * b;
        publish = publish || value != lastPublishedValue();
        if (publish && (msg = keptMessageFor(-1, true)))
            setNumber(*msg, OSCValFloat, 0, double(float(value)));
        break;
    }
    case StepSequencerTypes::Index: {
        double i = std::max(0.0, std::floor(v)), j = std::max(0.0, std::floor(w));
        // With 5 rows the indices 0..4 map to 0..1: a value of 2.7 is index 2 and gives 2 / 4 =
        // 0.5, and 5.0 is limited to index 4 and gives 1.
        if (normalized) {
            i = std::min(i, R - 1) / (R - 1);
            j = std::min(j, R - 1) / (R - 1);
        }
        value = i * (1 - b) + j * b;
        publish = publish || value != lastPublishedValue();
        if (publish && (msg = keptMessageFor(-1, true)))
            setNumber(*msg, OSCValFloat, 0, double(float(value)));
        break;
    }
    case StepSequencerTypes::Boolean: {
        // A switch has no in-between, so neither the next step nor the fade takes part.
        value = v > 0.001 ? 1.0 : 0.0;
        publish = publish || value != lastPublishedValue();
        if (publish && (msg = keptMessageFor(-1, true)))
            setNumber(*msg, OSCValBool, value != 0 ? 1 : 0, 0);
        break;
    }
    case StepSequencerTypes::Color: {
        if (rowCount == 0)
            return;   // nothing to show: no row to index
        const qsizetype i = qsizetype(std::clamp(std::floor(v), 0.0, R - 1));
        const QColor c1 = rowColor(rowV);
        // Colours go out on each call, changed or not. The stored value is 0, so it says nothing
        // about the colour.
        publish = true;
        value = 0;
        if (!(msg = keptMessageFor(-1, false)))
            break;
        // Outside the fade the row's cached value can be sent as it is; a blended colour differs
        // from call to call and needs a new one.
        if (b == 0) {
            color = c1;
            setValue(*msg, rowValue(i, rowV, true));
        } else {
            color = mixColors(c1, rowColor(rowW), b);
            setValue(*msg, OSCValue::createWithColor(*color));
        }
        break;
    }
    case StepSequencerTypes::String: {
        const double row = std::trunc(v);
        if (!(row >= 0 && row < R))
            return;   // a step past the rows publishes nothing
        value = 0;
        // value is 0 for each string, so no change is noticed within a step: an edited text goes
        // out when the next step is entered.
        if (publish && (msg = keptMessageFor(-1, false)))
            setValue(*msg, rowValue(qsizetype(row), rowV, false));
        break;
    }
    default: return;
    }

    // A call with nothing to send still goes on to store its time and value, while the early
    // returns above leave both as they were.
    if (publish && msg) {
        const auto node = s.node.lock();
        if (!node)
            return;
        node->dispatchMessage(msg, node);
    }
    // Each read alone by other threads: no order with other stores is needed.
    lastPublishedTime_.store(x, std::memory_order_release);
    lastPublishedValue_.store(value, std::memory_order_release);

    if (color) {
        {
            std::lock_guard g(colorLock_);
            lastPublishedColor_ = *color;
            hasLastPublishedColor_ = true;
        }
        // colorLock_ is released first, as a receiver of a component may ask for
        // lastPublishedColor() during the dispatch.
        publishComponents(*color);
    }
}

// ---------------------------------------------------------------- snapshots

QVariantMap StepSequencerTrack::createSnapshot() const
{
    QVariantMap s;
    QVariantList steps;
    {
        // The list stays locked for reading until all steps are written, so their number cannot
        // change halfway.
        auto r = steps_.readGuard();
        for (const auto& step : steps_.array())
            steps.append(step->createSnapshot());
    }
    s.insert(QStringLiteral("steps"), steps);
    s.insert(QStringLiteral("trackType"), qint64(trackType()));
    s.insert(QStringLiteral("fadeTime"), double(float(fadeTime())));
    s.insert(QStringLiteral("publishNormalizedValues"), publishNormalizedValues());
    const bool colour = trackType() == StepSequencerTypes::Color;
    QVariantList rows;
    {
        auto r = rowValues_.readGuard();
        for (const QVariant& v : rowValues_.array())
            rows.append(colour ? QVariant(stringForRGBColor(rowColor(v), true)) : v);
    }
    s.insert(QStringLiteral("rowValues"), rows);
    const QString name = nodeName();
    // nodeName() is a null string when the node is gone; the key is then left out, and loading
    // keeps the name the track has.
    if (!name.isNull())
        s.insert(QStringLiteral("nodeName"), name);
    return s;
}

// The type comes first because switching it drops the rows, and the rows come last because their
// conversion goes by the type. Keys that are missing or of the wrong kind leave the present state
// alone.
void StepSequencerTrack::loadSnapshot(const QVariantMap& snapshot)
{
    if (deleted())
        return;
    const QVariant type = snapshot.value(QStringLiteral("trackType"));
    if (StepSequencerCounts::isNumber(type)) {
        const double t = type.toDouble();
        // The bound keeps the cast to a 64-bit integer defined; larger or non-finite numbers take
        // the refusing path.
        if (std::isfinite(t) && std::abs(t) < 1e18)
            switchToTrackType(std::int64_t(t));
        else
            switchToTrackType(-1);   // logged and refused
    }
    const QVariant fade = snapshot.value(QStringLiteral("fadeTime"));
    if (StepSequencerCounts::isNumber(fade)) {
        const double f = fade.toDouble();
        if (!std::isnan(f)) {
            if (f > 1 || f < 0)
                PLLog("\t\terr: %s, fadeTime %g limited to 0..1", "-[StepSequencerTrack loadSnapshot:]", f);
            fadeTime_.store(std::clamp(f, 0.0, 1.0));
        }
    }
    const QVariant norm = snapshot.value(QStringLiteral("publishNormalizedValues"));
    if (StepSequencerCounts::isNumber(norm))
        setPublishNormalizedValues(norm.toBool());
    const QVariant name = snapshot.value(QStringLiteral("nodeName"));
    if (name.typeId() == QMetaType::QString) {
        const QString wanted = name.toString();
        const auto d = delegate();
        // The delegate may answer with another name to keep tracks apart; without one the saved
        // name is used as it stands. A refused name is only logged and the rest is still loaded.
        const QString unique = d ? d->uniqueNameForTrack(this, wanted) : wanted;
        if (unique != nodeName() && !setNodeName(unique))
            PLLog("\t\terr: %s, track name \"%s\" refused", "-[StepSequencerTrack loadSnapshot:]", qPrintable(wanted));
    }
    const QVariant steps = snapshot.value(QStringLiteral("steps"));
    if (steps.typeId() == QMetaType::QVariantList) {
        const QVariantList list = steps.toList();
        // One above the limit is let through so that setNumberOfSteps still sees that too many
        // were asked for, while the cast to int stays in range.
        setNumberOfSteps(int(std::min<qsizetype>(list.size(), qsizetype(StepSequencerTypes::kMaxSteps) + 1)));
        const auto copy = steps_.lockCreateArrayCopy();
        // The count may have been capped, so both sizes limit the loop. An entry that is not a map
        // leaves its step as it was but keeps its place, so later ones do not shift.
        for (qsizetype k = 0; k < list.size() && k < copy.size(); ++k)
            if (list.at(k).typeId() == QMetaType::QVariantMap)
                copy.at(k)->loadSnapshot(list.at(k).toMap());
    }
    const QVariant rows = snapshot.value(QStringLiteral("rowValues"));
    if (rows.typeId() == QMetaType::QVariantList) {
        QList<QVariant> list = rows.toList();
        if (trackType() == StepSequencerTypes::Color)
            for (QVariant& v : list) {
                if (v.typeId() == QMetaType::QString) {
                    const QColor c = colorFromRGBString(v.toString());
                    // An unreadable colour becomes grey instead of being left out, so the rows
                    // after it keep their indices.
                    v = c.isValid() ? QVariant(c.toRgb()) : QVariant(kGrey);
                } else if (v.typeId() != QMetaType::QColor) {
                    v = kGrey;
                }
            }
        // Replaces the whole list, so the snapshot's row count wins over the one chosen by the
        // type switch.
        setRowValues(list);
    }
    vertexArrayNeedsUpdate_.store(true);
}
