/*
 * Turns a list of window models into fullscreen displays and keeps that list in the user defaults.
 * Edits to the models share one route: change the models, refresh the panel, then call
 * pushModelWindowsToWindows(), whose throttled block stores the snapshots, flags the mode for
 * recalculation and calls updateDisplayArrays(). recalculate() creates no displays; it configures
 * those already in displayArray(), and a display model's index is a position in that array.
 * Deferred blocks hold a plain `this` beside a weak alive_, which they must check before touching
 * the mode.
 */
#include "app/modes/ProjCanvasFullscreenController.h"

#include "app/canvas/Canvas.h"
#include "app/modes/ProjScreens.h"
#include "app/outputs/CanvasDisplayPtr.h"
#include "app/outputs/CanvasOutputs.h"
#include "app/outputs/CanvasWindowPtr.h"
#include "platform/basics/GCDThrottle.h"
#include "platform/foundation/MainThread.h"
#include "platform/foundation/PLLog.h"
#include "platform/foundation/PLSnapshotValue.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/gpu/COM_PALUND_PLOPENSOURCE_PLSizingTool.h"
#include "ui/workspace/models/PLUndoManager.h"

#include <algorithm>

namespace {

const QString kModelSnapsKey = QStringLiteral("ProjFullscreenModelSnaps");
const QString kOldSizingModeKey = QStringLiteral("ProjFullscreenSizingMode");
const QString kOldFlagsKey = QStringLiteral("ProjFullscreenFullscreenFlags");
const QString kHideOnMainName = QStringLiteral("Hide Output on Main Screen");
constexpr double kThrottleInterval = 0.15;
constexpr int kThrottleType = 1;

// A mode without a canvas of its own measures against the main canvas.
QSizeF currentCanvasSize(const std::shared_ptr<Canvas>& canvas)
{
    return canvas ? canvas->canvasSize() : Canvas::mainCanvasSize();
}

} // namespace

// The model array is created in the initializer list because loadModels() fills it.
ProjCanvasFullscreenController::ProjCanvasFullscreenController(const std::shared_ptr<Canvas>& canvas)
    : ProjCanvasController(canvas), modelWindows_(std::make_shared<PCFWinModelArray>())
{
    loadModels();
}

ProjCanvasFullscreenController::~ProjCanvasFullscreenController()
{
    // Dropping the token turns blocks that are still queued into no-ops. The undo steps name this
    // object as their target and are removed for the same reason.
    alive_.reset();
    if (const auto undo = undoManager())
        undo->removeAllActionsWithTarget(this);
}

std::shared_ptr<PCFWinModel> ProjCanvasFullscreenController::newDefaultWindowModel() const
{
    auto model = PCFWinModel::create();
    const qint64 screens = ProjScreens::screenFrames().size();
    // The last screen, every lower one disabled: on one screen that is the main screen.
    if (screens > 0) {
        auto display = PCFDisplayModel::create();
        // With two screens the index is 1, and adding it pads index 0 with a disabled entry. With
        // no screens the model is left without displays.
        display->setDisplayIndex(screens - 1);
        display->setEnabled(true);
        model->addDisplayModel(display);
    }
    return model;
}

