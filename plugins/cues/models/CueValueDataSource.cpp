/*
 * Turns a pair of neighbouring cues and a play time into one value, dispatches it as an OSC
 * message on a node, and passes the same result to a list of MIDI, OSC and DMX senders. Each tick
 * enters at publishInterpolatedFromCueValue, which reads the cues through valueOf, blends or holds
 * them, and ends in sendToSenders. Ticks must come one at a time, since the cached address and the
 * last-tick times are shared between them. propLock_ guards the delegate, the possible values and
 * the colour component nodes; the sender list has its own lock. After prepareToBeDeleted the calls
 * that publish, load or add senders do nothing.
 */
#include "plugins/cues/models/CueValueDataSource.h"

#include "control/routing/DMXSender.h"
#include "control/routing/DataSender.h"
#include "control/routing/MIDISender.h"
#include "control/routing/OSCSender.h"
#include "platform/midi/PLMIDIMessage.h"
#include "platform/osc/OSCAddressSpace.h"
#include "platform/osc/OSCMessage.h"
#include "platform/osc/OSCPublisherMessages.h"
#include "platform/osc/OSCNode.h"
#include "platform/osc/OSCStringAdditions.h"
#include "plugins/cues/models/CueTypes.h"
#include "plugins/cues/models/CueValue.h"
#include "plugins/cues/models/CueValueDataSourceDelegateProtocol.h"
#include "ui/controls/additions/TimeColorStrings.h"
#include "ui/items/OSCSendDropResolve.h"
#include "ui/items/PLItemLists.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {
constexpr const char* kRGB[] = {"R", "G", "B"};
constexpr const char* kHSV[] = {"H", "S", "V"};

// NaN and infinities become 0 before the clamp, because converting them to an integer is
// undefined. The fraction is cut, not rounded: 63.9 gives 63, and 200 gives 127.
std::uint8_t midiByte(double v) { return std::uint8_t(std::clamp(std::isfinite(v) ? v : 0.0, 0.0, 127.0)); }
std::int32_t midiByte(std::int32_t v) { return std::clamp(v, 0, 127); }

// A value handed to an integer sender: truncated, kept inside int32.
std::int32_t toInt32(double v)
{
    if (!std::isfinite(v))
        return 0;
    // The clamp has to come before the cast: a double outside the int32 range has no defined
    // conversion. 3e9 gives 2147483647.
    return std::int32_t(std::clamp(v, -2147483648.0, 2147483647.0));
}

// Blends each channel linearly in RGB, alpha included; x = 0 gives a and x = 1 gives b. Both
// colours are converted to RGB first, so an HSV colour mixes by its RGB channels and not by hue.
QColor mixColors(const QColor& a, const QColor& b, double x)
{
    const QColor ca = a.toRgb(), cb = b.toRgb();
    const auto mix = [x](float p, float q) { return float(p + (q - p) * x); };
    return QColor::fromRgbF(mix(ca.redF(), cb.redF()), mix(ca.greenF(), cb.greenF()), mix(ca.blueF(), cb.blueF()),
                            mix(ca.alphaF(), cb.alphaF()));
}

// Bends linear progress x in 0..1 while keeping both ends in place. At x = 0.25, curve 2 gives
// 0.0625, curve 3 gives 0.5, and curve 4 gives 0.0625 / (0.5625 + 0.0625) = 0.1. Other curve
// numbers stay linear. The divisor in curve 4 can't be zero, as x and 1 - x are not zero together.
double shape(std::int64_t curve, double x)
{
    switch (curve) {
    case 2: return x * x;
    case 3: return std::sqrt(x);
    case 4: {
        const double a = x * x, b = (1 - x) * (1 - x);
        return a / (b + a);
    }
    default: return x;
    }
}

double finiteOr(double v, double fallback) { return std::isfinite(v) ? v : fallback; }
} // namespace

// One cue's value, read for the current type. valueOf fills only the member that fits that type,
// so number stays 0 for a Color or String, and color stays invalid for the others.
struct CueValueDataSource::CueVal {
    bool valid = false;
    double number = 0;
    QColor color;
    QString string;
};

// Objects are made as shared pointers because createDataSender calls shared_from_this(). A null
// node gives a null result.
CueValueDataSource::Ptr CueValueDataSource::createWithNode(const std::shared_ptr<OSCNode>& node, std::int64_t type)
{
    if (!node)
        return nullptr;
    return std::make_shared<CueValueDataSource>(Key{}, node, type);
}

CueValueDataSource::CueValueDataSource(Key, const std::shared_ptr<OSCNode>& node, std::int64_t type)
    : cueNode_(node)
    , wallClock_([] { return PLHostTimeSecondsNow(); })
{
    type_.store(type);
    // An Index starts with its lower bound switched on; other types start without one.
    hasMin_.store(type == CueTypes::Index);
    lastPublishWall_.store(wallClock_());
}

CueValueDataSource::~CueValueDataSource()
{
    // Covers an owner that let go without calling prepareToBeDeleted; the flag keeps the teardown
    // from running twice.
    if (!deleted())
        prepareToBeDeleted();
}

void CueValueDataSource::setWallClock(PLSecondsClock clock)
{
    // An empty function is ignored, since calling it during a tick would throw.
    if (!clock)
        return;
    wallClock_ = std::move(clock);
    // Readings of two clocks can't be compared, so the event rule's reference time is taken again
    // from the new one.
    lastPublishWall_.store(wallClock_());
}

