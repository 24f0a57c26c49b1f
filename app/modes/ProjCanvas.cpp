/*
 * Holds the state of the three output tabs and drives the display update that feeds the canvas.
 * Tab changes, screen changes, a new canvas size and requests from the mode controllers end in
 * updateDisplayArraysShowingFullscreenWarning, which matches the display lists to the screens,
 * recalculates the flagged modes and lets the selected mode push. The flag pushed_ holds that last
 * step back until tabViewUsed has run once, so a launch can make the model early and call
 * restoreFullscreenState later. Callbacks capture the bare object pointer, which is why the
 * destructor takes them back.
 */
#include "app/modes/ProjCanvas.h"

#include "app/canvas/Canvas.h"
#include "app/modes/ProjCanvasController.h"
#include "app/modes/ProjCanvasSeams.h"
#include "app/modes/ProjCanvasWindowController.h"
#include "app/outputs/CanvasDisplayPtr.h"
#include "platform/basics/PLCursor.h"
#include "platform/foundation/MainThread.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/PLLog.h"
#include "platform/foundation/PLSnapshotValue.h"
#include "platform/foundation/UserDefaults.h"
#include "ui/workspace/models/PLUndoManager.h"

#include <QGuiApplication>
#include <QScreen>
#include <QTimer>

#include <exception>

namespace {

const QString kLastOutputModeTab = QStringLiteral("lastOutputModeTab");
const QString kSelectedFullscreenTab = QStringLiteral("selectedFullscreenTab");
const QString kSkipChanged = QStringLiteral("SkipCanvasRenderFlagChanged");

UserDefaults& defaults() { return UserDefaults::standardUserDefaults(); }

bool isTab(int index) { return index >= 0 && index < ProjCanvas::kTabCount; }
bool isFullscreenTab(int index) { return index == 1 || index == 2; }

// The stored launch tab; 0 when absent, -1 for a stored value that names no tab.
int storedLaunchTab()
{
    const QVariant v = defaults().objectForKey(kSelectedFullscreenTab);
    if (!v.isValid())
        return 0;
    const std::optional<double> n = PLSnapshotValue::number(v);
    // A stored 1.5 or 3 is present but names no tab and gives -1, while 1.0 gives 1. Callers test
    // the result with isTab, so -1 leaves selection and checkboxes as they are, whereas an absent
    // value acts as tab 0.
    if (!n || !(*n == 0 || *n == 1 || *n == 2))
        return -1;
    return int(*n);
}

// Made on main and never released: it lives for the process, and nothing of it may run while the
// statics (the notification centre among them) go at exit.
std::shared_ptr<ProjCanvas>* gMainHolder = nullptr;
// The holder's pointer in plain form. Null means that no singleton exists yet, which
// hasMainInstance and forceDisplayRefresh can test without making one.
ProjCanvas* gMain = nullptr;

} // namespace

// ---------------------------------------------------------------- class level

ProjCanvas* ProjCanvas::makeMain(bool push)
{
    // `push` counts only for the call that makes the object: mainInstance after
    // makeMainInstanceForLaunch returns the same model, still waiting for its first push.
    if (!gMain) {
        // Registered before the first push, so that whatever the push reaches finds it.
        gMainHolder = new std::shared_ptr<ProjCanvas>(std::make_shared<ProjCanvas>(Key{}, nullptr));
        gMain = gMainHolder->get();
        gMain->awakeFromNib(push);
    }
    return gMain;
}

ProjCanvas* ProjCanvas::mainInstance() { return makeMain(true); }

ProjCanvas* ProjCanvas::makeMainInstanceForLaunch() { return makeMain(false); }

bool ProjCanvas::hasMainInstance() { return gMain != nullptr; }

std::shared_ptr<ProjCanvas> ProjCanvas::create(const std::shared_ptr<Canvas>& canvas, bool pushAtCreation)
{
    auto model = std::make_shared<ProjCanvas>(Key{}, canvas);
    // Run after make_shared and not from the constructor: weak_from_this, which the display update
    // uses off the main thread, is empty until a shared_ptr owns the object.
    model->awakeFromNib(pushAtCreation);
    return model;
}

bool ProjCanvas::skipCanvasRenderFlag() { return Canvas::skipCanvasRenderFlag(); }

