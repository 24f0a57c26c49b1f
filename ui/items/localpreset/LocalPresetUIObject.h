#pragma once
// A panel's own bank of named presets. Owners register preset targets by key; a preset's content
// ("snap") is a dictionary key -> what that target's createLocalPresetSnapshot gave. Triggering a
// preset in write mode (edit button on) stores the targets' current snapshots into it; in read
// mode it gives each registered target its entry (keys without a target are skipped, targets
// without a key keep their state). Either way the preset becomes the last triggered one, the
// preset receivers echo which one is active, the senders send its position and the delegate is
// told. Off-main triggers of an item that triggers on main collapse into one main-thread call:
// the last preset wins.
// The presets are the base item's presets (of class LocalPresetUIObjectPreset).
// Six navigation receivers (move up, move down, random, float position, index, name) trigger the
// preset they point at, on the thread that delivered the value.
// Snapshot keys: "NoRcrNoVis", the navigation receivers', "echNOn", "echNOff", "skpDupNvTr", "dsblWr", the four buttons
// ("plus", "edit", "prv", "nxt"), "prsts", "pts" (written, not read), "sndrs"; each only when
// not default. An item always loads in read mode.
//
// Threads: any (see PLUIObject). Targets are held weakly in a locked map (LocalPresetTargets); the
// target lock, the last-triggered lock and the pending-trigger lock (LocalPresetPendingTrigger) are
// leaves, never held while calling out. The four buttons are LocalPresetButtons, the position the
// senders send LocalPresetPositionSender's, the older format LocalPresetB7Snapshot's.
#include "ui/items/PLNavigationReceivers.h"
#include "ui/items/PLUIObject.h"
#include "ui/items/PLUIObjectKindInsp.h"
#include "ui/items/PLUIObjectPreset.h"
#include "ui/items/localpreset/LocalPresetButtons.h"
#include "ui/items/localpreset/LocalPresetPendingTrigger.h"
#include "ui/items/localpreset/LocalPresetTargetProtocol.h"
#include "ui/items/localpreset/LocalPresetTargets.h"
#include "ui/items/localpreset/LocalPresetUIObjectPreset.h"

#include <QVariant>

#include <functional>
#include <optional>

class ButtonUIObject;
class LocalPresetUIObject;
class LocalPresetViewProtocol;
class MIDISender;
class PLMIDIMessage;

class LocalPresetUIObject : public PLUIObject, public PLUIObjectKindInsp<LocalPresetUIObject>, public PLNavigationOwner {
public:
    static std::shared_ptr<LocalPresetUIObject> create();
    ~LocalPresetUIObject() override;

    QString description() const override;

    // Inspection: PLUIObjectKindInsp.
    static constexpr const char* kInspectorName = "LPInspector";

    // Class-wide: leave write mode after one write (user default "SPDisableAfterWrite2", read
    // once; YES when missing). The preferences store the default themselves.
    static bool sharedDisableAfterWrite();
    static void setSharedDisableAfterWrite(bool v);

    // ---- targets (held weakly); a second target under a key replaces the first
    void addPresetTarget(const std::shared_ptr<LocalPresetTargetProtocol>& target, const QString& key);
    void removePresetTargetForKey(const QString& key);
    void setDelegate(const std::shared_ptr<LocalPresetDelegateProtocol>& delegate);   // weak
    QString presetTypeString() const;
    void setPresetTypeString(const QString& type);

    // ---- the four button items: plus, edit (on = write mode), previous and next page
    std::shared_ptr<ButtonUIObject> plusButtonObject() const { return buttons_.plus(); }
    std::shared_ptr<ButtonUIObject> editButtonObject() const { return buttons_.edit(); }
    std::shared_ptr<ButtonUIObject> prevPageButtonObject() const { return buttons_.prevPage(); }
    std::shared_ptr<ButtonUIObject> nextPageButtonObject() const { return buttons_.nextPage(); }
    void plusButtonUsed();
    void prevPageButtonUsed();
    void nextPageButtonUsed();

    // ---- navigation receivers
    std::shared_ptr<PLNavigationReceivers> navigationReceivers() const { return nav_; }
    // One of the six receivers to inspect by its index (0 move up ... 5 name); any other index
    // uninspects them all.
    void inspectNavReceiverAtIndex(qint64 index);
    // A navigation receiver is enabled (preset receivers do not count).
    bool usingAReceiver() const override;
    // Leaving inspection also uninspects the navigation receivers.
    void setInspected(bool inspected) override;

    // ---- options
    bool skipDupNavTriggers() const { return skipDupNavTriggers_.load(); }
    void setSkipDupNavTriggers(bool v) { skipDupNavTriggers_.store(v); }
    // Stored and shown; the write path reads only the class-wide flag.
    bool disableAfterWrite() const { return disableAfterWrite_.load(); }
    void setDisableAfterWrite(bool v);
    qint32 echoNoteOnVel() const { return echoNoteOnVel_.load(); }
    qint32 echoNoteOffVel() const { return echoNoteOffVel_.load(); }
    // Clamped to 0..127; every preset receiver echoes its state again with the new velocities.
    void setEchoNoteOnVel(qint32 velocity);
    void setEchoNoteOffVel(qint32 velocity);
    void resendLastEchoMsg();