// Teardown in a fixed order: colour nodes, delegate, flag, own node, senders. The delegate is
// dropped before the senders are torn down, so a change they report through senderDetailsChanged
// reaches nobody.
void CueValueDataSource::prepareToBeDeleted()
{
    // Has to run before deleted_ is set and cueNode_ is reset: setColorMode returns early in
    // either case, and the component nodes would stay in the address space. Mode 0 drops them all.
    setColorMode(0);
    {
        std::lock_guard g(propLock_);
        delegate_.reset();
    }
    deleted_.store(true);
    const auto node = cueNode();
    cueNode_.reset();
    if (node) {
        const QString address = node->fullName();
        // Setting null at the address takes the node out of the address space. The local strong
        // pointer keeps it alive until its name has been read.
        if (!address.isEmpty())
            OSCAddressSpace::mainAddressSpace()->setNode(nullptr, address);
    }
    // The list is emptied under its lock, and the senders are torn down after that lock is
    // released.
    for (const auto& s : takeAllSenders())
        s->prepareToBeDeleted();
}

std::shared_ptr<OSCNode> CueValueDataSource::cueNode() const { return cueNode_.lock(); }

QString CueValueDataSource::cueNodeName() const
{
    const auto node = cueNode();
    return node ? node->nodeName() : QString();
}

// Takes a strong pointer under the lock and returns it, so callers talk to the delegate with
// propLock_ free and the delegate may call back into methods that take it.
std::shared_ptr<CueValueDataSourceDelegateProtocol> CueValueDataSource::delegate() const
{
    std::lock_guard g(propLock_);
    return delegate_.lock();
}

void CueValueDataSource::setDelegate(const std::weak_ptr<CueValueDataSourceDelegateProtocol>& delegate)
{
    std::lock_guard g(propLock_);
    delegate_ = delegate;
}

void CueValueDataSource::tellChanged(bool display)
{
    if (auto d = delegate())
        d->cueValueDataSourceChanged(this, display);
}

// A new type also forgets the tick history, so a start fired under the old type does not hold back
// an event under the new one. Senders are refitted before the delegate is told, so it sees them in
// their new state.
void CueValueDataSource::setType(std::int64_t type)
{
    if (deleted())
        return;
    type_.store(type);
    lastTime_.store(-1);
    lastStartTime_.store(-1);
    // Stands for "nothing fired yet": a value far below any usable start time, so the comparison
    // in eventFires does not match.
    lastFiredStart_.store(-1e300);
    lastPublishWall_.store(wallClock_());
    updateAllowedDataSenderTypes();
    if (auto d = delegate())
        d->cueValueDataSourceTypeChanged(this);
}

void CueValueDataSource::setFadeCurve(std::int64_t curve)
{
    fadeCurve_.store(curve);
    tellChanged(false);
}

void CueValueDataSource::setUsePossibleVals(bool use)
{
    usePossibleVals_.store(use);
    tellChanged(true);
}

// Stores the bound only; it takes effect in applyRange once hasMin_ is on. NaN and infinity are
// refused and the old bound stays.
void CueValueDataSource::setMinVal(double v)
{
    if (!std::isfinite(v))
        return;
    minVal_.store(v);
    tellChanged(true);
}

void CueValueDataSource::setMaxVal(double v)
{
    if (!std::isfinite(v))
        return;
    maxVal_.store(v);
    tellChanged(true);
}

void CueValueDataSource::setHasMin(bool v)
{
    hasMin_.store(v);
    tellChanged(true);
}

void CueValueDataSource::setHasMax(bool v)
{
    hasMax_.store(v);
    tellChanged(true);
}

bool CueValueDataSource::typeSupportsPossibleVals() const
{
    const auto t = type();
    return t == CueTypes::Float || t == CueTypes::Index || t == CueTypes::String;
}

bool CueValueDataSource::typeSupportsRange() const
{
    const auto t = type();
    return t == CueTypes::Float || t == CueTypes::Index;
}

// ---------------------------------------------------------------- colour component nodes

void CueValueDataSource::setColorMode(std::int64_t mode)
{
    if (deleted())
        return;
    colorMode_.store(mode);
    const auto node = cueNode();
    if (!node)
        return;
    const QString base = node->fullName();
    // Child addresses are built from this one, so without it nothing can be created.
    if (base.isEmpty())
        return;
    const bool colour = type() == CueTypes::Color;
    const auto& space = OSCAddressSpace::mainAddressSpace();
    QList<std::shared_ptr<OSCNode>> drop;
    {
        std::lock_guard g(propLock_);
        const auto want = [&](const char* key, bool on) {
            const QString k = QString::fromLatin1(key);
            if (on) {
                const QString address = stringBySanitizingForOSCPath(QStringLiteral("%1/%2").arg(base, k));
                // A node that is still alive is reused; only when the weak entry has expired is
                // the address space asked again.
                auto n = nodeDict_.value(k).lock();
                if (!n) {
                    n = space->findNodeForAddress(address, true);
                    if (n)
                        n->setNodeType(OSCNodeTypeFloat);
                }
                if (n) {
                    nodeDict_.insert(k, n);
                    componentAddresses_.insert(k, n->fullName());
                }
            } else {
                // Kept as a strong pointer so the address can still be read below, once the entry
                // is gone and propLock_ is released.
                if (auto n = nodeDict_.value(k).lock())
                    drop.append(n);
                nodeDict_.remove(k);
                componentAddresses_.remove(k);
            }
        };
        for (const char* k : kRGB)
            want(k, colour && (mode & 1));
        for (const char* k : kHSV)
            want(k, colour && (mode & 2));
        want("A", colour && (mode & 3));
    }
    for (const auto& n : drop) {
        const QString address = n->fullName();
        if (!address.isEmpty())
            space->setNode(nullptr, address);
    }
}

QStringList CueValueDataSource::colorComponentNodeNames() const
{
    std::lock_guard g(propLock_);
    QStringList names;
    for (auto it = nodeDict_.cbegin(); it != nodeDict_.cend(); ++it)
        if (!it.value().expired())
            names.append(it.key());
    // The hash has no fixed order, so the names are sorted to give the same list each time.
    std::sort(names.begin(), names.end());
    return names;
}

// ---------------------------------------------------------------- possible values

QVariantList CueValueDataSource::possibleVals() const
{
    std::lock_guard g(propLock_);
    return possibleVals_;
}

