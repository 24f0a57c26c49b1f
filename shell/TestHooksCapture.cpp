/*
 * Picks the capture backend during static initialisation, then reports the live video inputs as a
 * property map built afresh on each call of the state function. Capture, window and display inputs
 * all pass through tapState for their tap fields, and each loop adds what is particular to its
 * kind. The choice of backend depends on environment variables alone, since it runs before main.
 */
#include "shell/TestHooksCapture.h"

#include "control/routing/PLTapSend.h"
#include "io/video-in/CaptureInput.h"
#include "io/video-in/DisplayInput.h"
#include "io/video-in/ProjVideoInputs.h"
#include "io/video-in/WindowInput.h"
#include "platform/capture/PLTestCaptureBackend.h"
#include "platform/gpu/PLMTLTextureImage.h"
#include "shell/TestHooksSupport.h"

#include <QVariantList>

namespace {

// MIRX_CAPTURE_BACKEND=test puts the test camera in place of the system's devices, before anything
// asks for the backend; MIRX_CAPTURE_TEST_MUXED=1 gives it its sine.
[[maybe_unused]] const bool testCameraChosen = [] {
    // An unset variable reads as an empty string, so without an exact "test" the shared backend is
    // left untouched.
    if (qEnvironmentVariable("MIRX_CAPTURE_BACKEND") != QLatin1String("test"))
        return false;
    auto backend = std::make_shared<PLTestCaptureBackend>(true);
    auto camera = PLTestCaptureBackend::standardDevice();
    camera.muxed = qEnvironmentVariable("MIRX_CAPTURE_TEST_MUXED") == QLatin1String("1");
    // The camera's settings are complete before it is plugged, and it is plugged before the
    // backend is shared, so the first user of the backend already finds it.
    backend->plug(camera);
    PLCaptureBackend::setShared(std::move(backend));
    return true;
}();

// The tap's name, rate (rounded, so the file changes only when the rate does) and the size of its
// current frame ([] without one).
QVariantMap tapState(const std::shared_ptr<PLTapSend>& tap)
{
    // An input without a tap still yields all three keys: an empty name, rate 0 and an empty size.
    // With a tap, rates of 29.97 and 30.02 both report 30.
    const auto frame = tap ? tap->allocAndSafelyGetBuffer() : nullptr;
    return {{QStringLiteral("tap"), tap ? tap->name() : QString()},
            {QStringLiteral("tapFPS"), tap ? qRound(tap->tapFPS()) : 0},
            {QStringLiteral("tapSize"), frame ? QVariantList{frame->width(), frame->height()} : QVariantList{}}};
}

} // namespace

void TestHooksCapture::applyAtLaunch()
{
    driveStateAndCommands(QStringLiteral("testHookCaptureStatePath"), QString(), [] {
        QVariantList inputs, windows, displays;
        for (const auto& c : ProjVideoInputs::captureInputs()) {
            QVariantMap e = tapState(c->sTap());
            e.insert(QStringLiteral("name"), c->MirxName());
            e.insert(QStringLiteral("status"), CaptureInput::statusText(c->status()));
            e.insert(QStringLiteral("recording"), c->isRecording());
            inputs.append(e);
        }
        // Windows come grouped by application; the two loops flatten them into one list, so the
        // grouping is not reported.
        const auto table = ProjVideoInputs::windowInputs();
        for (const auto& app : table)
            for (const auto& w : app) {
                QVariantMap e = tapState(w->sTap());
                e.insert(QStringLiteral("name"), w->MirxName());
                windows.append(e);
            }
        for (const auto& d : ProjVideoInputs::displayInputs()) {
            QVariantMap e = tapState(d->sTap());
            e.insert(QStringLiteral("name"), d->MirxName());
            displays.append(e);
        }
        return QVariantMap{{QStringLiteral("inputs"), inputs}, {QStringLiteral("windows"), windows},
                           {QStringLiteral("displays"), displays}};
    }, nullptr);
}
