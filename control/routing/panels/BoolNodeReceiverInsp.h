#pragma once
// The one shared inspector of boolean receivers ("Boolean Data Receiver"): source, learning by
// kind, list item, threshold with the input level, the mode (toggle on input, with latch, rise and
// fall; or value from input, with latch and invert) and the echo controls, each showing the
// inspected receivers' common value or a mixed state; every edit goes to all of them.
// Threads: updateLevelViewImmediately from the receiving thread (it keeps the level and asks main
// to show it); the rest as the base.
#include "control/routing/panels/PLNodeReceiverInsp.h"

#include <atomic>
#include "ui/controls/PLNSTabView.h"
#include <QButtonGroup>
#include <QProgressBar>
#include <QRadioButton>
#include <QSlider>

class BoolNodeReceiver;

class BoolNodeReceiverInspector : public PLNodeReceiverInspector {
public:
    static constexpr const char* kClassName = "BoolNodeReceiverInspector";
    static constexpr int kThreshSteps = 1000;

    BoolNodeReceiverInspector();
    ~BoolNodeReceiverInspector() override;

    bool refresh() override;
    void setUIItemDescription(const QString& description) override;
    void updateLevelViewImmediately(double value) override;
    double levelValue() const { return level_.load(); }

    // ---- actions
    void threshControlUsed(QObject* sender);
    void latchButtonUsed(QCheckBox* sender);
    void triggerMatrixUsed(int row);   // 0 toggle on input, 1 value from input
    void triggerOnRiseUsed();
    void triggerOnFallUsed();
    void invertButtonUsed();

    // ---- controls
    QSlider* threshSlider() const { return threshSlider_; }
    PLNSTextField* threshField() const { return threshField_; }
    QProgressBar* levelView() const { return levelView_; }
    PLNSTabView* modeTabView() const { return modeTabView_; }
    QRadioButton* triggerMatrixRow(int row) const { return row == 0 ? toggleRow_ : valueRow_; }
    QCheckBox* toggleLatchButton() const { return toggleLatch_; }
    QCheckBox* valueLatchButton() const { return valueLatch_; }
    QCheckBox* triggerOnRiseButton() const { return rise_; }
    QCheckBox* triggerOnFallButton() const { return fall_; }
    QCheckBox* invertButton() const { return invert_; }

protected:
    QWidget* makePanel() override;

private:
    void _showLevel();
    void _setFlag(const QString& name, QCheckBox* box, bool (BoolNodeReceiver::*get)() const, void (BoolNodeReceiver::*set)(bool));

    std::atomic<double> level_{0.0};
    std::atomic<bool> levelPending_{false};
    QPointer<QSlider> threshSlider_;
    QPointer<PLNSTextField> threshField_;
    QPointer<QProgressBar> levelView_;
    QPointer<PLNSTabView> modeTabView_;
    QPointer<QButtonGroup> triggerMatrix_;
    QPointer<QRadioButton> toggleRow_;
    QPointer<QRadioButton> valueRow_;
    QPointer<QCheckBox> toggleLatch_;
    QPointer<QCheckBox> valueLatch_;
    QPointer<QCheckBox> rise_;
    QPointer<QCheckBox> fall_;
    QPointer<QCheckBox> invert_;
};