// Swaps the list under the lock and calls the delegate after it. The delegate is handed the
// previous list and can read the new one through possibleVals().
void CueValueDataSource::setPossibleVals(const QVariantList& vals)
{
    if (deleted())
        return;
    QVariantList old;
    {
        std::lock_guard g(propLock_);
        old = possibleVals_;
        possibleVals_ = vals;
    }
    if (auto d = delegate())
        d->cueValueDataSourcePossibleValsChanged(this, old);
}

// Unlike setPossibleVals, this empties the list without telling the delegate.
void CueValueDataSource::clearPossibleVals()
{
    std::lock_guard g(propLock_);
    possibleVals_.clear();
}

// Appends a value not yet in the list, chosen by type, and stores it through setPossibleVals so
// the delegate hears of it. Types without possible values are left alone.
void CueValueDataSource::addPossibleVal()
{
    QVariant v;
    switch (type()) {
    case CueTypes::String: v = nextUniquePossibleValStringForBaseString(QString()); break;
    case CueTypes::Index: v = qint64(nextUniquePossibleValInt()); break;
    case CueTypes::Float: v = nextUniquePossibleValFloat(); break;
    default: return;
    }
    QVariantList vals = possibleVals();
    vals.append(v);
    setPossibleVals(vals);
}

void CueValueDataSource::deletePossibleValsAtIndexes(QList<qsizetype> indexes)
{
    if (indexes.isEmpty())
        return;
    // Highest index first, so that a removal does not shift the ones still to come: for 1 and 3,
    // item 3 goes first and item 1 is still in place. Indexes out of range are skipped.
    std::sort(indexes.begin(), indexes.end(), std::greater<>());
    QVariantList vals = possibleVals();
    for (qsizetype i : indexes)
        if (i >= 0 && i < vals.size())
            vals.removeAt(i);
    setPossibleVals(vals);
}

float CueValueDataSource::nextUniquePossibleValFloat() const
{
    const QVariantList vals = possibleVals();
    if (vals.isEmpty())
        return 0;
    // Starting at -1 makes 0 the lowest result: a list holding only -5 gives 0, while 1 and 2.5
    // give 3.5.
    float top = -1;
    for (const QVariant& v : vals)
        top = std::max(top, v.toFloat());
    return top + 1;
}

std::int32_t CueValueDataSource::nextUniquePossibleValInt() const
{
    const QVariantList vals = possibleVals();
    if (vals.isEmpty())
        return 0;
    float top = -1;
    for (const QVariant& v : vals)
        top = std::max(top, float(v.toInt()));
    // 2147483520 is the largest float below 2^31. Capping there keeps both the cast and the added
    // 1 inside int32.
    return std::int32_t(std::min(top, 2147483520.0f)) + 1;
}

// With an empty base, the base comes from patternForArrayOfStrings over the existing strings, and
// numbering starts at 2: a pattern "Take" gives "Take 2", or "Take 3" if that is in use. With no
// pattern either, the result is "Untitled". A given base is tried as it stands first.
QString CueValueDataSource::nextUniquePossibleValStringForBaseString(const QString& given) const
{
    QStringList existing;
    for (const QVariant& v : possibleVals())
        existing.append(v.toString());
    QString base = given;
    if (base.isEmpty())
        base = patternForArrayOfStrings(existing);
    if (base.isEmpty())
        return QStringLiteral("Untitled");
    for (int n = 2; n < 1000000; ++n) {
        const QString candidate = (n == 2 && !given.isEmpty()) ? base : QStringLiteral("%1 %2").arg(base).arg(n);
        if (!existing.contains(candidate))
            return candidate;
    }
    return base;
}

QString CueValueDataSource::displayTitleForPossibleValAtIndex(qsizetype index) const
{
    const QVariantList vals = possibleVals();
    if (index < 0 || index >= vals.size())
        return {};
    switch (type()) {
    case CueTypes::String: return vals.at(index).toString();
    case CueTypes::Index: return QString::asprintf("%d", vals.at(index).toInt());
    // Prints six decimals, so 1.5 shows as 1.500000.
    case CueTypes::Float: return QString::asprintf("%f", vals.at(index).toFloat());
    default: return {};
    }
}

// ---------------------------------------------------------------- publishing

const QByteArray& CueValueDataSource::nodeAddress(const std::shared_ptr<OSCNode>& node)
{
    // Read before the name: if the structure changes in between, the cache keeps the older number
    // and is rebuilt on the next call.
    const std::uint64_t generation = OSCNode::structureGeneration();
    if (generation != addressGeneration_ || address_.isEmpty()) {
        address_ = node->fullName().toUtf8();
        addressGeneration_ = generation;
    }
    return address_;
}

// Reads a cue for the current type. A possible value replaces the cue's own for Float, Index and
// String; Bool and Color use the cue's own. A null cue leaves valid false and every member at its
// default.
CueValueDataSource::CueVal CueValueDataSource::valueOf(const CueValue* cue, bool usePossible) const
{
    CueVal out;
    if (!cue)
        return out;
    QVariant possible;
    bool hasPossible = false;
    if (usePossible) {
        const std::int32_t i = cue->possibleValIndex();
        if (i >= 0) {
            std::lock_guard g(propLock_);
            // The index can point past a list that has since been shortened; the cue's own value
            // is used then.
            if (i < possibleVals_.size()) {
                possible = possibleVals_.at(i);
                hasPossible = true;
            }
        }
    }
    out.valid = true;
    switch (type()) {
    // Both sources go through float, so a listed value and a cue's own have the same precision.
    case CueTypes::Float: out.number = hasPossible ? double(possible.toFloat()) : double(float(cue->doubleValue())); break;
    case CueTypes::Index: out.number = hasPossible ? possible.toInt() : cue->intValue(); break;
    case CueTypes::Bool: out.number = cue->boolValue() ? 1 : 0; break;
    case CueTypes::Color: out.color = cue->colorValue(); break;
    case CueTypes::String: out.string = hasPossible ? possible.toString() : cue->stringValue(); break;
    default: break;
    }
    return out;
}

