#pragma once
// The shared inspector of MIDI senders: channel, and the single note, note range and controller
// pages. Every control writes one setting of the first inspected sender as one undo step.
// Main thread, except setNeedsRefresh (any thread).
#include "control/routing/panels/SenderInspWidgets.h"
#include "control/routing/panels/SenderInspBase.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QLabel>
#include <QPointer>
#include <QSlider>

class MIDISender;

class MIDISenderInspector : public SenderInspectorBase {
public:
    static constexpr const char* kClassName = "MIDISenderInspector";
    MIDISenderInspector();
    QString className() const override { return QString::fromLatin1(kClassName); }

    // ---- actions (the control's value; nothing without a sender)
    void channelItemUsed(int shown);   // 1-16 shown, 0-15 stored
    void singleNoteItemUsed(int note);
    void singleNoteThreshSliderUsed(int thresh);
    void singleNoteOffItemUsed(int vel);
    void staticVelMatrixUsed(int row);
    void staticVelFieldUsed(int vel);
    enum class RangeControl { Low, High, SendNoteoffs, Mutex };
    void noteRangeItemUsed(RangeControl control, int value);
    void ctrlItemUsed(int ctrl);

    // ---- controls
    SenderNumberControl channel, singleNote, singleNoteVel, singleNoteOffVel, noteRangeLow, noteRangeHigh, noteRangeVel, noteRangeNoteOffVel, ctrl;
    QPointer<QSlider> singleNoteThreshSlider;
    QPointer<PLNSTextField> singleNoteThreshTextField;
    QPointer<QButtonGroup> singleNoteVelMatrix, noteRangeVelMatrix, noteRangeMutexNoteoffsMatrix;
    QPointer<QWidget> noteRangeMutexNoteoffsBox;
    QPointer<QLabel> singleNoteVelLabel, noteRangeVelLabel, noteRangeNoteOffVelLabel;
    QPointer<QCheckBox> noteRangeSendNoteoffsButton;

protected:
    void _buildPane(QWidget* view) override;
    void _refreshPane(const std::shared_ptr<MIDIOSCDMXSender>& sender) override;
    bool _refreshNeedsOneSender() const override { return true; }

private:
    std::shared_ptr<MIDISender> sender() const;
};
