/*
 * Runs one capture device: it opens the backend's stream, converts arriving frames to textures on
 * the GPU and hands them to a tap, directly or through a frame-rate smoother, and to a movie while
 * one is recorded. It also settles which audio input belongs to the video, plays that sound
 * through to an output, takes stills and saves its state. Backend callbacks hold weak references
 * and do nothing once the input is deleted. controlLock_ may be held when tapLock_ or audioLock_
 * is taken, not the other way round, and no lock is held while waiting for the stream to stop.
 * Recording is started and stopped on the main thread.
 */
#include "io/video-in/CaptureInput.h"

#include "app/pacing/PLFPSSmooth.h"
#include "audio/PLAudioDevice.h"
#include "audio/PLAudioHardwareDevice.h"
#include "audio/PLAudioManager.h"
#include "audio/PLAudioPassThru.h"
#include "control/routing/PLTapSend.h"
#include "io/video-in/ProjVideoInputs.h"
#include "io/video-in/VideoInSeams.h"
#include "media/library/PLMediaPage.h"
#include "media/library/PLPageController.h"
#include "platform/capture/SwizzleMTLSceneCapturedFrameAdditions.h"
#include "platform/foundation/MainThread.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/PLLog.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/gpu/PLMTLBuffer.h"
#include "platform/gpu/PLMTLCommandBuffer.h"
#include "platform/gpu/PLMTLCommandQueue.h"
#include "platform/gpu/PLMTLImageFunctions.h"
#include "platform/gpu/PLMTLPool.h"
#include "platform/gpu/PLMTLTextureImage.h"
#include "platform/gpu/RenderProperties.h"
#include "platform/gpu/SwizzleMTLScene.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

#include <algorithm>
#include <chrono>
#include <cmath>

namespace {
// A steady clock, so a change of the system time can't make a recording's length jump.
qint64 steadyNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

std::mutex passThruBackendLock;
// The static lives inside the function, so it exists at first use whatever the order of static
// initialisation. The accessor doesn't lock: callers hold passThruBackendLock.
std::shared_ptr<PLAudioBackend>& passThruBackend()
{
    static std::shared_ptr<PLAudioBackend> backend;
    return backend;
}
// Null: the pass-through takes the built-in audio devices' backend when it is built.
std::shared_ptr<PLAudioBackend> backendForPassThru()
{
    std::lock_guard g(passThruBackendLock);
    return passThruBackend();
}
} // namespace

// The constructor reads this once, so a change reaches inputs made afterwards and leaves existing
// ones with the backend they have.
void CaptureInput::setPassThruBackend(std::shared_ptr<PLAudioBackend> backend)
{
    std::lock_guard g(passThruBackendLock);
    passThruBackend() = std::move(backend);
}

// The way to make an input. start() calls shared_from_this, and the sound device of a muxed camera
// needs a shared pointer to its input, which doesn't exist yet inside the constructor; that device
// is therefore made here, after make_shared. Returns null for a device without an ID or without a
// backend.
std::shared_ptr<CaptureInput> CaptureInput::create(const PLCaptureDeviceInfo& device, std::shared_ptr<PLCaptureBackend> backend)
{
    if (device.uniqueID.isEmpty() || !backend)
        return nullptr;
    auto input = std::make_shared<CaptureInput>(device, std::move(backend));
    if (input->deviceIsMuxed_) {
        input->audioDevice_ = PLAVFAudioDevice::createWithName(input->MirxName(), device.uniqueID, input);
        PLAudioManager::defaultManager().addInputDevice(input->audioDevice_);
    }
    return input;
}

CaptureInput::CaptureInput(const PLCaptureDeviceInfo& device, std::shared_ptr<PLCaptureBackend> backend)
    : backend_(std::move(backend)), device_(device), smoother_(PLFPSSmooth::create()), deviceIsMuxed_(device.muxed),
      deviceIsNetworkStream_(videoDeviceIsNetworkStream(device))
{
    // A muxed device carries its own sound; nothing is resolved or posted while the input is made.
    if (deviceIsMuxed_)
        pairedUID_ = device.uniqueID;
    // Set directly instead of through _updateResolvedAudio, which would post a notification for an
    // object that nobody holds yet.
    resolvedUID_ = pairedUID_;
    resolvedIsNetworkStream_ = deviceIsNetworkStream_ && !resolvedUID_.isNull();
    audioPassThru_ = std::make_unique<PLAudioPassThru>(backendForPassThru());
    audioPassThru_->setAudioInputDeviceUID(resolvedUID_);
    // An unnamed device is called "Camera", and the registry then makes the name unique among the
    // inputs.
    name_ = ProjVideoInputs::createUniqueNameForDeviceName(device.localizedName.isEmpty() ? QStringLiteral("Camera")
                                                                                          : device.localizedName);
}

// Safe after an earlier explicit call, which leaves nothing to do. Weak pointers to this object no
// longer lock at this point, so late callbacks drop out by themselves.
CaptureInput::~CaptureInput()
{
    prepareToBeDeleted();
}

QString CaptureInput::description() const
{
    return QStringLiteral("<CaptureInput %1>").arg(MirxName());
}

QString CaptureInput::statusText(int status)
{
    switch (status) {
    case Running: return QStringLiteral("Running!");
    case Ready: return QStringLiteral("Ready...");
    case UsedByOtherApp: return QStringLiteral("Used by other app");
    case Unplugged: return QStringLiteral("Unplugged");
    default: return {};
    }
}