void ProjCanvas::setSkipCanvasRenderFlag(bool flag)
{
    if (flag == Canvas::skipCanvasRenderFlag())
        return;
    // Stored before the refresh and the post, so that a mode pushed by the refresh and an observer
    // told afterwards both read the new value.
    Canvas::setSkipCanvasRenderFlag(flag);
    forceDisplayRefresh();
    NotificationCenter::defaultCenter().post(kSkipChanged);
}

void ProjCanvas::forceDisplayRefresh()
{
    // Only the made model refreshes: a screen change before it exists has nothing to follow.
    if (gMain)
        gMain->_forceDisplayRefresh();
}

void ProjCanvas::_forceDisplayRefresh()
{
    // The update recalculates flagged controllers only. Without the flags, a moved screen would
    // get its new frame in the display lists while the modes kept the result worked out for the
    // old one.
    for (const auto& c : controllers_)
        if (c)
            c->setNeedsRecalc(true);
    updateDisplayArraysShowingFullscreenWarning(false);
}

bool ProjCanvas::isRectMostlyOnscreen(const QRectF& rect) { return ProjScreens::isRectMostlyOnscreen(rect); }

// ---------------------------------------------------------------- set-up

ProjCanvas::ProjCanvas(Key, const std::shared_ptr<Canvas>& canvas) : canvas_(canvas), canvasGiven_(bool(canvas))
{
    const std::optional<double> stored = PLSnapshotValue::number(defaults().objectForKey(kLastOutputModeTab));
    // A stored 0 or 3, or no value, becomes 1, so fullscreenToggle has a fullscreen-type tab to go
    // to.
    lastOutputModeTabIndex_ = (stored && (*stored == 1 || *stored == 2)) ? int(*stored) : 1;

    windowController_ = std::make_shared<ProjCanvasWindowController>(canvas);
    controllers_[0] = windowController_;
    adoptController(windowController_);
    // Asks for lastSelectedTabIndex_, not selectedTabIndex_: the first changes inside tabViewUsed,
    // after the outgoing mode was told of its deselection, so the window mode still counts as
    // selected while it is being left.
    windowController_->setIsSelectedMode([this] { return lastSelectedTabIndex_ == 0; });

    canvasSizeObserver_ = PLObserverToken(NotificationCenter::defaultCenter().addMainThreadObserver(
        QStringLiteral("CanvasSizeChangedNotification"), nullptr, [this](const PLNotification&) {
            _forceDisplayRefresh();
        }));
    observeScreens();
}

ProjCanvas::~ProjCanvas()
{
    // Callbacks go before the state they use: first the size observer, then the timer, the screen
    // connections and the controllers' handlers.
    canvasSizeObserver_.reset();
    // The application may have deleted the timer already as its child; the QPointer is then null
    // and the delete does nothing.
    delete screenThrottle_.data();
    // These connections were made with bare lambdas and no receiver object, so Qt would not drop
    // them when this model dies.
    for (const auto& c : screenConnections_)
        QObject::disconnect(c);
    // Controllers are shared and may outlive this model; a handler left in place would call into a
    // destroyed object.
    for (const auto& c : controllers_)
        if (c)
            c->setUpdateDisplayArraysHandler(nullptr);
    windowController_->setIsSelectedMode(nullptr);
}

void ProjCanvas::awakeFromNib(bool push)
{
    _updateLaunchButtons();
    // Without the push, pushed_ stays false: later updates still follow the screens and
    // recalculate, but hand nothing to the canvas.
    if (push)
        tabViewUsed();
}

void ProjCanvas::adoptController(const std::shared_ptr<ProjCanvasController>& controller)
{
    if (!controller)
        return;
    // Cleared again in the destructor (or when the tab takes another controller).
    controller->setUpdateDisplayArraysHandler(
        [this](ProjCanvasController*, bool warn) { updateDisplayArraysShowingFullscreenWarning(warn); });
}

void ProjCanvas::setModeController(int tabIndex, std::shared_ptr<ProjCanvasController> controller)
{
    if (tabIndex != 1 && tabIndex != 2) {
        PLLog("\terr: no mode controller for tab %d- %s", tabIndex, "-[ProjCanvas setModeController:]");
        return;
    }
    // An outgoing controller that someone else still holds would otherwise go on starting updates
    // here. Handing in the same controller again skips this and just sets its handler anew.
    if (const auto& old = controllers_[size_t(tabIndex)]; old && old != controller)
        old->setUpdateDisplayArraysHandler(nullptr);
    // Null is accepted and leaves the tab without a mode; adoptController then does nothing.
    controllers_[size_t(tabIndex)] = std::move(controller);
    adoptController(controllers_[size_t(tabIndex)]);
}

