/*
 * Holds the live capture, window and display inputs in three process-wide lists, each behind its
 * own reader-writer lock, while each instance adds a backend, saved settings and camera-to-audio
 * pairing. A device change leads to reloadCaptureDevices, which updates the capture list,
 * republishes it for the render pass, applies waiting settings and then asks for one audio pairing
 * pass. Settings pass through loadSnapshot, wait in a pending map until their device appears, and
 * come back out through createSnapshot. The registry locks and lock_ are not recursive, so the
 * code copies what it needs, releases the lock and only then starts, stops or restores inputs.
 */
#include "io/video-in/ProjVideoInputs.h"

#include "app/canvas/CanvasSeams.h"
#include "audio/PLAudioHardwareDevice.h"
#include "audio/PLAudioManager.h"
#include "io/video-in/CaptureDeviceAudioMatcher.h"
#include "io/video-in/CaptureInput.h"
#include "io/video-in/DisplayInput.h"
#include "io/video-in/WindowInput.h"
#include "io/video-in/WindowVidInputsCtrlr.h"
#include "io/video-in/LiveInputsFolder.h"
#include "io/video-in/SyphonController.h"
#include "media/library/MediaLibrarySeams.h"
#include "platform/basics/PLPublished.h"
#include "platform/capture/PLCaptureBackend.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/PLLog.h"

#include <QMetaObject>
#include <QCoreApplication>
#include <QThread>

#include <algorithm>
#include <utility>
#include <shared_mutex>

namespace {

std::shared_mutex captureLock;
// Lives inside a function so it is built on first use, whatever order other statics are
// initialised in. Callers must hold captureLock, exclusively for any edit.
QList<std::shared_ptr<CaptureInput>>& captureRegistry()
{
    static QList<std::shared_ptr<CaptureInput>> list;
    return list;
}

// The registry as the render pass walks it: no lock, no copy. Republished under the registry's
// write lock after each edit; what it lets go is released by the caller after that lock.
using CaptureList = std::vector<std::shared_ptr<CaptureInput>>;
// Starts with an empty list, so the render pass has something to borrow before the first reload.
PLPublished<CaptureList>& publishedCaptures()
{
    static PLPublished<CaptureList> list{std::make_shared<CaptureList>()};
    return list;
}
// Call with captureLock held exclusively, so that lists are published in the order the edits were
// made. The caller must declare the dropped vector before its lock: destruction then runs after
// the unlock, and an input that dies with an old list doesn't do so under the lock.
void republishCapturesLocked(std::vector<std::shared_ptr<CaptureList>>* dropped)
{
    const auto& reg = captureRegistry();
    publishedCaptures().publish(std::make_shared<CaptureList>(reg.begin(), reg.end()), dropped);
}

// Readers under a shared lock walk the registries const: a non-const begin() of a Qt container
// that a returned copy still shares detaches it, a write beside the other readers.
std::shared_mutex windowLock;
// Guarded by windowLock, by the same rule as the capture registry.
ProjVideoInputs::WindowInputTable& windowRegistry()
{
    static ProjVideoInputs::WindowInputTable table;
    return table;
}

std::shared_mutex displayLock;
QList<std::shared_ptr<DisplayInput>>& displayRegistry()
{
    static QList<std::shared_ptr<DisplayInput>> list;
    return list;
}

// These two keys share one map with the device IDs, so code that walks a snapshot's entries has to
// step over them.
const QString kRestVidIn = QStringLiteral("RestVidIn");
const QString kWinsRunning = QStringLiteral("winsRunning");

// Tells a capture entry from other kinds by its repeating its own key: "cam1" with a map holding
// uniqueID "cam1" passes, while a plain number, or a map without that string, does not.
bool isCaptureSnapshot(const QString& key, const QVariant& value)
{
    const QVariant uid = value.toMap().value(QStringLiteral("uniqueID"));
    return value.typeId() == QMetaType::QVariantMap && uid.typeId() == QMetaType::QString && uid.toString() == key;
}

} // namespace

