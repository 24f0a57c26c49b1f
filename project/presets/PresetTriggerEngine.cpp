/*
 * Carries a preset from trigger to restored workspace as a small state machine under lock_. A
 * trigger either starts a fade-out or queues the restore; the restore swaps the content, then
 * starts the fade-in or completes at once. Each deferred step carries the generation it was made
 * for and gives up if the number has moved on, so nothing has to be cancelled. Calls to the
 * workspace, the host and the notification center are made with lock_ released.
 */
#include "project/presets/PresetTriggerEngine.h"

#include "platform/basics/PLStopwatch.h"
#include "platform/foundation/MainThread.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/PLLog.h"
#include "platform/foundation/UserDefaults.h"
#include "project/presets/PLMasterPreset.h"
#include "project/presets/ProjPresets.h"

#include <QCoreApplication>
#include <QTimer>
#include <QVariantList>

#include <algorithm>
#include <chrono>
#include <cmath>

namespace {

const QString kTriggerAction = QStringLiteral("Trigger Preset");

// A fade from a stored preset: 0 unless a finite positive number of seconds, at most a day.
double usableDuration(double seconds)
{
    // Zero stands for "no fade" in the rest of the engine, and the fade flags are set only for
    // durations above zero, so the opacity code does not divide by zero.
    if (!std::isfinite(seconds) || seconds <= 0.0)
        return 0.0;
    return std::min(seconds, 86400.0);
}

QString describe(const PresetTriggerEngine::PresetPtr& preset)
{
    return preset ? preset->description() : QStringLiteral("(null)");
}

} // namespace

PresetTriggerEngine::PresetTriggerEngine(std::shared_ptr<ProjPresetsWorkspace> workspace, UserDefaults* defaults)
    : workspace_(std::move(workspace)), defaults_(defaults), swatch_(std::make_unique<PLStopwatch>())
{
}

// Defined here because the header only forward-declares PLStopwatch, and destroying the unique_ptr
// needs the complete type.
PresetTriggerEngine::~PresetTriggerEngine() = default;

void PresetTriggerEngine::setClockForTests(std::function<double()> now)
{
    std::lock_guard g(lock_);
    clock_ = std::move(now);
    // The new clock may count from another origin, so the start is taken again from it; elapsed
    // time would otherwise mix two clocks.
    swatchStart_ = clock_ ? clock_() : swatch_->timeSinceStart();
}

void PresetTriggerEngine::setSchedulerForTests(std::function<void(double, std::function<void()>)> schedule)
{
    scheduler_ = std::move(schedule);
}

UserDefaults& PresetTriggerEngine::defaults() const
{
    return defaults_ ? *defaults_ : UserDefaults::standardUserDefaults();
}

double PresetTriggerEngine::now() const { return clock_ ? clock_() : swatch_->timeSinceStart(); }

void PresetTriggerEngine::restartSwatch() { swatchStart_ = now(); }

void PresetTriggerEngine::schedule(double seconds, std::function<void()> fn)
{
    if (scheduler_) {
        scheduler_(seconds, std::move(fn));
        return;
    }
    if (seconds <= 0.0) {
        runOnMain(std::move(fn));
        return;
    }
    // Rounded up so that the timer is not set shorter than the fade: 1.2345 s becomes 1235 ms.
    const auto ms = std::chrono::milliseconds(static_cast<qint64>(std::ceil(seconds * 1000.0)));
    runOnMain([ms, fn = std::move(fn)]() mutable {
        // The timer is created on main, whose event loop serves it. Without an application object
        // there is no such loop, and fn runs at once.
        if (QCoreApplication* app = QCoreApplication::instance())
            QTimer::singleShot(ms, app, std::move(fn));
        else
            fn();
    });
}

// ---- the name of the preset restored last

QString PresetTriggerEngine::lastPresetName() const
{
    std::lock_guard g(nameLock_);
    return lastPresetName_;
}

void PresetTriggerEngine::setLastPresetName(const QString& name)
{
    std::lock_guard g(nameLock_);
    lastPresetName_ = name;
}

void PresetTriggerEngine::storeLastPresetNameDefault(bool andSynchronize)
{
    const QString name = lastPresetName();
    UserDefaults& d = defaults();
    const QString key = QString::fromLatin1(ProjPresets::kLastPresetNameKey);
    if (name.isNull())
        d.removeObjectForKey(key);
    else
        d.setObject(name, key);
    if (andSynchronize)
        d.synchronize();
}

// ---- state

void PresetTriggerEngine::currentFadeDurations(double& fadeIn, double& fadeOut) const
{
    std::lock_guard g(lock_);
    fadeIn = fadeInDuration_;
    fadeOut = fadeOutDuration_;
}

