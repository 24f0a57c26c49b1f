#pragma once
// The source player of receiver items (source type 4: live inputs, layer receivers, Syphon, plugin
// receivers, window, Blackmagic, display and NDI inputs): frames come from the video tap the item
// names, read through a PLTapReceive; every render hands the file player the tap's newest frame
// (black without one). It also decides what the layer hears: "Default" (the preference for the
// item's kind), "Source Audio" (the device that comes with the source), "No Audio" or any input
// device with a channel selection. A live-input provider reads the chosen input; it is installed
// in the layer audio stage only while it has audio, an item is loaded and this player is the
// layer's current source. An input let go by an eject stays open for 5 s in case the clip comes
// back.
// The audio source and channel pop-ups are UI items (ReceiverAudioMenus fills them); a panel
// (media/players/panels) shows them with the tap's name. The choice itself is ReceiverAudioChoice.
// Threads: loads where the file player runs them, renders on the render thread; menus, actions,
// notifications and provider publication on the main thread (called elsewhere they queue
// themselves there). The provider and the tap receiver lock for themselves.
#include "audio/LiveInputAudioProvider.h"
#include "audio/PLAudioChannelSelection.h"
#include "control/routing/TapReceiveDelegateProtocol.h"
#include "media/library/PLFile.h"
#include "media/players/MediaPlayer.h"
#include "media/players/ReceiverAudioChoice.h"
#include "media/players/ReceiverAudioMenus.h"
#include "platform/foundation/PLObserverToken.h"

#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <atomic>
#include <memory>
#include <mutex>

class PLAudioDevice;
class PLTapReceive;
class PopUpButtonUIObject;

inline const QString PLFileAssociatedAudioChangedNotification = QStringLiteral("PLFileAssociatedAudioChangedNotification");
inline const QString MirxLiveSourceAudioDefaultsChangedNotification =
    QStringLiteral("MirxLiveSourceAudioDefaultsChangedNotification");

// What "Default" means for a kind of source (1 camera, 2 layer or group tap, 3 display or window
// capture, 4 capture device, 5 network stream; 0 anything else): 100 (its own audio) or 0 (none),
// read from the "Mirx...AudioSourceDefault" user defaults.
qint64 DefaultAudioSourceModeForKind(qint64 kind);