void ProjCanvasFullscreenController::loadModels()
{
    QVariant snaps = defaults().objectForKey(kModelSnapsKey);
    // A stored value that is not a list is treated like a missing one, so the older keys are tried
    // then too. An empty list is valid: it skips them and ends at the default model.
    if (snaps.typeId() != QMetaType::QVariantList)
        snaps = QVariant();
    if (!snaps.isValid() && defaults().hasKey(kOldSizingModeKey) && defaults().hasKey(kOldFlagsKey)) {
        auto model = PCFWinModel::create();
        model->setSizingMode(PLSnapshotValue::integer(defaults().objectForKey(kOldSizingModeKey)).value_or(0));
        const QVariantList flags = defaults().arrayForKey(kOldFlagsKey);
        // The position in the flag list is the screen index, so skipped elements still count.
        // Flags {false, true, "YES", true} enable screens 1 and 3, and the padding adds 0 and 2 as
        // disabled.
        for (qsizetype i = 0; i < flags.size(); ++i) {
            const QVariant& flag = flags.at(i);
            // Both checks must pass: the element has to be a number and has to be true. Text does
            // not enable a screen, whatever it says.
            if (!PLSnapshotValue::number(flag) || !PLSnapshotValue::boolean(flag).value_or(false))
                continue;
            auto display = PCFDisplayModel::create();
            display->setDisplayIndex(i);
            display->setEnabled(true);
            model->addDisplayModel(display);
        }
        // The converted settings become a snapshot so that they take the same reading path as
        // stored ones. Nothing is written here; the new key appears with the next pushToPrefs().
        snaps = QVariantList{model->createSnapshot()};
    }
    QList<std::shared_ptr<PCFWinModel>> models;
    for (const QVariant& snap : snaps.toList())
        if (auto m = PCFWinModel::createWithSnapshot(snap))
            models.append(m);
    // Stored settings none of which could be read count as none: the mode always has a model.
    if (models.isEmpty())
        models.append(newDefaultWindowModel());
    modelWindows_->lockReplaceWithObjectsFromArray(models);
}

