#pragma once
// What a capture input should sound like: nothing, the audio input paired with its camera, or one
// named audio input (kept with the name it had when picked, so a renamed or replugged device can
// still be found). An immutable value; any thread.
#include <QString>
#include <QVariantMap>

class CaptureInputAudioChoice {
public:
    enum Mode : qint64 { NoSound = 0, CameraAudio = 1, Device = 2 };

    CaptureInputAudioChoice() = default;
    CaptureInputAudioChoice(qint64 mode, const QString& deviceUID, const QString& deviceName);

    static CaptureInputAudioChoice noSound();
    static CaptureInputAudioChoice cameraAudio();
    // A null UID gives noSound.
    static CaptureInputAudioChoice deviceWithUID(const QString& uid, const QString& name);

    qint64 mode() const { return mode_; }
    QString deviceUID() const { return deviceUID_; }
    QString deviceName() const { return deviceName_; }

    // "mode" always; "uid" and "name" for a named input, when set.
    QVariantMap snapshot() const;
    // Anything unreadable, and a named input without a string UID, is noSound.
    static CaptureInputAudioChoice choiceFromSnapshot(const QVariant& snapshot);

    bool operator==(const CaptureInputAudioChoice&) const = default;

private:
    qint64 mode_ = NoSound;
    QString deviceUID_;
    QString deviceName_;
};
