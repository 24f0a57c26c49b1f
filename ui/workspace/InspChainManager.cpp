#include "ui/workspace/InspChainManager.h"

#include "app/canvas/CanvasSeams.h"
#include "platform/basics/PLShowBesideMenus.h"
#include "platform/foundation/MainThread.h"
#include "platform/foundation/PLLog.h"
#include "platform/foundation/UserDefaults.h"
#include "ui/controls/models/ThemeColorStore.h"
#include "ui/workspace/DragTabViewController.h"
#include "ui/workspace/InspWorkspace.h"
#include "ui/workspace/windows/ModWinGeometry.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QEvent>
#include <QMainWindow>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>

#include <algorithm>
#include <climits>
#include <exception>

// ---- chain view

InspChainView::InspChainView(QWidget* parent) : QWidget(parent) {}

void InspChainView::addPanel(QWidget* panel)
{
    if (!panel || panel->parentWidget() == this)
        return;
    panel->setParent(this);
    panel->show();
}

void InspChainView::removePanel(QWidget* panel)
{
    if (!panel || panel->parentWidget() != this)
        return;
    panel->hide();
    panel->setParent(nullptr);
}

QList<QWidget*> InspChainView::panels() const
{
    return findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
}

QSize InspChainView::stackPanels(const ObjectChain& chain)
{
    QList<QWidget*> wanted;
    for (const auto& o : chain.objects())
        if (const auto* i = dynamic_cast<const InspectorObject*>(o.get()))
            if (QWidget* panel = i->inspectorView())
                wanted.append(panel);
    for (QWidget* p : panels())
        if (!wanted.contains(p))
            removePanel(p);
    int width = 0, y = 0;
    for (QWidget* p : wanted) {
        addPanel(p);
        width = std::max(width, p->width());
    }
    for (QWidget* p : wanted) {
        p->move(0, y);   // each panel keeps its own width
        y += p->height();
    }
    return {width, y};
}

// ---- manager

InspectorChainManager::InspectorChainManager()
{
    setChainType(QStringLiteral("Inspector"));
    throttler_ = PLFPSAdapt::create();
    throttler_->setFPS(kRenderCallbackFPS);
}

InspectorChainManager& InspectorChainManager::mainManager()
{
    return *mainInstance();
}

std::shared_ptr<InspectorChainManager> InspectorChainManager::mainInstance()
{
    static const auto manager = std::make_shared<InspectorChainManager>();   // lives with the process
    return manager;
}

MutLockArray<std::shared_ptr<InspectorObject>>& InspectorChainManager::_registry()
{
    static auto* registry = new MutLockArray<std::shared_ptr<InspectorObject>>();   // only grows
    return *registry;
}

void InspectorChainManager::installInspectionSeams()
{
    InspectionSeams::inspectorNamed.set([](const QString& className) -> std::shared_ptr<InspectorPaneProtocol> {
        return inspectorNamed(className);
    });
    InspectionSeams::recalculateChainViews.set([] { recalculateChainViews(); });
    InspectionSeams::resizeChainViews.set([] { resizeChainViews(); });
}

std::shared_ptr<InspectorObject> InspectorChainManager::inspectorNamed(const QString& className)
{
    if (className.isEmpty())
        return nullptr;
    for (const auto& i : registeredInspectors())
        if (i && i->className() == className)
            return i;
    return nullptr;
}

void InspectorChainManager::registerInspectorObject(const std::shared_ptr<InspectorObject>& inspector)
{
    if (!inspector)
        return;
    // Models reach the inspectors through the seams from the first registration on.
    if (!InspectionSeams::inspectorNamed.isSet())
        installInspectionSeams();
    auto& r = _registry();
    auto g = r.writeGuard();
    if (!r.containsIdenticalPtr(inspector))
        r.addObject(inspector);
}

QList<std::shared_ptr<InspectorObject>> InspectorChainManager::registeredInspectors()
{
    return _registry().lockCreateArrayCopy();
}

ObjectChain::Ptr InspectorChainManager::_chainFor(bool workspace) const
{
    return workspace ? workspaceChain_ : inspectorChain_;
}

InspChainView* InspectorChainManager::chainView(const ObjectChain* chain) const
{
    if (!chain)
        return nullptr;
    if (chain == inspectorChain_.get())
        return inspectorChainView_.data();
    if (chain == workspaceChain_.get())
        return workspaceChainView_.data();
    return nullptr;
}

