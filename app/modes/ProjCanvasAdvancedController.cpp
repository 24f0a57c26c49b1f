/*
 * Keeps the user's list of output windows and spreads the enabled ones over the attached displays.
 * windArray_ is the model; recalculate assigns its windows to displays, and the canvas shows live
 * counterparts that are found again by uuid. Small edits change model and live window together,
 * while changes that may alter the assignment go through askForUpdate. Undo works on whole-list
 * snapshots taken before a change, so each action must take its snapshot first. While the windows
 * are unlocked the user resizes the live ones, and pullCanvasToModel brings the result back.
 */
#include "app/modes/ProjCanvasAdvancedController.h"

#include "app/canvas/Canvas.h"
#include "app/modes/PCARectText.h"
#include "app/modes/ProjScreens.h"
#include "app/outputs/CanvasOutputs.h"
#include "app/outputs/CanvasWindowPtr.h"
#include "app/outputs/PLRectString.h"
#include "control/routing/PLTapMenus.h"
#include "control/routing/PLTapSend.h"
#include "platform/foundation/MainThread.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/PLLog.h"
#include "platform/foundation/PLRunAlertPanel.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/gpu/COM_PALUND_PLOPENSOURCE_PLSizingTool.h"
#include "ui/workspace/models/PLMenuRep.h"
#include "ui/workspace/models/PLUndoManager.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

#include <cmath>

namespace {

// Snapshots wrap the window list in a dictionary under this key; the defaults entry below holds
// the bare list.
const QString kWindowsKey = QStringLiteral("windows");
const QString kDefaultsKey = QStringLiteral("ProjFullscreenAdvWindows");
const QString kLastFileKey = QStringLiteral("lastCSVImportFile");
const QString kLastFolderKey = QStringLiteral("lastCSVImportLocation");
const QString kMainOutput = QStringLiteral("Main Output");

using WindowPtr = std::shared_ptr<CanvasWindowPtr>;

double area(const QRectF& r) { return r.width() * r.height(); }

// Overlap as the screens see it: a rectangle without positive width and height overlaps nothing.
QRectF overlap(const QRectF& a, const QRectF& b)
{
    // QRectF::intersected normalizes rectangles of negative size and could report an overlap for
    // them, so they are sorted out first.
    if (!(a.width() > 0 && a.height() > 0 && b.width() > 0 && b.height() > 0))
        return QRectF();
    const QRectF i = a.intersected(b);
    return (i.width() > 0 && i.height() > 0) ? i : QRectF();
}

// A fresh window loaded from a snapshot entry; null for an entry that is not a dictionary.
WindowPtr windowFromEntry(const QVariant& entry)
{
    if (entry.typeId() != QMetaType::QVariantMap)
        return nullptr;
    auto w = CanvasWindowPtr::create();
    w->loadSnapshot(entry.toMap());
    return w;
}

QString documentsFolder()
{
    // The location can be empty on a system that defines none; the home folder then stands in.
    const QString docs = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    return docs.isEmpty() ? QDir::homePath() : docs;
}

} // namespace

ProjCanvasAdvancedController::ProjCanvasAdvancedController(const std::shared_ptr<Canvas>& canvas)
    : ProjCanvasController(canvas), windArray_(std::make_shared<CanvasWindowArray>())
{
    NotificationCenter& center = NotificationCenter::defaultCenter();
    // Tap notifications come from any thread: the menu is rebuilt on the main thread.
    auto onTaps = [this, alive = std::weak_ptr<bool>(alive_)](const PLNotification&) {
        // The controller may be destroyed between the post and this block. The weak alive_ is
        // tested before `this` is touched.
        runOnMain([this, alive] {
            if (alive.lock())
                tapsUpdatedNotification();
        }, true);
    };
    tapsObserver_ = PLObserverToken(center.addObserver(PLTapSendArrayChangedNotification, nullptr, onTaps));
    tapsInfoObserver_ = PLObserverToken(center.addObserver(PLTapSendMenuInfoChangedNotification, nullptr, onTaps));
    resizedObserver_ = PLObserverToken(center.addObserver(
        QStringLiteral("UserResizedCanvasWindowNotification"), nullptr, [this](const PLNotification& n) {
            // Posted by the output window's view on the main thread.
            if (auto live = CanvasOutputs::mainOutputs().liveWindowAt(n.object))
                userResizedCanvasWindowNotification(live.get());
        }));
}

