/*
 * Feeds video frames from one receiving tap through three GPU scopes, then hands the pictures to
 * sending taps and to the plugin's own label. A wake from the canvas reaches a single worker
 * thread, which walks a published list of weak plugin references and runs one pass per living
 * plugin. A pass copies state and taps under the state lock, encodes into one command buffer, and
 * leaves delivery to completion handlers. The view takes a slower road: its composite is parked
 * and read back by a later pass, then posted to main. Main-thread code edits the state, menus and
 * taps, and teardown leaves the list before it retires the taps.
 */
#include "analysis/plugins/Scopes.h"

#include "platform/basics/PLPublished.h"

#include "analysis/models/PLMTLParadeScope.h"
#include "analysis/models/PLMTLPointScope.h"
#include "analysis/models/PLMTLScopeScenes.h"
#include "analysis/models/PLMTLVectorScope.h"
#include "analysis/models/ScopeGraticules.h"
#include "analysis/models/ScopesLayout.h"
#include "analysis/plugins/ScopesInsp.h"
#include "platform/gpu/PLMTLPool.h"
#include "app/canvas/CanvasSeams.h"
#include "control/routing/PLTapReceive.h"
#include "control/routing/PLTapSend.h"
#include "platform/foundation/MainThread.h"
#include "platform/foundation/PLDeleteOnMain.h"
#include "platform/gpu/CMVMTLDrawObject.h"
#include "platform/gpu/CMVMTLDrawObjectScene.h"
#include "platform/gpu/COM_PALUND_PLOPENSOURCE_PLSizingTool.h"
#include "platform/gpu/PLGLThreadContext.h"
#include "platform/gpu/PLMTLCommandBuffer.h"
#include "platform/gpu/PLMTLCommandQueue.h"
#include "platform/gpu/PLMTLImageFunctions.h"
#include "platform/gpu/PLMTLTextureImage.h"
#include "platform/gpu/RenderProperties.h"
#include "plugins/core/ProjPlugins.h"
#include "plugins/core/models/PLPluginKinds.h"
#include "ui/controls/PLPopUpButton.h"
#include "ui/items/popup/PopUpButtonUIObject.h"
#include "ui/workspace/models/PLMenuItemRep.h"

#include <QCoreApplication>
#include <QLabel>
#include <QPixmap>
#include <QVBoxLayout>

#include <semaphore.h>

#include <cerrno>
#include <cmath>
#include <functional>
#include <mutex>
#include <thread>

namespace {

// This is the bit 0x0800. The receiving tap's pop-up mask 0xF7FF is 0xFFFF with just this bit
// cleared, so the two values have to change together.
constexpr qint64 kPluginTapType = 2048;
// Both keys are written by createSnapshot and looked up by loadSnapshot; after a rename, snapshots
// saved under the old key would no longer restore that part.
const char kStateKey[] = "scopesState";
const char kTapKey[] = "rTap";

// The live plugins, published: the canvas pass walks them without a lock or a copy. Edits (main)
// are made on a copy, one at a time.
using LiveList = std::vector<std::weak_ptr<Scopes>>;
// Serialises editors only. Readers go through the published list and do not take this lock.
std::mutex& liveLock()
{
    static std::mutex m;
    return m;
}
PLPublished<LiveList>& liveList()
{
    static PLPublished<LiveList> list{std::make_shared<LiveList>()};
    return list;
}
// Copy, edit, publish: a reader still walking the old vector is undisturbed, since a published
// list is not changed again. The lock is held while `edit` runs and is not recursive, so `edit`
// must not come back here.
void editLiveList(const std::function<void(LiveList&)>& edit)
{
    std::lock_guard<std::mutex> g(liveLock());
    auto next = std::make_shared<LiveList>(*liveList().load());
    edit(*next);
    liveList().publish(std::move(next));
}

// The scopes' GPU thread, running while any plugin lives. The canvas pass only wakes it: a
// semaphore post and an atomic flag, so that a busy thread merges the wakes it has not served.
class ScopesThread {
public:
    static ScopesThread& shared()
    {
        static ScopesThread* t = new ScopesThread;   // never destroyed: a late wake must find it
        return *t;
    }
    // Main thread.
    void start()
    {
        // Repeated calls are harmless: a joinable thread is already there and is kept, so each new
        // plugin can simply call this.
        std::lock_guard g(control_);
        if (thread_.joinable())
            return;
        // Reset before the thread is made; a flag left true by an earlier stop() would end run()
        // at its first wake.
        stopping_.store(false);
        thread_ = std::thread([this] { run(); });
    }
    void stop()
    {
        std::lock_guard g(control_);
        if (!thread_.joinable())
            return;
        // The flag goes first, then the post: a sleeping thread needs the post to leave sem_wait,
        // and must find the flag set when it does. The join below then lasts until a pass under
        // way has ended.
        stopping_.store(true);
        sem_post(&wake_);
        // Without an application object the last hold is let go where it falls, maybe here.
        if (thread_.get_id() == std::this_thread::get_id())
            thread_.detach();
        else
            thread_.join();
    }
    // Any thread, real-time ones too.
    void wake() noexcept
    {
        // Only the call that turns the flag from false to true posts. Three wakes before the
        // thread gets to run therefore leave one post and cause one pass.
        if (!pending_.exchange(true, std::memory_order_acq_rel))
            sem_post(&wake_);
    }

private:
    // Shared between the threads of this process only, with a count of zero, so the thread sleeps
    // until the first wake.
    ScopesThread() { sem_init(&wake_, 0, 0); }
    void run()
    {
        for (;;) {
            // A signal can interrupt the wait with EINTR; without the retry that would pass for a
            // wake.
            while (sem_wait(&wake_) != 0 && errno == EINTR) {
            }
            if (stopping_.load())
                break;
            // Cleared before the work: a wake during it asks for one more pass.
            pending_.store(false, std::memory_order_release);
            // Held for the whole walk. A plugin added or removed meanwhile counts from the next
            // wake on.
            const auto live = liveList().load();
            if (!live)
                continue;
            // The locked pointer keeps the plugin alive through its pass. If it turns out to be
            // the last hold, the deleter given in Scopes::create moves the destruction to main.
            for (const auto& w : *live)
                if (const auto p = w.lock())
                    p->renderCallback();
        }
        // Released here because the context belongs to the calling thread, which is about to end.
        PLGLThreadContext::releaseForThisThread();
    }

