#include "shell/TestHooksCues.h"

#include "plugins/cues/CuesPlugin.h"
#include "shell/TestHooksSupport.h"

#include <QJsonObject>
#include <QJsonValue>

// "testHookCueListStatePath" gets (XML property list, when it changed) per Cue List, in list order,
// under "lists": "name", "time" (the time slider's), "paused", the labels' "cueName" and
// "timeText", "addresses" (the last value at each node under the plugin's name: a number, a
// string, or "none"), and "snapshot", the plugin's snapshot without its time slider (which moves).
// "testHookCueListCommandsPath" runs, on the first Cue List, for set-up: {"op": "loadCues",
// "snapshot"}, a local-preset snapshot applied as a preset recall would.

namespace {

const QString kStatePathKey = QStringLiteral("testHookCueListStatePath");
const QString kCommandsPathKey = QStringLiteral("testHookCueListCommandsPath");

QVariantMap cueListState()
{
    QVariantList lists;
    for (const auto& c : livePluginsOfKind<CuesPlugin>()) {
        const QVariantMap addresses = lastValuesUnderAddress(c->pluginName());
        QVariantMap snapshot = c->createSnapshot();
        snapshot.remove(QStringLiteral("timeSlider"));
        const CuesPluginPanel& ui = c->panel();
        lists.append(QVariantMap{{QStringLiteral("name"), c->pluginName()},
                                 {QStringLiteral("time"), c->currentTime()},
                                 {QStringLiteral("paused"), c->paused()},
                                 {QStringLiteral("cueName"), ui.cueNameLabel ? ui.cueNameLabel->stringValue() : QString()},
                                 {QStringLiteral("timeText"), ui.timeLabel ? ui.timeLabel->stringValue() : QString()},
                                 {QStringLiteral("addresses"), addresses},
                                 {QStringLiteral("snapshot"), snapshot}});
    }
    return {{QStringLiteral("lists"), lists}};
}

void runCueListCommand(const QJsonObject& command)
{
    const auto lists = livePluginsOfKind<CuesPlugin>();
    if (lists.isEmpty())
        return;
    if (command.value(QStringLiteral("op")).toString() == QLatin1String("loadCues"))
        lists.first()->loadLocalPresetSnapshot(command.value(QStringLiteral("snapshot")).toObject().toVariantMap());
}

} // namespace

void TestHooksCues::applyAtLaunch()
{
    driveStateAndCommands(kStatePathKey, kCommandsPathKey, cueListState, runCueListCommand);
}