ProjCanvasAdvancedController::~ProjCanvasAdvancedController()
{
    // Observers go first, so that no notification arrives while the rest is taken down.
    tapsObserver_.reset();
    tapsInfoObserver_.reset();
    resizedObserver_.reset();
    // Registered undo actions capture the bare `this`; left in the manager, a later undo would
    // call a destroyed controller.
    if (auto um = undoManager())
        um->removeAllActionsWithTarget(this);
    windArray_->lockRemoveAllObjects();
}

// ---- recalculation

void ProjCanvasAdvancedController::recalculate()
{
    // Works in three steps: load the stored windows on the first run, give each enabled window to
    // the display that holds most of it, then choose the display that drives rendering.
    PLLog("%s ... %s", "-[ProjCanvasAdvancedController recalculate]", qPrintable(description()));
    // Stored windows are added to those already in the list. The flag is cleared even if nothing
    // was stored, so the defaults are read once and cannot bring back windows deleted later.
    if (needsToLoadDefaults()) {
        const QVariant stored = defaults().objectForKey(kDefaultsKey);
        if (stored.typeId() == QMetaType::QVariantList)
            for (const QVariant& entry : stored.toList())
                if (auto w = windowFromEntry(entry))
                    windArray_->lockAddObject(w);
        setNeedsToLoadDefaults(false);
    }

    // Copies, so that neither list stays locked during the assignment.
    const QList<WindowPtr> windows = windArray_->lockCreateArrayCopy();
    const QList<std::shared_ptr<CanvasDisplayPtr>> displays = displayArray().lockCreateArrayCopy();
    // Every display starts empty. Without this a window moved to another screen would stay on its
    // former display as well, and an earlier render driver would keep its flag.
    for (const auto& d : displays) {
        d->setDrivesCanvasRender(false);
        d->removeAllWindows();
        d->setFullscreenFlag(true);
    }
    for (const auto& w : windows) {
        if (!w || !w->enabled())
            continue;
        const QRectF frame = w->displayFrame();
        const double a = area(frame);
        // With displays at x 0 to 1000 and 1000 to 2000, both 1000 high, a frame at x 800 of size
        // 1000 by 500 has shares 0.2 and 0.8 and goes to the second display.
        double best = 0;
        std::shared_ptr<CanvasDisplayPtr> chosen;
        for (const auto& d : displays) {
            const QRectF i = overlap(frame, d->displayFrame());
            // The area test also keeps the division below from dividing by zero.
            if (i.isNull() || !(a > 0))
                continue;
            const double share = area(i) / a;
            if (share > best) {   // strictly greater: ties stay with the earlier display
                best = share;
                chosen = d;
            }
        }
        // A window that lies on no display, such as one whose screen was unplugged, is not shown
        // but stays in the model.
        if (!chosen)
            continue;
        // Clamped while still 64 bits wide, so that narrowing to int cannot turn a huge stored
        // value into a valid mode: 7 becomes 3 and -5 becomes -1.
        w->setDisplayToCanvasTransform(COM_PALUND_PLOPENSOURCE_PLSizingTool::inverseTransformThatFitsRect(
            w->sourceRect(), frame, int(std::clamp<qint64>(w->canvasSizingMode(), -1, 3))));
        chosen->addWindow(w);
    }
    const auto theCanvas = canvas();
    // When the canvas is not to be had, the process-wide flag decides.
    const bool displayDriven = theCanvas ? theCanvas->displayDrivenRenderer() : Canvas::displayDrivenRendererFlag();
    if (displayDriven) {
        // The first display with a window is preferred; if none has one, the first display drives,
        // so rendering goes on with an empty layout. No driver is left only when there are no
        // displays.
        std::shared_ptr<CanvasDisplayPtr> driver;
        for (const auto& d : displays)
            if (d->windowArray().lockCount() > 0) {
                driver = d;
                break;
            }
        if (!driver && !displays.isEmpty())
            driver = displays.first();
        if (driver)
            driver->setDrivesCanvasRender(true);
        else
            PLLog("\t\tERR: couldn't find something to drive rendering, %s", "-[ProjCanvasAdvancedController recalculate]");
    }
    // Cleared last; until something sets it again, display updates reuse this assignment.
    setNeedsRecalc(false);
}

