#include "shell/TestHooksItems.h"

#include "app/canvas/Canvas.h"
#include "control/routing/DataSender.h"
#include "control/routing/OSCSender.h"
#include "control/routing/PLHardwareLearn.h"
#include "control/routing/PLNodeReceiver.h"
#include "control/routing/panels/CellInspSenderController.h"
#include "control/routing/panels/SenderInsps.h"
#include "control/routing/panels/SenderPanelsSetUp.h"
#include "render/layers/Layer.h"
#include "render/layers/CompositeeController.h"
#include "shell/TestHooksSupport.h"
#include "ui/controls/PLNSTabView.h"
#include "ui/items/slider/SliderUIObject.h"
#include "ui/items/views/SliderInsp.h"

#include <QJsonArray>

// "testHookItemInspStatePath" gets (XML property list, when it changed) the top layer's opacity
// slider as its inspector shows it: "value", "inspected" (the slider inspector's first item is
// it), "tab" the inspector's shown tab title, "receivers" ({"src", "enabled"} each), "senders"
// (each holder's kind: "None", "OSC", "MIDI" or "DMX"), "oscExpression" and "oscAddress" of the
// first OSC sender, "learn" the hardware-learn flag.
// "testHookItemInspCommandsPath" runs JSON lines, for set-up, through the senders tab and pane:
//   {"op": "tab", "title"} the tab of that title; {"op": "addSender"} the senders tab's add
//   button; {"op": "senderKind", "row", "kind", "output"} its kind and output pop-ups;
//   {"op": "oscSender", "address", "expression"} the OSC sender pane's address and expression
//   fields, for the sender of the selected row.

namespace {

const QString kStatePathKey = QStringLiteral("testHookItemInspStatePath");
const QString kCommandsPathKey = QStringLiteral("testHookItemInspCommandsPath");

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

template <class Tab>
std::shared_ptr<Tab> tabOf(CellInspectorTab::Kind kind)
{
    const auto insp = sliderInspector();
    return insp ? std::dynamic_pointer_cast<Tab>(insp->tabOfKind(kind)) : nullptr;
}

std::shared_ptr<OSCSenderInspector> oscSenderInspector()
{
    return std::dynamic_pointer_cast<OSCSenderInspector>(
        SenderPanels::senderInspectorNamed(QString::fromLatin1(OSCSenderInspector::kClassName)));
}

QVariantMap itemInspState()
{
    QVariantMap state;
    const auto slider = opacitySlider();
    const auto insp = sliderInspector();
    if (!slider || !insp)
        return state;
    state.insert(QStringLiteral("value"), slider->value());
    state.insert(QStringLiteral("inspected"), insp->firstInspectedObject() == slider);
    state.insert(QStringLiteral("inspectedCount"), int(insp->inspectedObjects().size()));
    if (PLNSTabView* tabs = insp->tabView())
        state.insert(QStringLiteral("tab"), tabs->selectedTabViewTitle());
    QVariantList receivers;
    for (const auto& r : slider->receivers())
        receivers.append(QVariantMap{{QStringLiteral("src"), r->srcString()}, {QStringLiteral("enabled"), r->enabled()}});
    state.insert(QStringLiteral("receivers"), receivers);
    QVariantList senders;
    for (const auto& holder : slider->senders()) {
        switch (holder->dataSenderType()) {
        case DataSender::KindOSC: senders.append(QStringLiteral("OSC")); break;
        case DataSender::KindMIDI: senders.append(QStringLiteral("MIDI")); break;
        case DataSender::KindDMX: senders.append(QStringLiteral("DMX")); break;
        default: senders.append(QStringLiteral("None")); break;
        }
    }
    state.insert(QStringLiteral("senders"), senders);
    for (const auto& holder : slider->senders())
        if (const auto osc = holder->oscSender()) {
            state.insert(QStringLiteral("oscAddress"), osc->msgAddress());
            state.insert(QStringLiteral("oscExpression"), osc->exprString());
            break;
        }
    state.insert(QStringLiteral("learn"), PLHardwareLearn::hardwareLearnFlag());
    return state;
}

void runItemInspCommand(const QJsonObject& command)
{
    const auto insp = sliderInspector();
    if (!insp)
        return;
    const QString op = command.value(QStringLiteral("op")).toString();
    if (op == QLatin1String("tab")) {
        if (PLNSTabView* tabs = insp->tabView())
            tabs->selectTabViewWithTitle(command.value(QStringLiteral("title")).toString());
    } else if (op == QLatin1String("addSender")) {
        if (const auto tab = tabOf<CellInspectorSenderController>(CellInspectorTab::Kind::Senders))
            tab->newButtonUsed();
    } else if (op == QLatin1String("senderKind")) {
        if (const auto tab = tabOf<CellInspectorSenderController>(CellInspectorTab::Kind::Senders)) {
            const int row = command.value(QStringLiteral("row")).toInt();
            tab->selectRow(row);
            tab->setObjectValue(command.value(QStringLiteral("kind")).toInt(), SenderTableController::TypeColumn, row);
            tab->setObjectValue(command.value(QStringLiteral("output")).toInt(), SenderTableController::OutputColumn, row);
            tab->selectRow(row);
            tab->pushTableSelection();
        }
    } else if (op == QLatin1String("oscSender")) {
        if (const auto pane = oscSenderInspector()) {
            pane->refresh();
            if (command.contains(QStringLiteral("address")))
                pane->msgAddressFieldUsed(command.value(QStringLiteral("address")).toString());
            if (command.contains(QStringLiteral("expression"))) {
                pane->exprButtonUsed(true);
                pane->exprFieldUsed(command.value(QStringLiteral("expression")).toString());
            }
        }
    }
    insp->setTablesNeedRefresh(true);
    insp->refresh();
}

} // namespace

void TestHooksItems::applyAtLaunch()
{
    driveStateAndCommands(kStatePathKey, kCommandsPathKey, itemInspState, runItemInspCommand);
}
