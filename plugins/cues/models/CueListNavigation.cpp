/*
 * Turns requests to move through a cue list into a jump of the engine's time line. Button calls
 * and received values end in the same jump methods, which look for a top-level cue and hand its
 * start time to jumpToTime(). Positions go through jumpToCueAtIndex(), which holds the range
 * check. The engine is held only weakly, so a method that needs it locks it first and gives up
 * when it is gone.
 */
#include "plugins/cues/models/CueListNavigation.h"

#include "control/routing/FloatNodeReceiver.h"
#include "control/routing/StringNodeReceiver.h"
#include "platform/basics/PLCSVParser.h"
#include "platform/osc/OSCAddressSpace.h"

#include <QRandomGenerator>

#include <cmath>

namespace {

const QString kNoSource = QStringLiteral("/<No Src Chosen>");

// A received number as a position; nothing for what no position can be.
std::optional<qint64> positionFor(double v)
{
    // NaN and the infinities are refused first, because converting them to an integer is
    // undefined.
    if (!std::isfinite(v))
        return std::nullopt;
    const double f = std::floor(v);
    // The limit keeps the cast defined: 1e300 is refused here. 2.9 gives 2, and -0.5 gives -1,
    // which passes but is dropped by jumpToCueAtIndex().
    if (f < -1 || f > 1e9)
        return std::nullopt;
    return qint64(f);
}

bool isOn(const CuesEngine::CuePtr& c)
{
    // A group with only some of its sub-cues enabled reports -1 and so counts as on.
    return c && c->enabledState() != 0;
}

} // namespace

CueListNavigation::Ptr CueListNavigation::create(const std::weak_ptr<CuesEngine>& engine)
{
    auto n = std::make_shared<CueListNavigation>(Key(), engine);
    // Runs after make_shared, since shared_from_this() has no owner to share inside the
    // constructor.
    n->generalInit();
    return n;
}

CueListNavigation::CueListNavigation(Key, const std::weak_ptr<CuesEngine>& engine) : engine_(engine) {}

CueListNavigation::~CueListNavigation()
{
    if (!deleted_.load())
        prepareToBeDeleted();
}

void CueListNavigation::generalInit()
{
    byFloat_ = FloatNodeReceiver::createWithSrc(kNoSource, false);
    byIndex_ = FloatNodeReceiver::createWithSrc(kNoSource, false);
    byName_ = StringNodeReceiver::createWithSrc(kNoSource, false);
    // Weak, because this object owns the receivers: a strong pointer back could form a cycle that
    // is never freed.
    const std::weak_ptr<CueListNavigation> self = shared_from_this();
    byFloat_->setDelegate(self);
    byIndex_->setDelegate(self);
    byName_->setDelegate(self);
}

void CueListNavigation::prepareToBeDeleted()
{
    // The exchange lets a single caller through, so a repeated teardown changes nothing.
    if (deleted_.exchange(true))
        return;
    for (const auto& r : {std::static_pointer_cast<PLNodeReceiver>(byFloat_), std::static_pointer_cast<PLNodeReceiver>(byIndex_),
                          std::static_pointer_cast<PLNodeReceiver>(byName_)})
        if (r)
            r->prepareToBeDeleted();
}

// ---------------------------------------------------------------- jumps

void CueListNavigation::jumpToCueAtIndex(qint64 position)
{
    const auto engine = engine_.lock();
    if (!engine || engine->deleted() || position < 0)
        return;
    // Size check and access use one copy, so a change to the engine's list between them cannot
    // push the index out of range.
    const QList<CuesEngine::CuePtr> cues = engine->cues();
    if (position >= cues.size())
        return;
    engine->jumpToTime(cues.at(position)->startTime());
}

void CueListNavigation::jumpToCueWithName(const QString& name)
{
    const auto engine = engine_.lock();
    if (!engine || engine->deleted() || name.isNull())
        return;
    // Every match jumps: a top-level cue ends the scan, a sub-cue lets it go on; the "Cue <n>"
    // form (how unnamed cues are shown) comes last, so the last of these wins.
    for (const auto& c : engine->cues()) {
        if (c->cueName() == name) {
            engine->jumpToTime(c->startTime());
            break;
        }
        if (c->isGroup()) {
            for (const auto& sub : c->subCues())
                if (sub->cueName() == name)
                    engine->jumpToTime(c->startTime());
        }
    }
    // Shown numbers count from 1: "Cue 3" gives index 2, and "Cue 0" gives -1, which is ignored.
    if (name.startsWith(QLatin1String("Cue ")))
        jumpToCueAtIndex(PLStringIntegerValue(name.mid(4)) - 1);
}

qint64 CueListNavigation::currentPosition(const CuesEngine& engine, const QList<CuesEngine::CuePtr>& cues) const
{
    const CuesEngine::CuePtr current = engine.latestCurrentCue();
    if (!current)
        return -1;
    // A sub-cue stands for its group.
    const CuesEngine::CuePtr top = current->parentCue() ? current->parentCue() : current;
    // Gives -1 also when the current cue is not in this copy of the list, so callers must handle
    // it.
    return cues.indexOf(top);
}

void CueListNavigation::jumpToPreviousCue() { step(false); }
void CueListNavigation::jumpToNextCue() { step(true); }

