#pragma once
// The shared inspector of DMX senders: the channel, and the number and colour pages. Every control
// writes one setting of the first inspected sender as one undo step.
// Main thread, except setNeedsRefresh (any thread).
#include "control/routing/panels/SenderInspWidgets.h"
#include "control/routing/panels/SenderInspBase.h"
#include "ui/controls/PLPopUpButton.h"

#include <QCheckBox>
#include <QLabel>
#include <QPointer>

class DMXSender;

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