void ProjCanvasAdvancedController::askForUpdate()
{
    // The flag must come before the request, since the display update recalculates only
    // controllers that carry it.
    setNeedsRecalc(true);
    updateDisplayArrays();
}

void ProjCanvasAdvancedController::reloadTable()
{
    // Without a panel there is no table to refresh; the model works the same.
    if (auto d = delegate_.lock())
        d->reloadTable();
}

void ProjCanvasAdvancedController::reloadData() { reloadTable(); }

void ProjCanvasAdvancedController::updateDisplayView()
{
    if (auto d = delegate_.lock())
        d->redrawLayoutView();
}

// ---- snapshots and undo

QVariantMap ProjCanvasAdvancedController::createSnapshot() const
{
    // List order is kept, so a restored snapshot gives the same row numbers.
    QVariantList list;
    for (const auto& w : windArray_->lockCreateArrayCopy())
        if (w)
            list.append(w->createSnapshot());
    return {{kWindowsKey, list}};
}

void ProjCanvasAdvancedController::loadSnapshot(const QVariant& snapshot)
{
    if (snapshot.typeId() != QMetaType::QVariantMap)
        return;
    // Anything but a dictionary has returned above and changed nothing; a dictionary without a
    // window list empties the model.
    QList<WindowPtr> windows;
    const QVariant list = snapshot.toMap().value(kWindowsKey);
    if (list.typeId() == QMetaType::QVariantList)
        for (const QVariant& entry : list.toList())
            if (auto w = windowFromEntry(entry))
                windows.append(w);
    // Replaced in one step, so a reader on another thread does not meet a half-filled list. The
    // windows are new objects: a pointer taken before this call no longer refers to a row of the
    // model.
    windArray_->lockReplaceWithObjectsFromArray(windows);
}

void ProjCanvasAdvancedController::registerUndo(const QVariantMap& before, const QString& actionName)
{
    auto um = undoManager();
    if (!um)
        return;
    // The snapshot is captured by value and stays as it was, whatever happens to the windows
    // later. The bare `this` is why the destructor removes the actions of this target.
    um->registerUndoWithTarget(this, [this, before, actionName] { applySnapshot(before, actionName); });
    um->setActionName(actionName);
}

void ProjCanvasAdvancedController::applySnapshot(const QVariantMap& snapshot, const QString& undoActionName)
{
    // Taken before loading, so that the step can itself be reversed. After B is deleted from A, B,
    // undoing it saves A alone, loads A, B and registers the saved A for the way back.
    const QVariantMap current = createSnapshot();
    loadSnapshot(snapshot);
    registerUndo(current, undoActionName);
    reloadTable();
    askForUpdate();
}

// ---- actions

void ProjCanvasAdvancedController::newOutputClicked()
{
    const QVariantMap before = createSnapshot();
    auto w = CanvasWindowPtr::create();
    // Source and frame start at the same size, so the new window shows its part of the canvas
    // unscaled.
    w->setDisplayFrame(QRectF(0, 0, 640, 480));
    w->setSourceRect(QRectF(0, 0, 640, 480));
    w->setCanvasSizingMode(2);
    w->setUserResizable(false);
    windArray_->lockAddObject(w);
    reloadTable();
    askForUpdate();
    registerUndo(before, QStringLiteral("New Output Window"));
}

void ProjCanvasAdvancedController::deleteOutputClicked()
{
    auto d = delegate_.lock();
    // Without a panel, or with nothing selected, the row is negative and the call below refuses
    // it.
    deleteOutputAtRow(d ? d->selectedRow() : -1);
}

void ProjCanvasAdvancedController::deleteOutputAtRow(qint64 row)
{
    // Checked before the snapshot, so a refused row leaves no empty step in the undo history.
    if (row < 0 || row >= windArray_->lockCount())
        return;
    const QVariantMap before = createSnapshot();
    windArray_->lockRemoveObjectAtIndex(row);
    reloadTable();
    askForUpdate();
    registerUndo(before, QStringLiteral("Delete Output Window"));
}