// Limits v to the bounds that are switched on. For an Index the bound itself is floored: with a
// maximum of 7.5, 9 becomes 7. A value inside the bounds passes unchanged, so a fading Index can
// still hold a fraction. The maximum is tested last and wins if the bounds are crossed: minimum
// 10, maximum 5 and v = 7 end at 5.
double CueValueDataSource::applyRange(double v, bool asIndex) const
{
    if (hasMin_.load() && v < minVal_.load())
        v = asIndex ? std::floor(minVal_.load()) : minVal_.load();
    if (hasMax_.load() && v > maxVal_.load())
        v = asIndex ? std::floor(maxVal_.load()) : maxVal_.load();
    return v;
}

// Decides whether an event starting at s fires on the tick at t. It fires when s lies after the
// last tick and not after t, or when t is no further from s than the wall time since the last
// event publish. From 4.98 to 5.02, a start at 5 is crossed. After a jump back from 8 to 5.01 it
// is not, but with 0.02 s since the last publish the 0.01 s distance is close enough.
bool CueValueDataSource::eventFires(double s, double t, double sinceLast)
{
    const double L = lastTime_.load();
    // Time has not moved, so a repeated tick at the same position fires nothing.
    if (L == t)
        return false;
    // Once per arrival at a start: again only after the time went back before it.
    if (lastFiredStart_.load() == s && L >= s)
        return false;
    const bool crossed = L < s && s <= t;
    if (!crossed && !(sinceLast >= std::abs(s - t)))
        return false;
    lastFiredStart_.store(s);
    return true;
}

// F is the cue in force and N the next one, which may be null. Returns with sent false, and
// nothing dispatched, when there is no type, usable cue, finite time, node or message. The caller
// must not overlap calls.
CueValueDataSource::Published CueValueDataSource::publishInterpolatedFromCueValue(const CueValue* F, const CueValue* N,
                                                                                 double t)
{
    Published p;
    const std::int64_t ty = type();
    // A cue torn down since the last resort is not published (the resort that follows drops it).
    if (deleted() || ty == CueTypes::None || !F || F->deleted() || !std::isfinite(t))
        return p;
    // A next cue that has been torn down counts as absent, so F is held instead of fading towards
    // it.
    if (N && N->deleted())
        N = nullptr;
    const auto node = cueNode();
    if (!node)
        return p;
    // One pooled message a tick: the node lets go of the last one as it takes this one.
    auto msg = OSCPublisherMessages::take(nodeAddress(node));
    if (!msg)
        return p;
    // Its one value, set by the way taken below; none when nothing is set.
    bool filled = false;
    const auto setFloat = [&](float v) {
        OSCPublisherMessages::setOnlyFloat(*msg, v);
        filled = true;
    };
    const auto setValue = [&](OSCValue::Ptr v) {
        OSCPublisherMessages::setOnlyValue(*msg, std::move(v));
        filled = true;
    };

    // The wall clock only serves the event rule.
    const bool isEvent = ty == CueTypes::Event;
    const double now = isEvent ? wallClock_() : 0.0;
    const double sinceLast = now - lastPublishWall_.load();
    const bool usePossible = typeSupportsPossibleVals() && usePossibleVals_.load();
    // Possible values are taken as listed; the range limits only the cues' own numbers.
    const bool range = !usePossible;
    const double sF = F->startTime();
    const double sN = N ? N->startTime() : 0;
    const std::int64_t curve = fadeCurve_.load();

    // Reached: t is at or past N, so N's value counts. Fading: t lies between the two starts and
    // the curve is not 0. Holding: F's value stands, which also covers a t before F's start, a
    // missing N, and strings, which can't be blended.
    enum { Reached, Fading, Holding } way = Holding;
    if (N && t >= sN)
        way = Reached;
    else if (N && sF < t && curve != 0 && sF != sN && ty != CueTypes::String)
        way = Fading;

    // Limits the number before it is stored, so the node and the senders get the same value.
    const auto addNumber = [&](double v, bool asIndex) {
        if (range)
            v = applyRange(v, asIndex);
        p.hasNumber = true;
        p.number = v;
        setFloat(float(v));
    };
    if (isEvent) {
        // Once N is reached its start is the one to test; otherwise F's.
        const double s = way == Reached ? sN : sF;
        p.fired = eventFires(s, t, sinceLast);
        p.hasNumber = true;
        p.number = p.fired ? 1 : 0;
        if (p.fired)
            setFloat(1.0f);
    } else if (way == Fading) {
        // Fading implies sF < t < sN, so the divisor is positive and the progress lies between 0
        // and 1.
        const double x = shape(curve, (t - sF) / (sN - sF));
        const CueVal a = valueOf(F, usePossible), b = valueOf(N, usePossible);
        switch (ty) {
        case CueTypes::Float:
        // Going from 10 to 20 with curve 2, halfway in time gives x = 0.25 and so 12.5.
        case CueTypes::Index: addNumber(b.number * x + (1 - x) * a.number, ty == CueTypes::Index); break;
        case CueTypes::Bool:
            p.hasNumber = true;
            // A fading Bool passes through the values between 0 and 1 instead of flipping, and no
            // range is applied to it.
            p.number = (1 - x) * a.number + x * b.number;
            setFloat(float(p.number));
            break;
        case CueTypes::Color:
            p.color = mixColors(a.color, b.color, x);
            setValue(OSCValue::createWithColor(p.color));
            break;
        default: break;
        }
    } else {
        const CueVal v = valueOf(way == Reached ? N : F, usePossible);
        switch (ty) {
        case CueTypes::Float: addNumber(v.number, false); break;
        case CueTypes::Index: addNumber(v.number, true); break;
        case CueTypes::Bool:
            p.hasNumber = true;
            p.number = v.number;
            setFloat(float(v.number));
            break;
        case CueTypes::Color:
            p.color = v.color;
            setValue(OSCValue::createWithColor(p.color));
            break;
        case CueTypes::String:
            p.string = v.string;
            setValue(OSCValue::createWithString(v.string));
            break;
        default: break;
        }
    }
    // Makes sure the pooled message carries no value, as on a tick where an event does not fire.
    // The message is still dispatched.
    if (!filled)
        OSCPublisherMessages::setOnlyValue(*msg, nullptr);
    // Publishing is serialised by the caller: plain ordering is enough for these.
    lastTime_.store(t, std::memory_order_release);
    lastStartTime_.store(sF, std::memory_order_release);
    node->dispatchMessage(msg, node);   // held already: the node need not lock itself again
    p.sent = true;

    if (ty == CueTypes::Color && p.color.isValid()) {
        const std::int64_t mode = colorMode_.load();
        QHash<QString, std::weak_ptr<OSCNode>> nodes;
        {
            // Copies the dictionary so that propLock_ is not held while the component messages are
            // dispatched.
            std::lock_guard g(propLock_);
            nodes = nodeDict_;
        }
        const auto send = [&nodes](const char* key, double v) {
            const auto n = nodes.value(QString::fromLatin1(key)).lock();
            if (!n)
                return;
            if (auto m = OSCMessage::createWithAddress(n->fullName())) {
                m->addFloat(float(v));
                n->dispatchMessage(m);
            }
        };
        const QColor c = p.color.toRgb();
        if (mode & 1) {
            send("R", c.redF());
            send("G", c.greenF());
            send("B", c.blueF());
            send("A", c.alphaF());
        }
        if (mode & 2) {
            const QColor h = c.toHsv();
            // Qt reports a hue of -1 for colours without one, such as greys; 0 is sent for those.
            send("H", std::max<float>(0, h.hsvHueF()));
            send("S", h.hsvSaturationF());
            send("V", h.valueF());
            // With both bits set, alpha has already gone out with the RGB part.
            if (!(mode & 1))
                send("A", c.alphaF());
        }
    }
    sendToSenders(p);
    if (isEvent)
        lastPublishWall_.store(now);
    return p;
}

