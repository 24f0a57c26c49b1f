#pragma once
// The receiver player's two audio pop-ups: the source menu (the registry's input menu with
// "Default" and "Source Audio" on top, a missing chosen device listed as unavailable, inputs
// that would feed the layer back into itself disabled) and the channels menu for the source's
// channel count; with the tool tips saying what "Default" and "Source Audio" mean right now.
// It reads the player through ReceiverAudioMenuHost.
//
// Threads: main only (the pop-ups' menus are shown there).
#include <QString>

#include <memory>

class LiveInputAudioProvider;
class MediaPlayerAudioController;
class PLAudioDevice;
class PLMenuRep;
class PopUpButtonUIObject;
class ReceiverAudioChoice;

// What the menus ask of the player they belong to.
class ReceiverAudioMenuHost {
public:
    virtual ~ReceiverAudioMenuHost() = default;
    virtual std::shared_ptr<MediaPlayerAudioController> menuAudioStage() const = 0;
    virtual LiveInputAudioProvider* menuAudioProvider() const = 0;
    // The kind of the loaded item (DefaultAudioSourceModeForKind), 0 without one.
    virtual qint64 menuSourceKind() const = 0;
    virtual bool menuHasSource() const = 0;
    // The device that comes with the loaded item, or null.
    virtual std::shared_ptr<PLAudioDevice> menuSourceDevice() const = 0;
    // What "Default" means for the loaded item (SourceAudio or NoAudio), -1 without one.
    virtual qint64 menuDefaultResolution() const = 0;
    // The mode in effect, "Default" resolved.
    virtual qint64 menuResolvedMode() = 0;
};

class ReceiverAudioMenus {
public:
    // All outlive this: the host owns it with the choice and the pop-ups.
    ReceiverAudioMenus(ReceiverAudioMenuHost& host, const ReceiverAudioChoice& choice, PopUpButtonUIObject& sourcePopUp,
                       PopUpButtonUIObject& channelsPopUp)
        : host_(host), choice_(choice), sourcePopUp_(sourcePopUp), channelsPopUp_(channelsPopUp)
    {
    }
    ReceiverAudioMenus(const ReceiverAudioMenus&) = delete;
    ReceiverAudioMenus& operator=(const ReceiverAudioMenus&) = delete;

    // Fills the source pop-up and selects the choice, then the channels pop-up.
    void rebuildSourceMenu();
    // Fills the channels pop-up, selects the chosen selection (else the first) and enables it
    // unless no audio plays.
    void rebuildChannelsMenu();
    // The tool tips of "Source Audio" and "Default" for the item loaded now.
    void refreshForClip();

    QString sourceAudioToolTip() const;
    QString defaultItemToolTipForResolution(qint64 resolution) const;
    static QString noAudioToolTip();

private:
    void disableLoopingItems(const std::shared_ptr<PLMenuRep>& menu);

    ReceiverAudioMenuHost& host_;
    const ReceiverAudioChoice& choice_;
    PopUpButtonUIObject& sourcePopUp_;
    PopUpButtonUIObject& channelsPopUp_;
};