PLCaptureDeviceInfo CaptureInput::device() const
{
    std::lock_guard g(controlLock_);
    return device_;
}

// Replaces the description and nothing else: an open stream isn't reopened, and whether the device
// counts as muxed or as a network stream stays as it was at construction.
void CaptureInput::setDevice(const PLCaptureDeviceInfo& device)
{
    std::lock_guard g(controlLock_);
    device_ = device;
}

QString CaptureInput::MirxName() const
{
    std::lock_guard g(controlLock_);
    return name_;
}

// Doesn't check that the name is free; loadSnapshot does that before calling. For a running input
// this means a full stop and start, so a recording ends too. The lock is let go before stop(),
// because stop() waits for a stream whose callbacks take the same lock.
void CaptureInput::setMirxName(const QString& name)
{
    if (deleted())
        return;
    {
        std::lock_guard g(controlLock_);
        if (name == name_)
            return;
    }
    // The tap is made anew under the new name.
    const bool wasRunning = status() == Running;
    if (wasRunning)
        stop();
    {
        std::lock_guard g(controlLock_);
        name_ = name;
    }
    // Its own sound is listed under its name.
    if (audioDevice_)
        PLAudioManager::defaultManager().renameDevice(audioDevice_, name, audioDevice_->deviceUID());
    if (wasRunning)
        start();
}