void ProjCanvasAdvancedController::killFullscreenOnMainScreen()
{
    // Goes by the last assignment: a window counts as on the main screen if recalculate gave it to
    // display number 0, even if part of it reaches another screen.
    QList<QUuid> ids;
    for (const auto& d : displayArray().lockCreateArrayCopy())
        if (d && d->screenNumber() == 0)
            for (const auto& w : d->windowArray().lockCreateArrayCopy())
                if (w)
                    ids.append(w->uuid());
    // With nothing to hide there is neither an undo step nor an update.
    if (ids.isEmpty())
        return;
    const QVariantMap before = createSnapshot();
    // The windows are disabled, not removed, so they stay in the table and can be enabled again.
    for (const auto& w : windArray_->lockCreateArrayCopy())
        if (w && ids.contains(w->uuid()))
            w->setEnabled(false);
    reloadTable();
    registerUndo(before, QStringLiteral("Hide Output Windows on Main Screen"));
    askForUpdate();
}

void ProjCanvasAdvancedController::pullCanvasToModel()
{
    // Taken from copies of the live displays, not from the displays themselves.
    QList<WindowPtr> live;
    for (const auto& d : CanvasOutputs::mainOutputs().displayArray().lockCreateArrayCopy())
        if (d)
            live.append(d->copy()->windowArray().lockCreateArrayCopy());
    QList<WindowPtr> next;
    // The model's order and length are kept: with A, B, C in the model and only B live, the result
    // is A, live B, C. A live window unknown to the model is not added.
    for (const auto& w : windArray_->lockCreateArrayCopy()) {
        WindowPtr found;
        for (const auto& l : live)
            if (l && w && l->uuid() == w->uuid()) {
                found = l;
                break;
            }
        next.append(found ? found : w);
    }
    windArray_->lockReplaceWithObjectsFromArray(next);
}

void ProjCanvasAdvancedController::lockWindowsUsed(bool locked)
{
    PLLog("%s", "-[ProjCanvasAdvancedController lockWindowsUsed:]");
    // Set before anything else, so that userResizedCanvasWindowNotification already follows the
    // new state.
    windowsLocked_ = locked;
    const auto liveDisplays = CanvasOutputs::mainOutputs().displayArray().lockCreateArrayCopy();
    if (locked) {
        PLLog("\t\tlocking windows- pulling state from Canvas into our data model");
        // Resizing is switched off on the live windows before they are pulled, so the model takes
        // them over in the locked state.
        for (const auto& d : liveDisplays) {
            d->setFullscreenFlag(true);
            for (const auto& w : d->windowArray().lockCreateArrayCopy())
                w->setUserResizable(false);
        }
        pullCanvasToModel();
        // Only flagged here; the assignment is worked out at the next display update.
        setNeedsRecalc(true);
        reloadTable();
        pushToPrefs();
    } else {
        PLLog("\t\tunlocking windows- disabling fullscreen and enabling user resizing on the Canvas' state");
        // Only the live side changes; the model keeps its frames until a resize is reported or the
        // windows are locked again.
        for (const auto& d : liveDisplays) {
            d->setFullscreenFlag(false);
            for (const auto& w : d->windowArray().lockCreateArrayCopy())
                w->setUserResizable(true);
        }
    }
}

void ProjCanvasAdvancedController::userResizedCanvasWindowNotification(const CanvasWindowPtr* live)
{
    // While locked the model leads and live frames must not overwrite it; an unselected mode has
    // no windows of its own on the canvas to read back.
    if (!live || windowsLocked_ || !isSelectedTab())
        return;
    // The reported window is not used further: every live window is matched again.
    pullCanvasToModel();
    reloadTable();
}

void ProjCanvasAdvancedController::justDeselectedInTabView()
{
    // Leaving the tab must not leave the outputs resizable. The panel is told separately, since
    // lockWindowsUsed does not call the delegate for the lock state.
    if (!windowsLocked_) {
        lockWindowsUsed(true);
        if (auto d = delegate_.lock())
            d->lockStateChanged(true);
    }
    // Also runs when the windows were locked already, and so saves the edits made since the last
    // store.
    pushToPrefs();
}

void ProjCanvasAdvancedController::pushToPrefs()
{
    // Stores the list without its dictionary, the form recalculate expects when it loads the
    // defaults.
    defaults().setObject(createSnapshot().value(kWindowsKey), kDefaultsKey);
    defaults().synchronize();
}

void ProjCanvasAdvancedController::applicationWillTerminateNotification() { pushToPrefs(); }

void ProjCanvasAdvancedController::tapsUpdatedNotification()
{
    // Before the panel is there, nothing shows the menu.
    auto d = delegate_.lock();
    if (!d)
        return;
    // Set before the cells reload, because they fetch the menu from here.
    setAllTapsMenuRep(PLTapSendMenus::menuRepOfAllTaps());
    d->reloadAllTapCellViews();
}

