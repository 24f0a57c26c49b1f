#pragma once
// The audio-spectrum element: a pop-up of the audio inputs (with "No Audio" and, where the audio
// side gives one, a search field at the top) and, for the chosen one, a capture
// (PLAudioBandLevelsSource, made by the audio side through ElementServiceSeams) whose 16 band
// levels of the newest 512-frame block a composition host reads with audioSpectrum, and whose
// peakValue goes to the input named by the key. Audio coming in tells the delegate
// audioSpectrumUpdated, which the builder records as a change of the element.
// Capture starts with the first bang (a snapshot load, setEnabled(true) or a choice in the
// pop-up); "<System Input>" is chosen at creation. The menu follows the audio devices' and the
// recent inputs' notifications.
// Snapshot: the box's keys and "PUB" (the pop-up's snapshot).
//
// Threads: any (see ElementBox). lock_ guards the capture, never held while calling it or the
// delegate; audioSpectrum from the host's one reader thread. The delegate is told off the audio
// thread (the audio processing loop).
#include "platform/foundation/PLObserverToken.h"
#include "ui/builder/models/ElementBoxWithPopUp.h"

#include <QList>

#include <atomic>
#include <mutex>
#include <optional>

class PLAudioSpectrumReceiver;
class PLAudioBandLevelsSource;

class PLAudioSpectrumReceiverDelegate : public ElementBoxDelegate {
public:
    virtual void audioSpectrumUpdated(PLAudioSpectrumReceiver* element) = 0;
};

class PLAudioSpectrumReceiver : public ElementBoxWithPopUp {
public:
    static const QString kNoAudioTitle;       // "No Audio"
    static const QString kSystemInputTitle;   // "<System Input>"

    static std::shared_ptr<PLAudioSpectrumReceiver> create(const QRectF& frame = QRectF());
    ~PLAudioSpectrumReceiver() override;
    QString description() const override;

    bool enabled() const { return enabled_.load(); }
    // Stores the flag, then bang (on) or stops capturing (off).
    void setEnabled(bool enabled);
    // No chosen title: stops. A title other than the captured device's: stops and starts capturing
    // the device of that title.
    void bang();
    // The 16 band levels of the newest 512-frame block, or none (nothing captured, fewer than 512
    // frames waiting). Also after deletion.
    std::optional<QList<float>> audioSpectrum();
    // Ten times the largest |sample| of the block audioSpectrum analysed last; 0 without one.
    double peakValue() const;
    // The captured device's name; null when none is captured.
    QString capturedDeviceName() const;

    // Ignored once deleted; kept only when it answers PLAudioSpectrumReceiverDelegate.
    void setDelegate(const std::shared_ptr<ElementBoxDelegate>& delegate) override;

    QVariantMap createSnapshot() const override;
    // The box's keys, "PUB" into the pop-up without output, then bang.
    void loadSnapshot(const QVariantMap& snapshot) override;
    // Stops observing and capturing, then the pop-up's and the box's teardown.
    void prepareToBeDeleted() override;

    // Refills the pop-up from the audio inputs, keeping the choice (a renamed device keeps it).
    void _updatePopUpButton(const QString& renamedFrom = QString(), const QString& renamedTo = QString());

protected:
    using ElementBoxWithPopUp::ElementBoxWithPopUp;
    void generalInit() override;
    void popUpButtonUsed(const PLUISender& sender) override;

private:
    void _start();
    void _stop();
    std::shared_ptr<PLAudioBandLevelsSource> source() const;

    std::atomic<bool> enabled_{true};
    mutable std::mutex lock_;   // source_
    std::shared_ptr<PLAudioBandLevelsSource> source_;
    PLObserverToken devicesChangedToken_, renamedToken_, recentsChangedToken_;
};