QScrollArea* InspectorChainManager::chainScrollArea(const ObjectChain* chain) const
{
    if (!chain)
        return nullptr;
    if (chain == inspectorChain_.get())
        return inspectorChainScroll_.data();
    if (chain == workspaceChain_.get())
        return workspaceChainScroll_.data();
    return nullptr;
}

static bool quietlyAdd(const std::shared_ptr<InspectorObject>& inspector, bool workspace)
{
    auto& m = InspectorChainManager::mainManager();
    const auto chain = workspace ? m.workspaceChain() : m.inspectorChain();
    if (!inspector || !chain || inspector->deleted())
        return false;
    chain->addObject(inspector);
    if (inspector->chain() != chain)
        return false;
    if (auto* view = m.chainView(chain.get()))
        view->addPanel(inspector->inspectorView());
    return true;
}

bool InspectorChainManager::quietlyAddInspectorToChain(const std::shared_ptr<InspectorObject>& inspector)
{
    return quietlyAdd(inspector, false);
}

bool InspectorChainManager::quietlyAddInspectorToWorkspaceChain(const std::shared_ptr<InspectorObject>& inspector)
{
    return quietlyAdd(inspector, true);
}

void InspectorChainManager::quietlyRemoveInspectorFromItsChain(const std::shared_ptr<InspectorObject>& inspector)
{
    if (!inspector)
        return;
    const auto chain = inspector->chain();
    if (!chain)
        return;
    if (auto* view = mainManager().chainView(chain.get()))
        view->removePanel(inspector->inspectorView());
    chain->removeObject(inspector.get());
}

void InspectorChainManager::recalculateChainViews()
{
    mainManager().setNeedToRecalculateChains(true);
}

void InspectorChainManager::resizeChainViews()
{
    mainManager().setNeedToResizeChains(true);
}

void InspectorChainManager::inspectorRenderCallback()
{
    mainManager().renderCallback();
}

namespace {

// The size a main window's menu bar needs over its content; empty for a plain window.
QSize menuBarSize(QWidget* window)
{
    const auto* main = qobject_cast<QMainWindow*>(window);
    const QWidget* bar = main ? main->menuWidget() : nullptr;
    return bar ? bar->sizeHint() : QSize(0, 0);
}

int menuBarHeight(QWidget* window)
{
    return menuBarSize(window).height();
}

// The available area of the screen a window's content rect is on; empty without a screen.
QRect screenAreaOf(const QWidget* window, const QRect& geometry)
{
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return {};
    const QScreen* screen = QGuiApplication::screenAt(geometry.topLeft());
    if (!screen)
        screen = window->screen();
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect();
}

// The window manager's title bar and borders around a window; for one it has not framed (yet),
// those around the other chain window, which it frames alike.
QMargins frameMarginsOf(const QWidget* window)
{
    auto& chains = InspectorChainManager::mainManager();
    for (const QWidget* w : {window, static_cast<const QWidget*>(chains.inspectorChainWindow()), static_cast<const QWidget*>(chains.workspaceChainWindow())}) {
        if (!w || !w->isVisible())
            continue;
        const QRect f = w->frameGeometry();
        const QRect g = w->geometry();
        const QMargins m(std::max(0, g.left() - f.left()), std::max(0, g.top() - f.top()), std::max(0, f.right() - g.right()),
                         std::max(0, f.bottom() - g.bottom()));
        if (!m.isNull())
            return m;
    }
    return {};
}

// The height a window's content at `geometry` may take from its top edge down to the bottom of the
// available area of its screen (the task bar's and the frame's bottom border left out); 0 without
// a screen.
int roomBelowTop(const QWidget* window, const QRect& geometry)
{
    const QRect area = screenAreaOf(window, geometry);
    if (area.isEmpty())
        return 0;
    return std::max(0, area.bottom() + 1 - std::max(geometry.top(), area.top()) - frameMarginsOf(window).bottom());
}

// Refits a chain window after it moved: the room below its top edge changed.
class RefitOnMove : public QObject {
public:
    static constexpr const char* kName = "inspectorChainRefitOnMove";
    RefitOnMove(QWidget* window, ObjectChain::Ptr chain) : QObject(window), chain_(std::move(chain))
    {
        setObjectName(QLatin1String(kName));
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Move && watched == parent() && !pending_) {
            // After the move has settled, not inside the window system's own handling of it.
            pending_ = true;
            QTimer::singleShot(0, this, [this] {
                pending_ = false;
                if (const auto chain = chain_.lock())
                    InspectorChainManager::mainManager().chainSizeChanged(chain.get());
            });
        }
        return false;
    }

private:
    std::weak_ptr<ObjectChain> chain_;
    bool pending_ = false;
};

} // namespace