// The static's initialiser runs once even when several threads call at the same time, and later
// calls just return the finished instance.
std::shared_ptr<ProjVideoInputs> ProjVideoInputs::mainInstance()
{
    static const std::shared_ptr<ProjVideoInputs> instance = [] {
        auto i = std::make_shared<ProjVideoInputs>();
        setUpSeams();
        std::weak_ptr<ProjVideoInputs> weak = i;
        // The instance owns the backend and the backend holds this handler, so a strong pointer
        // here would keep both alive for good.
        i->backend()->setDevicesChangedHandler([weak] {
            // Device events are handled on the main thread, as the pane's list is.
            auto reload = [weak] {
                if (auto self = weak.lock())
                    self->reloadCaptureDevices();
            };
            // Without an application object there is no event loop to queue on, so the reload runs
            // directly on the notifying thread.
            if (auto* app = QCoreApplication::instance())
                QMetaObject::invokeMethod(app, reload, Qt::QueuedConnection);
            else
                reload();
        });
        LiveInputsFolder::observeRegistry();
        SyphonController::mainController();
        // The token is kept so that the destructor can remove the observer; an instance made by
        // other means has none and its token stays 0.
        i->audioDevicesToken_ = NotificationCenter::defaultCenter().addObserver(
            PLAudioDevicesChangedNotification, nullptr, [weak](const PLNotification&) {
                if (auto self = weak.lock())
                    self->setNeedsCameraAudioResolve();
            });
        // The instance already belongs to a shared pointer here, which lets the pairing request at
        // the end of the reload be queued.
        i->reloadCaptureDevices();
        auto win = std::make_shared<WindowVidInputsCtrlr>();
        WindowVidInputsCtrlr::setMainInstance(win);
        auto disp = std::make_shared<DisplayVidInputsCtrlr>();
        i->setKindControllers(win, disp);
        disp->reloadDisplayDevices();
        return i;
    }();
    return instance;
}

// The hooks call static functions and capture no instance, so they work from the registries alone
// and keep nothing alive.
void ProjVideoInputs::setUpSeams()
{
    CanvasSeams::windowCaptureUpkeep.set([] { WindowVidInputsCtrlr::performEnabledWindowRenderUpkeepOnDedicatedThread(); });
    CanvasSeams::captureInputsPushToTap.set([] { ProjVideoInputs::pushCaptureBuffersToTaps(); });
    MediaLibrarySeams::isLiveInputUniqueID.set(
        [](const QString& uid) { return ProjVideoInputs::captureInputWithUniqueID(uid) != nullptr; });
    MediaLibrarySeams::liveInputNameForUniqueID.set([](const QString& uid) {
        const auto input = ProjVideoInputs::captureInputWithUniqueID(uid);
        return input ? input->MirxName() : QString();
    });
    MediaLibrarySeams::startLiveInput.set([](const QString& uid) {
        // start belongs to the main thread; the library caches on its own queue.
        auto start = [uid] {
            // The input is looked up when the call runs, not when it was queued, so one removed in
            // between is skipped, as is one already running.
            if (const auto input = ProjVideoInputs::captureInputWithUniqueID(uid); input && input->status() != CaptureInput::Running)
                input->start();
        };
        auto* app = QCoreApplication::instance();
        if (app && QThread::currentThread() != app->thread())
            QMetaObject::invokeMethod(app, start, Qt::QueuedConnection);
        else
            start();
    });
}

ProjVideoInputs::ProjVideoInputs(std::shared_ptr<PLCaptureBackend> backend)
    : backend_(backend ? std::move(backend) : PLCaptureBackend::shared())
{
}

// Only an instance that registered for audio device changes has a non-zero token to give back.
ProjVideoInputs::~ProjVideoInputs()
{
    if (audioDevicesToken_)
        NotificationCenter::defaultCenter().removeObserver(audioDevicesToken_);
}