void PresetTriggerEngine::endForNewProject()
{
    std::lock_guard g(lock_);
    // Outdates the queued restore and fade timers of the old project. restoring_ is not reset
    // here; a restore under way clears it itself.
    ++generation_;
    presetToTrigger_.reset();
    fadingIn_ = fadingOut_ = restorePending_ = false;
    fadeInDuration_ = fadeOutDuration_ = 0.0;
}

double PresetTriggerEngine::fadingOpacityModifier() const
{
    // The render thread never waits here: while a trigger holds the lock, last frame's factor.
    std::unique_lock g(lock_, std::try_to_lock);
    if (!g.owns_lock())
        return lastFactor_.load(std::memory_order_relaxed);
    const double t = now() - swatchStart_;
    // std::clamp would hand NaN through, so NaN becomes 0 first.
    const auto clamped = [](double q) { return std::isnan(q) ? 0.0 : std::clamp(q, 0.0, 1.0); };
    // Half a second into a 2 s fade-in gives 0.25; one second into a 4 s fade-out gives 0.75.
    // During the restore the factor is 0 if either duration is set, and with no fade or restore
    // active it is 1.
    double f = 1.0;
    if (fadingIn_)
        f = clamped(t / fadeInDuration_);
    else if (fadingOut_)
        f = 1.0 - clamped(t / fadeOutDuration_);
    else if (restoring_ && (fadeInDuration_ > 0.0 || fadeOutDuration_ > 0.0))
        f = 0.0;
    lastFactor_.store(f, std::memory_order_relaxed);
    return f;
}

bool PresetTriggerEngine::restoring() const
{
    std::lock_guard g(lock_);
    return restoring_;
}

bool PresetTriggerEngine::fadingIn() const
{
    std::lock_guard g(lock_);
    return fadingIn_;
}

bool PresetTriggerEngine::fadingOut() const
{
    std::lock_guard g(lock_);
    return fadingOut_;
}

PresetTriggerEngine::PresetPtr PresetTriggerEngine::presetToTrigger() const
{
    std::lock_guard g(lock_);
    return presetToTrigger_;
}

std::uint64_t PresetTriggerEngine::generation() const
{
    std::lock_guard g(lock_);
    return generation_;
}

// ---- triggering

QVariantMap PresetTriggerEngine::createWorkspaceSnapshot() const
{
    // Empty parts and a null name are left out, so the result can be an empty map, which
    // triggerWorkspaceSnapshot ignores.
    QVariantMap snap;
    if (workspace_) {
        const QVariantMap layers = workspace_->layersSnapshot();
        if (!layers.isEmpty())
            snap.insert(QStringLiteral("layers"), layers);
        const QVariantMap plugins = workspace_->pluginsSnapshot();
        if (!plugins.isEmpty())
            snap.insert(QStringLiteral("plugins"), plugins);
    }
    const QString name = lastPresetName();
    if (!name.isNull())
        snap.insert(QStringLiteral("lastPresetName"), name);
    return snap;
}

void PresetTriggerEngine::trigger(const PresetPtr& preset, bool withUndo)
{
    PLLog("%s ... %s", __func__, qUtf8Printable(describe(preset)));
    QStringList fadeNames;
    bool fadeOut = false;
    double fadeOutSeconds = 0.0;
    std::uint64_t generation = 0;
    {
        std::lock_guard g(lock_);
        // A queued restore counts as begun: a second trigger before it runs is dropped too.
        if (restoring_ || fadingIn_ || fadingOut_ || restorePending_)
            return;
        presetToTrigger_ = preset;
        // Only the fade-in comes from the new preset here. fadeOutDuration_ still holds the value
        // that the last preset restore stored: after a preset with a 3 s fade-out, triggering one
        // with a 1 s fade-in and named fade layers fades out for 3 s, restores, then fades in for
        // 1 s.
        fadeInDuration_ = preset ? usableDuration(preset->presetFadeInDuration()) : 0.0;
        if (preset)
            fadeNames = preset->presetFadeLayerNames();
        restartSwatch();
        fadeOut = fadeOutDuration_ > 0.0 && !fadeNames.isEmpty();
        fadeOutSeconds = fadeOutDuration_;
        // One of the two flags is set before the lock is released, so the engine stays busy
        // without a gap until the restore begins.
        if (fadeOut)
            fadingOut_ = true;
        else
            restorePending_ = true;
        generation = ++generation_;
    }
    // The marks go on the layers that exist now, by the names of the layers the preset fades.
    if (workspace_)
        workspace_->setFadeMarks(fadeNames);

    // Deferred steps hold the engine weakly and do nothing once it is destroyed. This needs an
    // engine owned by a shared_ptr; otherwise the weak pointer is empty and no restore would run.
    const std::weak_ptr<PresetTriggerEngine> weak = weak_from_this();
    const auto restore = [weak, preset, generation] {
        if (const auto e = weak.lock())
            e->restore(preset, generation);
    };
    if (fadeOut) {
        schedule(fadeOutSeconds, restore);
        return;
    }
    // The undo snapshot, the queued restore and the undo step, on main (receivers call here on
    // input threads).
    const auto onMain = [weak, restore, generation, withUndo] {
        // Coming from another thread, this may run after a newer trigger or project has taken
        // over; then neither an undo step nor a restore is wanted.
        const auto e = weak.lock();
        if (!e || e->generation() != generation)
            return;
        if (!withUndo) {
            e->schedule(0.0, restore);
            return;
        }
        // Taken before the restore is scheduled, so it shows the workspace as it was even if a
        // scheduler runs the restore immediately.
        const QVariantMap before = e->createWorkspaceSnapshot();
        e->schedule(0.0, restore);
        if (const auto h = e->host())
            h->registerSnapshotUndo(before, kTriggerAction);
    };
    if (isMainThread())
        onMain();
    else
        runOnMain(onMain);
}