    sem_t wake_;
    std::atomic<bool> pending_{false};
    std::atomic<bool> stopping_{false};
    std::mutex control_;   // thread_
    std::thread thread_;
};

// A pass in flight still holds the tap for its completion: torn down here, so that its list change
// is posted on this thread (main) and not wherever the last hold goes.
void retireTap(std::shared_ptr<PLTapSend>& tap)
{
    // The parameter is a reference to the owner's field, so the field ends up null; calling again,
    // or with an empty field, does nothing.
    if (tap)
        tap->prepareToBeDeleted();
    tap.reset();
}

// Columns by rows of cells, each item fitted into the next cell from the top left.
struct CellWalk {
    ScopesLayout::Grid grid;
    QSizeF cell;
    int col = 0, row = 0;
    // Starts in the highest row and counts down, since y grows upwards. With 2 columns, 2 rows and
    // cells of 100 by 50, next() gives the origins (0,50), (100,50), (0,0), (100,0). There is no
    // end check: a further call would give y = -50, so the grid must be made for at least as many
    // items as are placed.
    CellWalk(const ScopesLayout::Grid& g, const QSize& c) : grid(g), cell(c), row(g.rows - 1) {}
    QRectF next()
    {
        const QRectF r(col * cell.width(), row * cell.height(), cell.width(), cell.height());
        if (++col >= grid.cols) {
            col = 0;
            --row;
        }
        return r;
    }
};

}

void Scopes::classSetUp()
{
    PLPlugin::classSetUp();
    PLRegisterPluginFactory(QStringLiteral("Scopes"), [] { return std::static_pointer_cast<PLPlugin>(Scopes::create()); });
    CanvasSeams::renderScopesPlugins.set([] { Scopes::renderAllScopesPlugins(); });
    ScopesStateInspector::classSetUp();
}

Scopes::Ptr Scopes::create()
{
    // The last hold may go on a pass or completion thread: its widgets go on main all the same.
    Ptr p(new Scopes, PLDeleteOnMain());
    // Needs the shared pointer to exist, because it calls shared_from_this. The list entry comes
    // only afterwards, so the scopes' thread cannot meet a half-built plugin.
    p->_finishCreation();
    editLiveList([&](LiveList& l) { l.push_back(p); });
    ScopesThread::shared().start();
    return p;
}

Scopes::Scopes()
{
    setBasePluginName(QStringLiteral("Scopes"));
    // Inside the constructor this runs Scopes::setPluginName, which also calls refreshTaps. The
    // taps wanted by the default state are thus made here, before the GPU objects and the widgets.
    setPluginName(ProjPlugins::generateUniqueNameForPlugin(*this));
    setMinViewSize(QSizeF(320, 200));
    setInspectButtonVisibility(true);
}