std::shared_ptr<ProjCanvasController> ProjCanvas::controllerForTab(int tabIndex) const
{
    return isTab(tabIndex) ? controllers_[size_t(tabIndex)] : nullptr;
}

void ProjCanvas::applicationWillTerminate()
{
    for (const auto& controller : controllers_)
        if (controller)
            controller->applicationWillTerminateNotification();
}

void ProjCanvas::setView(const std::shared_ptr<ProjCanvasView>& view)
{
    // Held weakly, so the caller must keep the view alive. Null detaches the current one.
    view_ = view;
    if (!view)
        return;
    // A view may come long after the launch has chosen a tab, so the state gathered until now is
    // replayed to it.
    view->selectTab(selectedTabIndex_);
    view->windowLevelChanged(windowLevel_);
    view->launchButtonsChanged(launchButtons_);
}

// ---------------------------------------------------------------- display update

void ProjCanvas::updateDisplayArraysShowingFullscreenWarning(bool showWarning)
{
    if (!isMainThread()) {
        // The queued block holds the model weakly: if the model is gone when the main thread gets
        // to it, the update is dropped.
        runOnMain([weak = weak_from_this(), showWarning] {
            if (auto model = weak.lock())
                model->updateDisplayArraysShowingFullscreenWarning(showWarning);
        });
        return;
    }
    const auto fullscreen = controllerForTab(1);
    const auto advanced = controllerForTab(2);
    // Only tabs 1 and 2 have their lists matched to the screens here; the window mode's list is
    // left alone.
    for (const auto& c : {fullscreen, advanced}) {
        if (!c)
            continue;
        updateCountOfArrayOfDisplayPtrs(&c->displayArray());
        // New displays are appended at the end and known ones may have a new screen number, so the
        // order is restored here. Modes depend on it: the advanced one breaks ties and picks its
        // render driver by list order.
        c->displayArray().lockSortUsing([](const std::shared_ptr<CanvasDisplayPtr>& a,
                                           const std::shared_ptr<CanvasDisplayPtr>& b) {
            return a && a->screenNumberCompare(b.get()) < 0;
        });
    }
    if (fullscreen)
        fullscreen->reloadData();
    // After the lists are right and before the push, so that the selected mode hands over results
    // for the present screens. Unselected modes recalculate too if flagged.
    for (const auto& c : controllers_)
        if (c && c->needsRecalc())
            c->recalculate();
    updateDisplayView();
    // Made for the launch, the canvas gets nothing before the launch's first push.
    if (const auto selected = pushed_ ? controllerForTab(selectedTabIndex_) : nullptr)
        selected->pushDisplaysToCanvasShowingFullscreenWarning(showWarning);
    // The group editor's mouse-over highlight would point at outputs that may be gone.
    ProjCanvasSeams::clearCanvasGroupMouseover();
}

void ProjCanvas::updateCountOfArrayOfDisplayPtrs(CanvasDisplayArray* array)
{
    static const char* kName = "-[ProjCanvas updateCountOfArrayOfDisplayPtrs:]";
    if (!array) {
        PLLog("\terr: passed nil array- %s", kName);
        return;
    }
    const QList<ProjScreens::Screen> screens = ProjScreens::screens();
    auto guard = array->writeGuard();
    try {
        // With screens 10 and 20 and a list of displays 20 and 30, the first pass gives 20 its new
        // frame and number 1 and marks 30; 30 is removed; the second pass appends a display for 10
        // with number 0. The list is then 20, 10, and the caller's sort puts it in screen order.
        QList<std::shared_ptr<CanvasDisplayPtr>>& displays = array->array();
        QList<qsizetype> unmatched;
        for (qsizetype i = 0; i < displays.size(); ++i) {
            // A null entry skips the inner loop, stays unmatched and is removed with the displays
            // of lost screens.
            const auto& d = displays.at(i);
            bool matched = false;
            for (qsizetype n = 0; d && n < screens.size(); ++n) {
                const ProjScreens::Screen& s = screens.at(n);
                if (s.directDisplayID && *s.directDisplayID == d->directDisplayID()) {
                    d->setDisplayFrame(s.frame);
                    d->setScreenNumber(qint32(n));
                    d->setDirectDisplayID(*s.directDisplayID);
                    matched = true;
                    break;
                }
            }
            if (!matched)
                unmatched.append(i);
        }
        // Its windows go with it: the mode owns them.
        for (auto it = unmatched.crbegin(); it != unmatched.crend(); ++it)
            displays.removeAt(*it);
        for (qsizetype n = 0; n < screens.size(); ++n) {
            const ProjScreens::Screen& s = screens.at(n);
            const qint32 number = s.directDisplayID.value_or(0);
            bool present = false;
            for (const auto& d : displays)
                if (d && d->directDisplayID() == number)
                    present = true;
            if (present)
                continue;
            auto d = CanvasDisplayPtr::create();
            d->setDisplayFrame(s.frame);
            d->setScreenNumber(qint32(n));
            d->setDirectDisplayID(number);
            displays.append(d);
        }
    } catch (const std::exception& e) {
        // The error ends here, so the caller still sorts, recalculates and pushes with the list as
        // far as it got.
        PLLog("\t%s, caught exception %s", kName, e.what());
    } catch (...) {
        PLLog("\t%s, caught exception %s", kName, "unknown");
    }
}