void InspectorChainManager::awakeFromNib(QWidget* inspectorWindow, QWidget* workspaceWindow)
{
    if (finishedWakingUp())
        return;
    inspectorChainWindow_ = inspectorWindow;
    workspaceChainWindow_ = workspaceWindow;
    inspectorChain_ = createChain();
    inspectorChain_->setChainName(QStringLiteral("inspector chain"));
    workspaceChain_ = createChain();
    workspaceChain_->setChainName(QStringLiteral("workspace chain"));

    struct Place {
        QWidget* window;
        QPointer<InspChainView>* view;
        QPointer<QScrollArea>* scroll;
        const ObjectChain::Ptr& chain;
    };
    for (const Place& place : {Place{inspectorWindow, &inspectorChainView_, &inspectorChainScroll_, inspectorChain_},
                               Place{workspaceWindow, &workspaceChainView_, &workspaceChainScroll_, workspaceChain_}}) {
        QWidget* window = place.window;
        if (!window)
            continue;
        // The window fits its chain while the screen has room; a taller chain scrolls in it.
        auto* scroll = new QScrollArea(window);
        scroll->setObjectName(QStringLiteral("inspectorChainScrollArea"));
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setWidgetResizable(false);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        auto* view = new InspChainView();
        scroll->setWidget(view);
        view->show();
        scroll->move(0, menuBarHeight(window));
        scroll->show();
        *place.view = view;
        *place.scroll = scroll;
        window->installEventFilter(new RefitOnMove(window, place.chain));
        const QVariant fill = ThemeColorStore::inspectorObjectColorDict().value(QStringLiteral("fill"));
        if (fill.canConvert<QColor>()) {
            QPalette p = window->palette();
            p.setColor(QPalette::Window, fill.value<QColor>());
            window->setPalette(p);
            window->setAutoFillBackground(true);
        }
        // Both chain windows float over the documents.
        window->setWindowFlag(Qt::WindowStaysOnTopHint, true);
    }
    chainSizeChanged(inspectorChain_.get());
    chainSizeChanged(workspaceChain_.get());

    // Made only now that both chains exist: it joins the workspace chain as it is made.
    WorkspaceInspector::mainInstance();

    if (UserDefaults::standardUserDefaults().boolForKey(QStringLiteral("installationMode")))
        setInspectorChainWindowClosedAutomatically(false);

    CanvasSeams::inspectorRenderCallback.set([] { InspectorChainManager::inspectorRenderCallback(); });
    finishedWakingUp_.store(true);
}

void InspectorChainManager::start()
{
    if (!isMainThread()) {
        runOnMainSync([this] { start(); });
        return;
    }
    if (timer_ || !QCoreApplication::instance())
        return;
    // A Qt timer also fires inside the loops of drags and window moves.
    timer_ = new QTimer(QCoreApplication::instance());
    timer_->setInterval(int(kRefreshInterval * 1000));
    QObject::connect(timer_, &QTimer::timeout, [this] { refreshTimerProc(); });
    timer_->start();
}

void InspectorChainManager::refreshTimerProc()
{
    auto& r = _registry();
    if (r.lockCount() == 0)
        return;   // pending layout requests wait too
    try {
        bool membershipChanged = false;
        {
            auto g = r.readGuard();   // let go before a throw leaves the block too
            for (const auto& inspector : r.array())
                if (inspector && inspector->needsRefresh())
                    membershipChanged = inspector->refresh() || membershipChanged;
        }
        if (membershipChanged || needToResize_.load()) {
            needToResize_.exchange(false);
            _updateChainViewSize(inspectorChain_);
            _updateChainViewSize(workspaceChain_);
        }
        if (needToRecalculate_.exchange(false)) {
            _recalculateObjectLocations(inspectorChain_);
            _recalculateObjectLocations(workspaceChain_);
        }
    } catch (const std::exception& e) {
        PLLog("\t%s, caught exception %s", __func__, e.what());
    } catch (...) {
        PLLog("\t%s, caught exception %s", __func__, "(unknown)");
    }
}

