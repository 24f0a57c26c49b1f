#include "shell/TestHooksTimecode.h"

#include "platform/osc/OSCAddressSpace.h"
#include "platform/osc/OSCNode.h"
#include "platform/osc/OSCValue.h"
#include "plugins/core/ProjPlugins.h"
#include "plugins/timecode/TimecodePlugin.h"
#include "plugins/timecode/models/TimecodeEngine.h"
#include "shell/TestHooksSupport.h"

#include <QJsonArray>
#include <QJsonObject>

#include <chrono>

// "testHookTimecodeStatePath" gets (XML property list, when it changed) per Timecode plugin, in
// list order, under "plugins": "name", "sourceType", "paused", "fps" (the source's rate), "time"
// (the source's last time without its offset), "addresses" (the last value at each node under the
// plugin's name: a number, a string, or "none"), "hostTime" (CLOCK_MONOTONIC seconds when this was
// read), "refTimes" ([{"name", "time"}], list order) and
// "senders" (each output's "type", "mtcRunning" and "mtcTime"). "testHookTimecodeCommandsPath"
// runs, on the first plugin, for set-up: {"op": "addRefTimes", "refTimes": [{"name", "time"}]}.

namespace {

const QString kStatePathKey = QStringLiteral("testHookTimecodeStatePath");
const QString kCommandsPathKey = QStringLiteral("testHookTimecodeCommandsPath");

QList<TimecodePlugin::Ptr> livePlugins()
{
    QList<TimecodePlugin::Ptr> out;
    const auto list = ProjPlugins::mainInstance();
    if (!list)
        return out;
    for (const auto& p : list->plugins())
        if (auto t = std::dynamic_pointer_cast<TimecodePlugin>(p); t && !t->deleted() && t->engine())
            out.append(t);
    return out;
}

double hostSeconds()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

QVariantMap timecodeState()
{
    QVariantList plugins;
    for (const auto& p : livePlugins()) {
        const auto& e = p->engine();
        QVariantMap addresses;
        if (const auto node = OSCAddressSpace::mainAddressSpace()->findNodeForAddress(QStringLiteral("/%1").arg(p->pluginName())))
            for (const auto& child : node->nodeContents().lockCreateArrayCopy()) {
                const auto value = child->lastReceivedValue();
                QVariant shown = QStringLiteral("none");
                if (value)
                    shown = value->type() == OSCValString ? QVariant(value->stringValue()) : QVariant(double(value->calculateFloatValue()));
                addresses.insert(child->fullName(), shown);
            }
        QVariantList refs;
        for (const auto& r : e->refTimes())
            refs.append(QVariantMap{{QStringLiteral("name"), r->name()}, {QStringLiteral("time"), r->time()}});
        QVariantList senders;
        for (const auto& s : e->senders())
            senders.append(QVariantMap{{QStringLiteral("type"), qint64(s->type())},
                                       {QStringLiteral("mtcRunning"), s->mtcClockRunning()},
                                       {QStringLiteral("mtcTime"), s->mtcClockTime()}});
        const auto rxr = e->rxr();
        plugins.append(QVariantMap{{QStringLiteral("name"), p->pluginName()},
                                   {QStringLiteral("sourceType"), rxr ? qint64(rxr->type()) : qint64(0)},
                                   {QStringLiteral("paused"), rxr && rxr->paused()},
                                   {QStringLiteral("fps"), e->fps()},
                                   {QStringLiteral("time"), rxr ? rxr->lastReceivedTimeInSeconds() : 0.0},
                                   {QStringLiteral("hostTime"), hostSeconds()},
                                   {QStringLiteral("addresses"), addresses},
                                   {QStringLiteral("refTimes"), refs},
                                   {QStringLiteral("senders"), senders}});
    }
    return {{QStringLiteral("plugins"), plugins}};
}

void runTimecodeCommand(const QJsonObject& command)
{
    const auto plugins = livePlugins();
    if (plugins.isEmpty())
        return;
    if (command.value(QStringLiteral("op")).toString() == QLatin1String("addRefTimes"))
        plugins.first()->engine()->addRefTimes(command.value(QStringLiteral("refTimes")).toArray().toVariantList());
}

} // namespace

void TestHooksTimecode::applyAtLaunch()
{
    driveStateAndCommands(kStatePathKey, kCommandsPathKey, timecodeState, runTimecodeCommand);
}