Scopes::~Scopes()
{
    // An explicit teardown may have come first. If not, it runs here, where weak_from_this() no
    // longer yields a pointer, so the steps there have to cope without one.
    if (!deleted())
        prepareToBeDeleted();
}

void Scopes::_finishCreation()
{
    // Without a device the scopes and the draw scene stay null. The plugin still has its menus and
    // taps, and renderCallback returns early.
    if (const auto device = RenderProperties::global().device()) {
        parade_ = PLMTLParadeScope::create(device);
        point_ = PLMTLPointScope::create(device);
        vector_ = PLMTLVectorScope::create(device);
        drawScene_ = std::make_unique<CMVMTLDrawObjectScene>(device);
        // Each composite starts from a cleared target. tapComposite relies on this, as it draws no
        // background quad of its own.
        drawScene_->renderPassDescriptor().colorAttachment.loadAction = PLMTLLoadAction::Clear;
    }
    auto* view = new QWidget;
    view->setObjectName(QStringLiteral("Scopes"));
    auto* column = new QVBoxLayout(view);
    column->setContentsMargins(2, 2, 2, 2);
    column->setSpacing(2);
    tapPopUp_ = new PLPopUpButton(view);
    tapPopUp_->setObjectName(QStringLiteral("tapPUB"));
    tapPopUp_->setMinimumHeight(22);
    tapPopUp_->setPreventClickInspect(true);
    column->addWidget(tapPopUp_);
    scopePopUp_ = new PLPopUpButton(view);
    scopePopUp_->setObjectName(QStringLiteral("scopePUB"));
    scopePopUp_->setMinimumHeight(22);
    scopePopUp_->setPreventClickInspect(true);
    column->addWidget(scopePopUp_);
    // The action is kept by scopeButton_, which this plugin owns; a strong capture would form a
    // cycle and the plugin would never be freed.
    const std::weak_ptr<Scopes> weak = std::static_pointer_cast<Scopes>(shared_from_this());
    scopeButton_ = PopUpButtonUIObject::create();
    scopeButton_->addView(scopePopUp_);
    scopeButton_->setAction(PLUIAction([weak](const std::shared_ptr<MirxObject>&, const PLUISender&) {
        if (const auto p = weak.lock(); p && !p->deleted())
            p->scopePUBUsed();
    }));
    drawView_ = new QLabel(view);
    drawView_->setObjectName(QStringLiteral("drawView"));
    drawView_->setMinimumSize(320, 180);
    drawView_->setAlignment(Qt::AlignCenter);
    drawView_->setStyleSheet(QStringLiteral("background: black"));
    column->addWidget(drawView_, 1);
    setContentView(view);
    viewVisible_ = true;

    rTap_ = PLTapReceive::create(QString());
    // Every type but plugin taps, so no scope output feeds a scope.
    rTap_->setPopUpButtonMode(0xF7FF);
    rTap_->setPopUpButton(tapPopUp_->myObject());
    {
        // A scope of its own, closed before refreshUI below, which takes the same non-recursive
        // lock through scopesState().
        std::lock_guard<std::mutex> g(lock_);
        _refreshTaps();
    }
    refreshUI();
}

void Scopes::refreshUI()
{
    if (deleted() || !scopeButton_)
        return;
    const ScopesState st = scopesState();
    scopeButton_->removeAllItems();
    // Each number is the view mode stored with the menu item, read back by scopePUBUsed and tested
    // in composeView. The row order here is only the menu order.
    const std::pair<bool, std::pair<const char*, int>> items[] = {
        {st.enableAllScopes, {"All", 4}},         {st.enableParadeScope, {"Waveform", 0}},
        {st.enablePointScope, {"Point", 1}},      {st.enableVectorScope, {"Vectorscope", 2}},
        {st.enableVideoPreview, {"Video", 3}},
    };
    // `index` counts the enabled rows only, so it matches menu positions. With Waveform and
    // Vectorscope enabled and mode 2 chosen, the menu has rows 0 and 1 and `selected` becomes 1.
    // With mode 1 chosen it stays -1, and the first row is selected with its action, which stores
    // mode 0.
    int index = 0, selected = -1;
    for (const auto& [enabled, item] : items) {
        if (!enabled)
            continue;
        scopeButton_->addItemWithTitle(QString::fromLatin1(item.first), item.second);
        if (item.second == st.visibleScope)
            selected = index;
        ++index;
    }
    // With nothing enabled the menu stays empty and visibleScope is left alone, so the old choice
    // returns if its item is enabled first.
    if (index == 0)
        return;
    if (selected >= 0)
        scopeButton_->selectItemAtIndex(selected, false);
    else
        scopeButton_->selectItemAtIndex(0, true);   // runs scopePUBUsed
}

