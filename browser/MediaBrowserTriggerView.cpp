/*
 * Shows a media folder's files as a grid of sprites and turns each press on a cell into a trigger,
 * a selection change, a drag or a menu. The view model owns the filtered files, the column
 * settings and the button items; its calls reach the widget through ModelDelegate, which moves
 * them to the main thread. resizeView ties the parts together: it copies the model's files,
 * computes the layout, writes the cell size back and rebuilds or moves the sprites, so a sprite's
 * number is also its index into cellFiles_. The selection is kept as two index sets, one committed
 * and one proposed while a gesture runs, and the user's changes are passed on to the inspector
 * link. Teardown cuts the delegate off before the base view and the model go down.
 */
#include "browser/MediaBrowserTriggerView.h"

#include "ui/controls/ShownText.h"

#include "browser/MBColorManager.h"
#include "browser/MBTriggerGridInspLink.h"
#include "browser/models/MBTriggerRows.h"
#include "browser/models/MediaBrowserTriggerViewModel.h"

#include "app/services/TheApplication.h"
#include "platform/foundation/MainThread.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"
#include "ui/controls/PLButton.h"
#include "ui/controls/PLNSTabView.h"
#include "ui/controls/PLPopUpButton.h"
#include "ui/controls/models/RedrawNotifications.h"
#include "ui/controls/models/ThemeColorStore.h"
#include "ui/controls/views/PLNSSearchField.h"
#include "ui/items/button/ButtonUIObject.h"
#include "ui/items/popup/PopUpButtonUIObject.h"
#include "ui/workspace/InspWorkspace.h"
#include "ui/workspace/models/InspSeams.h"

#include <QHBoxLayout>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolTip>
#include <QVBoxLayout>

#include <cmath>

namespace {

// The bin's shared inspector, once its inspector folder has registered it.
std::shared_ptr<InspectorPaneProtocol> binInspector()
{
    // The lookup result is tested before it is dereferenced; callers get null while nothing is
    // registered under the name, and each of them tests for it in turn.
    if (const auto found = InspectionSeams::inspectorNamed(QString::fromLatin1(MediaBrowserTriggerView::kInspectorClassName)))
        return *found;
    return nullptr;
}

} // namespace

// ---- the model's delegate: the thread-facing half of the view

class MediaBrowserTriggerView::ModelDelegate : public MediaBrowserTriggerViewModelDelegate {
public:
    // The shared copies are taken here once, while the view is certainly alive, so that later
    // questions about visibility need not go through view_.
    ModelDelegate(MediaBrowserTriggerView* view) : view_(view), copies_(view->localCopies()) {}

    // Main thread, from the view's teardown.
    void detach()
    {
        // Waits for a call on another thread that is using view_ under the same lock. Once this
        // returns, no such call is still inside the view through the delegate, and later ones find
        // null.
        std::lock_guard g(lock_);
        view_ = nullptr;
    }

