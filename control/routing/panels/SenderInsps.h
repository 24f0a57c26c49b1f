#pragma once
// The one shared inspector of each sender kind: MIDISenderInspector, OSCSenderInspector and
// DMXSenderInspector edit the settings of the sender a senders tab selected. A tab view's pages are
// the sender types (the page follows senderType, choosing a page sets it, pages the owner cannot
// send are disabled); every control writes one setting of the first inspected sender at once, as
// one undo step, and the sender's report brings the pane back to what it stored. Typed numbers are
// pure arithmetic (no NaN or infinities, integers within range); an unreadable entry changes
// nothing and the field shows the stored value again.
// The senders reach each pane by its class name through pane() (SenderSeams).
// Main thread, except setNeedsRefresh (any thread).
#include "ui/controls/PLNSTabView.h"
#include "ui/controls/PLPopUpButton.h"
#include "ui/controls/views/PLNSTextField.h"
#include "ui/workspace/InspObject.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QLabel>
#include <QSlider>
#include <QSpinBox>

#include <QPointer>

#include <cstdint>
#include <memory>
#include <optional>

class MIDIOSCDMXSender;
class MIDISender;
class OSCSender;
class DMXSender;
class QAbstractButton;
class SenderPaneProtocol;

class SenderInspectorBase : public InspectorObject {
public:
    ~SenderInspectorBase() override;

    // What the senders call (forwarded to this inspector while it lives).
    std::shared_ptr<SenderPaneProtocol> pane();
    bool refresh() override;
    void setUIItemDescription(const QString& description) override;
    void tabViewUsed(int page);
    PLNSTabView* tabView() const { return tabView_; }
    void awakeFromNib();

    // A typed integer: pure arithmetic, finite and within 32 bits (rounded); none otherwise.
    static std::optional<std::int32_t> intForText(const QString& text);

protected:
    SenderInspectorBase(const QString& name, QList<std::int32_t> pageTypes);
    std::shared_ptr<MIDIOSCDMXSender> firstSender() const;
    // The pane's controls, built once.
    virtual void _buildPane(QWidget* view) = 0;
    // The kind's part of refresh, with exactly the shown sender.
    virtual void _refreshPane(const std::shared_ptr<MIDIOSCDMXSender>& sender) = 0;
    virtual bool _refreshNeedsOneSender() const { return false; }
    void _objectInspectedChanged(const std::shared_ptr<MirxObject>& object, bool inspected) override;
    // The page of the type (-1: none) and the enable mask of the owner's types.
    void _showPageAndMask(std::int32_t type, std::int32_t mask);
    // A number typed into a field: logs and refreshes when unreadable.
    std::optional<std::int32_t> _typedInt(PLNSTextField* field);
    std::optional<double> _typedDouble(PLNSTextField* field);

    std::weak_ptr<InspectorObject> weakSelf();
    std::shared_ptr<char> life_ = std::make_shared<char>(0);
    QPointer<PLNSTabView> tabView_;

    // Runs fn with this inspector while it lives, on the control's signal.
    template <class Self, class Fn>
    auto guarded(Fn fn)
    {
        std::weak_ptr<void> life = life_;
        Self* self = static_cast<Self*>(this);
        return [life, self, fn](auto&&...) {
            if (!life.expired() && !self->deleted())
                fn(*self);
        };
    }

private:
    QList<std::int32_t> pageTypes_;
    bool refreshing_ = false;   // the tab view's own moves while refreshing are no choice
    std::shared_ptr<SenderPaneProtocol> pane_;
};

// Field and stepper that show and take one integer.
struct SenderNumberControl {
    QPointer<PLNSTextField> field;
    QPointer<QSpinBox> stepper;
    void set(int v);
    void setVisible(bool visible);
};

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

class OSCSenderInspector : public SenderInspectorBase {
public:
    static constexpr const char* kClassName = "OSCSenderInspector";
    OSCSenderInspector();
    QString className() const override { return QString::fromLatin1(kClassName); }

    void msgAddressFieldUsed(const QString& text);
    void threshSliderUsed(double value);
    enum class Flag { BoolInvert, IntInvert, FloatInvert, Normalize, Double, LongLong };
    // A check box's state: 0 or 1 (a mixed state changes nothing).
    void flagButtonUsed(Flag flag, int state);
    void intFieldUsed(bool high, const QString& text);
    void exprButtonUsed(bool on);
    // Stored only when it parses and evaluates with $VAL = 0.5; otherwise the field reverts.
    void exprFieldUsed(const QString& text);
    void eventTypeMatrixUsed(int row);

    QPointer<PLNSTextField> msgAddressField, lowField, highField, exprField;
    QPointer<QSlider> threshSlider;
    QPointer<QCheckBox> boolInvertButton, intInvertButton, longLongToggle, normalizeToggle, floatInvertButton, exprButton, doubleToggle;
    QPointer<QButtonGroup> eventTypeMatrix;

protected:
    void _buildPane(QWidget* view) override;
    void _refreshPane(const std::shared_ptr<MIDIOSCDMXSender>& sender) override;

private:
    std::shared_ptr<OSCSender> sender() const;
};

class DMXSenderInspector : public SenderInspectorBase {
public:
    static constexpr const char* kClassName = "DMXSenderInspector";
    DMXSenderInspector();
    QString className() const override { return QString::fromLatin1(kClassName); }
    void setUIItemDescription(const QString& description) override;

    void channelTextFieldUsed(const QString& text);
    void chanStepperUsed(int value);   // 0 is ignored
    void bitDepthMenuUsed(qint64 index);
    void intTextFieldUsed(bool high, const QString& text);
    void invertIntButtonUsed(bool on);
    void normalizeAndScaleIntButtonUsed(bool on);
    enum class Mode { Color, Alpha, RGBW };
    void modePopUpButtonUsed(Mode mode, qint64 index);   // -1 (no item) is ignored

    SenderNumberControl channel;
    QPointer<PLNSTextField> lowIntTextField, highIntTextField;
    QPointer<PLPopUpButton> bitDepthMenu, colorModePopUpButton, colorAlphaModePopUpButton, colorModeRGBWPopUpButton;
    QPointer<QCheckBox> invertIntButton, normalizeAndScaleIntButton;
    QPointer<QLabel> colorModeRGBWLabel;

protected:
    void _buildPane(QWidget* view) override;
    void _refreshPane(const std::shared_ptr<MIDIOSCDMXSender>& sender) override;

private:
    std::shared_ptr<DMXSender> sender() const;
};
