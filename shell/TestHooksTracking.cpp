#include "shell/TestHooksTracking.h"

#include "analysis/plugins/VideoTracking.h"
#include "shell/TestHooksSupport.h"

#include <QJsonObject>

// "testHookVideoTrackingStatePath" gets (XML property list, when it changed) per Video Tracking
// plugin, in list order, under "trackers": "name", "status" and "addresses" (the last value at
// each node under the plugin's name: a number, a string, or "none").

namespace {

QVariantMap trackingState()
{
    QVariantList trackers;
    for (const auto& p : livePluginsOfKind<VideoTracking>())
        trackers.append(QVariantMap{{QStringLiteral("name"), p->pluginName()},
                                    {QStringLiteral("status"), p->statusText()},
                                    {QStringLiteral("addresses"), lastValuesUnderAddress(p->pluginName())}});
    return {{QStringLiteral("trackers"), trackers}};
}

} // namespace

void TestHooksTracking::applyAtLaunch()
{
    driveStateAndCommands(QStringLiteral("testHookVideoTrackingStatePath"), QString(), trackingState,
                          [](const QJsonObject&) {});
}