std::shared_ptr<PLMenuRep> ProjCanvasAdvancedController::allTapsMenuRep() const
{
    // Returns a shared pointer copied under the lock, so a reader keeps its menu even if a new one
    // is set meanwhile.
    std::lock_guard g(menuLock_);
    return allTapsMenuRep_;
}

void ProjCanvasAdvancedController::setAllTapsMenuRep(const std::shared_ptr<PLMenuRep>& menu)
{
    std::lock_guard g(menuLock_);
    allTapsMenuRep_ = menu;
}

void ProjCanvasAdvancedController::setPanelDelegate(const std::shared_ptr<ProjCanvasAdvancedControllerDelegate>& delegate)
{
    // Each use locks the weak reference, so a closed panel simply stops receiving calls.
    delegate_ = delegate;
    // The panel's source pop-ups need the taps that exist already.
    if (delegate)
        setAllTapsMenuRep(PLTapSendMenus::menuRepOfAllTaps());
}

// ---- table edits

WindowPtr ProjCanvasAdvancedController::liveCopyOfWindow(const CanvasWindowPtr& window) const
{
    // Null is an ordinary result: a window that is disabled, lies on no screen or has not been
    // pushed has no live counterpart.
    const QUuid id = window.uuid();
    for (const auto& d : CanvasOutputs::mainOutputs().displayArray().lockCreateArrayCopy()) {
        if (!d)
            continue;
        for (const auto& w : d->windowArray().lockCreateArrayCopy())
            if (w && w->uuid() == id)
                return w;
    }
    return nullptr;
}

void ProjCanvasAdvancedController::editWindow(const WindowPtr& window, const QString& actionName,
                                              const std::function<void(CanvasWindowPtr&)>& change)
{
    if (!window)
        return;
    const WindowPtr live = liveCopyOfWindow(*window);
    // Must come before the change, or undo would restore the edited state.
    const QVariantMap before = createSnapshot();
    // `change` may run twice, on the model window and on the live one, so it should set values and
    // not toggle or add. No recalculation is asked for: the live window is altered in place.
    change(*window);
    if (live)
        change(*live);
    registerUndo(before, actionName);
}

void ProjCanvasAdvancedController::setWindowEnabled(const WindowPtr& window, bool enabled)
{
    if (!window)
        return;
    // Not done through editWindow: enabling may need a live window that does not exist yet, and
    // disabling must take one away, so the displays are assigned anew.
    const QVariantMap before = createSnapshot();
    window->setEnabled(enabled);
    registerUndo(before, QStringLiteral("Output Window Enable"));
    askForUpdate();
}

void ProjCanvasAdvancedController::setWindowSource(const WindowPtr& window, const QString& source)
{
    // The lambda captures by reference, which holds because editWindow runs it before returning.
    editWindow(window, QStringLiteral("Output Window Source"), [&](CanvasWindowPtr& w) { w.setSource(source); });
}

bool ProjCanvasAdvancedController::setWindowSourceRectFromText(const WindowPtr& window, const QString& text)
{
    const auto rect = PCARectText::rectForText(text);
    // Unreadable text returns false before anything changes, so the caller can put the old text
    // back in the cell.
    if (!window || !rect)
        return false;
    const QRectF r = PCARectText::roundedRect(*rect);
    editWindow(window, QStringLiteral("Output Window Source Rect"), [&](CanvasWindowPtr& w) { w.setSourceRect(r); });
    return true;
}

bool ProjCanvasAdvancedController::setWindowFrameFromText(const WindowPtr& window, const QString& text)
{
    const auto rect = PCARectText::rectForText(text);
    if (!window || !rect)
        return false;
    // Looked up before the edit, because the test at the end is about the state in which the edit
    // began.
    const bool hadLive = bool(liveCopyOfWindow(*window));
    const QRectF r = PCARectText::roundedRect(*rect);
    // The live copy takes what the model window holds after its own setter.
    editWindow(window, QStringLiteral("Output Window Frame"), [&, model = window.get()](CanvasWindowPtr& w) {
        w.setDisplayFrame(&w == model ? r : model->displayFrame());
    });
    updateDisplayView();
    // An enabled window without a live counterpart may have been off all screens and now lie on
    // one, so it needs a fresh assignment. One that was live has just been moved in place.
    if (!hadLive && window->enabled())
        askForUpdate();
    return true;
}