// Builds the one message a MIDI sender should send for v, or returns null when there is nothing to
// send. v is read as 0..1 and scaled to 127, so 0.5 gives 63; larger or negative values end at the
// limits.
PLMIDIMessage::Ptr CueValueDataSource::midiMessageForValue(const MIDISender& sender, double v, bool isEvent, bool fired)
{
    const MIDISender* m = &sender;
    v = finiteOr(v, 0);
    // MIDI data bytes stay within 0..127 whatever the range made of the value.
    const std::int32_t vel = std::clamp(toInt32(v * 127), 0, 127);
    const std::int32_t ch = std::clamp(m->channel(), 0, 15);
    PLMIDIMessage::Ptr out;
    switch (m->senderType()) {
    case MIDISender::TypeController:
        if (isEvent && !fired)
            break;
        out = PLMIDIMessage::createFromVals(0xB0, ch, midiByte(m->ctrl()), isEvent ? 127 : vel);
        break;
    case MIDISender::TypeNoteRange: {
        // At least 1, because a MIDI note-on with velocity 0 counts as a note-off.
        const std::int32_t velocity = std::max(1, midiByte(m->staticVelFlag() ? m->staticVel() : vel));
        // Maps v onto the note range: from 36 to 60, v = 0.5 gives note 48.
        const double note = (m->noteRangeHigh() - m->noteRangeLow()) * v + m->noteRangeLow();
        out = PLMIDIMessage::createFromVals(0x90, ch, midiByte(note), velocity);
        break;
    }
    case MIDISender::TypeSingleNote: {
        const std::int32_t velocity = midiByte(m->staticVelFlag() ? m->staticVel() : vel);
        const std::int32_t note = midiByte(m->singleNote());
        // A fired event sends a note-on and nothing else; no note-off follows from here.
        if (isEvent) {
            if (fired)
                out = PLMIDIMessage::createFromVals(0x90, ch, note, velocity);
            break;
        }
        // The threshold is set in 0..127 and compared in 0..1: 64 becomes about 0.504, so v = 0.51
        // is on and 0.5 is off. A threshold of 0 needs v above 0, as otherwise a value of 0 would
        // switch the note on.
        const double h = m->singleNoteThresh() / 127.0;
        if ((h > 0 && v >= h) || (h == 0 && v > 0))
            out = PLMIDIMessage::createFromVals(0x90, ch, note, std::max(1, velocity));
        else
            out = PLMIDIMessage::createFromVals(0x80, ch, note, midiByte(m->noteOffVel()));
        break;
    }
    default: break;
    }
    return out;
}