void Scopes::scopePUBUsed()
{
    const auto item = scopeButton_ ? scopeButton_->selectedItem() : nullptr;
    if (!item)
        return;
    bool ok = false;
    // An item without a number must not be read as mode 0, which is the waveform; the old mode
    // stays instead.
    const int mode = item->representedObject().toInt(&ok);
    if (!ok)
        return;
    // Called from refreshUI as well as from a click, so callers must not hold lock_. The next pass
    // picks the mode up with its copy of the state.
    std::lock_guard<std::mutex> g(lock_);
    state_.visibleScope = mode;
}

void Scopes::prepareToBeDeleted()
{
    if (deleted())
        return;
    PLPlugin::prepareToBeDeleted();
    // Removes this plugin and sweeps out expired entries. When called from the destructor, the
    // plugin's own entry no longer locks and goes out as an expired one.
    editLiveList([this](LiveList& l) {
        std::erase_if(l, [this](const std::weak_ptr<Scopes>& w) {
            const auto p = w.lock();
            return !p || p.get() == this;
        });
    });
    // Torn down but not reset: a pass on the scopes' thread reads this pointer without lock_.
    if (rTap_)
        rTap_->prepareToBeDeleted();
    if (const auto insp = ScopesStateInspector::sharedInspector())
        if (const auto self = weak_from_this().lock())   // none while destroyed
            insp->uninspectThisObject(self);
    {
        // A pass copies the tap pointers under this lock, so it gets either the live taps or null
        // ones, and keeps its own hold on what it copied.
        std::lock_guard<std::mutex> g(lock_);
        for (auto* tap : {&paradeTap_, &pointTap_, &vectorTap_, &allTap_})
            retireTap(*tap);
    }
    // The last plugin gone, the thread and its context go too (a new plugin starts them again).
    const auto live = liveList().load();
    // This plugin has already left the list, so empty means that no other remains. With two
    // plugins, the first teardown leaves one entry and the thread keeps running.
    if (!live || live->empty())
        ScopesThread::shared().stop();
}

void Scopes::setInspected(bool inspected)
{
    PLPlugin::setInspected(inspected);
    const auto insp = ScopesStateInspector::sharedInspector();
    // Null while the plugin is being constructed or destroyed; the inspector needs a shared
    // pointer, so it is then left alone.
    const auto self = weak_from_this().lock();
    if (!insp || !self)
        return;
    if (inspected)
        insp->inspectThisObject(self);
    else
        insp->uninspectThisObject(self);
}

void Scopes::setPluginName(const QString& name)
{
    PLPlugin::setPluginName(name);
    // The tap names begin with the plugin's name: after renaming to "A", the waveform tap asks for
    // "A- Waveform".
    refreshTaps();
}

ScopesState Scopes::scopesState() const
{
    std::lock_guard<std::mutex> g(lock_);
    return state_;
}

void Scopes::setScopesState(const ScopesState& state)
{
    {
        std::lock_guard<std::mutex> g(lock_);
        // An equal state ends here, without touching the taps, rebuilding the menu or marking the
        // inspector.
        if (state == state_)
            return;
        state_ = state;
        _refreshTaps();
    }
    // Runs after the lock is released, because it locks again. It may also change visibleScope, so
    // the inspector is marked after it.
    refreshUI();
    if (inspected())
        if (const auto insp = ScopesStateInspector::sharedInspector())
            insp->setNeedsRefresh(true);
}

void Scopes::refreshTaps()
{
    std::lock_guard<std::mutex> g(lock_);
    _refreshTaps();
}

void Scopes::_refreshTaps()
{
    // A late rename or state change must not bring back taps that teardown has retired.
    if (deleted())
        return;
    const QString name = pluginName();
    // Brings one tap in line with its flag: unwanted is retired, present is renamed in place,
    // absent is created. Renaming keeps the object, so a pass that has copied the pointer still
    // feeds the tap in use.
    const auto upkeep = [&](std::shared_ptr<PLTapSend>& tap, bool wanted, const char* suffix) {
        if (!wanted) {
            retireTap(tap);
            return;
        }
        const QString want = name + QString::fromLatin1(suffix);
        if (tap) {
            tap->setName(want);   // refused when another tap has it
            return;
        }
        tap = PLTapSend::create(want, kPluginTapType);
    };
    upkeep(paradeTap_, state_.enableParadeScope, "- Waveform");
    upkeep(pointTap_, state_.enablePointScope, "- Point");
    upkeep(vectorTap_, state_.enableVectorScope, "- Vector");
    upkeep(allTap_, state_.allScopesTapWanted(), "- All");
}

