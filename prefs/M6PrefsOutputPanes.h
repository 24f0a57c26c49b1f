#pragma once
// The Outputs group's Recording pane: controls over PrefsRecording. Main thread.
#include "prefs/M6PrefsPaneController.h"

class QComboBox;
class QLineEdit;

class M6RecordingPrefsController final : public M6PrefsPaneController {
    Q_OBJECT
public:
    explicit M6RecordingPrefsController(QWidget* parent = nullptr);
    void awakeFromNib() override;
    void clearPreferences() override;
    void loadPreferencesForceRestoreDefaults(bool force) override;
    QStringList paneKeys() const override;

    void popUpButtonUsed(QComboBox* sender);
    void textFieldUsed();
    void browsePLCaptureButtonUsed();

private:
    void populateImageTypeSettingsMenu();
    void populateCompressionSettingsMenu();

    QComboBox* imageTypePopUp_;
    QComboBox* videoCodecPopUp_;
    QComboBox* audioCodecPopUp_;
    QLineEdit* destinationField_;
    bool loading_ = false;
};
