/*
 * Joins a transport and a controller into one sequencer and drives it from a shared tick. The tick
 * gathers the engines that called joinRegistry and advances each transport; the resulting time
 * change comes back through transCtrlTimeChanged, which hands the controller a fraction of the
 * loop. setTimeTo goes the other way, from fraction to seconds. Loading a snapshot holds both
 * directions off. After prepareToBeDeleted, calls that would change or save state return early.
 */
#include "plugins/sequencing/models/StepSequencerEngine.h"

#include "platform/basics/MutNRLockArray.h"
#include "platform/foundation/MainThread.h"
#include "platform/foundation/PLLog.h"
#include "platform/osc/OSCAddressSpace.h"
#include "plugins/sequencing/models/StepSequencerB7.h"
#include "project/conversion/ConversionSeams.h"

#include <cmath>
#include <exception>
#include <mutex>
#include <vector>

namespace {

// The live sequencers in the order they joined: zeroing weak holders under a reader/writer lock;
// never destroyed (the tick may run while the program exits).
MutNRLockArray<StepSequencerEngine>& registry()
{
    static auto* r = [] {
        auto* a = new MutNRLockArray<StepSequencerEngine>();
        a->setZwrFlag(true);
        return a;
    }();
    return *r;
}

} // namespace

// ---------------------------------------------------------------- class

void StepSequencerEngine::classSetUp()
{
    static std::once_flag once;
    std::call_once(once, [] {
        (void)registry();
        // A conversion that yields nothing reaches the seam's caller as an empty map.
        ConversionSeams::convertB7StepSequencerSnapDict.set(
            [](const QVariantMap& state) { return _convertB7LocalPresetSnapDict(state).value_or(QVariantMap()); });
    });
}

// ---------------------------------------------------------------- life

StepSequencerEngine::Ptr StepSequencerEngine::create(const QString& pluginName, StepSequencerEngineSettings settings)
{
    auto e = std::make_shared<StepSequencerEngine>(Key{}, pluginName, std::move(settings));
    // Runs after construction because it calls shared_from_this, which needs a shared_ptr that
    // already owns the engine.
    e->generalInit();
    return e;
}

StepSequencerEngine::StepSequencerEngine(Key, const QString& pluginName, StepSequencerEngineSettings settings)
    : settings_(std::move(settings))
    , pluginName_(pluginName)
    , uiItemDescription_(QStringLiteral("Plugin '%1'").arg(pluginName))
{
}

StepSequencerEngine::~StepSequencerEngine()
{
    if (!deleted())
        prepareToBeDeleted();
}

void StepSequencerEngine::generalInit()
{
    transport_ = PLTransportControls::create(settings_.now);
    transport_->setDurationInSeconds(8.0);
    transport_->setDelegate(std::static_pointer_cast<TransportControlsDelegate>(shared_from_this()));
    StepSequencerControllerSettings cs;
    cs.randomSeed = settings_.randomSeed;
    cs.addressSpace = settings_.addressSpace;
    controller_ = StepSequencerController::create(std::move(cs));
    controller_->setHost(std::static_pointer_cast<StepSequencerControllerHost>(shared_from_this()));
    // Name and description go in before resetToDefault, so the starter track is made under them.
    controller_->setBaseNodeName(pluginName());
    const QString d = uiItemDescription();
    controller_->setUIItemDescription(d);
    transport_->setUIItemDescription(d);
    if (settings_.starterContent)
        controller_->resetToDefault();
}

void StepSequencerEngine::prepareToBeDeleted()
{
    if (deleted_.exchange(true))
        return;
    {
        // Leaving the list keeps later ticks from picking this engine up; a tick that already
        // holds it stops at the deleted check in threadProc. Removal goes by raw pointer because
        // shared_from_this no longer works when the destructor is the caller.
        auto w = registry().writeGuard();
        registry().removeIdenticalPtr(this);
        registry().purgeEmptyHolders();
    }
    inRegistry_.store(false);
    if (transport_)
        transport_->prepareToBeDeleted();
    if (controller_)
        controller_->prepareToBeDeleted();
    const QString name = pluginName();
    const auto space = controller_ ? controller_->addressSpace() : OSCAddressSpace::mainAddressSpace();
    // The plugin's own node goes last, after the controller has torn down the tracks whose nodes
    // lie under it. An empty name is skipped, as it would give the bare address "/".
    if (!name.isEmpty() && space && space->findNodeForAddress(QStringLiteral("/%1").arg(name), false))
        space->setNode(nullptr, QStringLiteral("/%1").arg(name));
}

QString StepSequencerEngine::pluginName() const
{
    std::lock_guard g(propLock_);
    return pluginName_;
}

void StepSequencerEngine::setPluginName(const QString& name)
{
    if (deleted() || name.isEmpty())
        return;
    bool pushDescription = false;
    {
        std::lock_guard g(propLock_);
        pluginName_ = name;
        // The description follows the name, "Seq" giving "Plugin 'Seq'", until
        // setUIItemDescription has set one; from then on a rename leaves it alone.
        if (!descriptionSet_) {
            uiItemDescription_ = QStringLiteral("Plugin '%1'").arg(name);
            pushDescription = true;
        }
    }
    controller_->setBaseNodeName(name);
    if (pushDescription) {
        const QString d = uiItemDescription();
        controller_->setUIItemDescription(d);
        transport_->setUIItemDescription(d);
    }
}

QString StepSequencerEngine::uiItemDescription() const
{
    std::lock_guard g(propLock_);
    return uiItemDescription_;
}