// Next: the first enabled cue after the time; previous: from the current cue down, the first
// enabled one before it. At either end only a looping list goes round.
void CueListNavigation::step(bool forward)
{
    const auto engine = engine_.lock();
    if (!engine || engine->deleted())
        return;
    const QList<CuesEngine::CuePtr> cues = engine->cues();
    if (cues.isEmpty())
        return;
    const double x = engine->currentTime();
    qint64 found = -1;
    if (forward) {
        for (qint64 i = 0; i < cues.size() && found < 0; ++i)
            if (isOn(cues.at(i)) && cues.at(i)->startTime() > x)
                found = i;
    } else {
        qint64 n = currentPosition(*engine, cues);
        // Without a usable current cue the search starts at the last one.
        if (n < 0 || n >= cues.size())
            n = cues.size() - 1;
        // The current cue itself qualifies once its start has passed: at 11.5, inside a cue that
        // starts at 11, this goes to 11, while exactly at 11 it goes on to an earlier one.
        for (qint64 i = n; i >= 0 && found < 0; --i)
            if (isOn(cues.at(i)) && cues.at(i)->startTime() < x)
                found = i;
    }
    if (found < 0) {
        if (engine->loopMode() != 2)
            return;
        found = forward ? 0 : cues.size() - 1;
    } else {
        // A list that ran to its end is set going again before the jump. Auto-pause comes after
        // this, so it wins when both apply.
        if (engine->loopMode() != 2 && engine->reachedEnd()) {
            engine->setReachedEnd(false);
            engine->setPaused(false);
        }
        if (engine->autoPauseAtCues())
            engine->setPaused(true);
    }
    jumpToCueAtIndex(found);
}

void CueListNavigation::jumpToRandomCue()
{
    const auto engine = engine_.lock();
    if (!engine || engine->deleted())
        return;
    const QList<CuesEngine::CuePtr> cues = engine->cues();
    // The current cue is left out of the draw, so when it is the sole enabled cue nothing happens.
    const qint64 current = currentPosition(*engine, cues);
    QList<CuesEngine::CuePtr> candidates;
    for (qint64 i = 0; i < cues.size(); ++i)
        if (i != current && isOn(cues.at(i)))
            candidates.append(cues.at(i));
    if (candidates.isEmpty())
        return;
    // bounded() gives 0 up to size - 1, which needs the check for an empty list above.
    const auto pick = candidates.at(qsizetype(QRandomGenerator::global()->bounded(quint32(candidates.size()))));
    engine->jumpToTime(pick->startTime());
}

// ---------------------------------------------------------------- receivers

bool CueListNavigation::isPathSafe(const QString& pluginName, const QString& address)
{
    const QStringList parts = OSCAddressSpace::addressArrayForString(address);
    // Whole first parts are compared: for a list "Cue List" the address "/Cue Lists/x" passes and
    // "/Cue List/Float 1" does not.
    return parts.isEmpty() || pluginName.isEmpty() || parts.first() != pluginName;
}

void CueListNavigation::floatReceiverValueReceived(FloatNodeReceiver* receiver, double value)
{
    const auto engine = engine_.lock();
    if (!engine || deleted_.load() || !receiver)
        return;
    std::optional<qint64> position;
    if (receiver == byFloat_.get()) {
        // Normalised, the value is multiplied by the number of cues: with 10 cues 0.5 gives
        // position 5, while 1.0 gives 10, one past the last, and is ignored.
        if (receiver->normalizedFlag()) {
            if (std::isfinite(value))
                position = positionFor(double(engine->cues().size()) * value);
        } else {
            position = positionFor(value);
        }
    } else if (receiver == byIndex_.get()) {
        position = positionFor(value);
    }
    if (position)
        jumpToCueAtIndex(*position);
}

void CueListNavigation::stringReceiverValueReceived(StringNodeReceiver* receiver, const QString& value)
{
    if (deleted_.load() || !receiver || receiver != byName_.get())
        return;
    jumpToCueWithName(value);
}

bool CueListNavigation::floatReceiverIsPathSafe(FloatNodeReceiver*, const QString& path)
{
    const auto engine = engine_.lock();
    return !engine || isPathSafe(engine->pluginName(), path);
}

bool CueListNavigation::stringReceiverIsPathSafe(StringNodeReceiver*, const QString& path)
{
    const auto engine = engine_.lock();
    return !engine || isPathSafe(engine->pluginName(), path);
}

void CueListNavigation::refreshInspector() const
{
    const auto engine = engine_.lock();
    if (!engine)
        return;
    if (const auto host = engine->host(); host && host->cuesPluginInspected())
        host->cuesPluginRefreshInspector();
}

void CueListNavigation::floatReceiverEnableFlagChanged(FloatNodeReceiver*) { refreshInspector(); }
void CueListNavigation::stringReceiverEnableFlagChanged(StringNodeReceiver*) { refreshInspector(); }
void CueListNavigation::nodeReceiverNodeNameChanged(PLNodeReceiver*, const std::shared_ptr<OSCNode>&) { refreshInspector(); }
void CueListNavigation::nodeReceiverNodeDeleted(PLNodeReceiver*, const std::shared_ptr<OSCNode>&) { refreshInspector(); }
