/*
 * Turns a mode's display list into what the canvas outputs show. An update goes either to the
 * installed handler or through recalculate(), when flagged, and then the push. The push scans the
 * list for fullscreen displays, may stop for an alert, then loads copies into the main outputs.
 * Subclasses supply the real recalculate(); the one here only logs and leaves the list as it was.
 */
#include "app/modes/ProjCanvasController.h"

#include "app/canvas/Canvas.h"
#include "app/outputs/CanvasDisplayPtr.h"
#include "platform/foundation/PLLog.h"
#include "platform/foundation/PLRunAlertPanel.h"
#include "platform/foundation/UserDefaults.h"
#include "ui/workspace/models/PLUndoManager.h"

#include <QCoreApplication>

namespace {

const QString kFullscreenAlertKey = QStringLiteral("fullscreenAlertString");

} // namespace

ProjCanvasController::ProjCanvasController(const std::shared_ptr<Canvas>& canvas)
    : canvas_(canvas), canvasGiven_(bool(canvas)), displayArray_(std::make_shared<CanvasDisplayArray>()),
      undoManager_(std::make_shared<PLUndoManager>())
{
}

ProjCanvasController::~ProjCanvasController()
{
    displayArray_->lockRemoveAllObjects();
}

void ProjCanvasController::recalculate()
{
    PLLog("\t\tERROR: THIS METHOD SHOULD BE OVERRIDDEN! %s", "-[ProjCanvasController recalculate]");
}

void ProjCanvasController::applicationWillTerminateNotification()
{
    PLLog("\t\tERROR: THIS METHOD SHOULD BE OVERRIDDEN! %s",
          "-[ProjCanvasController applicationWillTerminateNotification:]");
}

void ProjCanvasController::pushDisplaysToCanvas() { pushDisplaysToCanvasShowingFullscreenWarning(true); }

void ProjCanvasController::pushDisplaysToCanvasShowingFullscreenWarning(bool showWarning)
{
    PLLog("%s ... %s", "-[ProjCanvasController pushDisplaysToCanvasShowingFullscreenWarning:]",
          qPrintable(description()));
    bool anyFullscreen = false;
    bool coversMainScreen = false;
    {
        const QList<std::shared_ptr<CanvasDisplayPtr>> displays = displayArray_->lockCreateArrayCopy();
        for (const auto& d : displays) {
            if (!d || !d->fullscreenFlag())
                continue;
            anyFullscreen = true;
            // Screen 0 counts as the main screen, and a display without windows covers nothing. A
            // fullscreen display on screen 1, or one on screen 0 with no windows, raises no alert.
            if (d->screenNumber() == 0 && d->windowArray().lockCount() > 0)
                coversMainScreen = true;
        }
    }
    if (showWarning && anyFullscreen && coversMainScreen && !CanvasOutputs::willFullscreenHideAModal()
        && !defaults().boolForKey(kFullscreenAlertKey)) {
        PLAlertRequest request;
        request.title = QStringLiteral("Fullscreen Warning!");
        request.message = QStringLiteral("You are about to go fullscreen on the main screen!  This will cover "
                                         "Mirx's interface!\n\nShow the main screen: ESC\nToggle fullscreen: "
                                         "ctrl-Shift-F");
        request.suppressionButton = true;
        // The answer is read only for its suppression box, so the push below goes ahead whatever
        // the user picks.
        const PLAlertAnswer answer = PLRunAlert(request);
        if (answer.suppressed) {
            defaults().setBool(true, kFullscreenAlertKey);
            defaults().synchronize();
        }
    }
    // The canvas gets copies: the mode keeps editing its own list.
    QList<std::shared_ptr<CanvasDisplayPtr>> copies;
    {
        // The list is fetched again, so changes made while the alert was up are included. Null
        // entries are dropped, and an empty list is still loaded.
        const QList<std::shared_ptr<CanvasDisplayPtr>> displays = displayArray_->lockCreateArrayCopy();
        for (const auto& d : displays)
            if (d)
                copies.append(d->copy());
    }
    CanvasOutputs::mainOutputs().loadDisplayArray(copies);
}

std::shared_ptr<PLUndoManager> ProjCanvasController::undoManager() const { return undoManager_; }

void ProjCanvasController::setUndoManager(const std::shared_ptr<PLUndoManager>& manager) { undoManager_ = manager; }

void ProjCanvasController::updateDisplayArraysShowingFullscreenWarning(bool showWarning)
{
    // A handler takes over completely: it must see to the recalculation as well as the push.
    if (updateHandler_) {
        updateHandler_(this, showWarning);
        return;
    }
    // The flag is not cleared here; while it stays set, each update through this path recalculates
    // again.
    if (needsRecalc())
        recalculate();
    pushDisplaysToCanvasShowingFullscreenWarning(showWarning);
}

QString ProjCanvasController::description() const
{
    return QStringLiteral("<%1: 0x%2>").arg(QString::fromLatin1(className())).arg(quintptr(this), 0, 16);
}

std::shared_ptr<Canvas> ProjCanvasController::canvas() const
{
    // An expired weak pointer looks the same as one never set, so the flag keeps a mode whose own
    // canvas is gone from falling back to the main one.
    if (canvasGiven_)
        return canvas_.lock();
    Canvas* main = Canvas::mainCanvas();
    return main ? std::static_pointer_cast<Canvas>(main->weak_from_this().lock()) : nullptr;
}

UserDefaults& ProjCanvasController::defaults() { return UserDefaults::standardUserDefaults(); }