void PresetTriggerEngine::restoreNow(const PresetPtr& preset)
{
    if (!isMainThread()) {
        const std::weak_ptr<PresetTriggerEngine> weak = weak_from_this();
        runOnMain([weak, preset] {
            if (const auto e = weak.lock())
                e->restoreNow(preset);
        });
        return;
    }
    std::uint64_t generation = 0;
    {
        std::lock_guard g(lock_);
        // There is no busy check: the new number makes any waiting restore or fade timer stale,
        // and this restore goes ahead.
        generation = ++generation_;
    }
    restore(preset, generation);
}

void PresetTriggerEngine::restore(const PresetPtr& preset, std::uint64_t generation)
{
    PLLog("%s ... %s", __func__, qUtf8Printable(describe(preset)));
    {
        std::lock_guard g(lock_);
        if (generation != generation_) {
            PLLog("\t\tskipping restore of %s: a later trigger or project replaced it", qUtf8Printable(describe(preset)));
            return;
        }
        // Clears the flags that made the trigger busy and sets restoring_ under the same lock, so
        // another thread cannot slip a trigger in between.
        fadingIn_ = fadingOut_ = restorePending_ = false;
        restoring_ = true;
        // Kept for the next trigger, which uses it to fade this preset out.
        fadeOutDuration_ = preset ? usableDuration(preset->presetFadeOutDuration()) : 0.0;
    }
    lastTriggeredWasTemplate_.store(false);
    // Paired with resumeFileLoading below; an early return added between them would leave loading
    // paused.
    if (workspace_)
        workspace_->pauseFileLoading();
    NotificationCenter::defaultCenter().post(ProjPresets::PresetStartNotification);
    const QString name = preset ? preset->presetName() : QString();
    PLLog("\t\ttriggering preset named %s", qUtf8Printable(name));

    // Read before the name is overwritten, since it decides whether the outline has to reload.
    const QString last = lastPresetName();
    const bool samePreset = !last.isNull() && !name.isNull() && last == name;
    // With a null preset the name stays null, so no preset counts as restored last.
    setLastPresetName(QString());
    if (preset) {
        setLastPresetName(name);
        restoreWindowsAndContent(preset->layersSnapDict(), preset->pluginsSnapDict());
        storeLastPresetNameDefault(false);   // written to disk once the restore is announced
    }
    // Comes after the new name is set, because the host selects the preset by that name. Restoring
    // the same preset again skips the reload.
    if (!samePreset)
        if (const auto h = host())
            h->reloadAndSelectLast();

    bool fadeIn = false;
    double fadeInSeconds = 0.0;
    {
        std::lock_guard g(lock_);
        const QStringList fadeNames = preset ? preset->presetFadeLayerNames() : QStringList();
        restoring_ = false;
        // The clock restarts under the same lock that sets fadingIn_, so a frame cannot measure
        // the fade-in from the old start and jump ahead.
        restartSwatch();
        fadeIn = fadeInDuration_ > 0.0 && !fadeNames.isEmpty();
        fadeInSeconds = fadeInDuration_;
        if (fadeIn)
            fadingIn_ = true;
    }
    if (workspace_)
        workspace_->resumeFileLoading();
    NotificationCenter::defaultCenter().post(ProjPresets::PresetDoneNotification);
    // Still in this task, so the name is on disk before anything else runs; the frame waits on
    // the restore only.
    if (preset)
        defaults().synchronize();
    // Either way fadeComplete clears presetToTrigger_, which may already be empty at the echo
    // below; the echo therefore uses the preset argument.
    if (!fadeIn) {
        fadeComplete();
    } else {
        const std::weak_ptr<PresetTriggerEngine> weak = weak_from_this();
        schedule(fadeInSeconds, [weak, generation] {
            const auto e = weak.lock();
            if (!e || e->generation() != generation)
                return;
            e->fadeComplete();
        });
    }
    if (const auto h = host())
        h->echoTriggered(preset);
}