void InspectorChainManager::_updateChainViewSize(const ObjectChain::Ptr& chain)
{
    // The view takes the size of its panels; a view whose size was set re-stacks (and refits).
    auto* view = chain ? chainView(chain.get()) : nullptr;
    if (!view)
        return;
    view->resize(view->stackPanels(*chain));
    _recalculateObjectLocations(chain);
}

void InspectorChainManager::_recalculateObjectLocations(const ObjectChain::Ptr& chain)
{
    if (!chain)
        return;
    if (auto* view = chainView(chain.get()))
        view->stackPanels(*chain);
    chainSizeChanged(chain.get());
}

void InspectorChainManager::renderCallback()
{
    try {
        if (!throttler_ || !finishedWakingUp_.load() || !throttler_->timeForAnotherFrame())
            return;
        const auto chain = workspaceChain_;
        if (!chain)
            return;
        for (const auto& o : chain->objects())   // a copy: no chain lock is held below
            if (auto* i = dynamic_cast<InspectorObject*>(o.get()))
                i->inspectorRenderCallback();
    } catch (const std::exception& e) {
        PLLog("\t\t%s, caught exception %s", __func__, e.what());
    } catch (...) {
        PLLog("\t\t%s, caught exception %s", __func__, "(unknown)");
    }
}

void InspectorChainManager::chainSizeChanged(ObjectChain* chain)
{
    if (!chain || !inspectorChainWindow_ || !workspaceChainWindow_)
        return;
    InspChainView* view = chainView(chain);
    QScrollArea* scroll = chainScrollArea(chain);
    QWidget* window = view ? view->window() : nullptr;
    if (!view || !scroll || !window || window == view || window == scroll)
        return;
    // The window keeps its top edge (Qt's geometry is the content's, below the title bar); a menu
    // bar of the window stays above the chain.
    const QSize bar = menuBarSize(window);
    const int top = bar.height();
    const QRect old = window->geometry();
    // A folded chain leaves the bar; a chain taller than the room down to the screen's bottom
    // scrolls, so that every panel stays reachable. Never narrower than its menu bar, whose last
    // menus would be cut.
    const bool folded = scroll->isHidden();
    int height = folded ? 0 : view->height();
    int width = view->width();
    QRect fitted(old.x(), old.y(), std::max(width, bar.width()), height + top);
    const int limit = window == inspectorChainWindow_ ? _placeGrowingInspectorWindow(window, old, fitted) : INT_MAX;
    const int room = std::min(roomBelowTop(window, fitted), limit) - top;
    if (room > 0 && height > room) {
        height = room;
        width += scroll->verticalScrollBar()->sizeHint().width();
    }
    fitted.setSize(QSize(std::max(width, bar.width()), height + top));
    if (fitted != old)
        window->setGeometry(fitted);
    const QRect area(0, top, fitted.width(), height);
    if (!folded && scroll->geometry() != area)
        scroll->setGeometry(area);

    if (window == inspectorChainWindow_ && chain->count() > 0 && !window->isVisible() && inspectorChainWindowClosedAutomatically()) {
        // The click that filled the chain may have opened a pop-up's menu: the window waits for it.
        PLShowBesideMenus(window, [this, window] {
            if (window != inspectorChainWindow_ || !inspectorChain_ || inspectorChain_->count() == 0 || window->isVisible()
                || !inspectorChainWindowClosedAutomatically())
                return;
            window->show();
            window->raise();
            window->activateWindow();
            if (const QScreen* screen = QGuiApplication::primaryScreen()) {
                // By the content's rect: move() places the frame only once the window manager
                // framed the window, which it has not yet.
                const QRect area = screen->availableGeometry();
                const QMargins m = frameMarginsOf(window);
                const QRect was = window->geometry().marginsAdded(m);
                QRect frame = was;
                frame.moveLeft(std::clamp(frame.left(), area.left(), std::max(area.left(), area.right() - frame.width() + 1)));
                frame.moveTop(std::clamp(frame.top(), area.top(), std::max(area.top(), area.bottom() - frame.height() + 1)));
                if (frame.topLeft() != was.topLeft()) {
                    const bool byApp = inspectorWindowWhereAppPutIt();
                    window->setGeometry(frame.marginsRemoved(m));
                    noteInspectorWindowPlaced(byApp);
                }
            }
        });
    }
}

