/*
 * Declares the three panes as final subclasses of M6PrefsPaneController that share one life cycle:
 * construct, call awakeFromNib to fill the widgets, then let the user's actions reach the public
 * handlers. Clearing and loading are separate overrides, and clearing does not update the widgets,
 * so a load has to follow before they show the result.
 */
#pragma once
// The Application group's General, User Paths and Project Loading panes: controls over
// PrefsAppSys, PrefsUserPath and PrefsProjFiles. Main thread.
#include "prefs/M6PrefsPaneController.h"

#include <QPointer>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

// The handlers take their values from the widgets, so code that calls one directly must set the
// widget first.
class M6AppSysPrefsController final : public M6PrefsPaneController {
    Q_OBJECT
public:
    explicit M6AppSysPrefsController(QWidget* parent = nullptr);
    void awakeFromNib() override;
    void clearPreferences() override;
    void loadPreferencesForceRestoreDefaults(bool force) override;
    QStringList paneKeys() const override;

    void dockButtonUsed();
    void startingPointWindowUsed();
    void quadSnapButtonUsed();
    void installationModeButtonUsed();
    void lockModeToggleUsed();
    void lockModeImgFileFieldUsed();
    void lockModeImgFileChooseButtonUsed();
    void itemRenderingFPSFieldUsed();
    void showLayerThumbToggleUsed(QCheckBox* sender);
    void resetWarningAlertsUsed();

private:
    void enableLockImageControls(bool on);

    // The widgets are created with the pane as parent, so Qt deletes them with it; these pointers
    // do not own them.
    QCheckBox* dockButton_;
    QCheckBox* showStartingPointWindow_;
    QCheckBox* quadSnapButton_;
    QCheckBox* installationMode_;
    QCheckBox* lockModeToggle_;
    QLabel* lockModeImgFileLabel_;
    QLineEdit* lockModeImgFileField_;
    QPushButton* lockModeImgFileChooseButton_;
    QLineEdit* itemRenderingFPSField_;
    QCheckBox* showLayerRGBThumbToggle_;
    QCheckBox* showLayerAlphaThumbToggle_;
};

// Its field is also rewritten from the model's answer after a change, so its text can differ from
// what was typed.
class M6UserPathPrefsController final : public M6PrefsPaneController {
    Q_OBJECT
public:
    explicit M6UserPathPrefsController(QWidget* parent = nullptr);
    void awakeFromNib() override;
    void clearPreferences() override;
    void loadPreferencesForceRestoreDefaults(bool force) override;
    QStringList paneKeys() const override;

    void directoryFieldUpdated();
    // Takes the path as an argument, so it works without the field having been edited.
    void changeUserPathTo(const QString& path);
    void resourcesShowInFinderPressed();
    void resourcesChooseNewFolderPressed();
    void refreshResources();
    void clearRecentPlacesButtonUsed();

private:
    QLineEdit* directoryField_;
};

// The smallest of the panes: one box and one stored value.
class M6ProjFilesPrefsController final : public M6PrefsPaneController {
    Q_OBJECT
public:
    explicit M6ProjFilesPrefsController(QWidget* parent = nullptr);
    void awakeFromNib() override;
    void clearPreferences() override;
    void loadPreferencesForceRestoreDefaults(bool force) override;
    QStringList paneKeys() const override;
    void buttonUsed(QCheckBox* sender);

private:
    QCheckBox* triggerPresetOnProjectOpen_;
};
