#pragma once
// The Media group's Movie, NDI® and Vuo panes: controls over PrefsMovie, PrefsNDI and PrefsVuo.
// Main thread.
#include "prefs/M6PrefsKeyedPane.h"
#include "platform/foundation/PLObserverToken.h"
#include "prefs/models/PrefsAudio.h"
#include "prefs/models/PrefsMediaModels.h"

class QCheckBox;
class QComboBox;
class QLineEdit;

class M6MoviePrefsController final : public M6PrefsKeyedPane<PrefsMovie> {
    Q_OBJECT
public:
    explicit M6MoviePrefsController(QWidget* parent = nullptr);
    void loadPreferencesForceRestoreDefaults(bool force) override;

    void pitchModePopUpUsed();
    void timecodeFollowPopUpUsed();
    void scratchSensitivityPopUpUsed();

private:
    QComboBox* pitchModePopUp_;
    QComboBox* timecodeFollowPopUp_;
    QComboBox* scratchSensitivityPopUp_;
};

class M6NDIPrefsController final : public M6PrefsKeyedPane<PrefsNDI> {
    Q_OBJECT
public:
    explicit M6NDIPrefsController(QWidget* parent = nullptr);
    void loadPreferencesForceRestoreDefaults(bool force) override;
    void externalIPAddressesFieldUsed();

private:
    QLineEdit* externalIPAddressesField_;
};

class M6VuoPrefsController final : public M6PrefsKeyedPane<PrefsVuo> {
    Q_OBJECT
public:
    explicit M6VuoPrefsController(QWidget* parent = nullptr);
    void loadPreferencesForceRestoreDefaults(bool force) override;
    void newProcessToggleUsed();

private:
    QCheckBox* newProcessToggle_;
};

class QComboBox;

// The Audio pane: the default and preview outputs with their channels, and whether each kind of
// live source plays its own audio by default. The device menus follow the audio engine's list.
class M6AudioPrefsController final : public M6PrefsPaneController {
    Q_OBJECT
public:
    explicit M6AudioPrefsController(QWidget* parent = nullptr);
    void awakeFromNib() override;
    void clearPreferences() override;
    QStringList paneKeys() const override;
    void loadPreferencesForceRestoreDefaults(bool force) override;

    void popUpButtonUsed(QComboBox* sender);
    void liveSourcePopUpUsed(QComboBox* sender);

private:
    void rebuildOutputs(int which);
    void rebuildChannels(int which);

    QComboBox* outputs_[2];
    QComboBox* channels_[2];
    QComboBox* liveSources_[5];
    QList<PLAudioChannelSelection::Ptr> offered_[2];
    PLObserverToken devicesObserver_;
    bool rebuilding_ = false;
};
