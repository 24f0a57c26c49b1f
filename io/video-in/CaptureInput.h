#pragma once
// A capture device as a live input: while it runs, each frame the device delivers is copied into a
// pooled buffer, unpacked to a texture on the background command queue, and handed from the GPU's
// completion to its tap (named with its display name) or, with smoothing on, to the smoother that
// the canvas's upkeep drains once per frame (pushBufferToTap, on the render thread). start and
// stop belong to the main thread; frames arrive on the device's stream thread. The tap is read
// through a published pointer: neither the GPU's completion nor the render pass takes a lock of
// the input for it.
// Its sound: the user's audio choice and the registry's pairing resolve to one audio input of the
// audio engine at any moment (on the thread that changes either, in practice the main thread);
// that input goes with the input's video to whoever plays its tap, and is played through to an
// output device while the input runs. A muxed device's own sound is an input of the audio engine
// of its own (audioDevice: the input's name, the device's unique ID, so "Camera Audio" plays it),
// registered from the input's making to its teardown and fed from the stream while it runs.
// Recording: while a movie is open every converted frame is handed to it from the GPU's
// completion (the movie writer of the recorder's folder, through VideoInSeams), with the sound
// input the audio resolved to when it started (none: video only); stills are the
// tap's newest frame as PNG. Both go to the capture folder and are filed into a media-bin page.
#include "audio/PLAVFAudioDevice.h"
#include "control/routing/PLAssociatedAudioSource.h"
#include "io/video-in/CaptureInputAudioChoice.h"
#include "platform/basics/PLPublished.h"
#include "platform/capture/PLCaptureBackend.h"
#include "platform/foundation/MirxObject.h"

#include <QList>
#include <QVariantMap>

#include <atomic>
#include <memory>
#include <mutex>

class CaptureInputMovie;
class PLAudioBackend;
class PLAudioPassThru;
class PLFPSSmooth;
class PLTapSend;
class SwizzleCapturedFrameConverter;

inline const QString CaptureInputRunningChangedNotifcation = QStringLiteral("CaptureInputRunningChangedNotifcation");
// Object: the CaptureInput*, on main, when a recording started or ended.
inline const QString CaptureInputRecordingChangedNotification = QStringLiteral("CaptureInputRecordingChangedNotification");
// Object: the CaptureInput*, on main, as a recording's frames are written (at most one queued).
inline const QString CaptureInputRecordingCounterNotification = QStringLiteral("CaptureInputRecordingCounterNotification");
// Object: the CaptureInput*, after its resolved audio input or one of its flags changed.
inline const QString CaptureInputAudioSourceChangedNotification = QStringLiteral("CaptureInputAudioSourceChangedNotification");

