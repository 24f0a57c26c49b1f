#include "shell/TestHooksCues.h"

#include "platform/osc/OSCAddressSpace.h"
#include "platform/osc/OSCNode.h"
#include "platform/osc/OSCValue.h"
#include "plugins/core/ProjPlugins.h"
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

QList<CuesPlugin::Ptr> liveCueLists()
{
    QList<CuesPlugin::Ptr> out;
    const auto list = ProjPlugins::mainInstance();
    if (!list)
        return out;
    for (const auto& p : list->plugins())
        if (auto c = std::dynamic_pointer_cast<CuesPlugin>(p); c && !c->deleted())
            out.append(c);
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

QVariantMap cueListState()
{
    QVariantList lists;
    for (const auto& c : liveCueLists()) {
        QVariantMap addresses;
        addNodeValues(OSCAddressSpace::mainAddressSpace()->findNodeForAddress(QStringLiteral("/%1").arg(c->pluginName())),
                      addresses, 0);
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
    const auto lists = liveCueLists();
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
