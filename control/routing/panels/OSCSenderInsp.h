#pragma once
// The shared inspector of OSC senders: the address, and the bool, int, float and event pages.
// Every control writes one setting of the first inspected sender as one undo step.
// Main thread, except setNeedsRefresh (any thread).
#include "control/routing/panels/SenderInspBase.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QPointer>
#include <QSlider>

class OSCSender;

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