// Works in passes whose order matters: clear the fullscreen flags, let the models claim displays
// in list order, trim each display's windows to match its flag, then pick the render driver from
// the displays that still have a window.
void ProjCanvasFullscreenController::recalculate()
{
    PLLog("%s ... %s", "-[ProjCanvasFullscreenController recalculate]", qPrintable(description()));
    const QList<std::shared_ptr<CanvasDisplayPtr>> displays = displayArray().lockCreateArrayCopy();
    // The flag doubles as the claim mark below. Left over from the last run, it would make every
    // display used then look taken, and no model could claim it again.
    for (const auto& d : displays)
        if (d)
            d->setFullscreenFlag(false);
    const QRectF canvasRect(QPointF(0, 0), canvasSize());
    const qint64 displayCount = displays.size();

    const QList<std::shared_ptr<PCFWinModel>> models = modelWindows_->lockCreateArrayCopy();
    {
        std::lock_guard g(objectLock_);
        for (const auto& model : models) {
            if (!model)
                continue;
            struct Used {
                std::shared_ptr<PCFDisplayModel> model;
                std::shared_ptr<CanvasDisplayPtr> display;
            };
            QList<Used> used;
            QRectF unionRect;
            for (const auto& dm : model->displayModels()) {
                const qint64 i = dm->displayIndex();
                // An index outside the array is passed over without changing the model, so its
                // setting survives while the screen is away.
                if (i < 0 || i >= displayCount || !dm->enabled())
                    continue;
                const auto& display = displays.at(i);
                if (!display || display->fullscreenFlag())
                    continue;   // claimed by an earlier model
                display->setFullscreenFlag(true);
                // The union covers only the screens this model really got. Frames (0,0 1920x1080)
                // and (1920,0 1920x1080) give 0,0 3840x1080.
                unionRect = used.isEmpty() ? display->displayFrame() : unionRect.united(display->displayFrame());
                used.append({dm, display});
            }
            if (used.isEmpty())
                continue;
            const int mode = int(model->sizingMode());
            // fitRect is where the whole canvas lands in screen coordinates. A 1920x1080 canvas in
            // a 3840x1080 union with mode 0 lands at 960,0 with its own size, centred across both
            // screens.
            const QRectF fitRect = COM_PALUND_PLOPENSOURCE_PLSizingTool::rectThatFitsRect(canvasRect, unionRect, mode);
            // This goes the other way, from screen coordinates back to canvas coordinates, and is
            // used for the source rectangle below.
            const QTransform transform =
                COM_PALUND_PLOPENSOURCE_PLSizingTool::inverseTransformThatFitsRect(canvasRect, unionRect, mode);
            for (const Used& u : used) {
                // An existing first window is reused, so its identity survives a recalculation;
                // one is made only when the display has none.
                auto window = u.display->windowArray().lockObjectAtIndex(0);
                if (!window) {
                    window = CanvasWindowPtr::create();
                    u.display->windowArray().lockInsertObject(window, 0);
                }
                const QRectF frame = u.display->displayFrame();
                window->setDisplayFrame(frame);
                window->setFlipH(u.model->flipH());
                window->setFlipV(u.model->flipV());
                // The part of the fitted canvas on this screen. In the example above the left
                // screen shows 960,0 960x1080, which maps to canvas 0,0 960x1080; the right one
                // shows 1920,0 960x1080, which maps to canvas 960,0 960x1080.
                const QRectF shown = fitRect.intersected(frame);
                window->setSourceRect(transform.mapRect(shown));
                // The destination is relative to the screen's own corner, so the right screen's
                // 1920,0 becomes 0,0.
                window->setWindowDstRect(shown.translated(-frame.topLeft()));
                window->setCanvasSizingMode(-1);
                window->setDisplayToCanvasTransform(transform);
            }
        }
    }

    for (const auto& d : displays) {
        if (!d)
            continue;
        // Cleared on each display first, so that at most one carries the flag after the choice
        // below.
        d->setDrivesCanvasRender(false);
        if (d->fullscreenFlag()) {
            const qsizetype count = d->windowArray().lockCount();
            if (count > 1) {
                QList<qsizetype> extra;
                // The window configured above sits at index 0, so the extras start at 1.
                for (qsizetype i = 1; i < count; ++i)
                    extra.append(i);
                d->windowArray().lockRemoveObjectsAtIndexes(extra);
            } else if (count == 0) {
                d->addWindow(CanvasWindowPtr::create());
            }
        } else {
            // Losing its windows also takes the display out of the search for a render driver.
            d->removeAllWindows();
        }
    }
    const auto theCanvas = canvas();
    const bool displayDriven = theCanvas ? theCanvas->displayDrivenRenderer() : Canvas::displayDrivenRendererFlag();
    if (displayDriven && !displays.isEmpty()) {
        std::shared_ptr<CanvasDisplayPtr> driver;
        // The first display with a window drives the rendering. When none has one, the first
        // display takes the role although it shows nothing.
        for (const auto& d : displays)
            if (d && d->windowArray().lockCount() > 0) {
                driver = d;
                break;
            }
        if (!driver)
            driver = displays.first();
        if (driver)
            driver->setDrivesCanvasRender(true);
    }
    reloadWindowTableView();
    reloadDisplayTableView();
    setNeedsRecalc(false);
}

// Replaces the stored list as a whole. The order is kept, because it decides which model claims a
// shared screen first.
void ProjCanvasFullscreenController::pushToPrefs()
{
    QVariantList snaps;
    for (const auto& m : modelWindows_->lockCreateArrayCopy())
        if (m)
            snaps.append(m->createSnapshot());
    defaults().setObject(snaps, kModelSnapsKey);
}

// An edit may still be waiting in the throttle when the application quits, so the models are
// written here directly.
void ProjCanvasFullscreenController::applicationWillTerminateNotification()
{
    pushToPrefs();
    defaults().synchronize();
}

void ProjCanvasFullscreenController::pushModelWindowsToWindows()
{
    GCDThrottle::throttle(kThrottleInterval, this, kThrottleType, GCDThrottle::Queue::Main,
                          [this, alive = std::weak_ptr<char>(alive_)] {
                              if (alive.lock())
                                  _pushModelWindowsToWindows();
                          });
}

void ProjCanvasFullscreenController::_pushModelWindowsToWindows()
{
    // The needs-recalculation flag must be up before updateDisplayArrays() runs, since that is how
    // the update learns that the displays no longer match the models.
    pushToPrefs();
    setNeedsRecalc(true);
    updateDisplayArrays();
}

