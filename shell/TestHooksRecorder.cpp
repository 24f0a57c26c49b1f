/*
 * Sets the frame delay once at launch, then hands driveStateAndCommands a function that rebuilds
 * the list of live recorders on each tick, so recorders added or deleted later are followed
 * without any registration.
 */
#include "shell/TestHooksRecorder.h"

#include "io/video-out/VideoCapture.h"
#include "io/video-out/models/VCFrameRing.h"
#include "platform/foundation/UserDefaults.h"
#include "shell/TestHooksSupport.h"

#include <QVariantList>

void TestHooksRecorder::applyAtLaunch()
{
    const QVariant delay = UserDefaults::standardUserDefaults().objectForKey(QStringLiteral("testHookRecorderFrameStepDelayMs"));
    // An absent key leaves the ring's delay untouched; a value that is present but not numeric
    // converts to 0 and is still passed on.
    if (delay.isValid())
        VCFrameRing::setStepDelayForTests(delay.toInt());
    driveStateAndCommands(QStringLiteral("testHookRecorderStatePath"), QString(), [] {
        QVariantList recorders;
        for (const auto& r : livePluginsOfKind<VideoCapture>()) {
            const VCTakeCounts c = r->takeCounts();
            recorders.append(QVariantMap{{QStringLiteral("name"), r->pluginName()},
                                         {QStringLiteral("status"), r->status()},
                                         {QStringLiteral("made"), qint64(c.made)},
                                         {QStringLiteral("thinned"), qint64(c.thinned)},
                                         {QStringLiteral("written"), qint64(c.written)},
                                         {QStringLiteral("lost"), qint64(c.lost())}});
        }
        return QVariantMap{{QStringLiteral("recorders"), recorders}};
    }, nullptr);
}
