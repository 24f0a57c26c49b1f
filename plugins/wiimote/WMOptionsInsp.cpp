/*
 * Builds the options panel and carries values both ways between its controls and the inspected
 * plugin. refresh() copies the engine's options and the LED state into the controls; elementUsed()
 * and ledButtonUsed() take a user's change back. The loading_ flag separates the two directions,
 * so that filling a control does not count as an edit. The plugin is looked up anew through the
 * inspected controller on every call, and without one the controls are left as they are.
 */
#include "plugins/wiimote/WMOptionsInsp.h"

#include "platform/foundation/MainThread.h"
#include "plugins/wiimote/WMOptionsController.h"
#include "plugins/wiimote/WiiMote.h"
#include "ui/controls/PLNSTabView.h"
#include "ui/workspace/InspObjectView.h"

#include <QApplication>
#include <QCheckBox>
#include <QDoubleValidator>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSlider>

namespace {
const char* const kAxes[3] = {"Pitch", "Roll", "Yaw"};
const char* const kPrefixes[2] = {"wim", "nun"};
// A slider at 250 stands for an offset of 250 / 1000 = 0.25 turn.
constexpr int kSliderSteps = 1000;   // the offset slider spans one turn
} // namespace

WMOptionsInspector::WMOptionsInspector() : InspectorObject(QStringLiteral("WiiMote Options Inspector"))
{
    setWorkspaceInspector(true);
}

WMOptionsInspector::~WMOptionsInspector()
{
    // Widgets must not be used once the application object is gone, so the view is dropped before
    // the rest of the teardown.
    if (!QCoreApplication::instance())
        setObjectView(nullptr);
    prepareToBeDeleted();
}

// Builds one page and records its controls in controls_[page], where refresh() and elementUsed()
// find them. The page must be 0 or 1, since it also indexes the name prefixes.
QWidget* WMOptionsInspector::_makePage(int page)
{
    // The weak pointer is taken from the shared inspector, which classSetUp has stored by now. The
    // handlers can then outlive the inspector without keeping it alive.
    const std::weak_ptr<WMOptionsInspector> weak =
        std::static_pointer_cast<WMOptionsInspector>(WMOptionsController::optionsInsp());
    const auto used = [weak, page](QObject* sender) {
        // refresh() moves the sliders with setValue, which emits valueChanged. Without the
        // loading_ test those rounded values would be written back to the engine.
        if (const auto self = weak.lock(); self && !self->loading_)
            self->elementUsed(page, sender);
    };
    auto* w = new QWidget;
    auto* grid = new QGridLayout(w);
    grid->setContentsMargins(4, 4, 4, 4);
    const QStringList heads{QString(), QStringLiteral("Offset"), QStringLiteral("Clip low"), QStringLiteral("Clip high"), QStringLiteral("Invert")};
    for (int c = 0; c < heads.size(); ++c)
        grid->addWidget(new QLabel(heads[c], w), 0, c);
    for (int a = 0; a < 3; ++a) {
        // Object names are prefix, axis and control: page 1, axis 2 gives "nunYaw", and its slider
        // is "nunYawOffsetSlider".
        const QString base = QString::fromLatin1(kPrefixes[page]) + QLatin1String(kAxes[a]);
        AxisControls& ctl = controls_[page][a];
        grid->addWidget(new QLabel(QString::fromLatin1(kAxes[a]), w), a + 1, 0);
        auto* slider = new QSlider(Qt::Horizontal, w);
        slider->setObjectName(base + QStringLiteral("OffsetSlider"));
        slider->setRange(0, kSliderSteps);
        QObject::connect(slider, &QSlider::valueChanged, slider, [used, slider] { used(slider); });
        ctl.offset = slider;
        grid->addWidget(slider, a + 1, 1);
        for (int f = 0; f < 2; ++f) {
            auto* field = new QLineEdit(w);
            field->setObjectName(base + (f == 0 ? QStringLiteral("ClipLowField") : QStringLiteral("ClipHighField")));
            // With a validator set, editingFinished is held back while the text is not an
            // acceptable number.
            field->setValidator(new QDoubleValidator(field));
            field->setMaximumWidth(60);
            QObject::connect(field, &QLineEdit::editingFinished, field, [used, field] { used(field); });
            (f == 0 ? ctl.clipLow : ctl.clipHigh) = field;
            grid->addWidget(field, a + 1, 2 + f);
        }
        auto* invert = new QCheckBox(w);
        invert->setObjectName(base + QStringLiteral("InvertButton"));
        // clicked comes from the user's action and not from setChecked, so refresh() can tick the
        // box without starting an edit.
        QObject::connect(invert, &QCheckBox::clicked, invert, [used, invert] { used(invert); });
        ctl.invert = invert;
        grid->addWidget(invert, a + 1, 4);
    }
    grid->setRowStretch(4, 1);
    return w;
}