// Returns a copy that shares its data until one side is edited, so callers can walk it without the
// lock while the registry changes.
QList<std::shared_ptr<CaptureInput>> ProjVideoInputs::captureInputs()
{
    std::shared_lock g(captureLock);
    return captureRegistry();
}

// Checks the three kinds one after another, each under its own lock and never two at once, so no
// lock order has to be kept. A null name counts as not unique.
bool ProjVideoInputs::isThisDeviceNameUnique(const QString& name)
{
    if (name.isNull())
        return false;
    {
        std::shared_lock g(captureLock);
        const auto& reg = std::as_const(captureRegistry());
        if (std::any_of(reg.begin(), reg.end(), [&](const auto& c) { return c->MirxName() == name; }))
            return false;
    }
    if (windowInputWithMirxName(name))
        return false;
    return !displayInputWithMirxName(name);
}

QString ProjVideoInputs::createUniqueNameForDeviceName(const QString& name)
{
    if (isThisDeviceNameUnique(name))
        return name;
    // Counting starts at 2: with "Cam" and "Cam 2" taken, the result is "Cam 3". The name is only
    // found, not reserved; it counts as taken once a registered input carries it.
    for (int n = 2;; ++n) {
        const QString candidate = QStringLiteral("%1 %2").arg(name).arg(n);
        if (isThisDeviceNameUnique(candidate))
            return candidate;
    }
}

// Returns a shared pointer, so the input stays valid for the caller even if a reload drops it from
// the registry right afterwards.
std::shared_ptr<CaptureInput> ProjVideoInputs::captureInputWithUniqueID(const QString& uniqueID)
{
    if (uniqueID.isNull())
        return nullptr;
    std::shared_lock g(captureLock);
    for (const auto& c : std::as_const(captureRegistry()))
        if (c->uniqueID() == uniqueID)
            return c;
    return nullptr;
}

std::shared_ptr<CaptureInput> ProjVideoInputs::captureInputWithMirxName(const QString& name)
{
    if (name.isNull())
        return nullptr;
    std::shared_lock g(captureLock);
    for (const auto& c : std::as_const(captureRegistry()))
        if (c->MirxName() == name)
            return c;
    return nullptr;
}

ProjVideoInputs::WindowInputTable ProjVideoInputs::windowInputs()
{
    std::shared_lock g(windowLock);
    return windowRegistry();
}

// The application's inner table is created on its first window, and an existing entry under the
// same key is replaced. The input must not be null, because the lookup by name dereferences each
// entry.
void ProjVideoInputs::setWindowInput(const QString& app, const QString& key, const std::shared_ptr<WindowInput>& input)
{
    std::unique_lock g(windowLock);
    windowRegistry()[app].insert(key, input);
}

void ProjVideoInputs::removeWindowInput(const QString& app, const QString& key)
{
    std::unique_lock g(windowLock);
    auto it = windowRegistry().find(app);
    if (it == windowRegistry().end())
        return;
    it->remove(key);
    if (it->isEmpty())
        windowRegistry().erase(it);
}

// Empties the table in one step and hands ownership to the caller, so the inputs can be torn down
// without windowLock held.
ProjVideoInputs::WindowInputTable ProjVideoInputs::takeWindowInputs()
{
    WindowInputTable out;
    std::unique_lock g(windowLock);
    out.swap(windowRegistry());
    return out;
}

std::shared_ptr<WindowInput> ProjVideoInputs::windowInputWithUniqueID(const QString& key)
{
    if (key.isNull())
        return nullptr;
    std::shared_lock g(windowLock);
    // The key is looked up in each application's table in turn; a missing key gives a null
    // pointer, which moves the search on.
    for (const auto& app : std::as_const(windowRegistry()))
        if (auto in = app.value(key))
            return in;
    return nullptr;
}

std::shared_ptr<WindowInput> ProjVideoInputs::windowInputWithMirxName(const QString& name)
{
    if (name.isNull())
        return nullptr;
    std::shared_lock g(windowLock);
    for (const auto& app : std::as_const(windowRegistry()))
        for (const auto& in : app)
            if (in->MirxName() == name)
                return in;
    return nullptr;
}