    // ---- presets (the base's list)
    // A new preset named with the smallest free number and without content; null when deleted
    // (whatever allowPresets says).
    std::shared_ptr<PLUIObjectPreset> createNewPreset() override;
    void deletePresetAtIndex(qint64 index) override;
    void deleteAllPresets();
    // Clicks and preset receivers: write or recall (see above), on main when triggerOnMain is
    // set and the caller is elsewhere.
    void presetTriggered(PLUIObjectPreset* preset) override;
    // loadOrModify NO only marks the preset as triggered and announces it.
    void presetTriggered(PLUIObjectPreset* preset, bool loadOrModify);
    void presetUpdated(PLUIObjectPreset* preset) override;
    // Null when released, deleted or taken out of the list.
    std::shared_ptr<PLUIObjectPreset> lastTriggeredPreset() const;
    QString lastTriggeredPresetName() const;   // null when none

    // ---- senders: OSC float, integer or string, MIDI note range, single note or controller
    std::shared_ptr<DataSender> createNewSender() override;
    std::int32_t senderTypesMask() const override { return 14; }
    // What a MIDI sender sends for the position p (0..1) of the triggered preset; null for a
    // type that sends nothing.
    static std::shared_ptr<const PLMIDIMessage> _midiMessageForPosition(const MIDISender& sender, double p);

    // ---- snapshots
    // The targets' snapshots now, key -> value.
    QVariantMap createLocalSnapshot() const override;
    void loadLocalSnapshot(const QVariantMap& snapshot, bool andOutput = true) override;
    QVariantMap createSnapshot() const override;
    void loadSnapshot(const QVariantMap& snapshot, bool andOutput = true) override;
    bool defaultState() const override;
    void resetToDefault(bool andOutput = true) override;
    // The old format: exactly two entries, one of them "readWriteButton".
    static bool _isB7SnapDict(const QVariantMap& dict);
    static QVariantMap _convertB7SnapDict(const QVariantMap& dict);

    // ---- colours: the shared button colour dictionary (ButtonUIObject::buttonColorDict)
    QVariantMap partialRelevantColorDict() const override;
    void redrawNotification() override;

    // A paging view (LocalPresetViewProtocol) also gets its four button views bound to the four
    // button items.
    void addView(PLUIObjectViewProtocol* view) override;
    void removeView(PLUIObjectViewProtocol* view) override;

    // "%@ -> Local Preset UI item" with the text, also to the four buttons.
    void setUIItemDescription(const QString& description) override;

    void prepareToBeDeleted() override;

    // ---- navigation owner
    bool navigationAccepts(Input input) const override;
    qint64 navigationCount() const override;
    qint64 navigationCurrent() const override;
    void navigationChooseIndex(qint64 index, Step step) override;
    void navigationChooseName(const QString& name) override;
    void navigationReceiverEnableFlagChanged(PLNodeReceiver* receiver, bool isBool) override;
    void navigationValReceivedButNoActionTaken(BoolNodeReceiver* receiver) override;
    // The navigation receivers ask the item's feedback guard, as its other receivers do.
    bool navigationReceiverIsPathSafe(PLNodeReceiver* receiver, const QString& path) override
    {
        return receiverIsPathSafe(receiver, path);
    }

protected:
    LocalPresetUIObject();
    void _generalInit();
    void _pushUIItemDescriptionToReceivers(const QString& description) override;
    std::shared_ptr<PLUIObjectPreset> _makePreset() override;
    std::shared_ptr<InspectorPaneProtocol> _kindInspector() const override { return inspectorInstance(); }

private:
    void _triggerPresetMainThread();
    bool _isListed(const PLUIObjectPreset* preset) const;
    void _echoPresetReceivers(const PLUIObjectPreset* active) const;
    // Main thread (queued from elsewhere): `fn` for every live paging view.
    void _forEachPagingView(const std::function<void(LocalPresetViewProtocol&)>& fn) const;

    // Skips a float or name input that points at the preset already last triggered.
    void _navigateTo(const std::shared_ptr<PLUIObjectPreset>& preset, bool mayBeSkipped);

    std::shared_ptr<PLNavigationReceivers> nav_;
    LocalPresetButtons buttons_;

    std::atomic<bool> skipDupNavTriggers_{true};
    std::atomic<bool> disableAfterWrite_{false};
    std::atomic<qint32> echoNoteOnVel_{127};
    std::atomic<qint32> echoNoteOffVel_{0};

    mutable std::mutex lastTriggeredLock_;   // a leaf
    std::weak_ptr<PLUIObjectPreset> lastTriggeredPreset_;

    LocalPresetPendingTrigger pendingTrigger_;
    LocalPresetTargets targets_;
};