void WMOptionsInspector::awakeFromNib()
{
    // Does nothing when the panel exists already, off the main thread, or without a widget
    // application. In the last two cases the control pointers stay null, which is why the other
    // methods test them before use.
    if (objectView() || !isMainThread() || !qobject_cast<QApplication*>(QCoreApplication::instance()))
        return;
    auto* panel = new InspObjectView;
    panel->setInspector(this);
    auto* grid = new QGridLayout(panel);
    grid->setContentsMargins(4, 20, 4, 4);
    auto* tabs = new PLNSTabView(panel);
    tabs->setObjectName(QStringLiteral("tabView"));
    tabs->setPreventClickInspect(true);
    tabs->addTabViewItem(_makePage(0), QStringLiteral("WiiMote"));
    tabs->addTabViewItem(_makePage(1), QStringLiteral("Nunchuk"));
    tabView_ = tabs;
    // The tabs span four columns so that the four LED boxes fit side by side in the row below.
    grid->addWidget(tabs, 0, 0, 1, 4);
    const std::weak_ptr<WMOptionsInspector> weak =
        std::static_pointer_cast<WMOptionsInspector>(WMOptionsController::optionsInsp());
    for (int k = 0; k < 4; ++k) {
        auto* box = new QCheckBox(QStringLiteral("LED %1").arg(k + 1), panel);
        box->setObjectName(QStringLiteral("led%1").arg(k + 1));
        QObject::connect(box, &QCheckBox::clicked, box, [weak] {
            if (const auto self = weak.lock(); self && !self->loading_)
                self->ledButtonUsed();
        });
        leds_[k] = box;
        grid->addWidget(box, 1, k);
    }
    auto* templateView = new PLPluginInspectorLoadTemplateView(panel);
    templateView->setClassName(QStringLiteral("WiiMote"));
    loadTemplateView_ = templateView;
    grid->addWidget(templateView, 2, 0, 1, 4);
    panel->resize(340, 240);
    setObjectView(panel);
}

void WMOptionsInspector::setUIItemDescription(const QString& description)
{
    InspectorObject::setUIItemDescription(description);
    if (tabView_)
        tabView_->setUIItemDescription(QStringLiteral("%1, Tab View").arg(uiItemDescription()));
}

// Mirrors the inspector's list into the controller's own flag, which the controller reads in
// prepareToBeDeleted to decide whether it must be taken off.
void WMOptionsInspector::_objectInspectedChanged(const std::shared_ptr<MirxObject>& object, bool inspected)
{
    if (const auto c = std::dynamic_pointer_cast<WMOptionsController>(object))
        c->setInspected(inspected);
}

// Gives null when nothing is inspected, when the controller's weak link to its plugin has expired,
// or when the plugin is marked deleted, so callers need a single check.
std::shared_ptr<WiiMote> WMOptionsInspector::_plugin() const
{
    const auto c = std::dynamic_pointer_cast<WMOptionsController>(firstInspectedObject());
    const auto p = c ? c->wiimote() : nullptr;
    return p && !p->deleted() ? p : nullptr;
}