void StepSequencerEngine::setUIItemDescription(const QString& description)
{
    if (deleted())
        return;
    {
        std::lock_guard g(propLock_);
        uiItemDescription_ = description;
        descriptionSet_ = true;
    }
    controller_->setUIItemDescription(description);
    transport_->setUIItemDescription(description);
}

// ---------------------------------------------------------------- live list and tick

void StepSequencerEngine::joinRegistry()
{
    // The exchange makes a repeated call harmless, so an engine is listed, and ticked, once. The
    // list holds it weakly and does not keep it alive.
    if (deleted() || inRegistry_.exchange(true))
        return;
    registry().lockAddObject(shared_from_this());
}

QList<StepSequencerEngine::Ptr> StepSequencerEngine::liveInstances() { return registry().lockCreateArrayCopyFromObjects(); }

void StepSequencerEngine::threadedStepSequencerCallback()
{
    // Kept between ticks so that a steady tick allocates nothing; emptied after each.
    thread_local std::vector<Ptr> live;
    {
        // Strong references are taken under the read lock and used after it, so an engine can join
        // or be torn down while others are running their tick.
        auto r = registry().readGuard();
        for (const auto& holder : registry().array())
            if (auto e = holder.object())
                live.push_back(std::move(e));
    }
    try {
        for (const Ptr& e : live)
            e->threadProc();
    } catch (const std::exception& e) {
        PLLog("\t\terr in %s, caught exception %s", "threadedStepSequencerCallback", e.what());
    } catch (...) {
        PLLog("\t\terr in %s, caught exception %s", "threadedStepSequencerCallback", "(unknown)");
    }
    // A sequencer torn down while this tick held it is let go on main, where its plugin lives.
    QList<Ptr> tornDown;
    // Moved entries are left null and the list keeps the references alive until main drops it
    // along with the lambda.
    for (Ptr& e : live)
        if (e->deleted())
            tornDown.append(std::move(e));
    live.clear();
    if (!tornDown.isEmpty())
        runOnMain([held = std::move(tornDown)] {});
}

void StepSequencerEngine::threadProc()
{
    if (deleted() || loadingPreset())
        return;
    transport_->advanceTime();
}

void StepSequencerEngine::transCtrlTimeChanged()
{
    if (deleted() || loadingPreset())
        return;
    const double t = transport_->currentTime();
    const double d = transport_->duration();
    if (!std::isfinite(t) || !std::isfinite(d)) {
        // Each bad tick is counted but only the first of a run is logged; a good tick arms the log
        // again. Bad, bad, good, bad counts three and logs twice.
        badTicks_.fetch_add(1);
        if (!badTickLogged_.exchange(true))
            PLLog("\t\terr: %s, %s: time %g of %g is no time, nothing published until a good tick", "-[StepSequencer transCtrlTimeChanged]",
                  qPrintable(pluginName()), t, d);
        return;
    }
    badTickLogged_.store(false);
    // 2 s into an 8 s loop gives 0.25, which the controller turns into position 2 of 8 steps. The
    // floor of 0.001 s keeps a zero duration from dividing by zero.
    controller_->setCurrentTime(t / std::max(d, 0.001));
}

bool StepSequencerEngine::transCtrlFloatReceiverIsPathSafe(const QString& path)
{
    (void)path;
    return true;
}

void StepSequencerEngine::setTimeTo(double x)
{
    if (deleted() || loadingPreset() || !std::isfinite(x))
        return;
    // The fraction is not clamped here; 0.5 of an 8 s loop asks for 4 s.
    transport_->setCurrentTime(transport_->duration() * x);
}

// ---------------------------------------------------------------- snapshots

QVariantMap StepSequencerEngine::createLocalPresetSnapshot() const
{
    if (deleted())
        return {};
    return {{QStringLiteral("transportControls"), transport_->createLocalPresetSnapshot()},
            {QStringLiteral("sequencerController"), controller_->createLocalPresetSnapshot()}};
}

void StepSequencerEngine::loadLocalPresetSnapshot(const QVariantMap& snapshot)
{
    if (deleted())
        return;
    // While this is set, ticks, time changes and jumps are ignored, so nothing is published from a
    // half-loaded state. A section that is missing or not a map is skipped and leaves its part as
    // it was.
    loadingPreset_.store(true);
    const QVariant t = snapshot.value(QStringLiteral("transportControls"));
    if (t.typeId() == QMetaType::QVariantMap)
        transport_->loadSnapshot(t.toMap());
    const QVariant c = snapshot.value(QStringLiteral("sequencerController"));
    if (c.typeId() == QMetaType::QVariantMap)
        controller_->loadSnapshot(c.toMap());
    loadingPreset_.store(false);
}

QVariantMap StepSequencerEngine::createSnapshot() const
{
    if (deleted())
        return {};
    // Uses the same two section keys as the local preset, which lets loadSnapshot pass either kind
    // to loadLocalPresetSnapshot.
    return {{QStringLiteral("transportControls"), transport_->createSnapshot()},
            {QStringLiteral("sequencerController"), controller_->createSnapshot()}};
}

void StepSequencerEngine::loadSnapshot(const QVariantMap& snapshot)
{
    if (deleted())
        return;
    // Tracks are emptied before the new state is read; without the key toBool gives false and they
    // stay for the controller's load to deal with.
    if (snapshot.value(QStringLiteral("RestContent")).toBool())
        controller_->clearTracks();
    loadLocalPresetSnapshot(snapshot);
}

std::optional<QVariantMap> StepSequencerEngine::_convertB7LocalPresetSnapDict(const QVariantMap& old)
{
    return StepSequencerB7::convertLocalPresetSnapDict(old);
}
