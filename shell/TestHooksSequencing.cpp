#include "shell/TestHooksSequencing.h"

#include "media/players/PLTransportControls.h"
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

QVariantMap sequencerState()
{
    QVariantList sequencers;
    for (const auto& s : livePluginsOfKind<StepSequencer>()) {
        const auto engine = s->engine();
        const auto controller = s->sequencerController();
        if (!engine || !controller)
            continue;
        const QVariantMap addresses = lastValuesUnderAddress(s->pluginName());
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
    const auto sequencers = livePluginsOfKind<StepSequencer>();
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