QList<std::shared_ptr<DisplayInput>> ProjVideoInputs::displayInputs()
{
    std::shared_lock g(displayLock);
    return displayRegistry();
}

// Appends without sorting, so a caller that adds inputs has to call sortDisplayInputs afterwards
// to keep the order by name.
void ProjVideoInputs::addDisplayInput(const std::shared_ptr<DisplayInput>& input)
{
    if (!input)
        return;
    std::unique_lock g(displayLock);
    displayRegistry().append(input);
}

// The predicate runs while displayLock is held exclusively, so it must not call back into the
// display registry functions, which would deadlock. The removed inputs are returned, so the caller
// can finish them off outside the lock.
QList<std::shared_ptr<DisplayInput>> ProjVideoInputs::removeDisplayInputsIf(
    const std::function<bool(const std::shared_ptr<DisplayInput>&)>& gone)
{
    QList<std::shared_ptr<DisplayInput>> removed;
    std::unique_lock g(displayLock);
    for (const auto& d : std::as_const(displayRegistry()))
        if (gone(d))
            removed.append(d);
    // Removes by pointer identity what the first pass collected, so the predicate is asked once
    // per input and both lists agree.
    displayRegistry().removeIf([&](const auto& d) { return removed.contains(d); });
    return removed;
}

// The sort is stable: inputs that compare equal keep their present order and don't swap places
// from one sort to the next.
void ProjVideoInputs::sortDisplayInputs()
{
    std::unique_lock g(displayLock);
    auto& list = displayRegistry();
    std::stable_sort(list.begin(), list.end(), [](const auto& a, const auto& b) { return a->MirxNameCompare(b.get()) < 0; });
}

std::shared_ptr<DisplayInput> ProjVideoInputs::displayInputWithUniqueID(const QString& uniqueID)
{
    if (uniqueID.isNull())
        return nullptr;
    // Walks a copy, so displayLock is already released while the inputs are asked for their IDs.
    for (const auto& d : displayInputs())
        if (d->uniqueID() == uniqueID)
            return d;
    return nullptr;
}

std::shared_ptr<DisplayInput> ProjVideoInputs::displayInputWithMirxName(const QString& name)
{
    if (name.isNull())
        return nullptr;
    std::shared_lock g(displayLock);
    for (const auto& d : std::as_const(displayRegistry()))
        if (d->MirxName() == name)
            return d;
    return nullptr;
}

void ProjVideoInputs::setKindControllers(std::shared_ptr<WindowVidInputsCtrlr> win, std::shared_ptr<DisplayVidInputsCtrlr> disp)
{
    winCtrlr_ = std::move(win);
    dispCtrlr_ = std::move(disp);
}

// Reports false when no window controller was set, as on an instance made directly.
bool ProjVideoInputs::windowInputsRunning() const
{
    return winCtrlr_ && winCtrlr_->isRunning();
}

// The borrowed list stays whole while it is walked; an edit made meanwhile publishes a new list
// and is seen on the next call.
void ProjVideoInputs::pushCaptureBuffersToTaps()
{
    const auto live = publishedCaptures().borrow();
    if (!live)
        return;
    for (const auto& c : *live)
        c->pushBufferToTap();
}