// Translates one published result for each enabled sender. Types that carry no number go in as v =
// 0.
void CueValueDataSource::sendToSenders(const Published& p)
{
    // Read every tick of every target: most have no sender, and this spares them the list's lock.
    if (!hasSenders_.load(std::memory_order_acquire))
        return;
    const bool isEvent = type() == CueTypes::Event;
    const double v = p.hasNumber ? finiteOr(p.number, 0) : 0;
    const double vbar = 1 - v;
    // Works on a copy, so the list's lock is free while senders do their output.
    for (const auto& holder : dataSenders_.lockCreateArrayCopy()) {
        if (!holder || !holder->enabled())
            continue;
        switch (holder->dataSenderType()) {
        case DataSender::KindMIDI: {
            const auto m = holder->midiSender();
            if (!m)
                break;
            const auto out = midiMessageForValue(*m, v, isEvent, p.fired);
            if (out)
                m->sendMIDI(out, p.fired);
            break;
        }
        case DataSender::KindOSC: {
            const auto o = holder->oscSender();
            if (!o)
                break;
            // These numbers are the bits that applySenderTypes puts into the OSC mask: 1 bool, 2
            // int, 4 float, 8 string, 16 colour. For events, the first three send only on the tick
            // that fires.
            switch (o->senderType()) {
            case 1:
                if (isEvent) {
                    if (p.fired)
                        o->sendBOOL(!o->boolInvertFlag(), true);
                } else {
                    // At or above the threshold is on; the invert flag flips it.
                    const bool on = v >= o->boolThreshVal();
                    o->sendBOOL(o->boolInvertFlag() ? !on : on);
                }
                break;
            case 2:
                if (isEvent) {
                    if (p.fired)
                        o->sendInt(o->intInvertFlag() ? 0 : 1, true);
                } else {
                    const double x = o->intInvertFlag() ? vbar : v;
                    // Maps 0..1 onto low..high and cuts the fraction: with 0 and 255, v = 0.5
                    // gives 127. Inverting uses 1 - v before scaling.
                    o->sendInt(toInt32(double(o->highIntVal() - o->lowIntVal()) * x + o->lowIntVal()));
                }
                break;
            case 4:
                if (isEvent) {
                    if (p.fired)
                        o->sendFloat(o->floatInvertFlag() ? 0.0 : 1.0, true);
                } else {
                    o->sendFloat(o->floatInvertFlag() ? vbar : v);
                }
                break;
            case 8:
                // Tests for null, not for empty: a non-null empty string is sent, while other
                // types leave the string null and send nothing.
                if (!p.string.isNull())
                    o->sendString(p.string);
                break;
            case 16:
                if (p.color.isValid())
                    o->sendColor(p.color);
                break;
            default: break;
            }
            break;
        }
        case DataSender::KindDMX: {
            const auto d = holder->dmxSender();
            if (!d)
                break;
            if (d->senderType() == 2) {
                if (p.color.isValid())
                    d->sendColor(p.color);
                break;
            }
            if (d->senderType() != 1)
                break;
            const bool inv = d->intInvertFlag();
            if (isEvent) {
                const double now = wallClock_();
                // An event raises the level when it fires, and this lowers it on the first later
                // tick more than twice updateRate() after the raise. With 0.025, that is a tick
                // over 0.05 later. The check comes before the raise, so a tick that does both ends
                // at the raised level.
                if (finishEventDMX_.load() && now - eventRaisedWall_.load() > 2 * d->updateRate()) {
                    d->sendInt(inv ? d->highIntVal() : d->lowIntVal());
                    finishEventDMX_.store(false);
                }
                if (p.fired) {
                    d->sendInt(inv ? d->lowIntVal() : d->highIntVal());
                    finishEventDMX_.store(true);
                    eventRaisedWall_.store(now);
                }
            } else if (d->intNormalizeAndScaleFlag()) {
                d->sendInt(toInt32(double(d->highIntVal() - d->lowIntVal()) * (inv ? vbar : v) + d->lowIntVal()));
            } else {
                // Without scaling, the number itself is the level: 100.7 is sent as 100, and
                // inverting gives 1 - v.
                d->sendInt(toInt32(inv ? vbar : v));
            }
            break;
        }
        default: break;
        }
    }
}

// ---------------------------------------------------------------- senders

void CueValueDataSource::applySenderTypes(const std::shared_ptr<DataSender>& s, bool leaveOtherTypes) const
{
    std::int32_t oscMask = 0, oscType = 0, midiMask = 0, midiType = 0, dmxType = 0;
    switch (type()) {
    case CueTypes::Float: oscMask = 7, oscType = 4, midiMask = 7, midiType = 4, dmxType = 1; break;
    case CueTypes::Index: oscMask = 7, oscType = 2, midiMask = 7, midiType = 4, dmxType = 1; break;
    case CueTypes::Bool:
    case CueTypes::Event: oscMask = 7, oscType = 1, midiMask = 7, midiType = 4, dmxType = 1; break;
    case CueTypes::Color: oscMask = 16, oscType = 16, dmxType = 2; break;
    case CueTypes::String:
    case CueTypes::Media: oscMask = 8, oscType = 8; break;
    default:
        if (leaveOtherTypes)
            return;
        break;
    }
    s->setOscSenderTypesMask(oscMask);
    s->setMidiSenderTypesMask(midiMask);
    s->setDmxSenderType(dmxType);
    s->setMidiSenderType(midiType);
    s->setOscSenderType(oscType);
    s->setDmxSenderType(dmxType);
}

// The sender gets this object as its delegate, so the object must already be owned by a shared
// pointer. Types are set before the sender joins the list, so a running tick does not meet it
// unprepared.
std::shared_ptr<DataSender> CueValueDataSource::createDataSender()
{
    if (deleted())
        return nullptr;
    auto s = DataSender::createWithDelegate(std::static_pointer_cast<MIDIOSCDMXSenderDelegateProtocol>(shared_from_this()));
    if (!s)
        return nullptr;
    applySenderTypes(s, true);
    {
        auto w = dataSenders_.writeGuard();
        dataSenders_.array().append(s);
        // Set while the write guard is held, so the flag and the list change together.
        hasSenders_.store(true, std::memory_order_release);
    }
    return s;
}

std::shared_ptr<DataSender> CueValueDataSource::dataSenderAtIndex(qsizetype index)
{
    if (deleted())
        return nullptr;
    return dataSenders_.lockObjectAtIndex(index);
}

// Takes the sender out under the lock, then tears it down and tells the delegate with the lock
// released. An index out of range changes nothing.
void CueValueDataSource::deleteDataSenderAtIndex(qsizetype index)
{
    std::shared_ptr<DataSender> s;
    {
        auto w = dataSenders_.writeGuard();
        auto& a = dataSenders_.array();
        if (index < 0 || index >= a.size())
            return;
        s = a.takeAt(index);
        hasSenders_.store(!a.isEmpty(), std::memory_order_release);
    }
    s->prepareToBeDeleted();
    tellChanged(false);
}