    // Needs neither the lock nor the view: copies_ is co-owned, so an answer is still there after
    // detach().
    bool hasVisibleView() const override { return copies_->hasVisibleView(); }
    void requestRedraw() override
    {
        {
            std::lock_guard g(lock_);
            if (view_)
                view_->setNeedsRender();   // an atomic of the view
        }
        // A new quantisation mode shows or hides the trigger button, on main.
        if (const auto m = model_.lock()) {
            const qint32 mode = m->quantizationMode();
            // exchange stores the new mode and hands back the old one in one step, so several
            // threads redrawing at the same mode post a single update. Going from 0 to 5, the
            // first call sees 0 and posts; the next sees 5 and does not.
            if (shownMode_.exchange(mode) != mode)
                onMain([](MediaBrowserTriggerView& v) { v.updateQuantizedTriggerButtonVisibility(); }, true);
        }
    }
    void setSpritesNeedUpdate() override
    {
        {
            std::lock_guard g(lock_);
            if (view_)
                view_->setNeedsRender();
        }
        // Called after the block above has released lock_, because onMain takes the same
        // non-recursive mutex.
        resizeViewOnMain();
    }
    void reloadOnMain() override
    {
        onMain([](MediaBrowserTriggerView& v) { v.reloadOnMain(); });
    }
    void resizeViewOnMain() override
    {
        onMain([](MediaBrowserTriggerView& v) { v.resizeView(); });
    }
    void setScrollPositionOnMain(double position) override
    {
        onMain([position](MediaBrowserTriggerView& v) { v.setScrollPosition(position); });
    }
    void refreshInspectorTables() override
    {
        if (const auto insp = binInspector())
            insp->setNeedsRefresh(true);
    }
    void clearCellsAndSelection() override
    {
        // The sprite stack is thread-safe; the selection belongs to main.
        {
            // The sprites go at once on the calling thread, while the file copies and the
            // selection may have to wait for the hop to main. In between, cellFile can still
            // answer for cells that have no sprite any more.
            std::lock_guard g(lock_);
            if (view_)
                if (const auto m = view_->spriteManager())
                    m->removeAllSprites();
        }
        onMain([](MediaBrowserTriggerView& v) {
            v.cellFiles_.clear();
            v.deselectAll(false);
            // deselectAll(false) empties the committed set only, so the proposed set is brought
            // level by hand.
            v.proposedSelectedIndexes_ = v.selectedIndexes_;
        }, true);
    }

private:
    // With inlineIfMain a caller on main sees the effect before the call returns; otherwise the
    // work goes through runOnMain. Either way fn is dropped when the view is detached or already
    // torn down.
    void onMain(std::function<void(MediaBrowserTriggerView&)> fn, bool inlineIfMain = false)
    {
        QPointer<MediaBrowserTriggerView> target;
        {
            std::lock_guard g(lock_);
            if (!view_)
                return;
            if (isMainThread())
                target = view_;
        }
        // fn runs with lock_ released: a view method that leads back into this delegate would
        // otherwise lock the mutex twice on one thread.
        if (isMainThread() && inlineIfMain) {
            if (target && !target->deleted())
                fn(*target);
            return;
        }
        // A QPointer may only be made on main: hop there with a weak handle of our own.
        runOnMain([self = self_.lock(), fn = std::move(fn)] {
            // The posted step holds a strong reference, which keeps the delegate and its mutex
            // alive until it runs. It is null when self_ was not set, and then nothing happens.
            if (!self)
                return;
            // A plain pointer is enough here: detach() also runs on main, so the view cannot be
            // detached between the release of the lock and the call.
            MediaBrowserTriggerView* v = nullptr;
            {
                std::lock_guard g(self->lock_);
                v = self->view_;
            }
            if (v && !v->deleted())
                fn(*v);
        });
    }

public:
    // Set by the view right after construction. Without it, work that needs a hop to main is
    // silently dropped.
    std::weak_ptr<ModelDelegate> self_;
    // Weak, so the delegate does not keep the model alive; requestRedraw skips the mode check once
    // the model is gone.
    std::weak_ptr<MediaBrowserTriggerViewModel> model_;
    // The mode the trigger button was last updated for. It starts at 0, a mode in which the button
    // is hidden.
    std::atomic<qint32> shownMode_{0};

private:
    mutable std::mutex lock_;   // a leaf: view_
    // Read and cleared under lock_ only; null once detach() has run.
    MediaBrowserTriggerView* view_;
    const std::shared_ptr<PLViewLocalCopies> copies_;
};

// ---- life cycle

MediaBrowserTriggerView::MediaBrowserTriggerView(QWidget* parent)
    : ThreadedCallbackSpriteView(parent), model_(MediaBrowserTriggerViewModel::create())
{
    setMaxDrawFPS(20);
    setFocusPolicy(Qt::ClickFocus);
    setAcceptDrops(true);
    // Without tracking, Qt delivers mouse moves only while a button is held, which is enough for
    // the drag actions.
    setMouseTracking(false);
    delegate_ = std::make_shared<ModelDelegate>(this);
    // Both handles are filled in before the model learns of the delegate, since a call from the
    // model may need them straight away.
    delegate_->self_ = delegate_;
    delegate_->model_ = model_;
    model_->setDelegate(delegate_);

    // The draw thread's step: the trigger-row states that wait go out in every pass with a frame
    // due, asked for a render or not: a paint on main clears the render request, also one a row's
    // change made after the paint had looked at the states.
    setDrawPassCallback([weakModel = std::weak_ptr<MediaBrowserTriggerViewModel>(model_),
                         copies = localCopies()](bool) {
        // The step captures a weak model and the shared copies but not the view, so a pass that
        // overlaps with teardown touches no widget.
        const auto m = weakModel.lock();
        if (!m || m->deleted() || !m->isAwake())
            return;
        const auto rows = m->rows();
        if (!rows)
            return;
        rows->drawPassRefresh();
        // The mark is set after the refresh, so it is still standing when the next pass comes.
        // While the grid is hidden this repeats, and the first pass after it shows again finds the
        // states due for sending.
        if (m->ignoreReceiversIfNotVisible() && !copies->hasVisibleView())
            rows->setStatesNeedRefresh();
    });

    MBTriggerGridInspLink::add(this);
    redrawObserver_ = PLObserverToken(NotificationCenter::defaultCenter().addMainThreadObserver(
        QString::fromLatin1(RedrawNotifications::kMB), nullptr, [self = QPointer<MediaBrowserTriggerView>(this)](const PLNotification&) {
            if (self && !self->deleted()) {
                // A full layout and not just a repaint, because the title size is read from the
                // colour dictionary and feeds the cell measurements.
                self->resizeView();
                self->setNeedsRender();
            }
        }));
}

MediaBrowserTriggerView::~MediaBrowserTriggerView()
{
    // Named with its class because a virtual call in a destructor goes no further down than this
    // class anyway. After an earlier explicit teardown it returns at once.
    MediaBrowserTriggerView::prepareToBeDeleted();
}