void ProjCanvas::updateDisplayView()
{
    if (isFullscreenTab(selectedTabIndex_))
        if (const auto c = controllerForTab(selectedTabIndex_))
            c->updateDisplayView();
}

// ---------------------------------------------------------------- tabs

void ProjCanvas::selectTabViewItemAtIndex(int index)
{
    if (!isTab(index) || index == selectedTabIndex_)
        return;
    // Set before the view is told, so a view that asks for the selection while switching gets the
    // new tab.
    selectedTabIndex_ = index;
    if (const auto v = view_.lock())
        v->selectTab(index);
    tabViewUsed();
}

void ProjCanvas::tabViewDidSelectTabViewItem(int index)
{
    if (!isTab(index))
        return;
    // Unlike selectTabViewItemAtIndex there is no test for an unchanged index: a repeated report
    // runs the whole tab change again.
    selectedTabIndex_ = index;
    tabViewUsed();
}

void ProjCanvas::tabViewUsed()
{
    const int index = selectedTabIndex_;
    // The outgoing mode is told first and the incoming one last, after the push. On the first run
    // both can be tab 0, whose controller then gets both calls.
    if (const auto previous = controllerForTab(lastSelectedTabIndex_))
        previous->justDeselectedInTabView();
    if (isFullscreenTab(index)) {
        setWindowLevel(kFullscreenLevel);
        // Written only on a change, which spares a synchronize on each return to the same tab.
        if (index != lastOutputModeTabIndex_) {
            lastOutputModeTabIndex_ = index;
            defaults().setInteger(index, kLastOutputModeTab);
            defaults().synchronize();
        }
    } else {
        lastNonFullscreenTabIndex_ = index;
        setWindowLevel(kFloatingLevel);
    }
    // Both are set before the update: the window mode's selected test reads the index, and the
    // update pushes only when pushed_ is true.
    lastSelectedTabIndex_ = index;
    pushed_ = true;
    updateDisplayArrays();
    if (const auto selected = controllerForTab(index))
        selected->justSelectedInTabView();
}

void ProjCanvas::setWindowLevel(int level)
{
    windowLevel_ = level;
    if (const auto v = view_.lock())
        v->windowLevelChanged(level);
}

void ProjCanvas::fullscreenToggle()
{
    // From the initial state the first toggle goes from tab 0 to tab 1 (or the stored 2), the next
    // one back to 0.
    if (isFullscreenTab(selectedTabIndex_))
        selectTabViewItemAtIndex(lastNonFullscreenTabIndex_);
    else
        selectTabViewItemAtIndex(lastOutputModeTabIndex_);
}

void ProjCanvas::exitFullscreen()
{
    // Tab 2 also counts as a fullscreen tab elsewhere, but this leaves it selected.
    if (selectedTabIndex_ == 1)
        selectTabViewItemAtIndex(lastNonFullscreenTabIndex_);
}

void ProjCanvas::killFullscreenOnMainScreen()
{
    if (const auto c = controllerForTab(selectedTabIndex_))
        c->killFullscreenOnMainScreen();
}

void ProjCanvas::restoreFullscreenState()
{
    // A hand-edited tab outside 0..2 selects nothing.
    const int tab = storedLaunchTab();
    if (isTab(tab))
        selectTabViewItemAtIndex(tab);
    // Selecting the tab that is already selected does nothing, so a stored 0 at launch would push
    // nothing. This makes the first push in that case, and also for a stored value that names no
    // tab.
    if (!pushed_)
        tabViewUsed();
}

// ---------------------------------------------------------------- launch mode

