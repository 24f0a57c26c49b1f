#pragma once
// The editor of the slider theme (SliderUIObjectColors::live) shown in the Themes
// preferences. It edits one of four state dictionaries, "selected"/"unselected" (the "inspected"
// toggle) x "sync"/"unsync" (the "synced" toggle): colour wells, the three text groups (slider,
// envelope and preset text: font name, size, colour), the corner rounding and the mark colour
// (unlocked marks while "markLockToggle" is on, else locked ones). Edits go straight into the
// live dictionary; push buttons copy one setting into all four states; copy remembers the state
// shown (by where it is, so a later edit of it is pasted too) and paste merges it into the state
// shown. Every change posts "PLRedrawSlidersNotification", on which the sliders take the colours.
// Controls carry their names as objectName. Main thread only.
#include "ui/workspace/inspectors/ThemeColorManager.h"

class QCheckBox;
class QLabel;
class QPushButton;
class QSlider;

class SliderColorManager : public ThemeColorManager {
public:
    explicit SliderColorManager(QVariantMap* colorDict);
    // The one of the application, editing the sliders' live dictionary.
    static SliderColorManager* mainInstance();

    QStringList relevantPath() const override;
    void pushColorsToUI() override;
    void colorAttributeChanged(QObject* sender) override;
    // The state and mark toggles: the panel shows the values again.
    void stateChanged(QObject* sender = nullptr);
    void markLockChanged(QObject* sender = nullptr);
    // sender: one of the push buttons (objectName as in the panel).
    void applySettingToAllStatesUsed(QObject* sender);
    void copyPressed(QObject* sender = nullptr);
    void pastePressed(QObject* sender = nullptr);

    // The rounding slider's value (it moves in tenths).
    double roundingValue() const;
    void setRoundingValue(double value);

protected:
    QString fillPathKey(const QString& key) const override;

private:

    QCheckBox* inspected_ = nullptr;
    QCheckBox* synced_ = nullptr;
    QCheckBox* hlm_ = nullptr;   // a toggle of the panel the editor does not read
    QCheckBox* markLockToggle_ = nullptr;
    QSlider* rounding_ = nullptr;
    QLabel* roundingLabel_ = nullptr;
    QStringList copyPath_;   // the state remembered by copy; empty: none
};
