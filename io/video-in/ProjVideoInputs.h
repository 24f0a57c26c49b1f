#pragma once
// The registry of live video inputs and the Video Inputs pane's model. Class level: the capture
// inputs (sorted by name after each reload), names unique across them, lookups by ID and name.
// The instance keeps the inputs in step with the capture backend's devices, restores saved inputs
// when their device appears, and saves and restores which inputs exist and run ("_vidins").
// Entries of kinds this build has no inputs for are kept and written back, so a project made where
// they ran loses none of their settings. Any thread (a lock per registry).
#include <QList>
#include <QMap>
#include <QString>
#include <QSet>
#include <QVariantMap>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

class CaptureInput;
class DisplayInput;
class DisplayVidInputsCtrlr;
class PLCaptureBackend;
class WindowInput;
class WindowVidInputsCtrlr;

inline const QString VideoInputDevicesReloaded = QStringLiteral("VideoInputDevicesReloaded");
// Object: the registry, after it handed its capture inputs new pairings (their sound menus follow).
inline const QString CameraAudioPairedNotification = QStringLiteral("CameraAudioPairedNotification");

class ProjVideoInputs : public std::enable_shared_from_this<ProjVideoInputs> {
public:
    static std::shared_ptr<ProjVideoInputs> mainInstance();
    // The backend defaults to PLCaptureBackend::shared().
    explicit ProjVideoInputs(std::shared_ptr<PLCaptureBackend> backend = nullptr);
    ~ProjVideoInputs();

    static QList<std::shared_ptr<CaptureInput>> captureInputs();
    // Names are unique across capture, window and display inputs.
    static bool isThisDeviceNameUnique(const QString& name);
    static QString createUniqueNameForDeviceName(const QString& name);
    static std::shared_ptr<CaptureInput> captureInputWithUniqueID(const QString& uniqueID);
    static std::shared_ptr<CaptureInput> captureInputWithMirxName(const QString& name);
    // Answers the canvas's capture upkeep and the media library's live-input lookups (the main
    // instance does this when it is made).
    static void setUpSeams();
    // Every capture input's pushBufferToTap (the canvas's render upkeep).
    static void pushCaptureBuffersToTaps();

    // Window inputs: application name → window number text → input.
    using WindowInputTable = QMap<QString, QMap<QString, std::shared_ptr<WindowInput>>>;
    static WindowInputTable windowInputs();
    static void setWindowInput(const QString& app, const QString& key, const std::shared_ptr<WindowInput>& input);
    static void removeWindowInput(const QString& app, const QString& key);   // an emptied application goes too
    static WindowInputTable takeWindowInputs();
    static std::shared_ptr<WindowInput> windowInputWithUniqueID(const QString& key);
    static std::shared_ptr<WindowInput> windowInputWithMirxName(const QString& name);

    // Display inputs, kept sorted by name.
    static QList<std::shared_ptr<DisplayInput>> displayInputs();
    static void addDisplayInput(const std::shared_ptr<DisplayInput>& input);
    static QList<std::shared_ptr<DisplayInput>> removeDisplayInputsIf(const std::function<bool(const std::shared_ptr<DisplayInput>&)>& gone);
    static void sortDisplayInputs();
    static std::shared_ptr<DisplayInput> displayInputWithUniqueID(const QString& uniqueID);
    static std::shared_ptr<DisplayInput> displayInputWithMirxName(const QString& name);

    // The window and display kinds' controllers (made with the main instance; null otherwise).
    std::shared_ptr<WindowVidInputsCtrlr> winCtrlr() const { return winCtrlr_; }
    std::shared_ptr<DisplayVidInputsCtrlr> dispCtrlr() const { return dispCtrlr_; }
    void setKindControllers(std::shared_ptr<WindowVidInputsCtrlr> win, std::shared_ptr<DisplayVidInputsCtrlr> disp);
    bool windowInputsRunning() const;

    std::shared_ptr<PLCaptureBackend> backend() const { return backend_; }
    void reloadCaptureDevices();

    // Pairs every capture input with the audio input that belongs to its device, once on the main
    // thread however often asked before it runs; asked after each reload of the capture devices
    // and, for the main instance, each change of the audio devices. Nothing is redone while the
    // set of cameras and hardware audio inputs stays the same.
    void setNeedsCameraAudioResolve();
    void _resolveCameraAudio();
    // Where the USB device tree is read: /sys (tests use a fake tree).
    void setSysfsRoot(const QString& root);

    bool restoreVidIn() const;
    void setRestoreVidIn(bool on);
    QVariantMap createSnapshot() const;
    void loadSnapshot(const QVariantMap& snapshot);
    void newProject();

    // Stops and forgets every input (termination, tests).
    void shutDown();

private:
    std::shared_ptr<PLCaptureBackend> backend_;
    std::shared_ptr<WindowVidInputsCtrlr> winCtrlr_;
    std::shared_ptr<DisplayVidInputsCtrlr> dispCtrlr_;
    mutable std::mutex lock_;
    bool restoreVidIn_ = true;
    QVariantMap pendingCaptureSnapshots_;   // device ID → snapshot waiting for that device
    QVariantMap kept_;                      // entries of kinds this build lacks
    QString sysfsRoot_ = QStringLiteral("/sys");   // under lock_
    // Camera audio: the flag is shared with any thread; the rest is the main thread's.
    std::atomic<bool> cameraAudioResolvePending_{false};
    QSet<QString> cameraAudioLinkNotFoundIDs_;
    qint64 audioDevicesToken_ = 0;
};
