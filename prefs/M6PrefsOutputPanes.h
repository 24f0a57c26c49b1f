#pragma once
// The Outputs group's Recording and Advanced Rendering panes: controls over PrefsRecording and
// PrefsAdvancedRendering. Main thread.
#include "prefs/M6PrefsKeyedPane.h"
#include "platform/foundation/PLObserverToken.h"
#include "prefs/models/PrefsRecording.h"

#include <functional>

class QComboBox;
class QLineEdit;

class M6RecordingPrefsController final : public M6PrefsKeyedPane<PrefsRecording> {
    Q_OBJECT
public:
    explicit M6RecordingPrefsController(QWidget* parent = nullptr);
    void awakeFromNib() override;
    void loadPreferencesForceRestoreDefaults(bool force) override;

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

class QCheckBox;

// The Advanced Rendering pane: the display-driven renderer (switching it rebuilds the workspace
// from a preset made just before) and audio clipping protection.
class M6AdvancedRenderingPrefsController final : public M6PrefsKeyedPane<PrefsAdvancedRendering> {
    Q_OBJECT
public:
    explicit M6AdvancedRenderingPrefsController(QWidget* parent = nullptr);
    void loadPreferencesForceRestoreDefaults(bool force) override;

    void buttonUsed(QCheckBox* sender);
    void restoreDefaultsButtonUsed();
    void _applyAudioClippingProtection(bool on);

private:
    // Makes a preset of the workspace, runs `before`, deletes the layers and plugins, runs
    // `afterTearDown` and rebuilds the workspace from the preset under the new render path.
    void rebuildWorkspace(const std::function<void()>& before, const std::function<void()>& afterTearDown,
                          bool layersFirst);

    QCheckBox* displayDrivenButton_;
    QCheckBox* audioClippingProtectionButton_;
};

class QButtonGroup;
class QLabel;
class QPushButton;
class QSlider;

// The Rendering pane: the GPU, the multisample count, the canvas and layer defaults new projects
// take, skipping the canvas render, effects on duplicate frames, the Quartz Composer content
// setting and the rebuild of the compiled-shader cache.
class M6RenderingPrefsController final : public M6PrefsPaneController {
    Q_OBJECT
public:
    explicit M6RenderingPrefsController(QWidget* parent = nullptr);
    void awakeFromNib() override { loadPreferences(); }
    void clearPreferences() override;
    QStringList paneKeys() const override;
    void loadPreferencesForceRestoreDefaults(bool force) override;

    void aliasSliderUsed();
    void textFieldUsed(QLineEdit* sender);
    void buttonUsed(QCheckBox* sender);
    void matrixUsed(int row);
    void gpuPickerPUBUsed();
    // Compiles every cached shader again behind a progress sheet; the button waits meanwhile.
    void clearISFCacheButtonUsed();

private:
    void populateGPUPicker();

    QComboBox* gpuPickerPUB_;
    QPushButton* clearISFCacheButton_;
    QSlider* aliasSlider_;
    QLabel* aliasTextField_;
    QLineEdit* canvasWidthField_;
    QLineEdit* canvasHeightField_;
    QLineEdit* canvasFPSField_;
    QLineEdit* layerFPSField_;
    QCheckBox* skipCanvasRenderButton_;
    QCheckBox* applyFXToDuplicateFramesButton_;
    QButtonGroup* CIQCWarningMatrix_;
    PLObserverToken warningObserver_;
    bool loading_ = false;
};