qsizetype CueValueDataSource::dataSenderCount() { return dataSenders_.lockCount(); }

QList<std::shared_ptr<DataSender>> CueValueDataSource::takeAllSenders()
{
    QList<std::shared_ptr<DataSender>> old;
    auto w = dataSenders_.writeGuard();
    old.swap(dataSenders_.array());
    hasSenders_.store(false, std::memory_order_release);
    return old;   // released by the caller, after the lock
}

void CueValueDataSource::inspectSenderAtIndex(qsizetype index)
{
    const auto senders = dataSenders_.lockCreateArrayCopy();
    if (index < 0 || index >= senders.size())
        return;
    PLItemLists::inspectOnlySenderAt(senders, index, [](const DataSender& sd) -> std::shared_ptr<MIDIOSCDMXSender> {
        switch (sd.dataSenderType()) {
        case DataSender::KindMIDI: return sd.midiSender();
        case DataSender::KindOSC: return sd.oscSender();
        case DataSender::KindDMX: return sd.dmxSender();
        default: return nullptr;
        }
    });
}

// Passes false, so a cue type without sender types clears what the former type had allowed.
void CueValueDataSource::updateAllowedDataSenderTypes()
{
    for (const auto& s : dataSenders_.lockCreateArrayCopy())
        applySenderTypes(s, false);
}

// The senders' delegate call; it is passed on as a change that does not affect the display.
void CueValueDataSource::senderDetailsChanged(MirxObject* sender)
{
    (void)sender;
    tellChanged(false);
}

// Chooses a cue type for a remote OSC value. An integer becomes Bool if its range is 0 to 1 or its
// possible values are exactly 0 then 1; 0 to 5 gives Index. An OSC bool becomes an Event. None
// means no match, and the drop handler then keeps the current type.
std::int64_t CueValueDataSource::typeForRemoteValue(const OSCSendDropResolve::RemoteValue& r)
{
    const PLUIObjectOSCSendTarget& t = r.target;
    switch (t.valType) {
    case OSCValInt:
    case OSCValLongLong: {
        const bool rangeIsBool = t.minimum && t.maximum && std::lround(*t.minimum) == 0 && std::lround(*t.maximum) == 1;
        const auto& vals = r.possibleVals;
        const bool valsAreBool = vals.size() == 2 && vals.at(0) && vals.at(1) && vals.at(0)->intValue() == 0 && vals.at(1)->intValue() == 1;
        return rangeIsBool || valsAreBool ? CueTypes::Bool : CueTypes::Index;
    }
    case OSCValFloat:
    case OSCValDouble: return CueTypes::Float;
    case OSCValString: return CueTypes::String;
    case OSCValColor: return CueTypes::Color;
    case OSCValBool: return CueTypes::Event;
    default: return CueTypes::None;
    }
}

void CueValueDataSource::oscSendDropHappened(const QVariantMap& drop)
{
    oscSendDropHappened(drop, *M5OSCQueryManager::mainManager());
}

// Takes over a dropped remote value: its range, type, possible values, send target and name.
// Everything is checked and resolved before the first change, so an unusable drop leaves the
// object as it was.
void CueValueDataSource::oscSendDropHappened(const QVariantMap& drop, const M5OSCQueryManager& registry)
{
    if (deleted())
        return;
    const QVariant server = drop.value(QStringLiteral("serverName"));
    const QVariant ref = drop.value(QStringLiteral("snap"));
    if (server.typeId() != QMetaType::QString || ref.typeId() != QMetaType::QVariantMap)
        return;
    const auto found = OSCSendDropResolve::resolveValue(registry, server.toString(), ref.toMap());
    if (!found)
        return;
    const PLUIObjectOSCSendTarget& t = found->target;
    const std::int64_t newType = typeForRemoteValue(*found);
    const std::int64_t kind = newType == CueTypes::None ? type() : newType;

    const bool hasMin = t.minimum && std::isfinite(*t.minimum), hasMax = t.maximum && std::isfinite(*t.maximum);
    {
        std::lock_guard g(propLock_);
        // Stored directly instead of through the setters, which would tell the delegate after each
        // one. A bound the remote lacks is switched off and its old number kept.
        if (hasMin)
            minVal_.store(*t.minimum);
        hasMin_.store(hasMin);
        if (hasMax)
            maxVal_.store(*t.maximum);
        hasMax_.store(hasMax);
    }
    // Comes after the range, so the delegate call inside setType already finds the new bounds.
    if (kind != type())
        setType(kind);

    if (!found->possibleVals.isEmpty()) {
        QVariantList vals;
        for (const OSCValue::Ptr& v : found->possibleVals) {
            if (!v)
                continue;
            // Converted to the type chosen above, which may differ from the type the remote gave;
            // null entries were skipped.
            switch (kind) {
            case CueTypes::Float: vals.append(v->floatValue()); break;
            case CueTypes::Index:
            case CueTypes::Bool: vals.append(qint64(v->intValue())); break;
            case CueTypes::String: vals.append(v->stringValue()); break;
            default: vals.append(v->calculateDoubleValue()); break;
            }
        }
        {
            std::lock_guard g(propLock_);
            possibleVals_ = vals;
        }
        usePossibleVals_.store(true);
    } else
        usePossibleVals_.store(false);

    // The value-type part as the remote's type code asks; no scaling: the range is the remote's.
    QVariantMap sender = PLItemLists::senderSnapshotForOSCValue(t.address, t.valType, t.minimum, t.maximum);
    sender.remove(QStringLiteral("expr"));
    sender.remove(QStringLiteral("exprF"));
    if (t.valType != OSCValInt && t.valType != OSCValLongLong && t.valType != OSCValFloat && t.valType != OSCValDouble
        && t.valType != OSCValString && t.valType != OSCValColor) {
        // For the remaining type codes the snapshot names no sender type.
        sender.remove(QStringLiteral("senderType"));
        sender.remove(QStringLiteral("momentarySenderType"));
    }
    sender.insert(QStringLiteral("outputPort"), qint64(t.port));
    if (!t.ipAddress.isEmpty())
        sender.insert(QStringLiteral("outputIPAddress"), t.ipAddress);
    if (!t.label.isEmpty())
        sender.insert(QStringLiteral("outputLabel"), t.label);

    // Only the first sender is pointed at the remote, and one is created if the list is empty. Its
    // old address has to be read before loadSnapshot, to tell a new target from a repeated drop.
    std::shared_ptr<DataSender> first = dataSenders_.lockObjectAtIndex(0);
    QString oldAddress;
    if (!first)
        first = createDataSender();
    else if (const auto osc = first->oscSender())
        oldAddress = osc->msgAddress();
    if (!first)
        return;
    first->loadSnapshot(sender);

    const auto node = cueNode();
    // A name it already has is its own, not a clash with another target.
    if (node && t.address != oldAddress && !found->nodeName.isEmpty() && !found->nodeName.contains(QLatin1Char('/'))
        && node->nodeName() != found->nodeName) {
        const QString oldName = node->nodeName();
        const auto d = delegate();
        node->setNodeName(d ? d->nextUniqueDataSourceNameForBaseString(found->nodeName, kind) : found->nodeName);
        if (d)
            d->cueValueDataSourceNameChanged(this, oldName);
    }
    tellChanged(true);
}

