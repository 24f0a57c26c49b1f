#pragma once
// The recorder's audio-source pop-up and the device it attaches: "Source Audio" (the device that
// goes with the recorded tap) or one of the inputs, the recent inputs and the search item. The
// chosen device stays attached between recordings; its buffers go to `in`, which hands them to the
// exporter only while one exists. During a recording only the same device, rebuilt, may be
// attached again; another waits for the recording's end (the recorder applies again then). A
// choice that picks nothing puts the previous one back.
//
// Threads: main, except setNeedsApply and refreshToolTip (any thread: they queue to main) and the
// accessors (any thread, under one short lock).
#include <QPointer>
#include <QString>
#include <QVariantMap>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/foundation/PLObserverToken.h"

class PLAudioDevice;
class PLMenuRep;
class PLPopUpButton;
class VCAudioIn;

class VCAudioSource : public std::enable_shared_from_this<VCAudioSource> {
public:
    struct Recorder {
        std::function<bool()> recording;   // a recording's exporter exists
        std::function<bool()> audioOn;     // the options record sound
        std::function<QString()> tapName;  // the recorded tap's name
    };
    // Builds the menu, "Source Audio" chosen, follows the device and input-recents notifications
    // and asks for an apply.
    static std::shared_ptr<VCAudioSource> create(PLPopUpButton* popUp, std::shared_ptr<VCAudioIn> in, Recorder recorder);
    // Stops following, leaves the attached device; nothing is applied after it.
    void tearDown();

    PLPopUpButton* popUp() const { return popUp_.data(); }
    std::shared_ptr<PLAudioDevice> attachedDevice() const;
    QString attachedUID() const;
    QString chosenUID() const;   // empty: "Source Audio"
    QString sourceAudioToolTip() const;

    void popUpUsed();   // the pop-up's action
    // The pop-up's snapshot as a loaded project or preset has it.
    void loadPopUpSnapshot(const QVariantMap& snapshot);
    void setNeedsApply();   // coalesced onto main
    void apply();           // now (main)
    void updateEnabled();   // enabled while sound is on and nothing records
    void refreshToolTip();

private:
    VCAudioSource(PLPopUpButton* popUp, std::shared_ptr<VCAudioIn> in, Recorder recorder);
    std::shared_ptr<PLMenuRep> menuRep() const;
    void loadDevices();
    bool sourceAudioIsSelected() const;
    void selectSourceAudio(bool andOutput);
    void detach();
    void deviceRenamed(const QVariantMap& info);

    QPointer<PLPopUpButton> popUp_;
    const std::shared_ptr<VCAudioIn> in_;   // the attached device's delegate
    const std::function<bool()> recording_, audioOn_;
    const std::function<QString()> tapName_;
    mutable std::recursive_mutex lock_;   // the three below
    std::weak_ptr<PLAudioDevice> attached_;
    QString attachedUID_;
    QString chosenUID_;
    std::atomic<bool> applyPending_{false};
    std::atomic<bool> tornDown_{false};
    std::vector<PLObserverToken> observers_;
};