QStringList Scopes::tapNames() const
{
    std::lock_guard<std::mutex> g(lock_);
    QStringList out;
    for (const auto& t : {paradeTap_, pointTap_, vectorTap_, allTap_})
        if (t)
            out << t->name();
    return out;
}

QVariantMap Scopes::createSnapshot()
{
    QVariantMap s = PLPlugin::createSnapshot();
    if (deleted())
        return s;
    s.insert(kStateKey, scopesState().createSnapshot());
    if (rTap_)
        s.insert(kTapKey, rTap_->createSnapshot());
    return s;
}

void Scopes::loadSnapshot(const QVariantMap& snapshot)
{
    if (deleted())
        return;
    PLPlugin::loadSnapshot(snapshot);
    const auto st = snapshot.value(kStateKey);
    // A missing key gives an invalid variant, which fails this type test, so a snapshot without
    // scope state leaves the present one unchanged.
    if (st.typeId() == QMetaType::QVariantMap)
        setScopesState(ScopesState::createWithSnapshot(st.toMap()));
    const auto tap = snapshot.value(kTapKey);
    if (tap.typeId() == QMetaType::QVariantMap && rTap_)
        rTap_->loadSnapshot(tap.toMap());
}

void Scopes::stopForQuit()
{
    // A wake after this finds no thread to serve it and leaves at most one post behind; creating
    // another plugin would start the thread again.
    ScopesThread::shared().stop();
}

void Scopes::renderAllScopesPlugins()
{
    const auto live = liveList().borrow();
    if (live && !live->empty())
        ScopesThread::shared().wake();
}

QImage Scopes::viewImage() const
{
    std::lock_guard<std::mutex> g(viewLock_);
    return viewImage_;
}

void Scopes::showViewImage(const QImage& image)
{
    {
        // A lock apart from lock_: a pass gives up when lock_ is busy, so reading the picture
        // should not be able to cost a frame.
        std::lock_guard<std::mutex> g(viewLock_);
        viewImage_ = image;
    }
    const std::weak_ptr<Scopes> weak = std::static_pointer_cast<Scopes>(shared_from_this());
    // Widgets and pixmaps belong to main. The image is scaled there too, to the label's size at
    // that moment, and the weak pointer lets the plugin go while the call waits.
    runOnMain([weak, image] {
        const auto p = weak.lock();
        if (p && !p->deleted() && p->drawView_)
            p->drawView_->setPixmap(QPixmap::fromImage(
                image.scaled(p->drawView_->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation)));
    });
}

std::shared_ptr<PLMTLTextureImage> Scopes::graticule(GratCache& c, bool circular, const QSize& size, int kind,
                                                     const QColor& color)
{
    // One slot per cache, so each use has its own. If the view and a tap shared one while asking
    // for different sizes, each would evict the other and repaint on every pass.
    if (c.tex && c.size == size && c.kind == kind && c.color == color)
        return c.tex;
    // The circle's radius is half the shorter side: 150 for a size of 400 by 300.
    const QImage img = circular ? ScopeGraticules::vectorGraticule(size, kind, std::min(size.width(), size.height()) / 2.0, color)
                                : ScopeGraticules::paradeGraticule(size, kind, color);
    const auto pool = PLMTLPool::global();
    // A failed painting or upload is stored as null. The test above needs a texture, so the next
    // call tries again.
    c = {size, kind, color, img.isNull() || !pool ? nullptr : pool->createFromNSBitmapImageRep(img)};
    return c.tex;
}