class CaptureInput : public MirxObject,
                     public PLAssociatedAudioSource,
                     public PLAVFAudioCaptureSource,
                     public std::enable_shared_from_this<CaptureInput> {
public:
    enum Status { Running = 1, Ready = 2, UsedByOtherApp = 3, Unplugged = 4 };

    // Null without a device ID. The name is made unique across the registry's inputs. A muxed
    // device's sound device is made and added to the audio engine's inputs.
    static std::shared_ptr<CaptureInput> create(const PLCaptureDeviceInfo& device, std::shared_ptr<PLCaptureBackend> backend);
    CaptureInput(const PLCaptureDeviceInfo& device, std::shared_ptr<PLCaptureBackend> backend);
    ~CaptureInput() override;

    QString description() const override;   // "<CaptureInput name>"
    static QString statusText(int status);  // "Running!", "Ready...", "Used by other app", "Unplugged"

    void start() override;
    void stop();
    bool isRunning() const override;
    int status() const { return status_.load(); }
    // Also takes a muxed device's sound device out of the audio engine and tears it down.
    void prepareToBeDeleted();
    bool deleted() const { return deleted_.load(); }

    QString uniqueID() const { return device_.uniqueID; }
    QString deviceName() const { return device_.localizedName; }
    PLCaptureDeviceInfo device() const;
    void setDevice(const PLCaptureDeviceInfo& device);   // the same device listed again (formats may change)
    QString MirxName() const;
    // A running input opens again under the new name; a muxed device's sound device takes it too.
    void setMirxName(const QString& name);
    int MirxNameCompare(const CaptureInput* other) const;

    PLCaptureFormat videoDeviceFormat() const;   // the chosen one, else the device's first
    void setVideoDeviceFormat(const PLCaptureFormat& format);
    bool smoothFPS() const;
    void setSmoothFPS(bool on);
    double smootherIngestFPS() const;

    void pushBufferToTap();
    std::shared_ptr<PLTapSend> sTap() const;

    // Sound. Each setter is ignored once deleted and resolves the audio again.
    CaptureInputAudioChoice audioChoice() const;
    void setAudioChoice(const CaptureInputAudioChoice& choice);
    QString pairedAudioUID() const;
    // The non-camera flag is kept only with a UID.
    void setPairedAudioUID(const QString& uid, bool nonCameraDevice);
    void audioInputsChanged();
    // Null and false once deleted.
    QString resolvedAudioInputUID() const;
    bool audioIsNonCameraDevice() const;
    bool audioIsNetworkStream() const;
    // A muxed device's own sound as an input of the audio engine; null for any other device.
    std::shared_ptr<PLAVFAudioDevice> audioDevice() const { return audioDevice_; }
    // The own sound device when the resolved UID is the device's, else the audio engine's input
    // for the resolved UID; null when the engine doesn't list it.
    std::shared_ptr<PLAudioDevice> associatedAudioDevice() override;
    // One named choice per visible input of the audio engine that has a UID, in its order.
    static QList<CaptureInputAudioChoice> pickableAudioInputs();
    // Play-through of the resolved input to an output device (the audio system's UIDs): active
    // while the input runs and an output is set. Each setter is ignored once deleted.
    void setAudioOutputUID(const QString& uid);
    QString audioOutputUID() const;
    // The output's name as last chosen, so a project shows it while the device is away.
    QString audioOutputName() const;
    void setAudioOutputName(const QString& name);
    // The panel's volume (0 to 1) and mute: the play-through plays at 0 while muted, else at the
    // volume. Kept here so that a project plays through without the panel being made.
    double playThruVolume() const;
    bool playThruMuted() const;
    void setPlayThruVolume(double volume, bool muted);
    // Inputs made from now on play through this audio system (default: the built-in devices').
    static void setPassThruBackend(std::shared_ptr<PLAudioBackend> backend);
    const PLAudioPassThru& audioPassThru() const { return *audioPassThru_; }
    bool deviceIsMuxed() const { return deviceIsMuxed_; }
    bool deviceIsNetworkStream() const { return deviceIsNetworkStream_; }
    // A muxed device from a phone or tablet over the network.
    static bool videoDeviceIsNetworkStream(const PLCaptureDeviceInfo& device);

    // "controller" holds the audio choice under "audioSource" (a snapshot without it, from older
    // projects, loads as no sound), the play-through output under "audioOutputsPopUpButton"
    // ({"uid", "title"}, absent for none), its volume under "audioOutputVolumeSlider" and its
    // mute under "audioOutputMuteButton".
    QVariantMap createSnapshot() const;
    void loadSnapshot(const QVariantMap& snapshot);
    // The "controller" part alone (the panel's snapshot).
    QVariantMap createControllerSnapshot() const;
    void loadControllerSnapshot(const QVariantMap& controller);

    // Movies and stills: the user default "PLCaptureDefaultDestination", else the videos folder;
    // "~" expanded. Made when missing.
    static QString captureDestination();
    // Main thread (sent there from elsewhere). A stopped input is started first; one that still
    // does not run records nothing. The movie is filed when it is finished.
    void startRecording();
    // Ends the movie after the frames already taken; the input keeps running.
    void stopRecording();
    bool isRecording() const;
    // Seconds since the recording started; 0 when not recording.
    double recordingSeconds() const;
    // Frames taken into the current (or last) movie.
    int recordedFrames() const { return recordedFrames_.load(); }
    // The tap's newest frame as a PNG in the capture folder, filed into the page. False (logged)
    // when nothing was written. Main thread.
    bool captureStillImage();
    // The media-bin page that receives new files, by its path in the page list; empty: the first.
    QString destinationPagePath() const;
    void setDestinationPagePath(const QString& path);
    // Appends the file to the chosen page, or to the first page when none is chosen or it is gone.
    // Main thread (queued there from elsewhere).
    void fileDidWriteToPath(const QString& path);

    // Frames dropped as malformed since start (one log line each start).
    int droppedFrames() const { return dropped_.load(); }

private:
    void frameArrived(const PLCapturedFrame& frame);
    void audioArrived(const PLCapturedAudio& audio);
    void streamStatusChanged(PLCaptureStatus status);
    void deriveSmootherFPS();
    void postRunningChanged();
    void _updateResolvedAudio();
    QVariantMap createControllerSnapshotLocked() const;
    QString _connectedInputUIDForPick(const CaptureInputAudioChoice& choice);
    void _recordingFinished(const QString& path, const QString& error);
    void _recordingFrameWritten();
    void postRecordingChanged();

    const std::shared_ptr<PLCaptureBackend> backend_;
    mutable std::recursive_mutex controlLock_;
    PLCaptureDeviceInfo device_;
    QString name_;
    PLCaptureFormat format_;
    bool formatChosen_ = false;
    std::unique_ptr<PLCaptureStream> stream_;
    std::atomic<int> status_{Ready};
    std::atomic<bool> deleted_{false};
    std::atomic<bool> shouldBeRunning_{false};
    void dropTapLocked();
    std::shared_ptr<PLTapSend> tap_;   // under tapLock_, which orders the changes
    mutable std::mutex tapLock_;
    PLPublished<PLTapSend> liveTap_;   // tap_ as the frame threads and the render pass read it
    std::shared_ptr<PLFPSSmooth> smoother_;
    std::mutex smoothLock_;             // orders changes; the render thread reads smooth_ alone
    std::atomic<bool> smooth_{false};
    std::unique_ptr<SwizzleCapturedFrameConverter> scene_;   // used on the stream thread only
    // Sound. audioLock_ guards the choice and the pairing, controlLock_ the resolved UID and the
    // play-through; resolveLock_ comes before both, and audioLock_ may be taken under controlLock_,
    // never the other way round.
    const bool deviceIsMuxed_;
    const bool deviceIsNetworkStream_;
    std::shared_ptr<PLAVFAudioDevice> audioDevice_;   // set once by create, before any stream
    mutable std::mutex audioLock_;
    CaptureInputAudioChoice chosenAudio_ = CaptureInputAudioChoice::cameraAudio();
    QString pairedUID_;
    bool pairedIsNonCameraDevice_ = false;
    QString resolvedUID_;
    std::unique_ptr<PLAudioPassThru> audioPassThru_;   // its input, output and volume under controlLock_
    QString outputName_;                               // under controlLock_, as the three below
    double playThruVolume_ = 1.0;
    bool playThruMuted_ = false;
    std::atomic<bool> resolvedIsNonCameraDevice_{false};
    std::atomic<bool> resolvedIsNetworkStream_{false};
    std::mutex resolveLock_;   // one resolution at a time, so the change is posted once
    std::atomic<int> dropped_{0};
    std::atomic<bool> droppedLogged_{false};
    // Recording: the mode and the movie under controlLock_; the movie as the GPU's completion reads it.
    bool shouldBeRecording_ = false;
    std::shared_ptr<CaptureInputMovie> movie_;
    PLPublished<CaptureInputMovie> liveMovie_;
    std::atomic<qint64> recordStartNs_{0};
    std::atomic<bool> counterQueued_{false};
    std::atomic<int> recordedFrames_{0};
    QString pagePath_;   // under controlLock_
};