// Orders by name without regard to case and returns just the sign. A null other sorts first, and
// so does an input whose own name is null.
int CaptureInput::MirxNameCompare(const CaptureInput* other) const
{
    if (!other)
        return 1;
    const QString mine = MirxName();
    if (mine.isNull())
        return -1;
    const int c = mine.compare(other->MirxName(), Qt::CaseInsensitive);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

// The chosen format, or else the first one the device lists, or a default-constructed one if it
// lists none. start() calls this with controlLock_ already held, so that lock has to allow being
// taken again by the same thread.
PLCaptureFormat CaptureInput::videoDeviceFormat() const
{
    std::lock_guard g(controlLock_);
    if (formatChosen_)
        return format_;
    return device_.formats.isEmpty() ? PLCaptureFormat{} : device_.formats.front();
}

// Takes the format as given; loadControllerSnapshot checks first that the device offers it.
// Whether to restart is decided under the lock, but the restart runs outside it.
void CaptureInput::setVideoDeviceFormat(const PLCaptureFormat& format)
{
    bool restart = false;
    {
        std::lock_guard g(controlLock_);
        if (formatChosen_ && format == format_)
            return;
        format_ = format;
        formatChosen_ = true;
        restart = status() == Running;
    }
    // A running stream takes a new mode by opening again.
    if (restart) {
        stop();
        start();
    }
    // Needed for a stopped input, where start() hasn't done it.
    deriveSmootherFPS();
    smoother_->resetStream();
}

// Read without a lock because the completion handler of every converted frame asks for it.
bool CaptureInput::smoothFPS() const
{
    return smooth_.load(std::memory_order_acquire);
}

void CaptureInput::setSmoothFPS(bool on)
{
    {
        std::lock_guard g(smoothLock_);
        if (smooth_.load() == on)
            return;
        // Stored inside the lock so that two callers can't both see a change. Setting the same
        // value again returns early and leaves the smoother's stream alone.
        smooth_.store(on, std::memory_order_release);
    }
    smoother_->resetStream();
}

double CaptureInput::smootherIngestFPS() const
{
    return smoother_->ingestFPS();
}

// A rate is passed on when the format has a single frame duration: 0.02 for both ends gives 50. A
// range such as 1/60 to 1/30, or a duration of 0, gives 0, meaning no fixed rate.
void CaptureInput::deriveSmootherFPS()
{
    const PLCaptureFormat f = videoDeviceFormat();
    if (f.minFrameDuration > 0 && f.minFrameDuration == f.maxFrameDuration)
        smoother_->setIngestFPS(1.0 / f.minFrameDuration);
    else
        smoother_->setIngestFPS(0);
}

// Asks the stream itself, unlike status(), which is this input's own record. startRecording uses
// it to find out whether start() really got a stream.
bool CaptureInput::isRunning() const
{
    std::lock_guard g(controlLock_);
    return stream_ && stream_->status() == PLCaptureStatus::Running;
}

std::shared_ptr<PLTapSend> CaptureInput::sTap() const
{
    return liveTap_.load();
}

// The caller holds tapLock_. tap_ and liveTap_ are cleared together, as readers such as sTap look
// at liveTap_ without that lock and would otherwise go on getting the dropped tap.
void CaptureInput::dropTapLocked()
{
    if (tap_) {
        tap_->prepareToBeDeleted();
        tap_.reset();
        liveTap_.publish(nullptr);
    }
}

void CaptureInput::start()
{
    if (deleted())
        return;
    // Filled under the lock and passed on after it. It stays empty if the input was already
    // running, so the sound device is told once for each opened stream.
    std::optional<PLCapturedAudioFormat> soundFormat;
    {
        std::lock_guard g(controlLock_);
        if (status() != Running) {
            // Set before the stream is opened: frames may arrive before openWithAudio returns, and
            // frameArrived throws them away while this is false. The tap and the converter are
            // made first for the same reason.
            shouldBeRunning_ = true;
            dropped_ = 0;
            droppedLogged_ = false;
            {
                std::lock_guard t(tapLock_);
                if (!tap_) {
                    tap_ = PLTapSend::createWithVidInPtr(name_, shared_from_this());
                    liveTap_.publish(tap_);
                }
            }
            // Made once and kept over later stops and starts. Without a configured GPU device
            // there is no converter, and frameArrived then returns without doing anything.
            if (!scene_ && RenderProperties::global().isConfigured())
                scene_ = std::make_unique<SwizzleCapturedFrameConverter>(RenderProperties::global().device());
            PLCaptureStatus st = PLCaptureStatus::Failed;
            QString error;
            // The stream belongs to this input, so a strong reference in its callbacks would form
            // a cycle and the destructor would never run.
            std::weak_ptr<CaptureInput> weak = weak_from_this();
            // A muxed device's sound comes with the stream and goes with it.
            PLCaptureBackend::AudioHandler sound;
            // Stays empty for a device without its own sound. That is why audioArrived can use
            // audioDevice_ without checking it.
            if (audioDevice_)
                sound = [weak](const PLCapturedAudio& a) {
                    if (auto self = weak.lock())
                        self->audioArrived(a);
                };
            stream_ = backend_->openWithAudio(
                device_.uniqueID, videoDeviceFormat(),
                [weak](const PLCapturedFrame& f) {
                    if (auto self = weak.lock())
                        self->frameArrived(f);
                },
                std::move(sound),
                [weak](PLCaptureStatus s) {
                    if (auto self = weak.lock())
                        self->streamStatusChanged(s);
                },
                &st, &error);
            if (!stream_) {
                PLLog("\t\terr adding videoInput to session: %s", qPrintable(error));
                // Busy and unplugged are kept as a status the user can see; another failure is
                // only logged and the status stays as it was.
                if (st == PLCaptureStatus::Busy)
                    status_ = UsedByOtherApp;
                else if (st == PLCaptureStatus::Unplugged)
                    status_ = Unplugged;
                std::lock_guard t(tapLock_);
                dropTapLocked();
                shouldBeRunning_ = false;
                return;
            }
            deriveSmootherFPS();
            status_ = Running;
            // Sound is played through only if an output was chosen. One chosen later is switched
            // on by setAudioOutputUID.
            audioPassThru_->setActive(!audioPassThru_->audioOutputDeviceUID().isNull());
            if (audioDevice_)
                soundFormat = stream_->audioFormat();
        }
    }
    // Its sound's format is known before the first block: a recording started now has a track.
    if (soundFormat)
        audioDevice_->streamOpenedWithFormat(*soundFormat);
    postRunningChanged();
}

// Taken apart in steps: end the recording, take the stream out under the lock, wait for it without
// the lock, then reset status, play-through, smoother and tap. shouldBeRunning_ is cleared first,
// so frames that still arrive during the wait are dropped at the door.
void CaptureInput::stop()
{
    // A recording ends with its input and is still filed; the input stays stopped.
    stopRecording();
    std::unique_ptr<PLCaptureStream> stream;
    {
        std::lock_guard g(controlLock_);
        shouldBeRunning_ = false;
        stream = std::move(stream_);
    }
    // Waits for the stream's thread, outside the lock its frames may take.
    if (stream)
        stream->stop();
    stream.reset();
    {
        std::lock_guard g(controlLock_);
        // An unplugged device keeps showing so until it is listed again.
        if (status() != Unplugged)
            status_ = Ready;
        audioPassThru_->setActive(false);
        smoother_->resetStream();
        std::lock_guard t(tapLock_);
        dropTapLocked();
    }
    postRunningChanged();
}

// Runs once, whichever caller comes first; later calls return at the exchange. The order matters:
// the movie is finished first, then the stream is stopped, and the sound device is removed after
// that, because the stream may deliver sound to it until then.
void CaptureInput::prepareToBeDeleted()
{
    if (deleted_.exchange(true))
        return;
    std::unique_ptr<PLCaptureStream> stream;
    std::shared_ptr<CaptureInputMovie> movie;
    {
        std::lock_guard g(controlLock_);
        shouldBeRunning_ = false;
        stream = std::move(stream_);
        movie = std::move(movie_);
        shouldBeRecording_ = false;
    }
    // Taken away before finish(), so that frames completing from now on find no movie to be added
    // to.
    liveMovie_.publish(nullptr);
    if (movie)
        movie->finish();   // the file on disk is kept whole
    if (stream)
        stream->stop();
    {
        std::lock_guard g(controlLock_);
        audioPassThru_->prepareToBeDeleted();
    }
    // The stream is over: no sound reaches the device any more.
    if (audioDevice_) {
        PLAudioManager::defaultManager().removeDevice(audioDevice_);
        audioDevice_->prepareToBeDeleted();
    }
    std::lock_guard t(tapLock_);
    dropTapLocked();
}

// Called by the stream. Of the statuses it reports, just unplugged and failed matter here. The
// stream object isn't released in this place: it is stream_ itself that is calling, and stop() or
// the next start() replaces it.
void CaptureInput::streamStatusChanged(PLCaptureStatus s)
{
    if (s == PLCaptureStatus::Unplugged || s == PLCaptureStatus::Failed) {
        status_ = s == PLCaptureStatus::Unplugged ? Unplugged : Ready;
        shouldBeRunning_ = false;
        PLLog("\t\tVid In: \"%s\" %s", qPrintable(MirxName()), s == PLCaptureStatus::Unplugged ? "was unplugged" : "stopped streaming");
        // Its sound stops with it; the play-through is rebuilt on main, never on the stream's thread.
        std::weak_ptr<CaptureInput> weak = weak_from_this();
        // By the time this runs on the main thread the input may have been started again, so the
        // status is asked anew before the play-through is switched off or the recording ended.
        runOnMain([weak] {
            const auto self = weak.lock();
            if (!self || self->deleted())
                return;
            {
                std::lock_guard g(self->controlLock_);
                if (self->status() != Running)
                    self->audioPassThru_->setActive(false);
            }
            // A device gone in mid-recording leaves a whole file of what it gave.
            if (self->status() != Running)
                self->stopRecording();
        });
        NotificationCenter::defaultCenter().post(CaptureInputRunningChangedNotifcation, this);
    }
}

// Called by the stream for each frame. Checks that the frame can be laid out, takes a texture from
// the pool, lets the converter encode the work and passes the texture on once the GPU is done. A
// frame that can't be converted is counted and skipped; the stream goes on.
void CaptureInput::frameArrived(const PLCapturedFrame& frame)
{
    if (deleted() || !shouldBeRunning_)
        return;
    auto pool = PLMTLPool::global();
    if (!pool || !scene_)
        return;
    // Refused frames count as dropped before anything is taken for them.
    SwizzleShaderImageInfo info;
    size_t length = 0;
    QString why;
    // Counts each refused frame but logs the first one only; start() clears both, so a new run
    // logs again. why is captured by reference and holds the reason of whichever step failed.
    auto dropped = [&] {
        ++dropped_;
        if (!droppedLogged_.exchange(true))
            PLLog("ERR: unable to create buffer for frame of \"%s\": %s", qPrintable(MirxName()), qPrintable(why));
    };
    if (!SwizzleLayoutForCapturedFrame(frame, &info, &length, &why))
        return dropped();
    auto queue = RenderProperties::global().bgCmdQueue();
    auto texture = pool->bgra8TexSized(QSizeF(info.width, info.height));
    if (!queue || !texture)
        return;
    auto cb = queue->commandBuffer();
    std::shared_ptr<PLMTLBuffer> buffer;
    if (!cb)
        return;
    if (!scene_->convert(*pool, frame, texture, cb.get(), &buffer, &why))
        return dropped();
    // The device's timestamp travels with the texture, so the smoother and the movie get the time
    // of capture, not of conversion.
    texture->setTime(frame.pts);
    std::weak_ptr<CaptureInput> weak = weak_from_this();
    // Has to be added before commit. Holding buffer and texture here keeps both alive until the
    // GPU has finished with them, and nobody is given the texture before its content is complete.
    cb->addCompletedHandler([weak, buffer, texture] {
        auto self = weak.lock();
        if (!self || self->deleted())
            return;
        if (self->smoothFPS()) {
            // With smoothing on, the frame waits in the smoother until pushBufferToTap takes it
            // out.
            self->smoother_->ingestObject(texture);
        } else if (auto tap = self->sTap()) {
            tap->setBuffer(texture);
        }
        // The movie takes the device's frames, not the smoother's.
        if (const auto movie = self->liveMovie_.load())
            movie->appendFrame(texture);
    });
    cb->commit();
}

void CaptureInput::audioArrived(const PLCapturedAudio& audio)
{
    if (deleted() || !shouldBeRunning_)
        return;
    audioDevice_->receivedCapturedAudio(audio);
}

// The other half of smoothing: takes the frame the smoother has ready and sets it on the tap. With
// smoothing off the completion handler has already done that. If no frame is due, the tap keeps
// the one it has.
void CaptureInput::pushBufferToTap()
{
    if (!smoothFPS())
        return;
    // The cast is sound because frameArrived is what fills the smoother, and it puts in textures
    // of this type.
    auto frame = std::static_pointer_cast<PLMTLTextureImage>(smoother_->vendObject());
    if (!frame)
        return;
    if (const auto tap = liveTap_.borrow())
        tap->setBuffer(frame);
}

void CaptureInput::postRunningChanged()
{
    NotificationCenter::defaultCenter().post(CaptureInputRunningChangedNotifcation, this);
}

// All three have to hold: own sound, the model ID of an iOS device and a transport other than USB.
// The transport string has four characters, so the space at its end counts.
bool CaptureInput::videoDeviceIsNetworkStream(const PLCaptureDeviceInfo& device)
{
    return device.muxed && device.transport != QLatin1String("usb ") && device.modelID == QLatin1String("iOS Device");
}

CaptureInputAudioChoice CaptureInput::audioChoice() const
{
    std::lock_guard g(audioLock_);
    return chosenAudio_;
}

// audioLock_ is let go before resolving, because _updateResolvedAudio takes resolveLock_ first and
// audioLock_ inside it. Calling it with audioLock_ held would turn that order round.
void CaptureInput::setAudioChoice(const CaptureInputAudioChoice& choice)
{
    if (deleted())
        return;
    {
        std::lock_guard g(audioLock_);
        chosenAudio_ = choice;
    }
    _updateResolvedAudio();
}

QString CaptureInput::pairedAudioUID() const
{
    std::lock_guard g(audioLock_);
    return pairedUID_;
}

void CaptureInput::setPairedAudioUID(const QString& uid, bool nonCameraDevice)
{
    if (deleted())
        return;
    {
        std::lock_guard g(audioLock_);
        pairedUID_ = uid;
        // A null UID clears the flag as well, whatever the caller passes, so "not a camera
        // microphone" can't outlive its pairing.
        pairedIsNonCameraDevice_ = !uid.isNull() && nonCameraDevice;
    }
    _updateResolvedAudio();
}

// For when devices come, go or are renamed: a picked input may be back under its UID, or another
// of the same name may have to stand in.
void CaptureInput::audioInputsChanged()
{
    if (deleted())
        return;
    _updateResolvedAudio();
}

QString CaptureInput::resolvedAudioInputUID() const
{
    if (deleted())
        return {};
    std::lock_guard g(controlLock_);
    return resolvedUID_;
}

bool CaptureInput::audioIsNonCameraDevice() const
{
    return !deleted() && resolvedIsNonCameraDevice_.load();
}

bool CaptureInput::audioIsNetworkStream() const
{
    return !deleted() && resolvedIsNetworkStream_.load();
}

// Lists the visible inputs that a user can choose: those still alive, with a UID, and not the
// entry for the system default. An input without a display name is listed under its device name.
QList<CaptureInputAudioChoice> CaptureInput::pickableAudioInputs()
{
    QList<CaptureInputAudioChoice> out;
    for (const auto& d : PLAudioManager::defaultManager().visibleInputs()) {
        if (!d || d->deleted() || d->deviceUID().isNull())
            continue;
        // The system's default input follows whatever device is the default: no device to pick.
        if (const auto hw = std::dynamic_pointer_cast<PLAudioHardwareDevice>(d); hw && hw->defaultInput())
            continue;
        const QString name = d->MirxName();
        out.append(CaptureInputAudioChoice::deviceWithUID(d->deviceUID(), name.isNull() ? d->deviceName() : name));
    }
    return out;
}

// Finds the connected input for a stored pick, by UID first and then by name, and returns null if
// neither is there. Called with resolveLock_ held and audioLock_ free, as it takes the latter
// itself.
QString CaptureInput::_connectedInputUIDForPick(const CaptureInputAudioChoice& choice)
{
    const auto pickable = pickableAudioInputs();
    for (const auto& p : pickable) {
        if (p.deviceUID() != choice.deviceUID())
            continue;
        // The stored name follows the device's current one.
        if (!p.deviceName().isNull() && p.deviceName() != choice.deviceName()) {
            std::lock_guard g(audioLock_);
            // The list was read without the lock, so the choice may have been replaced meanwhile;
            // the newer one must not be overwritten. If "Mic" was renamed to "Mic 2", the stored
            // pick becomes "Mic 2" under the same UID.
            if (chosenAudio_ == choice)
                chosenAudio_ = p;
        }
        return p.deviceUID();
    }
    // Gone under its UID: an input of the same name stands in, the choice stays as it was.
    if (!choice.deviceName().isNull())
        for (const auto& p : pickable)
            if (p.deviceName() == choice.deviceName())
                return p.deviceUID();
    return {};
}

// Turns the user's choice and the pairing into the one UID used for play-through and recording.
// resolveLock_ lets one thread resolve at a time, so an older result can't overwrite a newer one.
// It takes controlLock_ inside, so callers must not hold that lock. A choice that is neither a
// device nor the camera's own audio leaves the UID null, meaning silence.
void CaptureInput::_updateResolvedAudio()
{
    bool changed = false;
    {   // told after the resolve lock is let go: an observer may resolve again
        std::lock_guard one(resolveLock_);
        CaptureInputAudioChoice choice;
        QString paired;
        bool pairedNonCamera = false;
        {
            std::lock_guard g(audioLock_);
            choice = chosenAudio_;
            paired = pairedUID_;
            pairedNonCamera = pairedIsNonCameraDevice_;
        }
        QString uid;
        bool nonCamera = false;
        bool network = false;
        if (choice.mode() == CaptureInputAudioChoice::Device) {
            uid = _connectedInputUIDForPick(choice);
        } else if (choice.mode() == CaptureInputAudioChoice::CameraAudio) {
            uid = paired;
            nonCamera = !paired.isNull() && pairedNonCamera;
            network = !paired.isNull() && deviceIsNetworkStream_;
        }
        {
            std::lock_guard g(controlLock_);
            // Null and empty compare as equal in QString, so the null check stands beside the
            // comparison to catch a change between the two.
            if (uid.isNull() != resolvedUID_.isNull() || uid != resolvedUID_) {
                resolvedUID_ = uid;
                audioPassThru_->setAudioInputDeviceUID(uid);
                changed = true;
            }
        }
        // Checked apart from the UID: if the user picks by hand the very input that was paired as
        // a capture card's digital audio, the UID stays the same but the flag goes from true to
        // false, and observers have to hear of it.
        if (nonCamera != resolvedIsNonCameraDevice_.load() || network != resolvedIsNetworkStream_.load()) {
            resolvedIsNonCameraDevice_ = nonCamera;
            resolvedIsNetworkStream_ = network;
            changed = true;
        }
    }
    if (changed)
        NotificationCenter::defaultCenter().post(CaptureInputAudioSourceChangedNotification, this);
}

// A null UID switches the play-through off. While the input is stopped the output is just
// remembered, and start() switches it on.
void CaptureInput::setAudioOutputUID(const QString& uid)
{
    if (deleted())
        return;
    std::lock_guard g(controlLock_);
    audioPassThru_->setAudioOutputDeviceUID(uid);
    audioPassThru_->setActive(status() == Running && !uid.isNull());
}

QString CaptureInput::audioOutputUID() const
{
    std::lock_guard g(controlLock_);
    return audioPassThru_->audioOutputDeviceUID();
}

QString CaptureInput::audioOutputName() const
{
    std::lock_guard g(controlLock_);
    return outputName_;
}

void CaptureInput::setAudioOutputName(const QString& name)
{
    if (deleted())
        return;
    std::lock_guard g(controlLock_);
    outputName_ = name;
}

double CaptureInput::playThruVolume() const
{
    std::lock_guard g(controlLock_);
    return playThruVolume_;
}

bool CaptureInput::playThruMuted() const
{
    std::lock_guard g(controlLock_);
    return playThruMuted_;
}

// The level and the mute are stored apart: 0.6 with mute sends 0 to the play-through but keeps
// 0.6, so unmuting brings it back. Values out of range are clamped, 1.7 to 1.0.
void CaptureInput::setPlayThruVolume(double volume, bool muted)
{
    if (deleted())
        return;
    // A stored volume that is no number plays at full volume, as a project without one does.
    if (!std::isfinite(volume))
        volume = 1.0;
    std::lock_guard g(controlLock_);
    playThruVolume_ = std::clamp(volume, 0.0, 1.0);
    playThruMuted_ = muted;
    audioPassThru_->setVolume(muted ? 0.0 : playThruVolume_);
}

// Null if no sound is resolved or its device isn't connected. The second check is needed because
// the manager finds devices by UID whatever their kind, and this one has to be an input.
std::shared_ptr<PLAudioDevice> CaptureInput::associatedAudioDevice()
{
    const QString uid = resolvedAudioInputUID();
    if (uid.isNull())
        return nullptr;
    auto& manager = PLAudioManager::defaultManager();
    auto device = manager.deviceWithUID(uid);
    if (!device || !manager.inputs().lockContainsObject(device))
        return nullptr;
    return device;
}

// An input without an ID gives an empty map, which loadSnapshot ignores.
QVariantMap CaptureInput::createSnapshot() const
{
    std::lock_guard g(controlLock_);
    if (device_.uniqueID.isEmpty())
        return {};
    QVariantMap s{{QStringLiteral("uniqueID"), device_.uniqueID},
                  {QStringLiteral("running"), status() == Running},
                  {QStringLiteral("smooth"), smoothFPS()}};
    if (!name_.isEmpty())
        s.insert(QStringLiteral("MirxName"), name_);
    s.insert(QStringLiteral("controller"), createControllerSnapshotLocked());
    return s;
}

QVariantMap CaptureInput::createControllerSnapshot() const
{
    std::lock_guard g(controlLock_);
    return createControllerSnapshotLocked();
}

// The caller holds controlLock_. audioChoice() takes audioLock_ inside it, so no code may take the
// two in the opposite order.
QVariantMap CaptureInput::createControllerSnapshotLocked() const
{
    // The record button is stored as shown, but a loaded snapshot never starts a recording.
    QVariantMap controller{{QStringLiteral("audioSource"), audioChoice().snapshot()},
                           {QStringLiteral("recordButton"), shouldBeRecording_ || movie_ != nullptr},
                           {QStringLiteral("stillImageButton"), false}};
    if (!pagePath_.isEmpty())
        controller.insert(QStringLiteral("pagesPopUpButton"), QVariantMap{{QStringLiteral("path"), pagePath_}});
    if (const QString out = audioPassThru_->audioOutputDeviceUID(); !out.isNull())
        controller.insert(QStringLiteral("audioOutputsPopUpButton"),
                          QVariantMap{{QStringLiteral("uid"), out}, {QStringLiteral("title"), outputName_}});
    controller.insert(QStringLiteral("audioOutputVolumeSlider"), playThruVolume_);
    controller.insert(QStringLiteral("audioOutputMuteButton"), playThruMuted_);
    // Written just when a format was chosen, so that an untouched input keeps following the
    // device's first format. The order of the five values is fixed: loadControllerSnapshot reads
    // them by position.
    if (formatChosen_)
        controller.insert(QStringLiteral("format"), QVariantList{format_.pixelFormat, format_.width, format_.height,
                                                                 format_.minFrameDuration, format_.maxFrameDuration});
    return controller;
}

// Restores the name, smoothing and controller settings and deals with running last, so that the
// stream is opened once with the stored format and sound. A snapshot without "running" leaves the
// stream's state alone, while one without "smooth" turns smoothing off.
void CaptureInput::loadSnapshot(const QVariantMap& s)
{
    if (s.isEmpty() || deleted())
        return;
    const QVariant name = s.value(QStringLiteral("MirxName"));
    if (name.typeId() == QMetaType::QString && name.toString() != MirxName()) {
        const QString wanted = name.toString();
        // The stored name wins: another input that has it is renamed first, after its own device,
        // so two inputs don't share a name.
        if (auto other = ProjVideoInputs::captureInputWithMirxName(wanted); other && other.get() != this)
            other->setMirxName(ProjVideoInputs::createUniqueNameForDeviceName(other->deviceName()));
        setMirxName(wanted);
    }
    setSmoothFPS(s.value(QStringLiteral("smooth")).toBool());
    loadControllerSnapshot(s.value(QStringLiteral("controller")).toMap());
    if (s.contains(QStringLiteral("running"))) {
        if (s.value(QStringLiteral("running")).toBool())
            start();
        else
            stop();
    }
}

// Missing entries don't all act alike: no audio source means no sound, no output means no
// play-through and no volume means full volume, but a missing page or format leaves the present
// one.
void CaptureInput::loadControllerSnapshot(const QVariantMap& controller)
{
    if (deleted())
        return;
    const QVariant audio = controller.value(QStringLiteral("audioSource"));
    setAudioChoice(audio.typeId() == QMetaType::QVariantMap ? CaptureInputAudioChoice::choiceFromSnapshot(audio)
                                                            : CaptureInputAudioChoice::noSound());
    const QVariantMap out = controller.value(QStringLiteral("audioOutputsPopUpButton")).toMap();
    const QVariant uid = out.value(QStringLiteral("uid"));
    setAudioOutputName(out.value(QStringLiteral("title")).toString());
    setAudioOutputUID(uid.typeId() == QMetaType::QString ? uid.toString() : QString());
    const QVariant volume = controller.value(QStringLiteral("audioOutputVolumeSlider"));
    setPlayThruVolume(volume.canConvert<double>() ? volume.toDouble() : 1.0,
                      controller.value(QStringLiteral("audioOutputMuteButton")).toBool());
    const QVariant page = controller.value(QStringLiteral("pagesPopUpButton"));
    if (page.typeId() == QMetaType::QVariantMap) {
        const QVariant path = page.toMap().value(QStringLiteral("path"));
        setDestinationPagePath(path.typeId() == QMetaType::QString ? path.toString() : QString());
    }
    const QVariantList f = controller.value(QStringLiteral("format")).toList();
    // Five values in the order that createControllerSnapshotLocked writes: pixel format, width,
    // height, shortest and longest frame duration. A list of another length is ignored.
    if (f.size() == 5) {
        const PLCaptureFormat want{f[0].toUInt(), f[1].toInt(), f[2].toInt(), f[3].toDouble(), f[4].toDouble()};
        // Only a mode the device offers.
        if (device().formats.contains(want))
            setVideoDeviceFormat(want);
    }
}

// ---------------------------------------------------------------- movies and stills

QString CaptureInput::captureDestination()
{
    QString dir = UserDefaults::standardUserDefaults().stringForKey(QStringLiteral("PLCaptureDefaultDestination"));
    if (dir.isEmpty())
        dir = QStandardPaths::writableLocation(QStandardPaths::MoviesLocation);
    // Expands the home folder by hand, since Qt's file functions don't: "~/Clips" loses its first
    // character and becomes the home path plus "/Clips". A form such as "~name/Clips" is left as
    // it is.
    if (dir == u'~' || dir.startsWith(QStringLiteral("~/")))
        dir = QDir::homePath() + dir.mid(1);
    // Created on demand, so that the first movie or still has a folder to go to.
    if (!dir.isEmpty() && !QFileInfo::exists(dir))
        QDir().mkpath(dir);
    return dir;
}

void CaptureInput::postRecordingChanged()
{
    NotificationCenter::defaultCenter().post(CaptureInputRecordingChangedNotification, this);
}

// Checks, builds a request, starts the movie and publishes it last. Each way of giving up after
// the first checks posts the recording notification, so that a record button already shown as
// pressed can go back.
void CaptureInput::startRecording()
{
    if (!isMainThread()) {
        runOnMain([weak = weak_from_this()] {
            if (const auto self = weak.lock())
                self->startRecording();
        });
        return;
    }
    if (deleted())
        return;
    {
        std::lock_guard g(controlLock_);
        if (shouldBeRecording_ || movie_)
            return;   // one movie at a time; a finishing one is still this input's
    }
    // Recording starts the device if need be. start() reports no failure itself, hence the
    // isRunning check that follows.
    if (status() != Running)
        start();
    if (!isRunning()) {
        PLLog("err: %s, %s is not running: nothing is recorded", __func__, qPrintable(description()));
        postRecordingChanged();
        return;
    }
    const QString path = VideoInSeams::captureFilePath(captureDestination(), MirxName(), QStringLiteral("mov")).value_or(QString());
    if (path.isEmpty()) {
        PLLog("err: %s, no movie path for %s", __func__, qPrintable(description()));
        postRecordingChanged();
        return;
    }
    const PLCaptureFormat format = videoDeviceFormat();
    const std::weak_ptr<CaptureInput> weak = weak_from_this();
    CaptureInputMovieRequest request;
    request.path = path;
    request.size = QSize(format.width, format.height);
    // The highest rate the format allows: a shortest duration of 0.04 gives 25. With no duration
    // known it is 0.
    request.fps = format.minFrameDuration > 0 ? 1.0 / format.minFrameDuration : 0;
    // Null when no sound is resolved or its device is gone.
    request.sound = associatedAudioDevice();
    // Both callbacks hold a weak reference, so a movie that is still being written doesn't keep
    // its input alive.
    request.frameWritten = [weak] {
        if (const auto self = weak.lock())
            self->_recordingFrameWritten();
    };
    request.finished = [weak](const QString& written, const QString& error) {
        if (const auto self = weak.lock())
            self->_recordingFinished(written, error);
    };
    const auto movie = VideoInSeams::startCaptureMovie(request).value_or(nullptr);
    if (!movie) {
        PLLog("err: %s, no movie could be started at %s", __func__, qPrintable(path));
        postRecordingChanged();
        return;
    }
    {
        std::lock_guard g(controlLock_);
        shouldBeRecording_ = true;
        movie_ = movie;
    }
    recordStartNs_ = steadyNs();
    recordedFrames_ = 0;
    // Last, after movie_, the start time and the counter are set: from here on completion handlers
    // add frames, and frameWritten may begin to count them.
    liveMovie_.publish(movie);
    postRecordingChanged();
}

// Asks the movie to finish but doesn't forget it: movie_ stays until _recordingFinished is called.
// Until then isRecording is true and startRecording refuses a second movie.
void CaptureInput::stopRecording()
{
    if (!isMainThread()) {
        runOnMain([weak = weak_from_this()] {
            if (const auto self = weak.lock())
                self->stopRecording();
        });
        return;
    }
    std::shared_ptr<CaptureInputMovie> movie;
    {
        std::lock_guard g(controlLock_);
        movie = movie_;
    }
    if (!movie)
        return;
    liveMovie_.publish(nullptr);   // no frame after the press
    movie->finish();
    postRecordingChanged();
}

bool CaptureInput::isRecording() const
{
    std::lock_guard g(controlLock_);
    return shouldBeRecording_ || movie_ != nullptr;
}

// Nanoseconds since the start as seconds: 2500000000 gives 2.5. A start of 0 means that no
// recording runs. The max keeps the result from going below 0 if a new start time is stored
// between the two reads.
double CaptureInput::recordingSeconds() const
{
    const qint64 start = recordStartNs_.load();
    if (!start || !isRecording())
        return 0;
    return double(std::max<qint64>(0, steadyNs() - start)) / 1e9;
}

void CaptureInput::_recordingFrameWritten()
{
    recordedFrames_.fetch_add(1);
    // Bundles the notifications: if ten frames are written before the main thread gets round to
    // it, the count goes up by ten and one notification is posted. The flag is cleared before
    // posting, so a frame written during the post queues the next one.
    if (counterQueued_.exchange(true))
        return;
    runOnMain([weak = weak_from_this()] {
        if (const auto self = weak.lock()) {
            self->counterQueued_ = false;
            NotificationCenter::defaultCenter().post(CaptureInputRecordingCounterNotification, self.get());
        }
    });
}

// The end of a recording, whether by stopRecording or because the movie ended by itself; that is
// why liveMovie_ is cleared here too. A movie with an error is logged and not filed.
void CaptureInput::_recordingFinished(const QString& path, const QString& error)
{
    std::shared_ptr<CaptureInputMovie> movie;
    {
        std::lock_guard g(controlLock_);
        shouldBeRecording_ = false;
        // Moved into a local variable, so that the last reference may go when the function returns
        // and not while controlLock_ is held.
        movie = std::move(movie_);
    }
    liveMovie_.publish(nullptr);
    recordStartNs_ = 0;
    if (!error.isEmpty())
        PLLog("err: %s, %s", __func__, qPrintable(error));
    else if (QFileInfo::exists(path))
        fileDidWriteToPath(path);
    postRecordingChanged();
}

// Saves the frame that the tap holds at this moment as a PNG. Without a tap, as on a stopped
// input, or before the first frame there is nothing to save, and the result is false.
bool CaptureInput::captureStillImage()
{
    if (deleted())
        return false;
    const auto tap = sTap();
    const auto frame = tap ? tap->allocAndSafelyGetBuffer() : nullptr;
    if (!frame) {
        PLLog("err:%s allocAndSafelyGetBuffer", __func__);
        return false;
    }
    const QImage image = CreateCGImageRefFromResizedPLMTLTextureImage(frame, frame->srcRect().size().toSize());
    if (image.isNull()) {
        PLLog("ERR: cgImg NULL for %s in %s", qPrintable(description()), __func__);
        return false;
    }
    const QString path = VideoInSeams::captureFilePath(captureDestination(), MirxName(), QStringLiteral("png")).value_or(QString());
    if (path.isEmpty()) {
        PLLog("ERR: dest NULL for %s in %s", qPrintable(description()), __func__);
        return false;
    }
    // QSaveFile writes to a temporary file and puts it in place at commit, so a failed save leaves
    // no half-written picture under the final name.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || !image.save(&file, "PNG") || !file.commit()) {
        PLLog("ERR: failed to finalize dest in %s", __func__);
        return false;
    }
    if (!QFileInfo::exists(path)) {
        PLLog("err: file did not exist at %s on _captureStillImageToPath:", qPrintable(path));
        return false;
    }
    fileDidWriteToPath(path);
    return true;
}