void MediaBrowserTriggerView::awakeFromNib()
{
    if (deleted())
        return;
    // The model wakes first, as the layout reads its files and settings. The draw pass also does
    // nothing until the model is awake.
    model_->awakeFromNib();
    resizeView();
}

void MediaBrowserTriggerView::prepareToBeDeleted()
{
    // The destructor calls this a second time, so a repeated run has to end here.
    if (deleted())
        return;
    redrawObserver_ = PLObserverToken();
    // Done before the widget side is taken apart, so a model call from another thread can no
    // longer reach a half torn down view.
    delegate_->detach();
    MBTriggerGridInspLink::remove(this);
    // The controls are null when pane() was never asked for, hence the test of each one.
    for (PLUIObjectControl* c : std::initializer_list<PLUIObjectControl*>{
             playNextButton_, playPrevButton_, playRandButton_, quantizedTriggerButton_, pagesPopUpButton_,
             layerPopUpButton_, quantizationPopUpButton_})
        if (c)
            c->prepareToBeDeleted();
    ThreadedCallbackSpriteView::prepareToBeDeleted();
    // Torn down after the widget side, outside any lock of ours.
    model_->prepareToBeDeleted();
}

QVariantMap MediaBrowserTriggerView::createSnapshot() const { return model_->createSnapshot(); }

void MediaBrowserTriggerView::loadSnapshot(const QVariantMap& snapshot)
{
    // An empty map leaves the present settings as they are and costs no new layout.
    if (snapshot.isEmpty())
        return;
    model_->loadSnapshot(snapshot);
    resizeView();
}

void MediaBrowserTriggerView::prepareDataSources() { model_->prepareDataSources(); }

void MediaBrowserTriggerView::setUIItemDescription(const QString& description)
{
    model_->setUIItemDescription(description);
}

void MediaBrowserTriggerView::setCurrentLayer(const std::shared_ptr<Layer>& layer) { model_->setCurrentLayer(layer); }

bool MediaBrowserTriggerView::hasVisibleView() const { return localCopies()->hasVisibleView(); }

// ---- class-wide

QVariantMap& MediaBrowserTriggerView::_mediaBrowserColorDict()
{
    // Built on the first call and then kept for the life of the program. Callers get a reference
    // to the one dictionary, so a change written through it is seen by everyone, while a later
    // change in the user defaults does not arrive here by itself.
    static QVariantMap dict = ThemeColorStore::buildColorDict(
        QString::fromLatin1(ThemeColorStore::kMediaBinColorDict),
        UserDefaults::standardUserDefaults().objectForKey(QString::fromLatin1(ThemeColorStore::kColorsDefaultsKey)));
    return dict;
}

MBColorManager* MediaBrowserTriggerView::_mediaBrowserColorManager() { return MBColorManager::mainInstance(); }

// This and the two functions below forward to the shared inspector and do nothing while none is
// registered.
void MediaBrowserTriggerView::inspectThisObject(const std::shared_ptr<MirxObject>& object)
{
    if (const auto insp = binInspector())
        insp->inspectThisObject(object);
}

void MediaBrowserTriggerView::uninspectThisObject(const std::shared_ptr<MirxObject>& object)
{
    if (const auto insp = binInspector())
        insp->uninspectThisObject(object);
}

void MediaBrowserTriggerView::uninspectAll()
{
    if (const auto insp = binInspector())
        insp->uninspectAll();
}

// ---- the pane

QScrollArea* MediaBrowserTriggerView::scrollView() const { return scrollView_; }
PLNSSearchField* MediaBrowserTriggerView::searchField() const { return searchField_; }
PLButton* MediaBrowserTriggerView::playNextButton() const { return playNextButton_; }
PLButton* MediaBrowserTriggerView::playPrevButton() const { return playPrevButton_; }
PLButton* MediaBrowserTriggerView::playRandButton() const { return playRandButton_; }
PLPopUpButton* MediaBrowserTriggerView::pagesPopUpButton() const { return pagesPopUpButton_; }
PLPopUpButton* MediaBrowserTriggerView::layerPopUpButton() const { return layerPopUpButton_; }
PLPopUpButton* MediaBrowserTriggerView::quantizationPopUpButton() const { return quantizationPopUpButton_; }
PLButton* MediaBrowserTriggerView::quantizedTriggerButton() const { return quantizedTriggerButton_; }


