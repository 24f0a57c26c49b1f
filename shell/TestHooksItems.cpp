/*
 * Reads the first top-level layer's opacity slider and the slider inspector into one variant map,
 * and at launch hands the function that builds it to the shared state driver. The two lookup
 * helpers return null when something is absent, and the map builder relies on that instead of
 * checking each link itself. Nothing is cached here, so each call reads the live objects again.
 */
#include "shell/TestHooksItems.h"

#include "app/canvas/Canvas.h"
#include "control/routing/DataSender.h"
#include "control/routing/OSCSender.h"
#include "control/routing/PLHardwareLearn.h"
#include "control/routing/PLNodeReceiver.h"
#include "render/layers/Layer.h"
#include "render/layers/CompositeeController.h"
#include "shell/TestHooksSupport.h"
#include "ui/controls/PLNSTabView.h"
#include "ui/items/slider/SliderUIObject.h"
#include "ui/items/views/SliderInsp.h"


// "testHookItemInspStatePath" gets (XML property list, when it changed) the top layer's opacity
// slider as its inspector shows it: "value", "inspected" (the slider inspector's first item is
// it), "tab" the inspector's shown tab title, "receivers" ({"src", "enabled"} each), "senders"
// (each holder's kind: "None", "OSC", "MIDI" or "DMX"), "oscExpression" and "oscAddress" of the
// first OSC sender, "learn" the hardware-learn flag.

namespace {

const QString kStatePathKey = QStringLiteral("testHookItemInspStatePath");

// Only the first node is tried: if it is not a Layer, the result is null even when a later node is
// one. A missing controller or an alpha item of another type also ends in null.
std::shared_ptr<SliderUIObject> opacitySlider()
{
    Canvas* canvas = Canvas::mainCanvas();
    if (!canvas || !canvas->layerArray())
        return nullptr;
    const auto nodes = canvas->layerArray()->lockCreateArrayCopy();
    const auto layer = nodes.isEmpty() ? nullptr : std::dynamic_pointer_cast<Layer>(nodes.first());
    const auto comp = layer ? layer->compController() : nullptr;
    return comp ? std::dynamic_pointer_cast<SliderUIObject>(comp->alphaItem()) : nullptr;
}

std::shared_ptr<SliderInspector> sliderInspector()
{
    return std::dynamic_pointer_cast<SliderInspector>(SliderUIObject::inspectorInstance());
}

QVariantMap itemInspState()
{
    QVariantMap state;
    const auto slider = opacitySlider();
    const auto insp = sliderInspector();
    // Without both objects the map stays empty, so even "learn" is absent then.
    if (!slider || !insp)
        return state;
    state.insert(QStringLiteral("value"), slider->value());
    // Compares identity, not value: another slider at the same opacity gives false, as does this
    // slider when it is inspected but not first.
    state.insert(QStringLiteral("inspected"), insp->firstInspectedObject() == slider);
    state.insert(QStringLiteral("inspectedCount"), int(insp->inspectedObjects().size()));
    if (PLNSTabView* tabs = insp->tabView())
        state.insert(QStringLiteral("tab"), tabs->selectedTabViewTitle());
    QVariantList receivers;
    for (const auto& r : slider->receivers())
        receivers.append(QVariantMap{{QStringLiteral("src"), r->srcString()}, {QStringLiteral("enabled"), r->enabled()}});
    state.insert(QStringLiteral("receivers"), receivers);
    QVariantList senders;
    // One entry per holder, in order, with "None" keeping its place: a MIDI holder followed by an
    // unset one gives ["MIDI", "None"].
    for (const auto& holder : slider->senders()) {
        switch (holder->dataSenderType()) {
        case DataSender::KindOSC: senders.append(QStringLiteral("OSC")); break;
        case DataSender::KindMIDI: senders.append(QStringLiteral("MIDI")); break;
        case DataSender::KindDMX: senders.append(QStringLiteral("DMX")); break;
        default: senders.append(QStringLiteral("None")); break;
        }
    }
    state.insert(QStringLiteral("senders"), senders);
    // Picks the first holder with a non-null OSC sender, whatever kind was listed above; if there
    // is none, both keys are left out.
    for (const auto& holder : slider->senders())
        if (const auto osc = holder->oscSender()) {
            state.insert(QStringLiteral("oscAddress"), osc->msgAddress());
            state.insert(QStringLiteral("oscExpression"), osc->exprString());
            break;
        }
    state.insert(QStringLiteral("learn"), PLHardwareLearn::hardwareLearnFlag());
    return state;
}

} // namespace

void TestHooksItems::applyAtLaunch()
{
    driveStateAndCommands(kStatePathKey, QString(), itemInspState, [](const QJsonObject&) {});
}
