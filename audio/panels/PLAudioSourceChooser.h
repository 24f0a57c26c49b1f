#pragma once
// Ties one audio input pop-up to one audio source receiver: fills the pop-up with the registry's
// input menu (search item on top; "Source Audio" first where the owner allows it), shows the
// receiver's choice, turns a choice into the receiver's mode and device, records chosen devices
// among the recent inputs, and rebuilds when the devices or the recent inputs change. A panel
// makes one with its pop-up (setDevicesPUB, then awakeFromNib) and tears it down with itself,
// leaving the receiver on no device.
//
// Threads: pop-up actions, wake-up and the rebuilds run on the main thread; the receiver's list
// changes may come from any thread and are moved there. The monitor lock guards the reads of the
// receiver and the tool tip; the receiver's callbacks never take it.
#include "audio/PLAudioSourceReceiver.h"
#include "platform/foundation/MirxObject.h"
#include "platform/foundation/PLObserverToken.h"

#include <QPointer>
#include <QString>
#include <QVariantMap>

#include <atomic>
#include <memory>
#include <mutex>

class PLPopUpButton;

class PLAudioSourceChooser : public MirxObject,
                             public PLAudioSourceReceiverController,
                             public std::enable_shared_from_this<PLAudioSourceChooser> {
public:
    // A new receiver with this chooser as its controller; observes the recent inputs.
    static std::shared_ptr<PLAudioSourceChooser> create();
    ~PLAudioSourceChooser() override;
    PLAudioSourceChooser(const PLAudioSourceChooser&) = delete;
    PLAudioSourceChooser& operator=(const PLAudioSourceChooser&) = delete;

    bool showNoDeviceOption() const { return showNoDeviceOption_.load(); }
    void setShowNoDeviceOption(bool show) { showNoDeviceOption_.store(show); }
    // Kept for the owner; the menu does not read it.
    bool showDefaultDeviceOption() const { return showDefaultDeviceOption_.load(); }
    void setShowDefaultDeviceOption(bool show) { showDefaultDeviceOption_.store(show); }
    bool showSourceAudioOption() const { return showSourceAudioOption_.load(); }
    void setShowSourceAudioOption(bool show) { showSourceAudioOption_.store(show); }
    bool deleted() const { return deleted_.load(); }
    QString sourceAudioToolTip() const;
    // Also the tool tip of the pop-up's "Source Audio" item, when there is one now (set on main).
    // Any thread.
    void setSourceAudioToolTip(const QString& toolTip);
    std::shared_ptr<PLAudioSourceReceiver> audioSourceReceiver() const { return receiver_.load(); }
    void setAudioSourceReceiver(const std::shared_ptr<PLAudioSourceReceiver>& receiver);

    PLPopUpButton* devicesPUB() const { return devicesPUB_.data(); }
    // Connects the pop-up's action to devicesPUBUsed. Main thread.
    void setDevicesPUB(PLPopUpButton* popUp);
    void awakeFromNib() { populateDeviceMenu(); }

    // Main thread.
    void populateDeviceMenu();
    void devicesPUBUsed() { updateDeviceToSelection(); }
    void updateDeviceToSelection();

    // {"devs": the pop-up's snapshot, "rxr": the receiver's}.
    QVariantMap createSnapshot() const;
    void loadSnapshot(const QVariantMap& snapshot);

    // Stops observing, puts the receiver on no device, marks deleted.
    void prepareToBeDeleted();

    // PLAudioSourceReceiverController
    void audioDeviceListChanged(PLAudioSourceReceiver* receiver) override;
    void audioReceiverStatusChanged(PLAudioSourceReceiver* receiver) override { (void)receiver; }

    QString description() const override { return QStringLiteral("<PLAudioSourceChooser>"); }

private:
    PLAudioSourceChooser() = default;
    void audioInputRecentsChanged();

    std::atomic<bool> showNoDeviceOption_{true};
    std::atomic<bool> showDefaultDeviceOption_{true};
    std::atomic<bool> showSourceAudioOption_{false};
    std::atomic<bool> deleted_{false};
    std::atomic<std::shared_ptr<PLAudioSourceReceiver>> receiver_;
    QPointer<PLPopUpButton> devicesPUB_;   // main only

    mutable std::recursive_mutex monitor_;   // sourceAudioToolTip_, and the receiver reads
    QString sourceAudioToolTip_;
    PLObserverToken recentsObserver_;
};
