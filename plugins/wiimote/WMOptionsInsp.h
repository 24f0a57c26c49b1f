#pragma once
// "WiiMote Options Inspector": the orientation options of the inspected Wii Remote plugin, a page
// for the remote and one for the Nunchuk (per axis an offset slider over a full turn, clip low and
// high fields on 0..1 and an invert box), and the four LED boxes. Each control writes its one
// option, used from the next accelerometer event; the LEDs light at once.
//
// Threads: main thread.
#include "plugins/core/PLPluginInspLoadTemplateView.h"
#include "ui/workspace/InspObject.h"

#include <QPointer>

#include <array>
#include <memory>

#include "ui/controls/PLNSTabView.h"
class QAbstractButton;
class QLineEdit;
class QSlider;
class QWidget;
class WiiMote;

class WMOptionsInspector : public InspectorObject {
public:
    WMOptionsInspector();
    ~WMOptionsInspector() override;
    QString className() const override { return QStringLiteral("WMOptionsInspector"); }

    void awakeFromNib();
    bool refresh() override;
    void setUIItemDescription(const QString& description) override;

    // The page's control that changed: 0 the remote's (wim…), 1 the Nunchuk's (nun…).
    void elementUsed(int page, QObject* sender);
    void wimElementUsed(QObject* sender) { elementUsed(0, sender); }
    void nunElementUsed(QObject* sender) { elementUsed(1, sender); }
    void ledButtonUsed();

    PLNSTabView* tabView() const { return tabView_.data(); }
    PLPluginInspectorLoadTemplateView* loadTemplateView() const { return loadTemplateView_.data(); }

protected:
    void _objectInspectedChanged(const std::shared_ptr<MirxObject>& object, bool inspected) override;

private:
    struct AxisControls {
        QPointer<QSlider> offset;
        QPointer<QLineEdit> clipLow;
        QPointer<QLineEdit> clipHigh;
        QPointer<QAbstractButton> invert;
    };
    std::shared_ptr<WiiMote> _plugin() const;
    QWidget* _makePage(int page);

    QPointer<PLNSTabView> tabView_;
    std::array<std::array<AxisControls, 3>, 2> controls_;
    std::array<QPointer<QAbstractButton>, 4> leds_;
    QPointer<PLPluginInspectorLoadTemplateView> loadTemplateView_;
    bool loading_ = false;
};
