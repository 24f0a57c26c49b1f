#pragma once
// The editor of the button theme (ThemeColorStore::buttonColorDict). It edits one of four
// variants, "selected"/"unselected" (the "inspected" check box) x "sync"/"unsync" (the "synced"
// check box), and within it the keys of the state chosen in the state selector (row 0 on,
// 1 transition, 2 off; no row: only the shared preset keys). Push buttons write one value into
// every variant (and every state); copy and paste move fill, outline and font attributes between
// states. Every change posts "PLRedrawButtonsNotification". Main thread only.
#include "ui/workspace/inspectors/ThemeColorManager.h"

class QCheckBox;
class QLabel;
class QListWidget;
class QPushButton;
class QSlider;

class ButtonColorManager : public ThemeColorManager {
public:
    explicit ButtonColorManager(QVariantMap* colorDict);
    static ButtonColorManager* mainInstance();

    QStringList relevantPath() const override;
    void pushColorsToUI() override;
    // Colour wells and the width and rounding sliders.
    void colorAttributeChanged(QObject* sender) override;
    // The check boxes and the state selector: re-show the values.
    void stateChanged(QObject* sender);
    // sender: one of the push-to-all buttons (objectName as in the panel).
    void applySettingToAllStatesUsed(QObject* sender);
    void copyPressed(QObject* sender = nullptr);
    void pastePressed(QObject* sender = nullptr);

    // 0 on, 1 transition, 2 off, -1 none.
    int selectedStateRow() const;
    QVariantMap copyDict() const { return copy_; }

protected:
    QString fillPathKey(const QString& key) const override;

private:
    QCheckBox* inspected_ = nullptr;
    QCheckBox* synced_ = nullptr;
    QListWidget* states_ = nullptr;
    QSlider* strokeWidth_ = nullptr;
    QSlider* radius_ = nullptr;
    QLabel* strokeWidthLabel_ = nullptr;
    QLabel* radiusLabel_ = nullptr;
    QVariantMap copy_;
    bool hasCopy_ = false;
};