std::shared_ptr<PLMTLTextureImage> Scopes::composeView(const ScopesState& st, const QSizeF& area,
                                                       const std::shared_ptr<PLMTLTextureImage>& frame,
                                                       const std::shared_ptr<PLMTLTextureImage>& paradeTex,
                                                       const std::shared_ptr<PLMTLTextureImage>& pointTex,
                                                       const std::shared_ptr<PLMTLTextureImage>& vectorTex,
                                                       PLMTLCommandBuffer* cb)
{
    // Wanted items by view mode, judged by the flags, not by which textures exist.
    const int mode = st.visibleScope;
    const bool wantParade = (mode == 0 || mode == 4) && st.enableParadeScope;
    const bool wantPoint = (mode == 1 || mode == 4) && st.enablePointScope;
    const bool wantVector = (mode == 2 || mode == 4) && st.enableVectorScope;
    const bool wantVideo = (mode == 3 || mode == 4) && st.enableVideoPreview;
    // Counts the cells: in the combined mode one per enabled item, otherwise one.
    const int k = mode == 4 ? int(wantParade) + int(wantPoint) + int(wantVector) + int(wantVideo) : 1;
    // Room for one background quad plus a picture and a graticule for each item. Four items make 9
    // quads, hence 36 and 45.
    auto obj = CMVMTLDrawObject::createWithGeometryBufferCount(4 * (2 * k + 1), 5 * (2 * k + 1));
    if (!obj)
        return nullptr;
    obj->encodeQuad(QRectF(QPointF(), area), QColor(0, 0, 0));
    // In the combined mode k is 0 when nothing is enabled; the grid is still asked for one cell.
    const auto grid = ScopesLayout::grid(std::max(k, 1), area.width(), area.height(), st.scopeRenderSize);
    CellWalk walk(grid, ScopesLayout::cellSize(grid, area.width(), area.height()));
    int texIndex = 0;
    // A missing picture returns before walk.next(), so later items move up and the empty cell is
    // left at the end. Only the sign of gratKind matters: negative means no graticule.
    const auto place = [&](bool wanted, const std::shared_ptr<PLMTLTextureImage>& tex, int gratKind) {
        if (!wanted || !tex)
            return;
        const QRectF cell = walk.next();
        const QRectF fitted = COM_PALUND_PLOPENSOURCE_PLSizingTool::rectThatFitsRect(
            QRectF(QPointF(), tex->srcRect().size()), cell, 0);
        obj->encodeQuad(fitted, tex, texIndex++);
        if (!st.showGraticuleInPrev || gratKind < 0)
            return;
        std::shared_ptr<PLMTLTextureImage> g;
        QRectF over = cell;
        // The waveform's graticule must line up with the fitted picture; the round ones are
        // painted for the whole cell.
        if (tex == paradeTex) {
            over = fitted;
            g = graticule(paradeGrat_, false, ScopesLayout::waveformGraticuleSize(
                                     QSizeF(frame->width(), st.scopeRenderSize.height()), cell.size()),
                          st.paradeScopeState.drawLayout, st.gratColor);
        } else if (tex == pointTex) {
            g = graticule(pointGrat_, true, ScopesLayout::nearestSize(cell.size()), st.pointScopeState.plotMode, st.gratColor);
        } else {
            g = graticule(vectorGrat_, true, ScopesLayout::nearestSize(cell.size()), st.vectorScopeState.plotMode, st.gratColor);
        }
        if (g)
            obj->encodeQuad(over, g, texIndex++);
    };
    place(wantParade, paradeTex, 0);
    place(wantPoint, pointTex, 1);
    place(wantVector, vectorTex, 2);
    place(wantVideo, frame, -1);
    drawScene_->setDrawObject(obj);
    return drawScene_->createAndRenderToTextureSized(ScopesLayout::nearestSize(area), cb);
}

std::shared_ptr<PLMTLTextureImage> Scopes::tapComposite(const std::shared_ptr<PLMTLTextureImage>& scope,
                                                        const std::shared_ptr<PLMTLTextureImage>& grat, const QSize& size,
                                                        PLMTLCommandBuffer* cb)
{
    // Either input may be missing, but not both. The null result makes the completion handler skip
    // that tap, which is then not given a new picture.
    if ((!scope && !grat) || size.width() < 1 || size.height() < 1)
        return nullptr;
    auto obj = CMVMTLDrawObject::createWithGeometryBufferCount(4 * 2, 5 * 2);
    if (!obj)
        return nullptr;
    const QRectF all(0, 0, size.width(), size.height());
    int texIndex = 0;
    if (scope)
        obj->encodeQuad(all, scope, texIndex++);
    if (grat)
        obj->encodeQuad(all, grat, texIndex++);
    drawScene_->setDrawObject(obj);
    return drawScene_->createAndRenderToTextureSized(size, cb);
}

void Scopes::showFinishedView()
{
    // Until the GPU has completed the buffer the composite stays parked, and a later pass looks
    // again.
    if (!pendingView_ || (pendingViewBuffer_ && pendingViewBuffer_->status() != PLMTLCommandBuffer::Status::Completed))
        return;
    const auto shown = std::move(pendingView_);
    // Emptying this is what allows renderCallback to compose the next view picture.
    pendingView_.reset();
    pendingViewBuffer_.reset();
    if (!shown->texture())
        return;
    const QImage img = CreateCGImageRefFromMTLTexture(shown->texture());
    if (!img.isNull())
        showViewImage(img.convertToFormat(QImage::Format_RGB32));
}

