#pragma once
// The registry of live video inputs and the Video Inputs pane's model. Class level: the capture
// inputs (sorted by name after each reload), names unique across them, lookups by ID and name.
// The instance keeps the inputs in step with the capture backend's devices, restores saved inputs
// when their device appears, and saves and restores which inputs exist and run ("_vidins").
// Entries of kinds this build has no inputs for are kept and written back, so a project made where
// they ran loses none of their settings. Any thread (a lock per registry).
#include <QList>
#include <QString>
#include <QVariantMap>

#include <memory>
#include <mutex>

class CaptureInput;
class PLCaptureBackend;

inline const QString VideoInputDevicesReloaded = QStringLiteral("VideoInputDevicesReloaded");

class ProjVideoInputs {
public:
    static std::shared_ptr<ProjVideoInputs> mainInstance();
    // The backend defaults to PLCaptureBackend::shared().
    explicit ProjVideoInputs(std::shared_ptr<PLCaptureBackend> backend = nullptr);
    ~ProjVideoInputs();

    static QList<std::shared_ptr<CaptureInput>> captureInputs();
    static bool isThisDeviceNameUnique(const QString& name);
    static QString createUniqueNameForDeviceName(const QString& name);
    static std::shared_ptr<CaptureInput> captureInputWithUniqueID(const QString& uniqueID);
    static std::shared_ptr<CaptureInput> captureInputWithMirxName(const QString& name);
    // Answers the canvas's capture upkeep and the media library's live-input lookups (the main
    // instance does this when it is made).
    static void setUpSeams();
    // Every capture input's pushBufferToTap (the canvas's render upkeep).
    static void pushCaptureBuffersToTaps();

    std::shared_ptr<PLCaptureBackend> backend() const { return backend_; }
    void reloadCaptureDevices();

    bool restoreVidIn() const;
    void setRestoreVidIn(bool on);
    QVariantMap createSnapshot() const;
    void loadSnapshot(const QVariantMap& snapshot);
    void newProject();

    // Stops and forgets every input (termination, tests).
    void shutDown();

private:
    std::shared_ptr<PLCaptureBackend> backend_;
    mutable std::mutex lock_;
    bool restoreVidIn_ = true;
    QVariantMap pendingCaptureSnapshots_;   // device ID → snapshot waiting for that device
    QVariantMap kept_;                      // entries of kinds this build lacks
};