// Works in two passes: the first updates or adds an input for each device the backend lists, the
// second drops inputs whose device is no longer listed. Applying the same device list again adds
// no second input, because known IDs are only refreshed.
void ProjVideoInputs::reloadCaptureDevices()
{
    const auto devices = backend_->devices();
    for (const auto& d : devices) {
        if (auto existing = captureInputWithUniqueID(d.uniqueID)) {
            // The new device details go in before any restart, so the input starts with them.
            existing->setDevice(d);
            if (existing->status() == CaptureInput::Unplugged) {
                existing->stop();
                existing->start();   // plugged in again: runs as before
            }
            continue;
        }
        // No input for this device means nothing is registered, and its waiting settings stay in
        // the pending map.
        auto input = CaptureInput::create(d, backend_);
        if (!input)
            continue;
        {
            // Declared before the lock so that the lists it collects outlive it.
            std::vector<std::shared_ptr<CaptureList>> dropped;
            std::unique_lock g(captureLock);
            captureRegistry().append(input);
            republishCapturesLocked(&dropped);
            g.unlock();
        }
        QVariant pending;
        {
            std::lock_guard g(lock_);
            // Taking removes the entry, so settings are applied once and then belong to the live
            // input. An unknown ID gives an invalid value, and the new input keeps its defaults.
            pending = pendingCaptureSnapshots_.take(d.uniqueID);
        }
        if (pending.isValid()) {
            QVariantMap snap = pending.toMap();
            const QVariant name = snap.value(QStringLiteral("MirxName"));
            if (name.typeId() == QMetaType::QString) {
                // Names must stay unique: if the saved name is "Cam" and another input took "Cam"
                // in the meantime, the name is dropped and this input keeps the one it has, while
                // its other settings still load. The new input is already registered, so finding
                // itself is no conflict.
                const auto holder = captureInputWithMirxName(name.toString());
                if (holder && holder != input)
                    snap.remove(QStringLiteral("MirxName"));
            }
            input->loadSnapshot(snap);
        }
    }
    QList<std::shared_ptr<CaptureInput>> gone;
    std::vector<std::shared_ptr<CaptureList>> dropped;
    {
        // Selecting, removing, sorting and publishing share one exclusive lock, so readers see the
        // list either before or after the whole change. The selected inputs are held in a second
        // list, which keeps them alive for the teardown below.
        std::unique_lock g(captureLock);
        auto& reg = captureRegistry();
        // An input whose device went away while it ran stays listed as unplugged until it returns.
        for (const auto& c : reg)
            if (c->status() != CaptureInput::Unplugged && std::none_of(devices.begin(), devices.end(), [&](const auto& d) { return d.uniqueID == c->uniqueID(); }))
                gone.append(c);
        reg.removeIf([&](const auto& c) { return gone.contains(c); });
        std::stable_sort(reg.begin(), reg.end(), [](const auto& a, const auto& b) { return a->MirxNameCompare(b.get()) < 0; });
        republishCapturesLocked(&dropped);
    }
    for (const auto& c : gone) {
        // Its settings wait for the device to come back.
        const QVariantMap snap = c->createSnapshot();
        // The snapshot above is taken first, so it records the input's state before stopping and
        // teardown can change it.
        c->stop();
        c->prepareToBeDeleted();
        if (!snap.isEmpty()) {
            std::lock_guard g(lock_);
            pendingCaptureSnapshots_.insert(c->uniqueID(), snap);
        }
    }
    // Posted with no lock held, so observers may call the registry's lookups and createSnapshot.
    NotificationCenter::defaultCenter().post(VideoInputDevicesReloaded, this);
    setNeedsCameraAudioResolve();
}

void ProjVideoInputs::setSysfsRoot(const QString& root)
{
    std::lock_guard g(lock_);
    sysfsRoot_ = root;
}

// Merges requests: three calls before the event loop turns lead to a single pairing pass.
void ProjVideoInputs::setNeedsCameraAudioResolve()
{
    // The exchange sets the flag and reads its old value in one step, so of several threads asking
    // together just one queues the work.
    if (cameraAudioResolvePending_.exchange(true))
        return;
    // The block holds the registry weakly; one not owned by a shared pointer resolves at once.
    std::weak_ptr<ProjVideoInputs> weak = weak_from_this();
    auto* app = QCoreApplication::instance();
    if (!app || weak.expired()) {
        cameraAudioResolvePending_ = false;
        _resolveCameraAudio();
        return;
    }
    QMetaObject::invokeMethod(app, [weak] {
        if (auto self = weak.lock()) {
            // Cleared before the work, not after, so a change that arrives during the pass queues
            // another one and isn't lost.
            self->cameraAudioResolvePending_ = false;
            self->_resolveCameraAudio();
        }
    }, Qt::QueuedConnection);
}