// Builds the pane on the first call and returns the same one afterwards. The view itself becomes
// the content of the scroll area, which takes ownership of it, so deleting the pane deletes the
// view too.
QWidget* MediaBrowserTriggerView::pane()
{
    if (pane_)
        return pane_;
    // Made without a parent: the caller has to put it into a window or layout.
    auto* pane = new QWidget;
    pane->setObjectName(QStringLiteral("MediaBrowserTriggerPane"));
    auto* column = new QVBoxLayout(pane);
    column->setContentsMargins(2, 2, 2, 2);
    column->setSpacing(2);
    auto* row = new QHBoxLayout;
    row->setSpacing(3);

    const auto popUp = [&](const std::shared_ptr<PopUpButtonUIObject>& item, const char* name) {
        auto* b = new PLPopUpButton(pane);
        b->setObjectName(QString::fromLatin1(name));
        b->setPreventClickInspect(true);
        // addView ties the widget to the model's item. With no item the widget is still made, so
        // the row keeps its shape.
        if (item)
            item->addView(b);
        row->addWidget(b, 1);
        return b;
    };
    const auto button = [&](const std::shared_ptr<ButtonUIObject>& item, const char* name, const QString& title) {
        auto* b = new PLButton(pane);
        b->setObjectName(QString::fromLatin1(name));
        b->setPreventClickInspect(true);
        if (item) {
            item->addView(b);
            // The default title fills a gap only; a title the item already has is kept.
            if (item->title().isEmpty())
                item->setTitle(title);
        }
        row->addWidget(b);
        return b;
    };
    // Each call appends its control to the row, so the order of these lines is the order on screen
    // from left to right.
    pagesPopUpButton_ = popUp(model_->pagesPopUpButton(), "pagesPopUpButton");
    layerPopUpButton_ = popUp(model_->layerPopUpButton(), "layerPopUpButton");
    quantizationPopUpButton_ = popUp(model_->quantizationPopUpButton(), "quantizationPopUpButton");
    quantizedTriggerButton_ = button(model_->quantizedTriggerButton(), "quantizedTriggerButton", QStringLiteral("Trigger"));
    playPrevButton_ = button(model_->playPrevButton(), "playPrevButton", QStringLiteral("<"));
    playRandButton_ = button(model_->playRandButton(), "playRandButton", QStringLiteral("?"));
    playNextButton_ = button(model_->playNextButton(), "playNextButton", QStringLiteral(">"));

    searchField_ = new PLNSSearchField(pane);
    searchField_->setObjectName(QStringLiteral("searchField"));
    searchField_->setPlaceholderText(QStringLiteral("Search"));
    // Stretch 2 against 1 for each of the three pop-ups: the field takes 2 of 5 shares of the
    // spare width, and the buttons, with stretch 0, take none.
    row->addWidget(searchField_, 2);
    QObject::connect(searchField_, &QLineEdit::textChanged, this, [this](const QString& text) { searchFieldUsed(text); });
    column->addLayout(row);

    auto* scroll = new QScrollArea(pane);
    scroll->setObjectName(QStringLiteral("MediaBrowserTriggerScrollView"));
    scroll->setFrameShape(QFrame::NoFrame);
    // resizeView sets the widget's size from the layout. A resizable content widget would be sized
    // by the scroll area instead, and the grid could not keep its own height.
    scroll->setWidgetResizable(false);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Always there, so the usable width never jumps with the grid's height.
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    scroll->setWidget(this);
    // Since the grid does not follow the scroll area's size by itself, the viewport's resize event
    // is what tells eventFilter to lay out again.
    scroll->viewport()->installEventFilter(this);
    // Scrolling changes the visible part without any resize, so the copies that other threads read
    // are refreshed here.
    QObject::connect(scroll->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { refreshLocalCopies(); });
    column->addWidget(scroll, 1);
    scrollView_ = scroll;
    pane_ = pane;
    updateQuantizedTriggerButtonVisibility();
    return pane;
}

void MediaBrowserTriggerView::updateQuantizedTriggerButtonVisibility()
{
    // Null until pane() has made the controls; pane() calls this again when they exist.
    if (!quantizedTriggerButton_)
        return;
    const int mode = model_->quantizationMode();
    quantizedTriggerButton_->setVisible(mode == 1 || mode == 5 || mode == 6);
}

bool MediaBrowserTriggerView::eventFilter(QObject* watched, QEvent* event)
{
    if (scrollView_ && watched == scrollView_->viewport() && event->type() == QEvent::Resize)
        resizeView();
    return ThreadedCallbackSpriteView::eventFilter(watched, event);
}

void MediaBrowserTriggerView::resizeEvent(QResizeEvent* event)
{
    ThreadedCallbackSpriteView::resizeEvent(event);
    // Inside a scroll area the widget's size is the outcome of resizeView, and reacting to it
    // would run the layout again. Without one, the widget's own size is the layout's input.
    if (!scrollView_)
        resizeView();
}


