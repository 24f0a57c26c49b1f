#include "shell/TestHooksCapture.h"

#include "control/routing/PLTapSend.h"
#include "io/video-in/CaptureInput.h"
#include "io/video-in/ProjVideoInputs.h"
#include "shell/TestHooksSupport.h"

#include <QVariantList>

void TestHooksCapture::applyAtLaunch()
{
    driveStateAndCommands(QStringLiteral("testHookCaptureStatePath"), QString(), [] {
        QVariantList inputs;
        for (const auto& c : ProjVideoInputs::captureInputs()) {
            const auto tap = c->sTap();
            inputs.append(QVariantMap{{QStringLiteral("name"), c->MirxName()},
                                      {QStringLiteral("status"), CaptureInput::statusText(c->status())},
                                      {QStringLiteral("tap"), tap ? tap->name() : QString()},
                                      {QStringLiteral("recording"), c->isRecording()},
                                      // Rounded, so the file changes only when the rate does.
                                      {QStringLiteral("tapFPS"), tap ? qRound(tap->tapFPS()) : 0}});
        }
        return QVariantMap{{QStringLiteral("inputs"), inputs}};
    }, nullptr);
}