void PresetTriggerEngine::fadeComplete()
{
    // The mutex is not recursive, so callers must have released lock_.
    std::lock_guard g(lock_);
    fadingIn_ = false;
    presetToTrigger_.reset();
}

void PresetTriggerEngine::restoreWindowsAndContent(const QVariantMap& layersSnap, const QVariantMap& pluginsSnap)
{
    if (!workspace_)
        return;
    // Collects the windows for both halves before anything loads. A half whose flag is not 1
    // contributes the windows of what is present now instead of those in its snapshot.
    QVariantList windows;
    if (layersSnap.value(QStringLiteral("RestLayers")).toInt() == 1)
        workspace_->addWindowsFromLayersSnap(layersSnap, windows);
    else
        workspace_->addWindowsOfPresentLayers(windows);
    if (pluginsSnap.value(QStringLiteral("RestPlugins")).toInt() == 1)
        workspace_->addWindowsFromPluginsSnap(pluginsSnap, windows);
    else
        workspace_->addWindowsOfPresentPlugins(windows);
    // Drops repeated windows by value and keeps the first of each: A, B, A becomes A, B.
    QVariantList unique;
    for (const QVariant& w : windows)
        if (!unique.contains(w))
            unique.append(w);
    workspace_->loadAllWindowSnapArray(unique);
    // The flags choose only the windows here; a non-empty snapshot is loaded whatever its flag
    // says.
    if (!layersSnap.isEmpty())
        workspace_->loadLayersSnapshot(layersSnap);
    if (!pluginsSnap.isEmpty())
        workspace_->loadPluginsSnapshot(pluginsSnap);
}

void PresetTriggerEngine::triggerWorkspaceSnapshot(const QVariantMap& snapshot)
{
    if (snapshot.isEmpty())
        return;
    if (!isMainThread()) {
        const std::weak_ptr<PresetTriggerEngine> weak = weak_from_this();
        runOnMain([weak, snapshot] {
            if (const auto e = weak.lock())
                e->triggerWorkspaceSnapshot(snapshot);
        });
        return;
    }
    {
        std::lock_guard g(lock_);
        // Unlike trigger, this does not wait for a running fade: it outdates the timers and resets
        // the flags, so a snapshot can be restored in the middle of a fade.
        ++generation_;
        fadingIn_ = fadingOut_ = restorePending_ = false;
        restoring_ = true;
    }
    lastTriggeredWasTemplate_.store(false);
    if (workspace_)
        workspace_->pauseFileLoading();
    NotificationCenter::defaultCenter().post(ProjPresets::PresetStartNotification);

    const QVariant nameValue = snapshot.value(QStringLiteral("lastPresetName"));
    // A missing entry, or one that is not a string, gives a null name, which also removes the
    // stored default below.
    const QString name = nameValue.typeId() == QMetaType::QString ? nameValue.toString() : QString();
    const QString last = lastPresetName();
    const bool sameName = !last.isNull() && !name.isNull() && last == name;
    setLastPresetName(name);
    storeLastPresetNameDefault();

    restoreWindowsAndContent(snapshot.value(QStringLiteral("layers")).toMap(), snapshot.value(QStringLiteral("plugins")).toMap());
    if (!sameName)
        if (const auto h = host())
            h->reloadAndSelectLast();
    {
        std::lock_guard g(lock_);
        fadingIn_ = fadingOut_ = false;
        restoring_ = false;
    }
    if (workspace_)
        workspace_->resumeFileLoading();
    NotificationCenter::defaultCenter().post(ProjPresets::PresetDoneNotification);
    // Called after the block above has ended, because it takes lock_ itself.
    fadeComplete();
    if (const auto h = host())
        h->echoTriggered(h->presetNamed(lastPresetName()));
}

void PresetTriggerEngine::triggerWorkspaceSnapshot(const QVariantMap& snapshot, const QString& undoActionName)
{
    if (snapshot.isEmpty())
        return;
    if (!isMainThread()) {
        const std::weak_ptr<PresetTriggerEngine> weak = weak_from_this();
        runOnMain([weak, snapshot, undoActionName] {
            if (const auto e = weak.lock())
                e->triggerWorkspaceSnapshot(snapshot, undoActionName);
        });
        return;
    }
    // Has to be taken before the restore overwrites the workspace; it is what the undo step brings
    // back. Moving the whole method to main keeps snapshot, restore and undo step in one task.
    const QVariantMap current = createWorkspaceSnapshot();
    triggerWorkspaceSnapshot(snapshot);
    if (const auto h = host())
        h->registerSnapshotUndo(current, undoActionName);
}