void MediaBrowserTriggerView::resizeView()
{
    if (deleted())
        return;
    // Read while height() is still the old one, because the resize below changes the scroll range.
    // It is put back at the end against the new height.
    const double keptPosition = scrollPosition();
    LayoutInput in;
    if (scrollView_) {
        in.width = scrollView_->viewport()->width();
        in.visibleHeight = scrollView_->viewport()->height();
    } else {
        in.width = width();
        in.visibleHeight = height();
    }
    // One copy serves the count, the title widths and cellFiles_, so they agree even if the
    // model's list changes during the layout.
    const PLFileArray files = model_->sortedFilterArrayCopy();
    const auto rows = model_->rows();
    in.fileCount = int(files.size());
    in.receiverCount = rows ? rows->rowReceiverCount() : 0;
    in.autoSize = model_->autoSize();
    in.columns = model_->columns();
    in.displayMode = model_->displayMode();
    in.iconAspectRatio = model_->iconAspectRatio();
    in.titlePointSize = titlePointSize(_mediaBrowserColorDict());
    // layout_ still holds the previous run here; it is replaced only after computeLayout has used
    // its cell height.
    in.previousCellHeight = layout_.cellHeight;
    in.titleWordWidth = painter_.titleWordWidth(files);
    // A fixed column count above 0 stays as the model has it. With automatic sizing, or a count of
    // 0 or less, the computed count is written back below.
    const Layout l = computeLayout(in);
    // A new count rebuilds a combined view with rows padded to it (the model tells the pages).
    if (in.autoSize || in.columns <= 0)
        model_->setColumns(l.columns);
    model_->setCellSize(QSizeF(l.cellWidth, l.cellHeight));
    layout_ = l;
    cellFiles_ = files;

    // Rounded up, so the last row is not cut: a grid height of 300.2 gives 301 pixels.
    const int w = int(std::ceil(in.width));
    const int h = int(std::ceil(l.gridHeight));
    if (width() != w || height() != h)
        resize(w, h);

    const auto manager = spriteManager();
    if (manager) {
        const QList<PLSpriteManager::SpritePtr> sprites = manager->spriteArrayCopy();
        // The callbacks and the user info depend on the index alone, so with an equal count it is
        // enough to move the rectangles, even when other files now stand behind the cells.
        if (sprites.size() == l.cellCount) {
            for (int i = 0; i < l.cellCount; ++i)
                sprites[i]->setRect(cellRect(i, l));
        } else {
            manager->removeAllSprites();
            // The callbacks hold a guarded pointer because sprites are shared objects and may
            // outlast the view.
            const auto self = QPointer<MediaBrowserTriggerView>(this);
            for (int i = 0; i < l.cellCount; ++i) {
                const auto s = manager->makeNewSpriteAtTopForRect(cellRect(i, l));
                s->setUserInfo(i);
                s->setDrawCallback([self](PLSprite& sprite, QPainter& painter) {
                    if (self)
                        self->painter_.drawFileSprite(sprite, painter);
                });
                s->setActionCallback([self](PLSprite& sprite) {
                    if (self)
                        self->actionFileSprite(sprite);
                });
            }
        }
    }
    // Has to follow the assignment to layout_, whose cell count is the limit used for pruning.
    pruneSelectionToSpriteCount();
    setSpritesNeedUpdate(false);
    setScrollPosition(keptPosition);
    update();
}


double MediaBrowserTriggerView::scrollPosition() const
{
    if (!scrollView_)
        return 0;
    return scrollPositionFor(height(), scrollView_->viewport()->height(), scrollView_->verticalScrollBar()->value());
}

void MediaBrowserTriggerView::setScrollPosition(double position)
{
    if (!scrollView_ || deleted())
        return;
    const double top = clipTopFor(height(), scrollView_->viewport()->height(), position);
    // Qt limits the value to the bar's range, so a position that no longer fits a shorter grid
    // ends at the nearest end.
    scrollView_->verticalScrollBar()->setValue(int(std::lround(top)));
    scrollView_->viewport()->update();
}

PLFilePtr MediaBrowserTriggerView::cellFile(int index) const
{
    // An index outside the files copied by the last resizeView gives null, and the click handling
    // treats such a cell like one with an empty file.
    return index >= 0 && index < cellFiles_.size() ? cellFiles_[index] : nullptr;
}
// ---- tooltips and hit tests

