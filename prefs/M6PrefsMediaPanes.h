#pragma once
// The Media group's Movie, NDI® and Vuo panes: controls over PrefsMovie, PrefsNDI and PrefsVuo.
// Main thread.
#include "prefs/M6PrefsKeyedPane.h"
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