// Collects the cameras and the usable hardware audio inputs, has the matcher compare them, and
// hands each camera its result. It must run on the main thread, since the set of already logged
// IDs has no lock.
void ProjVideoInputs::_resolveCameraAudio()
{
    QList<std::shared_ptr<CaptureInput>> inputs;
    QList<PLCaptureDeviceInfo> devices;
    for (const auto& c : captureInputs()) {
        const PLCaptureDeviceInfo d = c->device();
        // A camera without an ID couldn't be found again in the matcher's result, so it is left
        // out and its pairing is not touched.
        if (d.uniqueID.isEmpty())
            continue;
        inputs.append(c);
        devices.append(d);
    }
    QList<CaptureDeviceAudioMatcherAudioInput> audio;
    for (const auto& d : PLAudioManager::defaultManager().inputs().lockCreateArrayCopy()) {
        // Software inputs fail the cast and are skipped, as are deleted devices and those without
        // a UID to pair by.
        const auto hw = std::dynamic_pointer_cast<PLAudioHardwareDevice>(d);
        if (!hw || hw->deleted() || hw->deviceUID().isNull())
            continue;
        audio.append({hw->deviceUID(), hw->MirxName(), hw->sysfsPath()});
    }
    QString root;
    {
        std::lock_guard g(lock_);
        // Copied out so that lock_ isn't held while the matcher works.
        root = sysfsRoot_;
    }
    const auto snapshot = CaptureDeviceAudioMatcher::snapshotForDevices(devices, audio, root);
    for (const auto& input : inputs) {
        const auto match = CaptureDeviceAudioMatcher::matchForCamera(snapshot.cameraWithUniqueID(input->uniqueID()), &snapshot);
        // Also set when nothing matched, so that a pairing whose audio device has gone is replaced
        // by the empty result.
        input->setPairedAudioUID(match.audioUID, match.nonCameraDevice);
        if (match.linkNotFound && !cameraAudioLinkNotFoundIDs_.contains(input->uniqueID())) {
            // Remembered for the life of the instance, so repeated passes log a camera's missing
            // link once.
            cameraAudioLinkNotFoundIDs_.insert(input->uniqueID());
            PLLog("\t\tVid In: no audio engine found below the USB device of camera \"%s\" (%s), though an input of its vendor "
                  "and product is connected. %s: %s",
                  qPrintable(input->MirxName()), qPrintable(input->uniqueID()),
                  match.audioUID.isNull() ? "paired with nothing" : "paired by serial number", qPrintable(match.ruleDescription));
        }
    }
    NotificationCenter::defaultCenter().post(CameraAudioPairedNotification, this);
}

bool ProjVideoInputs::restoreVidIn() const
{
    std::lock_guard g(lock_);
    return restoreVidIn_;
}

void ProjVideoInputs::setRestoreVidIn(bool on)
{
    std::lock_guard g(lock_);
    restoreVidIn_ = on;
}

// Builds the map in layers, with later ones replacing equal keys: kept entries, then waiting
// capture settings, then the live inputs. A camera that is both waiting and live is therefore
// saved with its live state.
QVariantMap ProjVideoInputs::createSnapshot() const
{
    QVariantMap out;
    {
        // The scope ends before restoreVidIn is called below, because that function takes the same
        // non-recursive mutex.
        std::lock_guard g(lock_);
        out = kept_;
        for (auto it = pendingCaptureSnapshots_.begin(); it != pendingCaptureSnapshots_.end(); ++it)
            out.insert(it.key(), it.value());
    }
    for (const auto& c : captureInputs()) {
        const QVariantMap s = c->createSnapshot();
        if (!c->uniqueID().isEmpty() && !s.isEmpty())
            out.insert(c->uniqueID(), s);
    }
    // Written only when on; a missing key reads as 0 on loading, which means nothing is restored.
    if (restoreVidIn())
        out.insert(kRestVidIn, 1);
    out.insert(kWinsRunning, windowInputsRunning());
    for (const auto& d : displayInputs()) {
        const QString uid = d->uniqueID();
        if (!uid.isNull())
            out.insert(uid, d->createControllerSnapshot());
    }
    return out;
}