int InspectorChainManager::_placeGrowingInspectorWindow(QWidget* window, const QRect& old, QRect& fitted)
{
    if (appPlacedAt_ && window->geometry().topLeft() != *appPlacedAt_ && appPlacedTime_.isValid()
        && appPlacedTime_.elapsed() < 1500)
        appPlacedAt_ = window->geometry().topLeft();   // the window manager framing it
    const QRect area = screenAreaOf(window, old);
    if (area.isEmpty() || (fitted.width() <= old.width() && fitted.height() <= old.height()))
        return INT_MAX;
    const QMargins m = frameMarginsOf(window);
    const QRect before = old.marginsAdded(m);
    const QRect want = fitted.marginsAdded(m);
    const QList<QRect> others = DragTabViewController::windowFramesUp(area, window);
    const bool coversMore = std::any_of(others.begin(), others.end(),
                                        [&](const QRect& r) { return r.intersects(want) && !r.intersects(before); });
    // Grown over another window: where the app put it, it goes to a free spot instead, whole, or
    // as tall as one leaves room for (down to a useful height) with the rest scrolling.
    if (coversMore && inspectorWindowWhereAppPutIt()) {
        constexpr int kStep = 40, kLeast = 300;
        const int least = std::min(want.height(), kLeast);
        for (int h = want.height();; h = std::max(least, h - kStep)) {
            if (const auto at = ModWinGeometry::firstFreeSpot(QSize(want.width(), h), area, others,
                                                              DragTabViewController::kWindowMargin)) {
                fitted.moveTopLeft(*at + QPoint(m.left(), m.top()));
                appPlacedAt_ = fitted.topLeft();
                appPlacedTime_.start();
                return h == want.height() ? INT_MAX : h - m.top() - m.bottom();
            }
            if (h == least)
                break;
        }
    }
    // Else it grows down to above the output windows it would newly cover, and scrolls: the show
    // stays in sight unless the performer put the inspector over it.
    int bottom = INT_MAX;
    for (const QRect& o : DragTabViewController::windowFramesUp(area, window, true))
        if (o.intersects(want) && !o.intersects(before) && o.top() > want.top())
            bottom = std::min(bottom, o.top() - DragTabViewController::kWindowMargin);
    return bottom == INT_MAX ? INT_MAX : std::max(0, bottom - m.bottom() - fitted.top());
}

void InspectorChainManager::noteInspectorWindowPlaced(bool byApp)
{
    if (byApp && inspectorChainWindow_) {
        appPlacedAt_ = inspectorChainWindow_->geometry().topLeft();
        appPlacedTime_.start();
    } else {
        appPlacedAt_.reset();
    }
}

bool InspectorChainManager::inspectorWindowWhereAppPutIt() const
{
    return appPlacedAt_ && inspectorChainWindow_ && inspectorChainWindow_->geometry().topLeft() == *appPlacedAt_;
}

void InspectorChainManager::setWorkspaceChainShown(bool shown)
{
    if (!workspaceChainScroll_ || shown == workspaceChainShown())
        return;
    workspaceChainScroll_->setVisible(shown);
    chainSizeChanged(workspaceChain_.get());
}

bool InspectorChainManager::workspaceChainShown() const
{
    return workspaceChainScroll_ && !workspaceChainScroll_->isHidden();
}

void InspectorChainManager::_setClockForTests(PLSecondsClock clock)
{
    throttler_ = PLFPSAdapt::create(std::move(clock));
    throttler_->setFPS(kRenderCallbackFPS);
}

void InspectorChainManager::_resetForTests()
{
    auto& m = mainManager();
    _registry().lockRemoveAllObjects();
    for (const auto& chain : {m.inspectorChain_, m.workspaceChain_})
        if (chain)
            chain->removeAllObjects();
    m.inspectorChain_.reset();
    m.workspaceChain_.reset();
    delete m.inspectorChainScroll_.data();   // with the chain views in them
    delete m.workspaceChainScroll_.data();
    for (QWidget* window : {m.inspectorChainWindow_.data(), m.workspaceChainWindow_.data()})
        if (window)
            delete window->findChild<QObject*>(QLatin1String(RefitOnMove::kName), Qt::FindDirectChildrenOnly);
    m.inspectorChainWindow_ = nullptr;
    m.workspaceChainWindow_ = nullptr;
    m.needToRecalculate_.store(true);
    m.needToResize_.store(true);
    m.closedAutomatically_.store(true);
    m.finishedWakingUp_.store(false);
    m._setClockForTests({});
    WorkspaceInspector::_resetForTests();
}
