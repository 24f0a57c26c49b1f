/*
 * Collects the four completion reports of a control tick and queues one value-effect pass on
 * "NumFX" when the last of them arrives. The flags behind this gate are file-wide and guarded by
 * gateLock, while the preset flag and the listener list belong to the single manager object. A
 * queued pass enters through evalMainManager, which contains exceptions, runs evalCallback and
 * then hands publishing to the control-surface queue. The same manager also makes chains and turns
 * assets into loose modifiers.
 */
#include "control/routing/NumFXChainManager.h"

#include "control/routing/ControlSurfaceDS.h"
#include "control/routing/FloatNodeReceiver.h"
#include "control/routing/NumFXClasses.h"
#include "control/routing/RoutingSeams.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/PLLog.h"
#include "platform/foundation/SerialQueue.h"

#include <array>
#include <exception>
#include <mutex>

namespace {

// A chain asset holds at most this many modifiers.
constexpr qsizetype kMaxAssetItems = 1024;

std::mutex gateLock;
// Indexed by Completion, whose values run from 0 to 3, so the size must follow that enum.
std::array<bool, 4> completed{};   // under gateLock

} // namespace

// ---------------------------------------------------------------- class state

void NumFXChainManager::initialize()
{
    mainManager();
    numFXQueue();
    RoutingSeams::createNumFXChain.set([]() -> std::shared_ptr<NumFXChainProtocol> { return mainManager()->createChain(); });
}

const NumFXChainManager::Ptr& NumFXChainManager::mainManager()
{
    // The manager must live in a shared_ptr, because _allocChain calls shared_from_this.
    static const Ptr* manager = new Ptr(std::make_shared<NumFXChainManager>());   // for the process's life
    return *manager;
}

SerialQueue& NumFXChainManager::numFXQueue()
{
    static auto* queue = new SerialQueue(QStringLiteral("NumFX"));   // for the process's life
    return *queue;
}

NumFXChainManager::NumFXChainManager()
{
    setChainType(QStringLiteral("NumFX"));
    for (const NumFXClassInfo& info : NumFXClassTable()) {
        // Copied out by value so that the stored maker does not refer back to the table entry.
        const auto create = info.create;
        registerObjectClass(QString::fromUtf8(info.className), [create] { return create(); });
    }
    evalCallbackDelegates_.setZwrFlag(true);
    auto& center = NotificationCenter::defaultCenter();
    // Both observers hold a plain this, so the manager must outlive them; the one from mainManager
    // is never destroyed.
    presetStart_ = PLObserverToken(center.addObserver(QStringLiteral("PresetStartNotification"), nullptr,
                                                      [this](const PLNotification&) { setRestoringPreset(true); }));
    presetDone_ = PLObserverToken(center.addObserver(QStringLiteral("PresetDoneNotification"), nullptr,
                                                     [this](const PLNotification&) { setRestoringPreset(false); }));
}

NumFXChainManager::~NumFXChainManager() = default;

ObjectChain::Ptr NumFXChainManager::_allocChain()
{
    return NumFXChain::create(shared_from_this());
}

std::shared_ptr<NumFXChain> NumFXChainManager::createChain()
{
    // The cast is unchecked and relies on _allocChain making nothing but NumFXChain.
    return std::static_pointer_cast<NumFXChain>(ObjectChainManager::createChain());
}

std::optional<QList<NumFXObject::Ptr>> NumFXChainManager::createObjectArrayFromAssetRef(const NumFXAssetRefProtocol* asset)
{
    if (!asset)
        return std::nullopt;
    QList<NumFXObject::Ptr> out;
    // A missing key or a value of another type counts as an empty list and leads on to the type
    // check below.
    const QVariant items = asset->assetSnapDict().value(QStringLiteral("itemArray"));
    const QVariantList list = items.metaType().id() == QMetaType::QVariantList ? items.toList() : QVariantList();
    if (!list.isEmpty()) {
        // The limit counts entries, not modifiers made: with 1030 entries the last six are not
        // looked at, even if earlier ones were skipped.
        for (const QVariant& v : list.mid(0, kMaxAssetItems)) {
            if (v.metaType().id() != QMetaType::QVariantMap)
                continue;
            if (auto o = std::dynamic_pointer_cast<NumFXObject>(allocObjectFromSnap(v.toMap())))
                out.append(std::move(o));
        }
        // Once the asset has items, its type is ignored, even when no item could be made.
        return out;
    }
    if (asset->type() == 4) {
        if (const NumFXFactory create = SafeNumFXClassFromString(asset->resourceName()))
            out.append(create());
        return out;
    }
    PLLog("\t\terr: %s", "-[NumFXChainManager createObjectArrayFromAssetRef:]");
    return out;
}

// ---------------------------------------------------------------- the gate

void NumFXChainManager::resetLFOandSSandDRandCPEval()
{
    std::lock_guard g(gateLock);
    // Reports from an incomplete tick are dropped here, so they cannot complete the next one.
    completed.fill(false);
}

void NumFXChainManager::_evalComplete(Completion which)
{
    bool submit = false;
    {
        std::lock_guard g(gateLock);
        // Flags stay set until the reset. After CueList, LFO and StepSequencer, the DataLooper
        // report submits the pass; a second one finds its own flag set and submits nothing.
        const bool already = completed[which];
        completed[which] = true;
        // Only the report that completes the four submits: a repeated report adds no pass.
        submit = !already && completed[LFO] && completed[StepSequencer] && completed[DataLooper] && completed[CueList];
    }
    if (submit)
        numFXQueue().async(&NumFXChainManager::evalMainManager);
}

void NumFXChainManager::LFOEvalComplete() { _evalComplete(LFO); }
void NumFXChainManager::SSEvalComplete() { _evalComplete(StepSequencer); }
void NumFXChainManager::DLEvalComplete() { _evalComplete(DataLooper); }
void NumFXChainManager::CPEvalComplete() { _evalComplete(CueList); }

// ---------------------------------------------------------------- the pass

void NumFXChainManager::evalMainManager()
{
    const char* where = "+[NumFXChainManager evalMainManager]";
    // An exception ends the pass where it was thrown, but publishing below still follows.
    try {
        mainManager()->evalCallback();
    } catch (const std::exception& e) {
        PLLog("\t\terr in %s, caught exception %s", where, e.what());
    } catch (...) {
        PLLog("\t\terr in %s, caught exception %s", where, "(unknown)");
    }
    // Also while a preset is restored: the control surfaces keep publishing.
    if (ControlSurfaceDS::isSetUp())
        ControlSurfaceDS::queue()->async([] {
            RoutingSeams::publishCallback.runEach({QStringLiteral("ControlSurface"), QStringLiteral("OSCQueryClient")});
        });
}

void NumFXChainManager::evalCallback()
{
    // Chains are not evaluated here, so changes made during the restore stay marked for a later
    // pass.
    if (restoringPreset())
        return;
    // These two run first, so whatever they deliver is in place before the chains are re-run.
    RoutingSeams::builtInDSProc();
    RoutingSeams::evalSliderItems();
    FloatNodeReceiver::_floatNodeArray().lockMakeObjectsPerform(
        [](const std::shared_ptr<FloatNodeReceiver>& r) { r->numFXEvalCallback(); });
    evalCallbackDelegates_.lockMakeObjectsPerform(
        [](const std::shared_ptr<NumFXEvalCallbackProtocol>& d) { d->numFXEvalCallback(); });
    evalCallbackDelegates_.lockPurgeEmptyHolders();
}