// Sorts each entry by who can use it now: a live capture or display input loads it at once, a
// capture entry without its device waits for a reload, and the rest is kept as it is.
void ProjVideoInputs::loadSnapshot(const QVariantMap& snapshot)
{
    {
        // Clears what the previous snapshot left behind, so that its entries don't get saved with
        // this one.
        std::lock_guard g(lock_);
        pendingCaptureSnapshots_.clear();
        kept_.clear();
    }
    if (snapshot.value(kRestVidIn).toInt() != 1) {
        // Nothing restored; what this build can't read is still written back.
        std::lock_guard g(lock_);
        kept_ = snapshot;
        // Both control keys are taken out because createSnapshot writes them from the current
        // state.
        kept_.remove(kRestVidIn);
        kept_.remove(kWinsRunning);
        return;
    }
    // A snapshot without this key leaves the window inputs running or stopped as they are.
    if (winCtrlr_ && snapshot.contains(kWinsRunning)) {
        if (snapshot.value(kWinsRunning).toBool())
            winCtrlr_->start();
        else
            winCtrlr_->stop();
    }
    for (auto it = snapshot.begin(); it != snapshot.end(); ++it) {
        if (it.key() == kRestVidIn || it.key() == kWinsRunning)
            continue;
        if (auto c = captureInputWithUniqueID(it.key())) {
            c->loadSnapshot(it.value().toMap());
            continue;
        }
        if (auto d = displayInputWithUniqueID(it.key())) {
            d->loadControllerSnapshot(it.value().toMap());
            continue;
        }
        // Locked per entry and only after both lookups failed, so no input loads its settings
        // while lock_ is held.
        std::lock_guard g(lock_);
        if (isCaptureSnapshot(it.key(), it.value()))
            pendingCaptureSnapshots_.insert(it.key(), it.value());
        else
            kept_.insert(it.key(), it.value());
    }
}

// Forgets the old project's waiting and kept entries so that they don't end up in the new one.
// Capture inputs are stopped but stay registered, since their devices are still there.
void ProjVideoInputs::newProject()
{
    {
        std::lock_guard g(lock_);
        pendingCaptureSnapshots_.clear();
        kept_.clear();
    }
    for (const auto& c : captureInputs())
        c->stop();
    if (winCtrlr_)
        winCtrlr_->newProject();
    if (dispCtrlr_)
        dispCtrlr_->newProject();
}

// The capture list is emptied and an empty one published before any input is stopped, so later
// render passes no longer reach inputs being torn down. The waiting and kept settings are not
// touched.
void ProjVideoInputs::shutDown()
{
    QList<std::shared_ptr<CaptureInput>> all;
    std::vector<std::shared_ptr<CaptureList>> dropped;
    {
        std::unique_lock g(captureLock);
        // The swap moves the references out, which keeps the inputs alive until they have been
        // stopped and prepared outside the lock.
        all.swap(captureRegistry());
        republishCapturesLocked(&dropped);
    }
    for (const auto& c : all) {
        c->stop();
        c->prepareToBeDeleted();
    }
    // Stopping tears the window inputs down, which files their padding and limits; written out
    // here, they are back on the next launch.
    if (winCtrlr_)
        winCtrlr_->stop();
    WindowInput::saveToAppSupport();
    // The predicate accepts everything, which empties the display registry; the returned list
    // keeps the inputs alive for the last call on each.
    for (const auto& d : removeDisplayInputsIf([](const auto&) { return true; }))
        d->prepareToBeDeleted();
}