// ---------------------------------------------------------------- snapshots

QVariantMap CueValueDataSource::createSnapshot() const
{
    QVariantMap s;
    const std::int64_t ty = type();
    s.insert(QStringLiteral("type"), qint64(std::int32_t(ty)));
    if (const auto node = cueNode())
        s.insert(QStringLiteral("nodeName"), node->nodeName());
    QVariantList senders;
    for (const auto& d : dataSenders_.lockCreateArrayCopy())
        senders.append(d->createSnapshot());
    s.insert(QStringLiteral("dataSenders"), senders);
    s.insert(QStringLiteral("fadeCurve"), qint64(std::int32_t(fadeCurve())));
    if (hasMin())
        s.insert(QStringLiteral("minVal"), minVal());
    if (hasMax())
        s.insert(QStringLiteral("maxVal"), maxVal());
    s.insert(QStringLiteral("usePossibleVals"), usePossibleVals());
    QVariantList vals;
    // Each value is written in the form of the current type; types not listed here write none.
    for (const QVariant& v : possibleVals()) {
        switch (ty) {
        case CueTypes::Float: vals.append(v.toFloat()); break;
        case CueTypes::Index: vals.append(qint64(v.toInt())); break;
        case CueTypes::Color: vals.append(v); break;
        case CueTypes::String: vals.append(v.toString()); break;
        default: break;
        }
    }
    if (!vals.isEmpty())
        s.insert(QStringLiteral("possibleVals"), vals);
    return s;
}

// Restores from a snapshot. A missing type, name, sender list, curve or possible-values entry
// leaves the present one in place, while a missing bound switches that bound off.
void CueValueDataSource::loadSnapshot(const QVariantMap& s)
{
    if (deleted())
        return;
    bool ok = false;
    const qint64 ty = s.value(QStringLiteral("type")).toLongLong(&ok);
    // Loaded first, because the senders created below and the conversion of possible values both
    // go by the type. It is stored directly, without the reset and delegate call of setType.
    if (ok)
        type_.store(ty);
    const QString name = s.value(QStringLiteral("nodeName")).toString();
    if (!name.isEmpty())
        if (const auto node = cueNode())
            node->setNodeName(name);
    const auto sendersIt = s.constFind(QStringLiteral("dataSenders"));
    if (sendersIt != s.constEnd() && sendersIt->typeId() == QMetaType::QVariantList) {
        // The old senders are torn down before new ones are added, so the loaded list replaces the
        // present one.
        for (const auto& d : takeAllSenders())
            d->prepareToBeDeleted();
        for (const QVariant& entry : sendersIt->toList())
            if (entry.typeId() == QMetaType::QVariantMap)
                if (const auto d = createDataSender())
                    d->loadSnapshot(entry.toMap());
    }
    const qint64 curve = s.value(QStringLiteral("fadeCurve")).toLongLong(&ok);
    if (ok)
        fadeCurve_.store(curve);
    const double mn = s.value(QStringLiteral("minVal")).toDouble(&ok);
    hasMin_.store(ok && std::isfinite(mn));
    if (hasMin_.load())
        minVal_.store(mn);
    const double mx = s.value(QStringLiteral("maxVal")).toDouble(&ok);
    hasMax_.store(ok && std::isfinite(mx));
    if (hasMax_.load())
        maxVal_.store(mx);
    if (s.contains(QStringLiteral("usePossibleVals")))
        usePossibleVals_.store(s.value(QStringLiteral("usePossibleVals")).toBool());
    const auto valsIt = s.constFind(QStringLiteral("possibleVals"));
    if (valsIt != s.constEnd() && valsIt->typeId() == QMetaType::QVariantList) {
        QVariantList vals;
        for (const QVariant& v : valsIt->toList()) {
            switch (type()) {
            case CueTypes::Float: vals.append(v.toFloat()); break;
            case CueTypes::Index: vals.append(qint64(v.toInt())); break;
            case CueTypes::Color:
                // Entries that don't hold a valid colour are dropped, so the list can come out
                // shorter than it was saved.
                if (v.canConvert<QColor>() && v.value<QColor>().isValid())
                    vals.append(v);
                break;
            case CueTypes::String: vals.append(v.toString()); break;
            default: break;
            }
        }
        // Goes through the setter so the delegate hears of the new list, even if it is empty.
        setPossibleVals(vals);
    }
}