class MediaPlayerReceiver : public MediaPlayer,
                            public TapReceiveDelegateProtocol,
                            public PLFileDelegateProtocol,
                            public LiveInputAudioProviderDelegate,
                            private ReceiverAudioMenuHost {
public:
    enum AudioSourceMode : qint64 {
        NoAudio = ReceiverAudioChoice::NoAudio,
        InputDevice = ReceiverAudioChoice::InputDevice,
        SourceAudio = ReceiverAudioChoice::SourceAudio,
        Default = ReceiverAudioChoice::Default
    };

    static std::shared_ptr<MediaPlayerReceiver> create();
    MediaPlayerReceiver();
    ~MediaPlayerReceiver() override;

    QString className() const override { return QStringLiteral("MediaPlayerReceiver"); }
    void prepareToBeDeleted() override;

    // ---- Source player
    void loadFile(const std::shared_ptr<PLFile>& file, const std::optional<QVariantMap>& attributes) override;
    void eject() override;
    void resetToDefault() override;
    void setPlayerSize(const QSizeF& size) override { (void)size; }
    std::shared_ptr<PLFrame> allocAndRenderFrameInCommandBuffer(const std::shared_ptr<PLMTLCommandBuffer>& commandBuffer) override;
    QVariantMap createSnapshot() const override;
    void loadSnapshot(const QVariantMap& snapshot) override;
    FileAttributeDescriptorList fileAttributes() const override;
    QStringList orderedAttributeKeys() const override;
    QVariant valueForKeyPath(const QString& keyPath) const override;
    void setValueForKeyPath(const QVariant& value, const QString& keyPath) override;
    std::shared_ptr<MediaAttributeTarget> attributeTargetForKeyPath(const QString& keyPath) const override;
    void setUIItemDescription(const QString& description) override;

    // ---- File delegate (of the current item only)
    void fileDidLoad(PLFile* file) override { fileDidChange(file); }
    void fileDidChange(PLFile* file) override;
    void fileWillBeDeleted(PLFile* file) override;
    qint64 statusForFile(PLFile* file) override;
    QString fileDelegateDisplayName(PLFile* file) override { (void)file; return {}; }

    // ---- Tap and provider delegates
    void tapReceiveChanged(PLTapReceive* receiver) override;
    void liveInputAudioProviderAvailabilityChanged(LiveInputAudioProvider* provider) override;

    // ---- Audio choice
    // {"devMode"; in mode 2 "devUID"/"devName" when set; "channels" for an explicit selection}.
    QVariantMap audioSourceValue() const { return choice_.value(); }
    // A dictionary or a menu title; anything else is refused.
    void setAudioSourceValue(const QVariant& value);
    static QVariantMap defaultAudioSourceValue() { return ReceiverAudioChoice::defaultValue(); }   // {"devMode": 101}
    static qint64 audioKindForFile(const std::shared_ptr<PLFile>& file);
    // The tap name an item stands for.
    static QString receiverNameForFile(const PLFile* file);
    // The audio device that comes with an item (its tap's suggested device), or null.
    static std::shared_ptr<PLAudioDevice> associatedAudioDeviceForFile(const PLFile* file);

    bool _adoptAudioSourceValue(const QVariant& value) { return choice_.adopt(value); }
    qint64 _resolvedAudioSourceMode();
    qint64 _defaultItemResolution() const;
    bool _requestFollowsFile() const;
    void _applyAudioSourceSelection();
    void _syncProviderPublication();
    // Clears the published provider on main and lets the device go after the delay, unless a
    // load attaches a device before either happens.
    void _clearProviderOnMain(bool inlineIfMain);
    void _clearProviderAndDeferDetach(quint64 generation);

    // ---- Interface (main thread)
    void updateCurrentLabel();
    void setReceiverLabel(const QString& name, bool showShowInputButton);
    QString currentLabel() const;
    bool showInputButtonHidden() const { return showInputButtonHidden_.load(); }
    void _rebuildAudioSourceMenu();
    void _rebuildAudioSourceChannelsMenu();
    void _refreshMenuForClip();
    void audioSourceMenuUsed();
    void audioSourceChannelsMenuUsed();

    // ---- Accessors
    const std::shared_ptr<PLTapReceive>& receiver() const { return receiver_; }
    const std::shared_ptr<LiveInputAudioProvider>& audioProvider() const { return audioProvider_; }
    bool audioProviderPublished() const { return audioProviderPublished_.load(); }
    std::shared_ptr<PopUpButtonUIObject> audioSourcePopUpButton() const { return audioSourcePopUp_; }
    std::shared_ptr<PopUpButtonUIObject> audioSourceChannelsPopUpButton() const { return audioSourceChannelsPopUp_; }
    qint64 audioSourceMode() const { return choice_.mode(); }
    void setAudioSourceMode(qint64 mode) { choice_.setMode(mode); }
    std::shared_ptr<PLFile> currentFile() const { return currentFile_.load(); }
    void setCurrentFile(const std::shared_ptr<PLFile>& file) { currentFile_.store(file); }
    QString audioSourceUID() const { return choice_.uid(); }
    void setAudioSourceUID(const QString& uid) { choice_.setUID(uid); }
    QString audioSourceName() const { return choice_.name(); }
    void setAudioSourceName(const QString& name) { choice_.setName(name); }
    PLAudioChannelSelection::Ptr audioSourceChannelSelection() const { return choice_.channelSelection(); }
    void setAudioSourceChannelSelection(const PLAudioChannelSelection::Ptr& selection) { choice_.setChannelSelection(selection); }
    // Tests: the delay before an ejected input is let go (default 5 s).
    static void setDeferredDetachDelayForTesting(double seconds);

private:
    void startUp();
    std::shared_ptr<MediaPlayerReceiver> self() { return std::static_pointer_cast<MediaPlayerReceiver>(shared_from_this()); }
    void dropCurrentFile();
    // Runs `fn` on the main thread later, unless the player is deleted by then.
    void queueOnMain(void (MediaPlayerReceiver::*fn)());

    // ReceiverAudioMenuHost
    std::shared_ptr<MediaPlayerAudioController> menuAudioStage() const override { return audioController(); }
    LiveInputAudioProvider* menuAudioProvider() const override { return audioProvider_.get(); }
    qint64 menuSourceKind() const override { return audioKindForFile(currentFile()); }
    bool menuHasSource() const override { return currentFile() != nullptr; }
    std::shared_ptr<PLAudioDevice> menuSourceDevice() const override;
    qint64 menuDefaultResolution() const override { return _defaultItemResolution(); }
    qint64 menuResolvedMode() override { return _resolvedAudioSourceMode(); }

    std::shared_ptr<PLTapReceive> receiver_;
    std::shared_ptr<LiveInputAudioProvider> audioProvider_;
    const std::shared_ptr<PopUpButtonUIObject> audioSourcePopUp_;
    const std::shared_ptr<PopUpButtonUIObject> audioSourceChannelsPopUp_;
    std::atomic<bool> audioProviderPublished_{false};
    std::atomic<quint64> audioDetachGeneration_{0};
    std::atomic<bool> loadingClipAttributes_{false};
    std::atomic<qint64> defaultResolution_{SourceAudio};
    std::atomic<bool> loopMenuRebuildPending_{false};
    std::atomic<std::shared_ptr<PLFile>> currentFile_;
    std::atomic<bool> showInputButtonHidden_{true};

    ReceiverAudioChoice choice_;
    ReceiverAudioMenus menus_{*this, choice_, *audioSourcePopUp_, *audioSourceChannelsPopUp_};
    mutable std::mutex labelLock_;   // currentLabel_
    QString currentLabel_;

    std::vector<PLObserverToken> observers_;
};