bool WMOptionsInspector::refresh()
{
    if (deleted())
        return false;
    // The result comes from the base class alone; new values in the controls do not alter it.
    const bool changed = InspectorObject::refresh();
    const auto plugin = _plugin();
    if (!plugin || !plugin->engine())
        return changed;
    if (auto* view = objectView())
        view->setRightJustifiedTitle(QStringLiteral("(%1)").arg(plugin->pluginName()));
    loading_ = true;
    const QWidget* focus = QApplication::focusWidget();
    for (int page = 0; page < 2; ++page) {
        const WMOrientationOptions o = plugin->engine()->options(page);
        for (int a = 0; a < 3; ++a) {
            const AxisControls& ctl = controls_[page][a];
            // An offset of 0.25 becomes step 250; rounding avoids losing a step when the product
            // falls just under a whole number.
            if (ctl.offset)
                ctl.offset->setValue(int(std::lround(o.offset[a] * kSliderSteps)));
            // Not under the user's typing.
            if (ctl.clipLow && ctl.clipLow != focus)
                ctl.clipLow->setText(QString::number(float(o.clipLow[a])));
            if (ctl.clipHigh && ctl.clipHigh != focus)
                ctl.clipHigh->setText(QString::number(float(o.clipHigh[a])));
            if (ctl.invert)
                ctl.invert->setChecked(o.invert[a]);
        }
    }
    const int leds = plugin->ledState();
    // Bit k belongs to box k, so a state of 5 (binary 0101) ticks LED 1 and LED 3.
    for (int k = 0; k < 4; ++k)
        if (leds_[k])
            leds_[k]->setChecked((leds >> k) & 1);
    loading_ = false;
    return changed;
}

void WMOptionsInspector::elementUsed(int page, QObject* sender)
{
    // The null check on the sender matters below: a control that is gone leaves a null QPointer,
    // and a null sender would match it.
    if (deleted() || !sender || page < 0 || page > 1)
        return;
    const auto plugin = _plugin();
    if (!plugin || !plugin->engine())
        return;
    // Options are written back as a whole page, so the current set is read first and one field
    // changed; the other axes keep their values.
    WMOrientationOptions o = plugin->engine()->options(page);
    bool matched = false;
    for (int a = 0; a < 3 && !matched; ++a) {
        const AxisControls& ctl = controls_[page][a];
        const auto number = [](QLineEdit* f, double& into) {
            bool ok = false;
            // The user's locale is tried first, then the plain C form, which is what refresh()
            // writes. Where the decimal sign is a comma, "0,5" is read by the first and "0.5" by
            // the second. If both fail, the old value stays.
            const double v = QLocale().toDouble(f->text(), &ok);
            if (!ok) {
                const double c = f->text().toDouble(&ok);
                if (ok)
                    into = c;
            } else {
                into = v;
            }
        };
        if (sender == ctl.offset) {
            o.offset[a] = double(ctl.offset->value()) / kSliderSteps;
            matched = true;
        } else if (sender == ctl.clipLow) {
            number(ctl.clipLow, o.clipLow[a]);
            matched = true;
        } else if (sender == ctl.clipHigh) {
            number(ctl.clipHigh, o.clipHigh[a]);
            matched = true;
        } else if (sender == ctl.invert) {
            o.invert[a] = ctl.invert->isChecked();
            matched = true;
        }
    }
    if (matched)
        plugin->engine()->setOptions(page, o);
}

void WMOptionsInspector::ledButtonUsed()
{
    if (deleted())
        return;
    const auto plugin = _plugin();
    if (!plugin)
        return;
    // The state is rebuilt from all four boxes and not just the one clicked: LED 2 and LED 4 give
    // 2 + 8 = 10.
    int state = 0;
    for (int k = 0; k < 4; ++k)
        if (leds_[k] && leds_[k]->isChecked())
            state |= 1 << k;
    plugin->setLedState(state);
}
