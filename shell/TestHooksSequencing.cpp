#include "shell/TestHooksSequencing.h"

#include "media/players/PLTransportControls.h"
#include "platform/osc/OSCAddressSpace.h"
#include "platform/osc/OSCNode.h"
#include "platform/osc/OSCValue.h"
#include "plugins/core/ProjPlugins.h"
#include "plugins/sequencing/StepSequencer.h"
#include "plugins/sequencing/models/StepSequencerController.h"
#include "plugins/sequencing/models/StepSequencerEngine.h"
#include "shell/TestHooksSupport.h"

#include <QJsonObject>

// "testHookStepSequencerStatePath" gets (XML property list, when it changed) per Step Sequencer,
// in list order, under "sequencers": "name", "time" (the transport's), "currentStep", "viewedTrack",
// "addresses" (the last value at each node under the plugin's name: a number, a string, or
// "none") and "controller", the controller's snapshot (tracks with their steps and names).
// "testHookStepSequencerCommandsPath" runs, on the first one, for set-up: {"op": "loadSequence",
// "snapshot"}, a local-preset snapshot applied as a preset recall would.

namespace {

const QString kStatePathKey = QStringLiteral("testHookStepSequencerStatePath");
const QString kCommandsPathKey = QStringLiteral("testHookStepSequencerCommandsPath");

QList<StepSequencer::Ptr> liveSequencers()
{
    QList<StepSequencer::Ptr> out;
    const auto list = ProjPlugins::mainInstance();
    if (!list)
        return out;
    for (const auto& p : list->plugins())
        if (auto s = std::dynamic_pointer_cast<StepSequencer>(p); s && !s->deleted())
            out.append(s);
    return out;
}

void addNodeValues(const OSCNode::Ptr& node, QVariantMap& into, int depth)
{
    if (!node || depth > 4)
        return;
    for (const auto& child : node->nodeContents().lockCreateArrayCopy()) {
        const auto value = child->lastReceivedValue();
        QVariant shown = QStringLiteral("none");
        if (value)
            shown = value->type() == OSCValString ? QVariant(value->stringValue()) : QVariant(double(value->calculateFloatValue()));
        into.insert(child->fullName(), shown);
        addNodeValues(child, into, depth + 1);
    }
}

QVariantMap sequencerState()
{
    QVariantList sequencers;
    for (const auto& s : liveSequencers()) {
        const auto engine = s->engine();
        const auto controller = s->sequencerController();
        if (!engine || !controller)
            continue;
        QVariantMap addresses;
        addNodeValues(OSCAddressSpace::mainAddressSpace()->findNodeForAddress(QStringLiteral("/%1").arg(s->pluginName())),
                      addresses, 0);
        const auto transport = engine->transportControls();
        sequencers.append(QVariantMap{{QStringLiteral("name"), s->pluginName()},
                                      {QStringLiteral("time"), transport ? transport->currentTime() : 0.0},
                                      {QStringLiteral("currentStep"), controller->currentStepForStepSequencerView()},
                                      {QStringLiteral("viewedTrack"), controller->viewedTrack()},
                                      {QStringLiteral("addresses"), addresses},
                                      {QStringLiteral("controller"), controller->createLocalPresetSnapshot()}});
    }
    return {{QStringLiteral("sequencers"), sequencers}};
}

void runSequencerCommand(const QJsonObject& command)
{
    const auto sequencers = liveSequencers();
    if (sequencers.isEmpty())
        return;
    if (command.value(QStringLiteral("op")).toString() == QLatin1String("loadSequence"))
        sequencers.first()->loadLocalPresetSnapshot(command.value(QStringLiteral("snapshot")).toObject().toVariantMap());
}

} // namespace

void TestHooksSequencing::applyAtLaunch()
{
    driveStateAndCommands(kStatePathKey, kCommandsPathKey, sequencerState, runSequencerCommand);
}
