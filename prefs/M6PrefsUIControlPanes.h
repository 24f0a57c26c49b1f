/*
 * Declares three panes of one shape: the constructor builds the controls, awakeFromNib loads them,
 * and the "Used" methods take the control that changed and store its value. Those methods compare
 * the sender with the pane's own members, so passing some other object does nothing.
 */
#pragma once
// The UI Controls group's Buttons, Sliders and Section Presets panes: controls over
// PrefsButtons, PrefsSliders and PrefsSectionPresets. Main thread.
#include "prefs/M6PrefsPaneController.h"

class QButtonGroup;
class QCheckBox;
class QDoubleSpinBox;
class QLineEdit;
class QSlider;

class M6ButtonPrefsController final : public M6PrefsPaneController {
    Q_OBJECT
public:
    explicit M6ButtonPrefsController(QWidget* parent = nullptr);
    void awakeFromNib() override;
    void clearPreferences() override;
    void loadPreferencesForceRestoreDefaults(bool force) override;
    QStringList paneKeys() const override;

    void uiElementMIDIOSCUsed(QObject* sender);
    void uiElementDSUsed(QObject* sender);
    void echoFieldUsed(QObject* sender);

private:
    // These pointers are set in the constructor and do not own anything; the objects live in the
    // pane's Qt child tree and are deleted with it.
    QButtonGroup* radioMatrixMIDIOSC_;
    QButtonGroup* radioMatrixDS_;
    QLineEdit* defaultEchoNoteOnField_;
    QLineEdit* defaultEchoNoteOffField_;
};

class M6SliderPrefsController final : public M6PrefsPaneController {
    Q_OBJECT
public:
    // Slider controls work in thousandths of the stored value.
    static constexpr int kSliderSteps = 1000;
    explicit M6SliderPrefsController(QWidget* parent = nullptr);
    void awakeFromNib() override;
    void clearPreferences() override;
    void loadPreferencesForceRestoreDefaults(bool force) override;
    QStringList paneKeys() const override;

    void smoothUIItemUsed(QObject* sender);
    void uiElementMIDIOSCUsed(QObject* sender);
    void uiElementDSUsed(QObject* sender);

private:
    QDoubleSpinBox* smoothField_;
    QSlider* smoothSlider_;
    QButtonGroup* radioMatrixMIDIOSC_;
    QSlider* toleranceSliderMIDIOSC_;
    QSlider* speedSliderMIDIOSC_;
    QButtonGroup* radioMatrixDS_;
    QSlider* toleranceSliderDS_;
    QSlider* speedSliderDS_;
    // True only while loadPreferencesForceRestoreDefaults fills the controls; the three handlers
    // return early then, so that loaded values are not taken for user edits.
    bool loading_ = false;
};

class M6SectionPresetsPrefsController final : public M6PrefsPaneController {
    Q_OBJECT
public:
    explicit M6SectionPresetsPrefsController(QWidget* parent = nullptr);
    void awakeFromNib() override;
    void clearPreferences() override;
    void loadPreferencesForceRestoreDefaults(bool force) override;
    QStringList paneKeys() const override;
    void disableAfterWriteToggleUsed(QObject* sender);

private:
    // Child of the pane, which deletes it.
    QCheckBox* disableAfterWriteToggle_;
};