// Asks the live outputs, not this mode's own displays, so a mode whose displays have not been
// pushed does not count as covering screen 0.
bool ProjCanvasFullscreenController::isFullscreenOnMainScreen() const
{
    std::shared_ptr<CanvasDisplayPtr> main;
    for (const auto& d : CanvasOutputs::mainOutputs().displayArray().lockCreateArrayCopy())
        if (d && d->screenNumber() == 0)
            main = d;
    return main && main->fullscreenFlag();
}

void ProjCanvasFullscreenController::killFullscreenOnMainScreen()
{
    if (!isFullscreenOnMainScreen())
        return;
    // Only models that have screen 0 enabled now are collected. The undo step enables this same
    // set again, so a model that had it disabled before stays disabled.
    QList<std::shared_ptr<PCFWinModel>> onMain;
    for (const auto& m : modelWindows_->lockCreateArrayCopy()) {
        if (!m)
            continue;
        const auto d = m->displayModelForDisplayIndex(0);
        if (d && d->enabled())
            onMain.append(m);
    }
    if (!onMain.isEmpty())
        _setMainScreenEnabled(false, onMain);
}

// Serves as its own inverse: the undo step calls it with the opposite flag, and that call
// registers a step in turn, which becomes the redo.
void ProjCanvasFullscreenController::_setMainScreenEnabled(bool enabled, const QList<std::shared_ptr<PCFWinModel>>& winModels)
{
    const QList<std::shared_ptr<PCFWinModel>> current = modelWindows_->lockCreateArrayCopy();
    QList<std::weak_ptr<PCFWinModel>> touched;
    for (const auto& m : winModels) {
        // The membership test also covers a model that something else keeps alive after it has
        // left the list.
        if (!m || !current.contains(m))
            continue;   // deleted since
        if (const auto d = m->displayModelForDisplayIndex(0))
            d->setEnabled(enabled);
        touched.append(m);
    }
    if (const auto undo = undoManager()) {
        // The step holds the models weakly: one deleted meanwhile is not brought back by it.
        undo->registerUndoWithTarget(this, [this, alive = std::weak_ptr<char>(alive_), touched, enabled] {
            if (!alive.lock())
                return;
            QList<std::shared_ptr<PCFWinModel>> models;
            for (const auto& w : touched)
                if (auto m = w.lock())
                    models.append(m);
            _setMainScreenEnabled(!enabled, models);
        });
        undo->setActionName(kHideOnMainName);
    }
    // The panel shows the new state at once, while the displays follow when the throttle fires.
    reloadData();
    pushModelWindowsToWindows();
}

void ProjCanvasFullscreenController::newClicked()
{
    modelWindows_->lockAddObject(newDefaultWindowModel());
    // The selection moves to the new last row before the reload, because the panel restores its
    // selected row from this value.
    lastSelectedRow_ = modelWindows_->lockCount() - 1;
    reloadData();
    pushModelWindowsToWindows();
}

void ProjCanvasFullscreenController::deleteClicked()
{
    const auto panel = delegate();
    // The panel's own selection wins; the remembered row is used only without a panel.
    const qint64 row = panel ? panel->selectedWindowRow() : lastSelectedRow_;
    {
        std::lock_guard g(objectLock_);
        const qint64 count = modelWindows_->lockCount();
        if (row < 0 || row >= count || count <= 1)
            return;   // the last model is never deleted
        modelWindows_->lockRemoveObjectAtIndex(row);
        const qint64 remaining = count - 1;
        // The selection stays on the same position unless that is past the new end. Deleting row 2
        // of three leaves two models and selects row 1; deleting row 0 keeps 0.
        lastSelectedRow_ = row < remaining - 1 ? row : remaining - 1;
    }
    reloadData();
    pushModelWindowsToWindows();
}