void Scopes::renderCallback()
{
    if (passRunning_.exchange(true))
        return;
    // Clears the flag at each of the returns below; one missed would block later passes for good.
    struct Done {
        std::atomic<bool>& flag;
        ~Done() { flag.store(false); }
    } done{passRunning_};
    if (deleted() || !parade_ || !point_ || !vector_ || !drawScene_ || !rTap_)
        return;
    // Comes before the frame test, so a finished composite is shown even when the source has
    // stopped delivering.
    showFinishedView();
    const auto frame = rTap_->allocAndSafelyGetBufferCopy();
    if (!frame)
        return;
    ScopesState st;
    std::shared_ptr<PLTapSend> paradeTap, pointTap, vectorTap, allTap;
    {
        // Main holds it only briefly; a busy lock skips this pass rather than wait.
        std::unique_lock<std::mutex> g(lock_, std::try_to_lock);
        if (!g.owns_lock())
            return;
        st = state_;
        paradeTap = paradeTap_;
        pointTap = pointTap_;
        vectorTap = vectorTap_;
        allTap = allTap_;
    }
    const bool visible = viewVisible_.load();
    const bool anyScope = st.enableParadeScope || st.enablePointScope || st.enableVectorScope;
    // With neither a view nor published scope taps there is nobody to draw for, and the pass ends
    // after the kept pictures are released.
    const bool drawn = visible || (st.publishToTaps && anyScope);
    // The pictures a scope keeps between frames go back to the pool while it is not drawn.
    if (!drawn || !st.enablePointScope)
        point_->releaseKeptPictures();
    if (!drawn || !st.enableVectorScope)
        vector_->releaseKeptPictures();
    if (!drawn)
        return;
    // A slow GPU lowers the scope rate instead of queueing frames.
    if (inFlight_->load() >= 2)
        return;
    // Only this function raises the in-flight count, and passRunning_ keeps it to one caller, so
    // the count cannot pass 2 between the test above and the increment below.
    auto queue = RenderProperties::global().renderQueue();
    auto cb = queue ? queue->commandBuffer() : nullptr;
    if (!cb)
        return;
    const QSizeF S = st.scopeRenderSize, A = st.allScopesRenderSize;
    const int fw = frame->width(), fh = frame->height();

    std::shared_ptr<PLMTLTextureImage> paradeTex, pointTex, vectorTex;
    // Scopes counting on the CPU read the frame back once between them.
    const PLMTLScopes::SharedFrameRead sharedRead(frame, &frameBytes_);
    if (st.enableParadeScope) {
        auto ps = st.paradeScopeState;
        // Clamped before the cast, since a negative height would wrap to a huge unsigned number.
        ps.srcImgHeight = uint32_t(std::max(0, fh));
        ps.analysisWidth = uint32_t(std::max(0, fw));
        ps.renderSize = ScopesLayout::paradeRenderSize(fw, S);
        parade_->setState(ps);
        paradeTex = parade_->createTextureForImage(frame, ps.renderSize, cb.get());
    }
    if (st.enablePointScope) {
        auto ps = st.pointScopeState;
        ps.analysisSize = QSizeF(1024, 1024);
        point_->setState(ps);
        pointTex = point_->createTextureForImage(frame, S, cb.get());
    }
    if (st.enableVectorScope) {
        auto vs = st.vectorScopeState;
        vs.maxAnalysisResolution = QSizeF(fw, fh);
        vector_->setState(vs);
        vectorTex = vector_->createTextureForImage(frame, S, cb.get());
    }

    // Tap graticules are built only while the taps are published; a tap asked for them shows
    // whatever of the scope and its graticule exists.
    const bool tapGrats = st.showGraticuleInTaps;
    // With graticules asked for but publishing off, tapComposite still runs, only without a
    // graticule.
    const bool buildTapGrats = tapGrats && st.publishToTaps;
    const QSize paradeSize(std::max(0, fw), ScopesLayout::nearest(S.height()));
    const QSize scopeSize = ScopesLayout::nearestSize(S);
    // Without tap graticules the taps receive the scopes' own textures and no further draw is
    // made.
    std::shared_ptr<PLMTLTextureImage> paradeOut = paradeTex, pointOut = pointTex, vectorOut = vectorTex;
    if (tapGrats) {
        const auto gratOf = [&](bool enabled, GratCache& cache, bool circular, const QSize& size, int kind) {
            return enabled && buildTapGrats ? graticule(cache, circular, size, kind, st.gratColor) : nullptr;
        };
        if (st.enableParadeScope)
            paradeOut = tapComposite(paradeTex, gratOf(true, paradeTapGrat_, false, paradeSize, st.paradeScopeState.drawLayout),
                                     paradeSize, cb.get());
        if (st.enablePointScope)
            pointOut = tapComposite(pointTex, gratOf(true, pointTapGrat_, true, scopeSize, st.pointScopeState.plotMode),
                                    scopeSize, cb.get());
        if (st.enableVectorScope)
            vectorOut = tapComposite(vectorTex, gratOf(true, vectorTapGrat_, true, scopeSize, st.vectorScopeState.plotMode),
                                     scopeSize, cb.get());
    }

    // The combined picture: black, then each item fitted into its cell, a scope's graticule over it.
    std::shared_ptr<PLMTLTextureImage> allTex;
    const int kAll = int(st.enableParadeScope) + int(st.enablePointScope) + int(st.enableVectorScope)
                     + int(st.enableVideoPreview);
    if (st.allScopesTapWanted() && kAll > 0 && (allTap || visible)) {
        const auto grid = ScopesLayout::grid(kAll, A.width(), A.height(), S);
        CellWalk walk(grid, ScopesLayout::cellSize(grid, A.width(), A.height()));
        auto obj = CMVMTLDrawObject::createWithGeometryBufferCount(4 * (2 * kAll + 1), 5 * (2 * kAll + 1));
        if (obj) {
            obj->encodeQuad(QRectF(0, 0, A.width(), A.height()), QColor(0, 0, 0));
            int texIndex = 0;
            const bool allGrats = tapGrats && st.enableAllScopes;
            const std::shared_ptr<PLMTLTextureImage> items[] = {paradeTex, pointTex, vectorTex,
                                                                st.enableVideoPreview ? frame : nullptr};
            // The order matches `items` and `kinds`; the null entry marks the video, which gets no
            // graticule.
            GratCache* caches[] = {&paradeAllGrat_, &pointAllGrat_, &vectorAllGrat_, nullptr};
            const int kinds[] = {st.paradeScopeState.drawLayout, st.pointScopeState.plotMode, st.vectorScopeState.plotMode, 0};
            for (int i = 0; i < 4; ++i) {
                const auto& item = items[i];
                if (!item)
                    continue;
                const QRectF cell = walk.next();
                const QRectF fitted = COM_PALUND_PLOPENSOURCE_PLSizingTool::rectThatFitsRect(
                    QRectF(QPointF(), item->srcRect().size()), cell, 0);
                obj->encodeQuad(fitted, item, texIndex++);
                if (!allGrats || !caches[i])
                    continue;
                // The waveform's graticule lies over its picture, the round scopes' over the cell.
                const QRectF over = i == 0 ? fitted : cell;
                const QSize size = i == 0 ? ScopesLayout::waveformGraticuleSize(QSizeF(fw, S.height()), cell.size())
                                         : ScopesLayout::nearestSize(cell.size());
                const auto g = buildTapGrats ? graticule(*caches[i], i != 0, size, kinds[i], st.gratColor) : nullptr;
                if (g)
                    obj->encodeQuad(over, g, texIndex++);
            }
            drawScene_->setDrawObject(obj);
            allTex = drawScene_->createAndRenderToTextureSized(ScopesLayout::nearestSize(A), cb.get());
        }
    }

    // About ten pictures a second at the canvas rate: the read-back is the costly part.
    std::shared_ptr<PLMTLTextureImage> shown;
    // The tests short-circuit, so passCount_ advances only while nothing is parked. A composite at
    // count 0 leaves it at 1; once that one has been shown, counts 1 to 5 skip and count 6
    // composes again.
    if (visible && !pendingView_ && passCount_++ % 6 == 0)
        shown = composeView(st, A, frame, paradeTex, pointTex, vectorTex, cb.get());

    // Captures the taps and pictures themselves, not the plugin, so they outlive it if it goes
    // before the GPU is done.
    cb->addCompletedHandler([paradeTap, pointTap, vectorTap, allTap, paradeOut, pointOut, vectorOut, allTex] {
        if (paradeTap && paradeOut)
            paradeTap->setBuffer(paradeOut);
        if (pointTap && pointOut)
            pointTap->setBuffer(pointOut);
        if (vectorTap && vectorOut)
            vectorTap->setBuffer(vectorOut);
        if (allTap && allTex)
            allTap->setBuffer(allTex);
    });
    cb->addCompletedHandler([inFlight = inFlight_] { inFlight->fetch_sub(1); });
    // Raised before the commit: a completion arriving first would take the unsigned count from 0
    // to its maximum, which reads as too many in flight.
    inFlight_->fetch_add(1);
    cb->commit();
    // Read back on a later pass, once the GPU is done with it.
    if (shown && shown->texture()) {
        // Moved only after the commit, the buffer's last use here. Picture and buffer are parked
        // together so that showFinishedView can tell when this picture is complete.
        pendingView_ = std::move(shown);
        pendingViewBuffer_ = std::move(cb);
    }
}