bool MediaBrowserTriggerView::event(QEvent* event)
{
    // The cell's rectangle is passed to showText, so Qt drops the tip when the cursor leaves that
    // cell. The event counts as handled even when there is no tip to show.
    if (event->type() == QEvent::ToolTip) {
        const auto* help = static_cast<QHelpEvent*>(event);
        const auto sprite = fileSpriteAtPoint(help->pos());
        const QString tip = sprite ? toolTipForFile(cellFile(sprite->userInfo().toInt())) : QString();
        if (tip.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(help->globalPos(), tip, this, sprite->rect().toAlignedRect());
        return true;
    }
    return ThreadedCallbackSpriteView::event(event);
}

std::shared_ptr<PLSprite> MediaBrowserTriggerView::fileSpriteAtPoint(const QPointF& point) const
{
    if (deleted())
        return nullptr;
    const auto manager = spriteManager();
    if (!manager)
        return nullptr;
    // Searches a copy, because clearCellsAndSelection may empty the stack from another thread
    // meanwhile; the shared pointers keep the sprites alive. The first unlocked sprite under the
    // point wins.
    for (const auto& s : manager->spriteArrayCopy())
        if (!s->locked() && s->checkPoint(point))
            return s;
    return nullptr;
}

int MediaBrowserTriggerView::indexOfSprite(const PLSprite* sprite) const
{
    if (!sprite)
        return -1;
    const auto manager = spriteManager();
    if (!manager)
        return -1;
    // Finds the sprite by identity and returns its place in the manager's array; a sprite that has
    // since been removed gives -1.
    const auto sprites = manager->spriteArrayCopy();
    for (int i = 0; i < sprites.size(); ++i)
        if (sprites[i].get() == sprite)
            return i;
    return -1;
}

// ---- selection

void MediaBrowserTriggerView::deselectAll(bool byUser)
{
    if (deleted())
        return;
    selectedIndexes_.clear();
    setNeedsRender();
    // With byUser false the proposed set stays as it was and the inspector link is not told. Such
    // callers level the proposed set or report the change themselves, as actionFileSprite does
    // after its branches.
    if (byUser) {
        proposedSelectedIndexes_.clear();
        userSelectionDidChange();
    }
}

void MediaBrowserTriggerView::deselectIndex(int index)
{
    if (deleted())
        return;
    selectedIndexes_.remove(index);
}

void MediaBrowserTriggerView::selectAll(bool byUser)
{
    if (deleted())
        return;
    selectedIndexes_.clear();
    // Takes in every cell of the layout, also one without a file; selectedFiles() leaves those out
    // later.
    for (int i = 0; i < layout_.cellCount; ++i)
        selectedIndexes_.insert(i);
    setNeedsRender();
    if (byUser)
        userSelectionDidChange();
}

void MediaBrowserTriggerView::selectIndexes(const QSet<int>& indexes, bool byExtendingSelection)
{
    if (deleted())
        return;
    // Starting from {1, 2}, the argument {2, 5} gives {1, 2, 5} when extending and {2, 5} when
    // not. The inspector link is not told here.
    if (!byExtendingSelection)
        deselectAll(false);
    selectedIndexes_.unite(indexes);
}

void MediaBrowserTriggerView::pruneSelectionToSpriteCount()
{
    // Drops indexes that have no cell in the current layout: with 12 cells, {3, 20} becomes {3}.
    // Erasing returns the next iterator, so the loop steps on only when it keeps an entry.
    const int count = layout_.cellCount;
    const auto prune = [count](QSet<int>& set) {
        for (auto it = set.begin(); it != set.end();)
            it = (*it >= count || *it < 0) ? set.erase(it) : std::next(it);
    };
    prune(selectedIndexes_);
    prune(proposedSelectedIndexes_);
}

QList<int> MediaBrowserTriggerView::selectedIndexes() const
{
    QList<int> out(selectedIndexes_.begin(), selectedIndexes_.end());
    // A QSet has no order; sorting gives callers grid order, and _selectedInspectableFiles relies
    // on it.
    std::sort(out.begin(), out.end());
    return out;
}

QList<int> MediaBrowserTriggerView::proposedSelectedIndexes() const
{
    QList<int> out(proposedSelectedIndexes_.begin(), proposedSelectedIndexes_.end());
    std::sort(out.begin(), out.end());
    return out;
}

PLFileArray MediaBrowserTriggerView::selectedFiles() const
{
    PLFileArray out;
    // The result can be shorter than the selection, since cells without a file are skipped.
    if (deleted() || selectedIndexes_.isEmpty() || layout_.cellCount == 0)
        return out;
    for (int i : selectedIndexes())
        if (i < layout_.cellCount)
            if (const PLFilePtr f = cellFile(i))
                out.append(f);
    return out;
}

// ---- the link to the file inspector


MediaBrowserTriggerView* MediaBrowserTriggerView::followedBin() { return MBTriggerGridInspLink::followedBin(); }

void MediaBrowserTriggerView::_inspectedFilesDidChangeNotification(const QVariantMap& userInfo)
{
    MBTriggerGridInspLink::inspectedFilesDidChange(userInfo);
}

bool MediaBrowserTriggerView::_isInOwnWindow() const
{
    const auto plugin = model_->plugin();
    return plugin && plugin->isInOwnWindow();
}

bool MediaBrowserTriggerView::_isInOwnVisibleWindow() const
{
    return _isInOwnWindow() && window() && window()->isVisible();
}

bool MediaBrowserTriggerView::_selectionGestureInProgress() const
{
    // The drag flags count only while the mouse is down. A plain press that triggers a file sets
    // neither flag and so is not a gesture in this sense.
    return contextualMenuInUse_ || (mouseIsDown() && (startDragSelect_ || startDragMove_));
}

PLFileArray MediaBrowserTriggerView::_selectedInspectableFiles() const
{
    PLFileArray out;
    // Reads the model's present list and not cellFiles_, which dates from the last layout.
    const PLFileArray shown = model_->sortedFilterArrayCopy();
    for (int i : selectedIndexes()) {
        // The indexes come sorted, so the first one past the end finishes the loop: with 4 files
        // and {1, 3, 6}, 1 and 3 are looked at and 6 stops it.
        if (i >= shown.size())
            break;
        if (shown[i] && !shown[i]->isEmptyFile())
            out.append(shown[i]);
    }
    return out;
}

bool MediaBrowserTriggerView::_isShowingAnyOfFiles(const PLFileArray& files) const
{
    // Files are matched as objects, not by path or name.
    const QSet<const PLFile*> wanted = MBTriggerGridInspLink::identities(files);
    for (const PLFilePtr& f : model_->sortedFilterArrayCopy())
        if (wanted.contains(f.get()))
            return true;
    return false;
}

void MediaBrowserTriggerView::_applyFileInspectorSelection(const PLFileArray& files)
{
    const QSet<const PLFile*> wanted = MBTriggerGridInspLink::identities(files);
    const PLFileArray shown = model_->sortedFilterArrayCopy();
    // Both sets are written directly and userSelectionDidChange is not called, so a selection
    // taken over from the inspector is not sent back to it. A file object listed twice selects
    // both of its cells.
    selectedIndexes_.clear();
    for (int i = 0; i < shown.size(); ++i)
        if (wanted.contains(shown[i].get()))
            selectedIndexes_.insert(i);
    proposedSelectedIndexes_ = selectedIndexes_;
    setNeedsRender();
    update();
}

void MediaBrowserTriggerView::_clearSelectionQuietly()
{
    // Nothing to clear means no redraw. When there is something, the inspector link still hears
    // nothing of it.
    if (selectedIndexes_.isEmpty() && proposedSelectedIndexes_.isEmpty())
        return;
    selectedIndexes_.clear();
    proposedSelectedIndexes_.clear();
    setNeedsRender();
    update();
}

void MediaBrowserTriggerView::_becomeFollowedBinWithFiles(const PLFileArray* files)
{
    MBTriggerGridInspLink::becomeFollowed(*this, files);
}

void MediaBrowserTriggerView::userSelectionDidChange() { MBTriggerGridInspLink::selectionDidChange(*this); }

void MediaBrowserTriggerView::inspectSelectedFiles() { MBTriggerGridInspLink::inspectSelectedFiles(*this); }

// ---- cell actions

void MediaBrowserTriggerView::actionFileSprite(PLSprite& sprite)
{
    if (deleted())
        return;
    // While hardware learn is on, a click picks the whole view for inspection and neither triggers
    // nor selects anything.
    if (TheApplication::hardwareLearnFlag()) {
        inspectView();
        return;
    }
    const int type = sprite.lastActionType();
    if (type == PLSprite::ActionRightMouseDown) {
        // Stays set while the menu is open, so _selectionGestureInProgress answers true during
        // that time.
        contextualMenuInUse_ = true;
        const QPointF at = sprite.lastActionCoords();
        const QPointer<QMenu> menu = menuForPoint(at);
        // The menu runs its own event loop, in which the grid may go away.
        const QPointer<MediaBrowserTriggerView> self(this);
        menu->exec(mapToGlobal(at.toPoint()));
        if (!self)
            return;
        if (menu)
            menu->deleteLater();
        contextualMenuInUse_ = false;
        return;
    }
    const int i = sprite.userInfo().toInt();
    // The state before this press; the branches below decide by it, even after they have changed
    // the set.
    const bool isSelected = selectedIndexes_.contains(i);
    const Qt::KeyboardModifiers mods = sprite.mouseDownModifierFlags();
    const PLFilePtr file = cellFile(i);
    if (type == PLSprite::ActionMouseDown) {
        startDragMove_ = false;
        startDragSelect_ = false;
        mouseDownIndex_ = i;
        if (!file || file->isEmptyFile()) {
            // Pressing an empty cell triggers a null file when the eject option is on, and clears
            // the selection in either case.
            if (model_->ejectOnEmptyClip())
                model_->triggerFile(nullptr, true);
            deselectAll(false);
        } else if (mods & Qt::ShiftModifier) {
            if (isSelected)
                selectedIndexes_.remove(i);
            else
                selectedIndexes_.insert(i);
            // Shift toggles the pressed cell and also arms a range drag. Control below toggles
            // only.
            startDragSelect_ = true;
        } else if (mods & Qt::ControlModifier) {
            if (isSelected)
                selectedIndexes_.remove(i);
            else
                selectedIndexes_.insert(i);
        } else if (isSelected) {
            // A selected cell is not triggered, since the press may start a drag of clips. On
            // release the mouse-up branch clears the selection.
            startDragMove_ = true;
        } else {
            // A plain press on an unselected cell plays its file and does not select it, so the
            // selection ends up empty.
            deselectAll(false);
            userSelectionDidChange();
            model_->triggerFile(file, true);
            if (const auto rows = model_->rows())
                rows->updateDirtyStateForFile(file);
            setNeedsRender();
        }
        proposedSelectedIndexes_ = selectedIndexes_;
        // A range selection is reported once, at mouse up, when its final extent is known.
        if (!startDragSelect_)
            userSelectionDidChange();
        setNeedsRender();
        update();
        return;
    }
    if (type == PLSprite::ActionDrag) {
        if (startDragSelect_) {
            const auto under = fileSpriteAtPoint(sprite.lastActionCoords());
            // Between or outside the cells the last proposed range stays.
            if (!under)
                return;
            int j = under->userInfo().toInt();
            const PLFilePtr dir = model_->currentDirectoryFile();
            // Limits the far end by the folder's contents count; without a folder the end falls to
            // 0.
            j = std::min(j, int(dir ? dir->contentsCount() : 0));
            const int n = mouseDownIndex_;
            QSet<int> range;
            // Dragging from 3 to 6 covers 3 to 6. Dragging from 6 back to 3 covers 3 to 5, so cell
            // 6 keeps the state the press gave it.
            const int from = std::min(j, n), to = j < n ? n - 1 : std::max(j, n);
            for (int k = from; k <= to; ++k)
                range.insert(k);
            if (j == n)
                range = {n};
            // Added to the committed set, which does not change during the drag, so pulling the
            // mouse back takes cells out of the proposal again.
            proposedSelectedIndexes_ = selectedIndexes_ + range;
            if (scrollView_)
                scrollView_->ensureVisible(int(sprite.lastActionCoords().x()), int(sprite.lastActionCoords().y()), 0, 0);
        } else if (startDragMove_) {
            dragDrop_.startClipDrag(i);
            return;
        } else if (scrollView_) {
            scrollView_->ensureVisible(int(sprite.lastActionCoords().x()), int(sprite.lastActionCoords().y()), 0, 0);
        }
        setNeedsRender();
        update();
        return;
    }
    // Mouse up and the rest.
    if (startDragSelect_)
        selectIndexes(proposedSelectedIndexes_, false);
    else if (startDragMove_)
        deselectAll(false);
    // Cleared only after the branches above have used them to choose between committing the
    // proposed range and dropping the selection.
    startDragSelect_ = false;
    startDragMove_ = false;
    proposedSelectedIndexes_ = selectedIndexes_;
    userSelectionDidChange();
    setNeedsRender();
    update();
}

void MediaBrowserTriggerView::keyPressEvent(QKeyEvent* event)
{
    // Both keys count: the key labelled delete on a Mac keyboard arrives as Backspace.
    if (event->key() == Qt::Key_Delete || event->key() == Qt::Key_Backspace) {
        deletedSelectedFiles();
        return;
    }
    ThreadedCallbackSpriteView::keyPressEvent(event);
}

void MediaBrowserTriggerView::inspectView()
{
    if (deleted())
        return;
    if (const auto ws = WorkspaceInspector::mainInstance())
        if (ws->tabView())
            ws->tabView()->selectTabViewItemAtIndex(5);
    // Comes before the model is inspected, so that this clearing cannot take the model out again.
    TheApplication::uninspectLowLevelUIItems();
    inspectThisObject(model_);
    delegate_->refreshInspectorTables();
}

// ---- the pane's controls

void MediaBrowserTriggerView::searchFieldUsed(const QString& text)
{
    if (deleted())
        return;
    model_->searchFieldUsed(text);
}

void MediaBrowserTriggerView::playNextButtonUsed() { model_->playNextButtonUsed(); }
void MediaBrowserTriggerView::playPrevButtonUsed() { model_->playPrevButtonUsed(); }
void MediaBrowserTriggerView::playRandButtonUsed() { model_->playRandButtonUsed(); }
void MediaBrowserTriggerView::layerMenuUsed() { model_->layerMenuUsed(); }

void MediaBrowserTriggerView::showLayersFromLayerMenu()
{
    if (deleted())
        return;
    if (const auto ws = WorkspaceInspector::mainInstance())
        ws->makeVisibleAndShowLayers();
}

void MediaBrowserTriggerView::quantizationMenuUsed()
{
    // The model takes the new mode first, because the button's visibility is read back from it.
    model_->quantizationMenuUsed();
    updateQuantizedTriggerButtonVisibility();
}

void MediaBrowserTriggerView::quantizedTriggerButtonUsed() { model_->quantizedTriggerButtonUsed(); }

void MediaBrowserTriggerView::reloadOnMain()
{
    if (deleted())
        return;
    model_->reloadData();
    updateQuantizedTriggerButtonVisibility();
}

void MediaBrowserTriggerView::endSelectionGesture()
{
    // With both drag flags down, a mouse-up action that still arrives has no range to commit. The
    // sets are emptied without telling the inspector link.
    selectedIndexes_.clear();
    proposedSelectedIndexes_.clear();
    startDragSelect_ = false;
    startDragMove_ = false;
}

PLFileArray MediaBrowserTriggerView::selectedPages() const
{
    PLFileArray out;
    // Without a provider the answer is empty. Null entries and files of another type than a media
    // page are left out, and the provider's order is kept.
    if (selectedPagesProvider_)
        for (const PLFilePtr& p : selectedPagesProvider_())
            if (p && p->type() == PLFile::typeMediaPage)
                out.append(p);
    return out;
}