void ProjCanvas::useOnLaunchButtonUsed(bool checked)
{
    // What is stored is the selected tab. Clearing the box stores nothing, and the refresh below
    // reads the old choice back and ticks it again.
    if (checked) {
        defaults().setInteger(selectedTabIndex_, kSelectedFullscreenTab);
        defaults().synchronize();
    }
    _updateLaunchButtons();
}

void ProjCanvas::_updateLaunchButtons()
{
    const int tab = storedLaunchTab();
    if (!isTab(tab))
        return;
    // Exactly one box ends up ticked. With an unusable stored value the function has returned
    // above and the boxes keep their state.
    for (int i = 0; i < kTabCount; ++i)
        launchButtons_[size_t(i)] = (i == tab);
    if (const auto v = view_.lock())
        v->launchButtonsChanged(launchButtons_);
}

// ---------------------------------------------------------------- window

void ProjCanvas::openWindow()
{
    if (const auto v = view_.lock())
        v->showWindow();
    windowVisible_ = true;
    // The settings window needs a pointer, which may have been hidden over the outputs.
    if (PLCursor::isSafelyHidden())
        PLCursor::safeUnhide();
}

void ProjCanvas::closeWindow()
{
    if (const auto v = view_.lock())
        v->hideWindow();
    windowVisible_ = false;
    // Closing counts as leaving the mode, though the selected tab stays; the advanced mode, for
    // one, locks its windows and saves them then.
    if (const auto c = controllerForTab(lastSelectedTabIndex_))
        c->justDeselectedInTabView();
}

bool ProjCanvas::isWindowVisible() const
{
    if (const auto v = view_.lock())
        return v->isWindowVisible();
    return windowVisible_;
}

void ProjCanvas::openSystemSettingsDisplaysClicked()
{
    // Linux desktops share no standard address for their display settings: the click is only
    // logged, rather than guessing at one desktop's settings program.
    PLLog("%s", "-[ProjCanvas openSystemSettingsDisplaysClicked:]");
}

void ProjCanvas::newProject()
{
    // canvasGiven_ tells a given canvas that has since been destroyed from none given at all. In
    // the first case nothing happens, rather than the main canvas being cleared in its place.
    if (canvasGiven_) {
        if (const auto c = canvas_.lock())
            c->newProject();
        return;
    }
    if (Canvas* c = Canvas::mainCanvas())
        c->newProject();
}

PLUndoManager* ProjCanvas::undoManager() const
{
    // The returned pointer carries no ownership; callers should not keep it across a change of
    // controller.
    const auto c = controllerForTab(selectedTabIndex_);
    return c ? c->undoManager().get() : nullptr;
}

// ---------------------------------------------------------------- screens

void ProjCanvas::observeScreens()
{
    auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    // Without a GUI application there are no screen signals to follow, and screenThrottle_ stays
    // null.
    if (!app)
        return;
    // Bursts of screen changes (a plug sends several) come to one refresh a tenth of a second
    // after the last.
    // The application's child: it goes with the application, not with the statics.
    screenThrottle_ = new QTimer(app);
    screenThrottle_->setSingleShot(true);
    screenThrottle_->setInterval(100);
    QObject::connect(screenThrottle_, &QTimer::timeout, [this] { _forceDisplayRefresh(); });
    auto changed = [this] {
        // start() on a running timer begins the interval again: changes at 0, 40 and 90 ms give
        // one refresh at about 190 ms.
        if (screenThrottle_)
            screenThrottle_->start();
    };
    // A new screen needs its own geometry connection; the loop below covers just the screens
    // present now.
    screenConnections_.append(QObject::connect(app, &QGuiApplication::screenAdded, [this, changed](QScreen* s) {
        observeScreen(s);
        changed();
    }));
    screenConnections_.append(QObject::connect(app, &QGuiApplication::screenRemoved, [changed](QScreen*) { changed(); }));
    screenConnections_.append(
        QObject::connect(app, &QGuiApplication::primaryScreenChanged, [changed](QScreen*) { changed(); }));
    for (QScreen* s : QGuiApplication::screens())
        observeScreen(s);
}

void ProjCanvas::observeScreen(QScreen* screen)
{
    if (!screen)
        return;
    // Entries of screens since removed stay in the list; disconnecting them in the destructor is
    // harmless.
    screenConnections_.append(
        QObject::connect(screen, &QScreen::geometryChanged, [this](const QRect&) {
            if (screenThrottle_)
                screenThrottle_->start();
        }));
}
