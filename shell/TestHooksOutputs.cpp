#include "shell/TestHooksOutputs.h"

#include "app/modes/ProjCanvas.h"
#include "app/modes/ProjCanvasController.h"
#include "app/modes/ProjScreens.h"
#include "app/outputs/CanvasDisplayPtr.h"
#include "app/outputs/CanvasOutputs.h"
#include "app/outputs/CanvasWindowPtr.h"
#include "platform/foundation/UserDefaults.h"
#include "shell/TestHooks.h"
#include "shell/TestHooksSupport.h"

// "testHookOutputModesPath" gets (XML property list, when it changed) the output settings as no
// screen shows them: "selectedTab", "screens" ({"id", "frame"} each, y-up [x, y, w, h]), "modes"
// (per tab 0..2, its display list: {"id", "number", "frame", "windows"} each; absent for a tab
// without a mode) and "live", the canvas's displays ({"id", "number", "fullscreen", "windows":
// {"frame", "sizingMode"} each}). A tab 1 without a mode gets a plain one that only follows the
// screens, so a build without the fullscreen mode still shows its list reconciled.

namespace {

const QString kStatePathKey = QStringLiteral("testHookOutputModesPath");

class ScreensOnlyMode : public ProjCanvasController {
public:
    void recalculate() override { setNeedsRecalc(false); }
    void applicationWillTerminateNotification() override {}
};

QVariantList rectList(const QRectF& r) { return {r.x(), r.y(), r.width(), r.height()}; }

QVariantList displaysOf(const CanvasDisplayArray& array, bool live)
{
    QVariantList out;
    for (const auto& d : array.lockCreateArrayCopy()) {
        if (!d)
            continue;
        QVariantMap entry{{QStringLiteral("id"), d->directDisplayID()},
                          {QStringLiteral("number"), d->screenNumber()},
                          {QStringLiteral("frame"), rectList(d->displayFrame())}};
        if (live) {
            QVariantList windows;
            for (const auto& w : d->windowArray().lockCreateArrayCopy())
                if (w)
                    windows.append(QVariantMap{{QStringLiteral("frame"), rectList(w->displayFrame())},
                                               {QStringLiteral("sizingMode"), w->canvasSizingMode()}});
            entry.insert(QStringLiteral("fullscreen"), d->fullscreenFlag());
            entry.insert(QStringLiteral("windows"), windows);
        } else {
            entry.insert(QStringLiteral("windows"), d->windowArray().lockCount());
        }
        out.append(entry);
    }
    return out;
}

QVariantMap outputsState()
{
    if (!ProjCanvas::hasMainInstance())
        return {};
    ProjCanvas* settings = ProjCanvas::mainInstance();
    QVariantList screens;
    for (const auto& s : ProjScreens::screens())
        screens.append(QVariantMap{{QStringLiteral("id"), s.directDisplayID.value_or(-1)},
                                   {QStringLiteral("frame"), rectList(s.frame)}});
    QVariantMap modes;
    for (int tab = 0; tab < ProjCanvas::kTabCount; ++tab)
        if (const auto mode = settings->controllerForTab(tab))
            modes.insert(QString::number(tab), displaysOf(mode->displayArray(), false));
    return {{QStringLiteral("selectedTab"), settings->selectedTabIndex()},
            {QStringLiteral("screens"), screens},
            {QStringLiteral("modes"), modes},
            {QStringLiteral("live"), displaysOf(CanvasOutputs::mainOutputs().displayArray(), true)}};
}

} // namespace

void TestHooksOutputs::applyAtLaunch()
{
    if (!TestHooks::enabled() || !UserDefaults::standardUserDefaults().hasKey(kStatePathKey))
        return;
    if (ProjCanvas::hasMainInstance()) {
        ProjCanvas* settings = ProjCanvas::mainInstance();
        if (!settings->controllerForTab(1)) {
            settings->setModeController(1, std::make_shared<ScreensOnlyMode>());
            settings->updateDisplayArraysShowingFullscreenWarning(false);
        }
    }
    driveStateAndCommands(kStatePathKey, QString(), outputsState, [](const QJsonObject&) {});
}