void ProjCanvasAdvancedController::setWindowSizingMode(const WindowPtr& window, qint64 mode)
{
    // Other values are ignored and leave no undo step.
    if (mode < 0 || mode > 3)
        return;
    editWindow(window, QStringLiteral("Output Window Size Mode"), [&](CanvasWindowPtr& w) { w.setCanvasSizingMode(mode); });
}

void ProjCanvasAdvancedController::setWindowFlipH(const WindowPtr& window, bool flag)
{
    // Like the vertical flip below, sets the given state on model and live window, so running it
    // on both is harmless.
    editWindow(window, QStringLiteral("Output Window Flip H"), [&](CanvasWindowPtr& w) { w.setFlipH(flag); });
}

void ProjCanvasAdvancedController::setWindowFlipV(const WindowPtr& window, bool flag)
{
    editWindow(window, QStringLiteral("Output Window Flip V"), [&](CanvasWindowPtr& w) { w.setFlipV(flag); });
}

// ---- rectangle pop-over

std::function<void()> ProjCanvasAdvancedController::openRectEdit(const QString& identifier, const WindowPtr& window,
                                                                 std::function<void()> reloadCell)
{
    // Refusals return an empty function. Callers must test the result, as calling an empty
    // std::function throws.
    if (!window)
        return {};
    const bool frame = identifier == QLatin1String("PCAWindowFrame");
    if (!frame && identifier != QLatin1String("PCASourceRect")) {
        PLLog("ERR: unsupported, %s- identifier was %s",
              "-[ProjCanvasAdvancedController openRectViewControllerOnTableCellView:forWindow:]", qPrintable(identifier));
        return {};
    }
    // Taken once at opening, so that all the adjustments made until the returned function runs
    // become one undo step.
    const QVariantMap before = createSnapshot();
    const WindowPtr live = liveCopyOfWindow(*window);
    const bool hadNoLive = !live;
    // Cleared first, so that loading the rectangle does not run the last opening's handler.
    rectTarget_.setTargetRectChangedHandler({});
    rectTarget_.setTargetRect(frame ? window->displayFrame() : window->sourceRect());
    // The handler stays in rectTarget_ until the next opening; weak references keep it from
    // holding deleted windows alive.
    std::weak_ptr<CanvasWindowPtr> weakWindow = window, weakLive = live;
    std::weak_ptr<bool> alive = alive_;
    rectTarget_.setTargetRectChangedHandler([this, frame, weakWindow, weakLive, alive, reloadCell](const QRectF& r) {
        if (!alive.lock())
            return;
        const WindowPtr w = weakWindow.lock();
        const WindowPtr l = weakLive.lock();
        // For a frame the model goes first and the live window takes what its setter kept. A
        // source rectangle is given to both unchanged.
        if (frame) {
            if (w)
                w->setDisplayFrame(r);
            if (l)
                l->setDisplayFrame(w ? w->displayFrame() : r);
        } else {
            if (l)
                l->setSourceRect(r);
            if (w)
                w->setSourceRect(r);
        }
        if (reloadCell)
            reloadCell();
        if (frame)
            updateDisplayView();
    });
    // To be run when the editing ends. It registers the opening snapshot, and as in
    // setWindowFrameFromText asks for an update if an enabled window had no live counterpart at
    // the start.
    return [this, alive, before, hadNoLive, frame, weakWindow] {
        if (!alive.lock())
            return;
        registerUndo(before, QStringLiteral("Output Window Adjust"));
        const WindowPtr w = weakWindow.lock();
        if (hadNoLive && frame && w && w->enabled())
            askForUpdate();
    };
}

// ---- CSV