QString CaptureInput::destinationPagePath() const
{
    std::lock_guard g(controlLock_);
    return pagePath_;
}

void CaptureInput::setDestinationPagePath(const QString& path)
{
    if (deleted())
        return;
    std::lock_guard g(controlLock_);
    pagePath_ = path;
}

// Puts a finished movie or still on the chosen media page, or on the first page if none was chosen
// or the chosen one is gone. Pages are used on the main thread, so a call from elsewhere is
// queued. With no page controller or no page, the file stays in the capture folder.
void CaptureInput::fileDidWriteToPath(const QString& path)
{
    if (path.isEmpty())
        return;
    if (!isMainThread()) {
        runOnMain([weak = weak_from_this(), path] {
            if (const auto self = weak.lock())
                self->fileDidWriteToPath(path);
        });
        return;
    }
    const auto pages = PLPageController::defaultController();
    if (!pages)
        return;
    std::shared_ptr<PLMediaPage> page;
    // Looked up in the page list: a page lives there only, never on disk.
    if (const QString chosen = destinationPagePath(); !chosen.isEmpty())
        for (const auto& p : pages->pages())
            if (p && !p->deleted() && p->filePath() == chosen) {
                page = p;
                break;
            }
    if (!page)
        page = pages->firstPage();
    if (page)
        page->moveFilesAtPaths({path}, -1);
}