// Null when the remembered row is outside the list, for instance -1 after the selection was
// cleared.
std::shared_ptr<PCFWinModel> ProjCanvasFullscreenController::currentlySelectedFullscreenWindowModel() const
{
    std::lock_guard g(objectLock_);
    return modelWindows_->lockObjectAtIndex(lastSelectedRow_);
}

void ProjCanvasFullscreenController::currentlySelectedDisplayModelUpdated(const std::shared_ptr<PCFDisplayModel>& model)
{
    // This is where a placeholder handed out by displayModelForRow() becomes part of the selected
    // model; lower indexes that are missing get disabled entries.
    if (const auto selected = currentlySelectedFullscreenWindowModel())
        selected->addDisplayModel(model);
    if (const auto panel = delegate()) {
        // The rows stay the same, so refreshing the visible cells is enough and no table is
        // reloaded.
        panel->reloadVisibleDisplayCells();
        panel->reloadVisibleWindowCells();
    }
    pushModelWindowsToWindows();
    updateDisplayView();
}

qint64 ProjCanvasFullscreenController::numberOfRowsInWindowTable() const
{
    std::lock_guard g(objectLock_);
    return modelWindows_->lockCount();
}

qint64 ProjCanvasFullscreenController::numberOfRowsInDisplayTable() const { return displayArray().lockCount(); }

std::shared_ptr<PCFWinModel> ProjCanvasFullscreenController::windowModelForRow(qint64 row) const
{
    std::lock_guard g(objectLock_);
    return modelWindows_->lockObjectAtIndex(row);
}

std::shared_ptr<PCFDisplayModel> ProjCanvasFullscreenController::displayModelForRow(qint64 row) const
{
    if (const auto selected = currentlySelectedFullscreenWindowModel())
        if (auto d = selected->displayModelForDisplayIndex(row))
            return d;
    // The placeholder is new on each call and stored nowhere. An edit to it is lost unless it is
    // passed to currentlySelectedDisplayModelUpdated().
    auto placeholder = PCFDisplayModel::create();
    placeholder->setDisplayIndex(row);
    return placeholder;
}

void ProjCanvasFullscreenController::windowTableSelectionDidChange(qint64 row)
{
    // While code reloads the table, a selection change is a side effect of the reload and must not
    // overwrite the remembered row.
    if (ignoreTableSelectionChangeActions_)
        return;
    lastSelectedRow_ = row;
    reloadDisplayTableView();
}

void ProjCanvasFullscreenController::reloadData()
{
    reloadWindowTableView();
    reloadDisplayTableView();
}

void ProjCanvasFullscreenController::reloadWindowTableView()
{
    // recalculate() ends with this call, so it moves itself to the main thread. The mode may be
    // gone by the time the block runs, hence the check of the token.
    if (!isMainThread()) {
        runOnMain([this, alive = std::weak_ptr<char>(alive_)] {
            if (alive.lock())
                reloadWindowTableView();
        });
        return;
    }
    if (const auto panel = delegate())
        panel->reloadWindowTableView();
}

void ProjCanvasFullscreenController::reloadDisplayTableView()
{
    if (!isMainThread()) {
        runOnMain([this, alive = std::weak_ptr<char>(alive_)] {
            if (alive.lock())
                reloadDisplayTableView();
        });
        return;
    }
    if (const auto panel = delegate())
        panel->reloadDisplayTableView();
}

void ProjCanvasFullscreenController::updateDisplayView()
{
    // Unlike the reloads, this does not change threads; call it on the main thread.
    if (const auto panel = delegate())
        panel->setFullscreenViewNeedsDisplay();
}

QSizeF ProjCanvasFullscreenController::canvasSize() const { return currentCanvasSize(canvas()); }

double ProjCanvasFullscreenController::constrainSplitPosition(double proposed, double splitViewHeight)
{
    if (proposed < 73)
        return 73;
    // The upper limit leaves 180 below the divider and 9 for the divider's share: at height 400 it
    // is 211, so a proposed 300 becomes 211 and 150 stays.
    return std::min(proposed, splitViewHeight - 9 - 180);
}