void ProjCanvasAdvancedController::parseCSVFile(const QString& path)
{
    if (path.isEmpty())
        return;
    // Remembered before reading, so the next file dialog starts here even if this file cannot be
    // opened.
    defaults().setObject(path, kLastFileKey);
    defaults().setObject(QFileInfo(path).absolutePath(), kLastFolderKey);
    PLError error;
    auto parser = PLCSVParser::createForFile(path, QLatin1Char(','), &error);
    // Returns before the list is touched: a file that cannot be opened leaves the present windows
    // in place.
    if (!parser) {
        PLLog("%s, ERR: %s", "-[ProjCanvasAdvancedController parseCSVFile:]", qPrintable(error.localizedDescription()));
        PLRunAlertPanel(QStringLiteral("Problem loading CSV file"),
                        QStringLiteral("The CSV file you selected could not be loaded, sorry!"), QStringLiteral("OK"));
        return;
    }
    // The reader is a local object that the parser refers to as its delegate, so parsing has to be
    // finished within this function.
    PCAWindowCSVReader reader(ProjScreens::screenFrames());
    parser->setDelegate(&reader);
    parser->setRecognizesComments(true);
    parser->setSanitizesFields(true);
    parser->parse();
    // Emptied only after parsing, then filled with what the reader gathered: the import replaces
    // the layout and does not add to it.
    windArray_->lockRemoveAllObjects();
    for (const QVariantMap& snapshot : reader.windows()) {
        auto w = CanvasWindowPtr::create();
        w->loadSnapshot(snapshot);
        windArray_->lockAddObject(w);
    }
    reloadTable();
    askForUpdate();
    // Reading stopped part way: say so, or the windows of the lines before look like the whole file.
    if (const qint64 failedLine = reader.failedLine(); failedLine > 0)
        PLRunAlertPanel(QStringLiteral("Problem loading CSV file"),
                        QStringLiteral("The CSV file could only be read up to line %1: a quoted field there has no "
                                       "closing quote.")
                            .arg(failedLine),
                        QStringLiteral("OK"));
}

void ProjCanvasAdvancedController::importCSVFile(const QString& path)
{
    if (path.isEmpty())
        return;
    // parseCSVFile registers no undo itself, so a caller that goes to it directly gets an import
    // that cannot be undone.
    const QVariantMap before = createSnapshot();
    parseCSVFile(path);
    registerUndo(before, QStringLiteral("Import Output Window CSV"));
}

QByteArray ProjCanvasAdvancedController::exportCSVText() const
{
    QString text;
    for (const auto& w : windArray_->lockCreateArrayCopy()) {
        if (!w)
            continue;
        // A window without a source shows the main output.
        const QString source = w->source();
        // Written by the same class that reads the import, which keeps the two formats together.
        // Whether a window is enabled is not passed on to the line.
        text += PCAWindowCSVReader::csvLine(source.isEmpty() ? kMainOutput : source, w->sourceRect(), w->displayFrame(),
                                            w->canvasSizingMode(), w->flipH(), w->flipV());
    }
    return text.toUtf8();
}

bool ProjCanvasAdvancedController::exportCSVToFile(const QString& path, const QString& folder)
{
    const QByteArray text = exportCSVText();
    if (!folder.isEmpty())
        defaults().setObject(folder, kLastFolderKey);
    if (!path.isEmpty())
        defaults().setObject(path, kLastFileKey);
    defaults().synchronize();
    // QSaveFile writes to a temporary file and replaces the target at commit, so a failed export
    // leaves an earlier file intact.
    QSaveFile file(path);
    // Evaluated left to right: an empty path is not opened, and a short write stops before commit,
    // so the partial text is discarded.
    const bool ok = !path.isEmpty() && file.open(QIODevice::WriteOnly) && file.write(text) == text.size() && file.commit();
    if (!ok) {
        PLLog("\t\terr: couldn't export CSV to file %s", qPrintable(path));
        // Only a log would leave the performer believing the layout was saved.
        PLRunAlertPanel(QStringLiteral("Problem exporting CSV file"),
                        QStringLiteral("The CSV file could not be written to %1.").arg(path), QStringLiteral("OK"));
    }
    return ok;
}

QString ProjCanvasAdvancedController::csvImportStartPath() const
{
    // The last file wins over the last folder, and the documents folder serves when neither is
    // stored.
    const QString file = defaults().stringForKey(kLastFileKey);
    if (!file.isEmpty())
        return file;
    const QString folder = defaults().stringForKey(kLastFolderKey);
    return folder.isEmpty() ? documentsFolder() : folder;
}

QString ProjCanvasAdvancedController::csvExportStartFolder() const
{
    const QString file = defaults().stringForKey(kLastFileKey);
    // Here the last file counts only through its folder: /sets/a.csv gives /sets, even if another
    // folder was stored on its own.
    if (!file.isEmpty())
        return QFileInfo(file).absolutePath();
    const QString folder = defaults().stringForKey(kLastFolderKey);
    return folder.isEmpty() ? documentsFolder() : folder;
}
