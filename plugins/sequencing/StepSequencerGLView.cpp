/*
 * Lays out, draws and edits the step grid, with sprites as the meeting point of the draw thread
 * and the main thread. updateSprites copies the source's tracks, caches geometry for each laid-out
 * track and remakes the cell sprites. Each frame then runs through the sprites' draw callbacks
 * from bottom to top: the background takes lock_ and sizes one draw object, the grid, tracks and
 * info cells fill it, and the time sprite paints it with the labels and releases the lock. On
 * main, sprite actions go through the grid target to the editor, whose replies followReply carries
 * out. Edits go to the source and only mark the geometry stale, so the next frame picks them up by
 * comparing fresh copies with the cached ones.
 */
#include "plugins/sequencing/StepSequencerGLView.h"

#include "control/routing/DataSourceDrag.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/gpu/CMVMTLDrawObject.h"
#include "platform/gpu/CMVMTLDrawObjectPainter.h"
#include "platform/sprites/PLSprite.h"
#include "plugins/sequencing/models/StepSequencerGeometry.h"
#include "ui/controls/models/RedrawNotifications.h"
#include "ui/controls/models/ThemeColorStore.h"
#include "ui/controls/render-views/DAZezaRozedLabel.h"
#include "ui/workspace/models/PLUndoManager.h"

#include <QColorDialog>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace Geo = StepSequencerGeometry;

namespace {

constexpr const char* kTrackEdit = "track edit";

// What the geometry reads of a track copy; without the steps for the meters, which read only
// what the track published (so a frame copies no step list for them).
Geo::TrackInput inputOf(const StepSequencerViewTrack& t, bool withSteps = true)
{
    Geo::TrackInput in;
    in.type = t.type;
    in.fadeTime = t.fadeTime;
    in.rows = t.rows;
    in.rowColors = t.rowColors;
    in.lastPublishedValue = t.lastPublishedValue;
    // Left unset when no valid colour was published, so the geometry can tell that case from a
    // real colour.
    if (t.lastPublishedColor.isValid())
        in.lastPublishedColor = t.lastPublishedColor;
    in.publishNormalizedValues = t.publishNormalizedValues;
    if (withSteps) {
        in.steps.reserve(std::size_t(t.steps.size()));
        for (const StepSequencerViewStep& s : t.steps)
            in.steps.push_back({s.value, s.active, s.locked});
    }
    return in;
}

// The value-initialised struct leaves position[2] at 0, and the fourth coordinate is 1, so the
// point needs no perspective division. No texture is sampled: the vertex colour alone decides the
// result.
CMVMTLVertex gpuVertex(const Geo::Vertex& v)
{
    CMVMTLVertex out = {};
    out.color[0] = v.r;
    out.color[1] = v.g;
    out.color[2] = v.b;
    out.color[3] = v.a;
    out.position[0] = v.x;
    out.position[1] = v.y;
    out.position[3] = 1;
    out.texIndex = CMVMTLDrawObject::noTexture;
    return out;
}

// Appends a draw list's strips to the frame's object, one vertex at a time so that nothing is
// allocated on the draw thread; each index follows what the object holds already.
void appendDrawList(CMVMTLDrawObject& object, const Geo::DrawList& list)
{
    for (const Geo::Batch& batch : list.batches()) {
        for (const std::uint16_t i : batch.indices) {
            // A restart marker is not an index into batch.vertices, so it has to be caught before
            // the lookup below. It is passed on to keep neighbouring strips from joining up.
            if (i == Geo::kPrimitiveRestart) {
                object.encodePrimitiveRestartIndex();
                continue;
            }
            const CMVMTLVertex v = gpuVertex(batch.vertices[i]);
            // The next free position in the object, whatever the batch's own index was: with 40
            // vertices already held, the first one appended here gets index 40. A vertex used by
            // two indices is therefore stored twice.
            const auto index = uint16_t(object.geometryBufferVertexCount());
            object.encodeVertices(&v, 1, &index, 1);
        }
    }
}

// Starts from defaults (8-point Helvetica, white on quarter-opaque black) and overrides only the
// font and the text colour. The type checks mean that a missing or differently typed theme entry
// leaves the default in place.
DAZezaRozedLabelState labelState(const QString& text, const QVariantMap& colours, double m)
{
    DAZezaRozedLabelState s;
    s.text = text;
    s.font = QFont(QStringLiteral("Helvetica"));
    s.font.setPointSizeF(8);
    s.fgColors = {1, 1, 1, 1};
    s.bgColors = {0, 0, 0, 0.25};
    s.padding = QSizeF(1, 1);
    s.backingMultiplier = m;
    const QVariantMap attribs = colours.value(QStringLiteral("textAttribs")).toMap();
    if (attribs.value(QStringLiteral("NSFont")).typeId() == QMetaType::QFont)
        s.font = attribs.value(QStringLiteral("NSFont")).value<QFont>();
    const QVariant fg = attribs.value(QStringLiteral("NSColor"));
    if (fg.typeId() == QMetaType::QColor && fg.value<QColor>().isValid()) {
        const QColor c = fg.value<QColor>();
        s.fgColors = {c.redF(), c.greenF(), c.blueF(), c.alphaF()};
    }
    return s;
}

} // namespace

// ---------------------------------------------------------------- class level

QVariantMap& StepSequencerGLView::_stepSequencerColorDict()
{
    // The default theme's entry, overlaid with the stored theme's ("colors").
    static QVariantMap dict = ThemeColorStore::buildColorDict(
        QString::fromLatin1(ThemeColorStore::kStepSequencerColorDict),
        UserDefaults::standardUserDefaults().objectForKey(QString::fromLatin1(ThemeColorStore::kColorsDefaultsKey)));
    // The dictionary is built once, on the first call, and handed out by reference, so changes
    // made through it are seen by later callers. Views draw from their own copy and see such a
    // change only after formatSupplierMayHaveChanged has run.
    return dict;
}

// ---------------------------------------------------------------- life

StepSequencerGLView::StepSequencerGLView(QWidget* parent, PLSecondsClock clock)
    : BackingSpriteMTLView(parent, std::move(clock))
{
    setMinimumSize(120, 60);
    redrawObserver_ = PLObserverToken(NotificationCenter::defaultCenter().addMainThreadObserver(
        QString::fromLatin1(RedrawNotifications::kStepSeq), nullptr, [this](const PLNotification&) {
            if (!deleted())
                reloadStepSeqNotification();
        }));
    // Fills colors_ before the first layout, which builds the track geometry from it.
    formatSupplierMayHaveChanged();
}

StepSequencerGLView::~StepSequencerGLView()
{
    // No frame may run while the members its callbacks use go away.
    prepareToBeDeleted();
}

// Runs from the destructor as well as from an explicit teardown, hence the early return when the
// view is already deleted. The observer goes first, so no redraw notification reaches a view that
// is half torn down.
void StepSequencerGLView::prepareToBeDeleted()
{
    if (deleted())
        return;
    redrawObserver_.reset();
    doDrawing_.store(false);
    if (colorWell_) {
        colorWell_->close();
        colorWell_->deleteLater();
    }
    BackingSpriteMTLView::prepareToBeDeleted();
    // An open frame holds lock_ through frameHold_, so this waits for it to end before the caches
    // and the draw object it reads are dropped.
    std::lock_guard g(lock_);
    caches_.clear();
    cellSprites_.clear();
    monolithicDrawObj_.reset();
}

void StepSequencerGLView::setDatasource(const std::weak_ptr<StepSequencerViewSource>& source)
{
    {
        // The draw thread locks source_ while holding lock_, so the pointer is swapped under the
        // same lock. The scope ends before markForUpdate, which needs no lock.
        std::lock_guard g(lock_);
        source_ = source;
    }
    markForUpdate();
}

void StepSequencerGLView::setViewedTrackWithMenuItemTag(int tag)
{
    // Any negative tag becomes -1, the one value used for all tracks. A tag past the last track is
    // stored as it is; updateSprites falls back to all tracks for it.
    viewedTrack_.store(tag < 0 ? -1 : tag);
    markForUpdate();
    if (const auto s = source_.lock(); s && s->viewSourceInspected())
        s->viewSourceRefreshInspector();
}

void StepSequencerGLView::pauseDrawing()
{
    doDrawing_.store(false);
    // Returns once a frame in progress has ended.
    std::lock_guard g(lock_);
}

void StepSequencerGLView::resumeDrawing()
{
    doDrawing_.store(true);
    markForUpdate();
}

// Asks for a full layout, in which updateSprites remakes the cell sprites and every laid-out
// track's geometry. Changes that leave the sprites where they are set geometryStale_ instead,
// which is cheaper.
void StepSequencerGLView::markForUpdate()
{
    setSpritesNeedUpdate(true);
    update();
}

void StepSequencerGLView::reloadStepSeqNotification()
{
    // The colours are copied before the geometry is marked stale, because they are baked into the
    // cached vertices: a rebuild that ran first would keep the old ones.
    formatSupplierMayHaveChanged();
    geometryStale_.store(true);
    update();
}

void StepSequencerGLView::resizeEvent(QResizeEvent* e)
{
    BackingSpriteMTLView::resizeEvent(e);
    markForUpdate();
}

// ---------------------------------------------------------------- colours

void StepSequencerGLView::formatSupplierMayHaveChanged()
{
    QVariantMap dict = _stepSequencerColorDict();
    // Read before dict is moved into colors_ below, after which its contents can no longer be
    // relied on.
    const QVariant bg = dict.value(QStringLiteral("background"));
    {
        std::lock_guard g(colorLock_);
        colors_ = std::move(dict);
    }
    // Without a valid background entry the clear colour stays as it was.
    if (bg.typeId() == QMetaType::QColor && bg.value<QColor>().isValid())
        setClearColor(bg.value<QColor>());
}

QVariantMap StepSequencerGLView::colors() const
{
    std::lock_guard g(colorLock_);
    return colors_;
}

// ---------------------------------------------------------------- coordinates

QRectF StepSequencerGLView::gridRect() const
{
    // Null until the first layout has made the grid sprite.
    std::lock_guard g(lock_);
    return drawModeSprite_ ? drawModeSprite_->rect() : QRectF();
}

// Counts only the sprites whose user info is a QPointF, which marks info cells; track sprites
// carry an int. With three track sprites followed by three info sprites, row 1 is the fifth entry.
// A row that does not exist gives a null rectangle.
QRectF StepSequencerGLView::infoRectForRow(int row) const
{
    std::lock_guard g(lock_);
    int seen = 0;
    for (const auto& s : cellSprites_) {
        if (s->userInfo().typeId() != QMetaType::QPointF)
            continue;
        if (seen++ == row)
            return s->rect();
    }
    return QRectF();
}

void StepSequencerGLView::mouseMoveEvent(QMouseEvent* e)
{
    // The sprites hear no right-button drags: the editor hears those that began on an info cell.
    if (mouseIsDown() && mouseDownEventType() == MouseRightDown && !actingAsDSDragSource_.load()) {
        // The sprite in use is the one the press began on, so the drag still belongs to that cell
        // after the pointer has left it. Its row is the y of the user info.
        const auto manager = spriteManager();
        const auto sprite = manager ? manager->spriteInUse() : nullptr;
        if (sprite && sprite->userInfo().typeId() == QMetaType::QPointF) {
            gridTarget_.refresh();
            followReply(editor_.infoAction(StepSequencerMouse::Drag, int(std::floor(sprite->userInfo().toPointF().y())), true,
                                           actingAsDSDragSource_.load()));
            return;
        }
    }
    BackingSpriteMTLView::mouseMoveEvent(e);
}

// Qt delivers the second press of a double click as this event instead of a press event. Unless
// the editor answers with Relayout, it is therefore handed to mousePressEvent, or quick clicking
// in the grid would lose every other press.
void StepSequencerGLView::mouseDoubleClickEvent(QMouseEvent* e)
{
    // The sprites hear no double clicks: the editor hears those on a track's info cell.
    if (e->button() == Qt::LeftButton) {
        const QPointF p = backingPointForWidgetPoint(e->position());
        const auto manager = spriteManager();
        const auto sprite = manager ? manager->spriteAtPoint(p) : nullptr;
        if (sprite && sprite->userInfo().typeId() == QMetaType::QPointF) {
            gridTarget_.refresh();
            const Reply reply = editor_.infoAction(StepSequencerMouse::DoubleClick, int(std::floor(sprite->userInfo().toPointF().y())),
                                                   false, actingAsDSDragSource_.load());
            if (reply == Reply::Relayout) {
                followReply(reply);
                e->accept();
                return;
            }
        }
    }
    // Otherwise a second press like any other.
    BackingSpriteMTLView::mousePressEvent(e);
}

// The source hears of changes only; setting the same track again is silent.
void StepSequencerGLView::setClickedTrack(int track)
{
    if (lastClickedTrack_ == track)
        return;
    lastClickedTrack_ = track;
    if (const auto s = source_.lock())
        s->viewLastClickedTrackChanged(track);
}

void StepSequencerGLView::popUpTrackMenu()
{
    // The menu is held by a QPointer, which turns null if its owner deletes it. popup returns at
    // once, so the mouse handler that led here finishes while the menu is open.
    if (trackContextualMenu_)
        trackContextualMenu_->popup(mapToGlobal(lastMouseEvent().position.toPoint()));
}

// ---------------------------------------------------------------- mouse actions (main)

namespace {

// Everything unlisted comes out as RightUp, so callers must first turn away other action types
// with isMouseAction.
StepSequencerMouse mouseOf(int actionType)
{
    switch (actionType) {
    case PLSprite::ActionMouseDown: return StepSequencerMouse::Down;
    case PLSprite::ActionDrag: return StepSequencerMouse::Drag;
    case PLSprite::ActionMouseUp: return StepSequencerMouse::Up;
    case PLSprite::ActionRightMouseDown: return StepSequencerMouse::RightDown;
    default: return StepSequencerMouse::RightUp;
    }
}

bool isMouseAction(int actionType)
{
    return actionType == PLSprite::ActionMouseDown || actionType == PLSprite::ActionDrag || actionType == PLSprite::ActionMouseUp
        || actionType == PLSprite::ActionRightMouseDown || actionType == PLSprite::ActionRightMouseUp;
}

} // namespace

void StepSequencerGLView::followReply(Reply reply)
{
    switch (reply) {
    case Reply::None: break;
    case Reply::ShowContextMenu: popUpTrackMenu(); break;
    case Reply::Relayout:
        // The editor has already stored the new viewed track in viewedTrack_. The source must be
        // told as well, because prepForDrawing takes the viewed track back from the source's state
        // at each frame.
        markForUpdate();
        if (const auto s = source_.lock())
            s->viewViewedTrackChanged(viewedTrack_.load());
        break;
    case Reply::BeginDataSourceDrag: beginDataSourceDrag(); break;
    case Reply::OpenColorWell: openColorWell(viewedTrack_.load(), editor_.clickedRowColor()); break;
    }
}

void StepSequencerGLView::actionBGSprite(PLSprite& sprite)
{
    if (deleted() || !isMouseAction(sprite.lastActionType()))
        return;
    followReply(editor_.backgroundAction(mouseOf(sprite.lastActionType())));
}

void StepSequencerGLView::actionTrackInfoSprite(PLSprite& sprite)
{
    if (deleted() || !isMouseAction(sprite.lastActionType()))
        return;
    gridTarget_.refresh();
    const int index = int(std::floor(sprite.userInfo().toPointF().y()));
    // The right-button flag comes from the press that began the gesture, since a drag action does
    // not itself say which button is down.
    followReply(editor_.infoAction(mouseOf(sprite.lastActionType()), index, mouseDownEventType() == MouseRightDown,
                                   actingAsDSDragSource_.load()));
}

void StepSequencerGLView::openColorWell(int track, const QColor& color)
{
    // Made on first use, owned by the view and then reused. With no buttons there is no accept
    // step: each colour change arrives at once through currentColorChanged.
    if (!colorWell_) {
        colorWell_ = new QColorDialog(this);
        colorWell_->setObjectName(QStringLiteral("stepSequencerColorWell"));
        colorWell_->setOption(QColorDialog::ShowAlphaChannel, true);
        colorWell_->setOption(QColorDialog::NoButtons, true);
        QObject::connect(colorWell_, &QColorDialog::currentColorChanged, this, [this](const QColor& c) { colorWellUsed(c); });
    }
    colorWellTrack_ = -1;   // no edit while the well takes the row's colour
    colorWell_->setCurrentColor(color);
    colorWellTrack_ = track;
    colorWell_->show();
    colorWell_->raise();
}

void StepSequencerGLView::colorWellUsed(const QColor& color)
{
    const int viewed = viewedTrack_.load();
    // The well can stay open while the view moves on. Opened for track 2, it edits nothing while
    // track 3 or all tracks are shown, and works again once track 2 is back.
    if (deleted() || viewed < 0 || viewed != colorWellTrack_)
        return;
    gridTarget_.refresh();
    editor_.colorWellUsed(color);
}

// Takes the snapshot that endGestureUndo compares against. If the track cannot be found the
// address stays empty, which means that no gesture is open and no undo step will be registered.
void StepSequencerGLView::beginGestureUndo(int track)
{
    std::lock_guard g(lock_);
    if (track < 0 || track >= tracks_.size()) {
        gestureAddress_.clear();
        return;
    }
    // The steps as they are now, not as the last layout copied them.
    const auto s = source_.lock();
    const QList<StepSequencerViewTrack> now = s ? s->viewTracks() : tracks_;
    if (track >= now.size()) {
        gestureAddress_.clear();
        return;
    }
    // The gesture is tied to the track's address rather than its index, since endGestureUndo and a
    // later undo look the track up again and its position may have changed by then.
    gestureAddress_ = now[track].address;
    gestureBefore_ = now[track].steps;
}

namespace {
// One undo step that puts `restore` back and registers the way back to `current` as its inverse.
void registerStepsRestore(PLUndoManager* undo, const std::weak_ptr<StepSequencerViewSource>& source, const QString& address,
                          const QList<StepSequencerViewStep>& restore, const QList<StepSequencerViewStep>& current)
{
    const auto s = source.lock();
    // The block holds the source weakly, so an undo entry does not keep a closed sequencer alive
    // and does nothing once it has gone. The address and both step lists are captured by value.
    undo->registerUndoWithTarget(s.get(), [undo, source, address, restore, current] {
        const auto s = source.lock();
        if (!s)
            return;
        s->restoreSteps(address, restore);
        // The two lists change places: undoing A to B restores A and registers B, and running that
        // restores B and registers A, so undo and redo can alternate without end.
        registerStepsRestore(undo, source, address, current, restore);
    });
    undo->setActionName(QString::fromLatin1(kTrackEdit));
}
} // namespace

void StepSequencerGLView::endGestureUndo()
{
    if (gestureAddress_.isEmpty())
        return;
    // Cleared before anything can return early, so a missing source or undo manager does not leave
    // the gesture open for the next one.
    const QString address = std::exchange(gestureAddress_, QString());
    const auto s = source_.lock();
    PLUndoManager* undo = s ? s->viewUndoManager() : nullptr;
    if (!s || !undo)
        return;
    for (const auto& t : s->viewTracks()) {
        if (t.address != address)
            continue;
        // A gesture that ends with the steps it began with, such as a value dragged away and back,
        // adds no undo step.
        if (t.steps != gestureBefore_)
            registerStepsRestore(undo, source_, address, gestureBefore_, t.steps);
        return;
    }
}

void StepSequencerGLView::actionDrawModeSprite(PLSprite& sprite)
{
    const int type = sprite.lastActionType();
    if (deleted() || !isMouseAction(type))
        return;
    if (type == PLSprite::ActionMouseDown && lastClickedTrack_ == -1)
        gestureAddress_.clear();   // a new gesture: its undo starts at its first edit
    // The editor decides from the target's copies, so they are fetched again for each action;
    // otherwise a drag would work on steps that its own earlier moves have since changed.
    gridTarget_.refresh();
    const Qt::KeyboardModifiers flags = lastMouseEvent().modifiers;
    const Reply reply = editor_.gridAction(mouseOf(type), sprite.rect(), sprite.lastActionCoords(),
                                           {bool(flags & Qt::ControlModifier), bool(flags & Qt::AltModifier)});
    // Closed before the reply is followed, so the edits are already compared and registered when a
    // menu or the colour well opens.
    if (type == PLSprite::ActionMouseUp)
        endGestureUndo();
    followReply(reply);
}

// ---------------------------------------------------------------- the editor's target (main)

void StepSequencerGLView::GridTarget::refresh()
{
    // The source is asked before lock_ is taken, which keeps the lock for the short comparison and
    // copy.
    const auto s = view_.source_.lock();
    QList<StepSequencerViewTrack> now = s ? s->viewTracks() : QList<StepSequencerViewTrack>();
    std::lock_guard g(view_.lock_);
    // The indices are the layout's, whose track count the rows follow.
    tracks_ = now.size() == view_.tracks_.size() ? std::move(now) : view_.tracks_;
}

// An index outside the copied tracks gives no value, so the editor can ask about any row without
// checking the count first.
std::optional<StepSequencerGeometry::TrackInput> StepSequencerGLView::GridTarget::gridTrack(int track) const
{
    if (track < 0 || track >= tracks_.size())
        return std::nullopt;
    return inputOf(tracks_[track]);
}

QString StepSequencerGLView::GridTarget::gridTrackAddress(int track) const
{
    return track >= 0 && track < tracks_.size() ? tracks_[track].address : QString();
}

std::shared_ptr<StepSequencerViewSource> StepSequencerGLView::GridTarget::editing(int track)
{
    // Only the first edit of a gesture takes the snapshot; later ones find the address set and
    // leave it alone. The setters call this before they change the source, since afterwards the
    // old steps would be gone.
    if (view_.gestureAddress_.isEmpty())
        view_.beginGestureUndo(track);
    return view_.source_.lock();
}

void StepSequencerGLView::GridTarget::edited()
{
    // An edit moves no sprite, so marking the geometry stale is enough and the layout is kept.
    view_.geometryStale_.store(true);
    view_.update();
}

void StepSequencerGLView::GridTarget::setStepValue(int track, int step, double value)
{
    if (const auto s = editing(track)) {
        s->setStepValue(track, step, value);
        edited();
    }
}

void StepSequencerGLView::GridTarget::setStepActive(int track, int step, bool active)
{
    if (const auto s = editing(track)) {
        s->setStepActive(track, step, active);
        edited();
    }
}

void StepSequencerGLView::GridTarget::setStepLocked(int track, int step, bool locked)
{
    if (const auto s = editing(track)) {
        s->setStepLocked(track, step, locked);
        edited();
    }
}

void StepSequencerGLView::GridTarget::setRowColor(int track, int row, const QColor& color)
{
    // Goes to the source directly and not through editing(): the gesture's snapshot holds steps
    // only, so a row colour is not part of the undo step.
    if (const auto s = view_.source_.lock()) {
        s->setRowColor(track, row, color);
        edited();
    }
}

// ---------------------------------------------------------------- drags (main)

void StepSequencerGLView::beginDataSourceDrag()
{
    // The exchange tests and sets in one go, so a second call during a running drag returns here.
    // The flag also stops mouseMoveEvent from passing further right-drags to the editor.
    if (deleted() || actingAsDSDragSource_.exchange(true))
        return;
    gridTarget_.refresh();
    const QVariantMap content = editor_.dataSourceDragContent();
    // Nothing to drag: the flag is taken back, or later drags would be refused.
    if (content.isEmpty()) {
        actingAsDSDragSource_.store(false);
        return;
    }
    const auto manager = spriteManager();
    const auto sprite = manager ? manager->spriteInUse() : nullptr;
    // The drag starts where the button went down, not where the pointer has got to by now. The
    // last mouse event stands in when no sprite is in use.
    const QPointF start = mapToGlobal(sprite ? widgetPointForBackingPoint(sprite->mouseDownCoords()) : lastMouseEvent().position);
    DataSourceDrag::runSession(this, content, start, "-[StepSequencerGLView beginDataSourceDrag]");
    endDataSourceDrag();
    // Ends the press that started the drag. With no sprite in use, mouseMoveEvent no longer finds
    // an info cell to continue from.
    if (manager) {
        manager->terminatePresentMouseSession();
        manager->setSpriteInUse(nullptr);
    }
}

void StepSequencerGLView::endDataSourceDrag()
{
    actingAsDSDragSource_.store(false);
}

// ---------------------------------------------------------------- layout (draw thread)

void StepSequencerGLView::updateSprites()
{
    std::lock_guard g(lock_);
    if (deleted() || !doDrawing_.load())
        return;
    const auto manager = spriteManager();
    if (!manager)
        return;
    const double m = backingMultiplier();
    // Kept for the draw callbacks, so a frame converts with the multiplier its sprites were laid
    // out for.
    layoutM_ = m;
    const QRectF B = localCopies()->localBackingBounds();

    // Cell sprites are thrown away at each layout, as their number and rectangles follow the
    // tracks; the grid, background and time sprites are made once and only moved.
    for (const auto& s : cellSprites_)
        manager->removeSprite(s);
    cellSprites_.clear();
    const auto source = source_.lock();
    tracks_ = source ? source->viewTracks() : QList<StepSequencerViewTrack>();
    const bool hasSteps = source && source->viewNumberOfSteps() > 0;
    int viewed = viewedTrack_.load();
    if (viewed >= tracks_.size())
        viewed = -1;   // the viewed track has gone: all of them
    const Geo::Layout layout =
        Geo::layout(B, m, int(tracks_.size()), viewed < 0 ? -1 : viewed, viewed < 0 ? 0 : tracks_[viewed].rows, hasSteps);
    const QRectF grid = layout.grid;

    // Cleared before resizing, so a track that gets no sprite in this layout has an invalid
    // rectangle and an empty list. prepForDrawing skips such entries; in the one-track view that
    // is every track but the viewed one.
    caches_.clear();
    caches_.resize(tracks_.size());
    for (const Geo::Sprite& t : layout.tracks) {
        if (t.index < 0 || t.index >= caches_.size())
            continue;
        caches_[t.index].rect = t.rect;
        buildTrackGeometry(t.index, t.rect);
        auto sprite = manager->makeNewSpriteAtTopForRect(t.rect);
        sprite->setLocked(true);
        sprite->setUserInfo(t.index);
        sprite->setDrawCallback([this](PLSprite& s, QPainter&) { drawTrackSprite(s); });
        cellSprites_.append(sprite);
    }
    for (const Geo::Sprite& info : layout.infos) {
        auto sprite = manager->makeNewSpriteAtTopForRect(info.rect);
        // The QPointF type marks an info cell for the mouse handlers and infoRectForRow; y holds
        // the row and x is not read.
        sprite->setUserInfo(QPointF(-1, info.index));
        sprite->setDrawCallback([this](PLSprite& s, QPainter&) { drawTrackInfoSprite(s); });
        sprite->setActionCallback([this](PLSprite& s) { actionTrackInfoSprite(s); });
        cellSprites_.append(sprite);
    }

    if (!drawModeSprite_) {
        drawModeSprite_ = manager->makeNewSpriteAtBottomForRect(grid);
        drawModeSprite_->setDrawCallback([this](PLSprite& s, QPainter&) { drawDrawModeSprite(s); });
        drawModeSprite_->setActionCallback([this](PLSprite& s) { actionDrawModeSprite(s); });
    }
    drawModeSprite_->setRect(grid);
    // The grid goes to the back first and the background after it, so the background ends up
    // lowest. Swapped, the grid's callback would run before the frame is open and draw nothing.
    drawModeSprite_->sendToBack();
    if (!bgSprite_) {
        bgSprite_ = manager->makeNewSpriteAtBottomForRect(B);
        // The bottom sprite draws first: it opens the frame.
        bgSprite_->setDrawCallback([this](PLSprite&, QPainter&) { prepForDrawing(); });
        bgSprite_->setActionCallback([this](PLSprite& s) { actionBGSprite(s); });
    }
    bgSprite_->setRect(B);
    bgSprite_->sendToBack();
    if (!timeSprite_) {
        timeSprite_ = manager->makeNewSpriteAtTopForRect(grid);
        timeSprite_->setLocked(true);
        // The top sprite draws last: it closes the frame.
        timeSprite_->setDrawCallback([this](PLSprite& s, QPainter& p) { drawTimeSprite(s, p); });
    }
    timeSprite_->setRect(grid);
    // Cells made above were put on top of the existing time sprite, so it has to be raised again
    // at every layout to stay last.
    timeSprite_->bringToFront();
    geometryStale_.store(false);
}

// Needs lock_ held. It keeps the track it built from in the cache, which is what prepForDrawing
// compares the next frame's copy with.
void StepSequencerGLView::buildTrackGeometry(int index, const QRectF& rect)
{
    if (index < 0 || index >= tracks_.size() || index >= caches_.size())
        return;
    TrackCache& c = caches_[index];
    c.drawn = tracks_[index];
    c.rect = rect;
    c.input = inputOf(c.drawn);
    c.list = Geo::trackVertices(c.input, rect, Geo::Colors::fromDict(colors()));
}

// ---------------------------------------------------------------- a frame (draw thread)

void StepSequencerGLView::prepForDrawing()
{
    // A hold left by a frame that never reached drawTimeSprite is given up first, so the early
    // return below cannot leave lock_ taken. While frameHold_ owns nothing, the other draw
    // callbacks return at once.
    if (frameHold_.owns_lock())
        frameHold_.unlock();
    if (deleted() || !doDrawing_.load())
        return;
    frameHold_ = std::unique_lock<std::recursive_mutex>(lock_);
    const auto source = source_.lock();
    if (source) {
        // The model keeps the view's state: follow it, laying out again when it moved.
        const StepSequencerViewSource::ViewState state = source->viewState();
        drawMode_.store(state.drawMode);
        drawValueLabels_.store(state.drawValueLabels);
        // exchange gives the former value, so storing the model's track and noticing that it moved
        // are one step.
        if (viewedTrack_.exchange(state.viewedTrack) != state.viewedTrack || source->viewTakeLayoutRequest())
            setSpritesNeedUpdate(true);
    }
    frameTracks_ = source ? source->viewTracks() : QList<StepSequencerViewTrack>();
    frameSteps_ = source ? source->viewNumberOfSteps() : 0;
    frameCurrentStep_ = source ? source->viewCurrentStep() : 0;
    if (frameTracks_.size() != tracks_.size()) {
        // Tracks came or went since the layout: the next frame lays out again.
        setSpritesNeedUpdate(true);
        // The sprites and caches still have the old count, so this frame draws the layout's copies
        // to keep the indices matched.
        frameTracks_ = tracks_;
    }
    // A track's geometry is rebuilt only when what it was built from has changed.
    const bool stale = geometryStale_.exchange(false);
    for (int i = 0; i < frameTracks_.size() && i < caches_.size(); ++i) {
        const TrackCache& c = caches_[i];
        const StepSequencerViewTrack& now = frameTracks_[i];
        const StepSequencerViewTrack& was = c.drawn;
        if (!c.rect.isValid() && c.list.isEmpty())
            continue;
        // A newly published value is left out of the test: the meters read it from frameTracks_,
        // so playback alone rebuilds no strips.
        if (stale || now.steps != was.steps || now.type != was.type || now.rows != was.rows || now.fadeTime != was.fadeTime
            || now.rowColors != was.rowColors) {
            // Must come first, because buildTrackGeometry reads tracks_ and not the frame's copy.
            tracks_[i] = now;
            buildTrackGeometry(i, c.rect);
        }
    }
    labels_.clear();
    const int S = std::max(0, frameSteps_);
    const int viewed = viewedTrack_.load();
    const bool one = viewed >= 0 && viewed < frameTracks_.size();
    const int T = one ? 1 : int(frameTracks_.size());
    const int R = one ? frameTracks_[viewed].rows : int(frameTracks_.size());
    // Room for the whole frame: the track strips are appended, the rest is counted.
    int trackVertices = 0, trackIndices = 0;
    for (const auto& c : caches_) {
        trackVertices += int(c.list.vertexCount());
        trackIndices += int(c.list.vertexCount() + c.list.stripCount());
    }
    // With 16 steps and four tracks all shown, this adds (12*16+12)*4 + 12*4 + 6*16 + 40 = 1000
    // vertices to those of the strips. The index count is larger because each strip also needs a
    // restart index.
    const int vertices = trackVertices + (12 * S + 12) * T + 12 * std::max(R, 0) + 6 * S + 40;
    const int indices = trackIndices + (15 * S + 15) * T + 15 * std::max(R, 0) + 8 * S + 40;
    // Capped at what the object can address; the indices are 16 bits wide.
    monolithicDrawObj_ = CMVMTLDrawObject::createWithGeometryBufferCount(std::min(vertices, CMVMTLDrawObject::maxVertices),
                                                                         indices);
}

void StepSequencerGLView::drawDrawModeSprite(PLSprite& sprite)
{
    if (!frameHold_.owns_lock() || !monolithicDrawObj_)
        return;
    const QColor division = Geo::Colors::fromDict(colors()).division;
    const int viewed = viewedTrack_.load();
    // All tracks give one row each, a viewed track gives its own rows, and a viewed index with no
    // track behind it gives none.
    const int R = viewed < 0 ? int(frameTracks_.size()) : (viewed < frameTracks_.size() ? frameTracks_[viewed].rows : 0);
    for (const Geo::Line& l : Geo::gridLines(sprite.rect(), R, frameSteps_)) {
        const QPointF pts[2] = {l.a, l.b};
        monolithicDrawObj_->encodePointsAsLine(pts, 2, 1.0, division);
    }
}

void StepSequencerGLView::drawTrackSprite(PLSprite& sprite)
{
    if (!frameHold_.owns_lock() || !monolithicDrawObj_)
        return;
    const int index = sprite.userInfo().toInt();
    if (index < 0 || index >= caches_.size() || index >= frameTracks_.size() || caches_[index].list.isEmpty())
        return;
    const TrackCache& c = caches_[index];
    appendDrawList(*monolithicDrawObj_, c.list);

    // Value labels, from the steps the geometry was built from (this frame's, see prepForDrawing).
    const QRectF r = sprite.rect();
    const double m = layoutM_;
    const int N = int(c.input.steps.size());
    // Width in points of one step: a row 640 pixels wide at a multiplier of 2 with 16 steps gives
    // 640 / 2 / 16 = 20. With no steps it is 0, which avoids the division.
    const double stepPoints = N > 0 ? r.width() / m / N : 0;
    if (!Geo::drawsValueLabels(N, stepPoints, drawValueLabels_.load()))
        return;
    const QRectF points(r.x() / m, r.y() / m, r.width() / m, r.height() / m);
    for (int i = 0; i < N; ++i) {
        const QString text = Geo::valueLabelText(c.input, i, stepPoints);
        if (text.isEmpty())
            continue;
        // The empty cell marks a label that is drawn at its origin, subject to the height limit of
        // its row.
        labels_.append({text, Geo::valueLabelOrigin(points, i, stepPoints), {}, r.height() / m});
    }
}

void StepSequencerGLView::drawTrackInfoSprite(PLSprite& sprite)
{
    if (!frameHold_.owns_lock() || !monolithicDrawObj_)
        return;
    const Geo::Colors colours = Geo::Colors::fromDict(colors());
    const QRectF r = sprite.rect();
    // The index means a track while all tracks are shown and a row of the viewed track otherwise.
    const int index = int(std::floor(sprite.userInfo().toPointF().y()));
    const int viewed = viewedTrack_.load();
    if (viewed < 0) {
        if (index < 0 || index >= frameTracks_.size()) {
            monolithicDrawObj_->encodeQuad(r, colours.division);
            return;
        }
        const StepSequencerViewTrack& t = frameTracks_[index];
        for (const Geo::Fill& fill : Geo::infoMeterFills(r, inputOf(t, false), colours))
            if (fill.rect.height() > 0 && fill.rect.width() > 0)
                monolithicDrawObj_->encodeQuad(fill.rect, fill.color);
        // The valid cell makes drawTimeSprite centre the name in it; the origin and the limit are
        // then not read.
        labels_.append({t.nodeName, {}, r, 0});
        return;
    }
    if (viewed >= frameTracks_.size())
        return;
    const StepSequencerViewTrack& t = frameTracks_[viewed];
    // With 8 steps, a current step of 12 reads step 7. The inner max keeps the upper bound from
    // becoming -1 for a track without steps, since std::clamp requires it not to be below the
    // lower one; the value is then 0.
    const int cur = std::clamp(frameCurrentStep_, 0, std::max(0, int(t.steps.size()) - 1));
    const double curValue = cur < t.steps.size() ? t.steps[cur].value : 0;
    for (const Geo::Fill& fill : Geo::infoCellFills(r, index, inputOf(t, false), curValue, colours))
        monolithicDrawObj_->encodeQuad(fill.rect, fill.color);
}

void StepSequencerGLView::drawTimeSprite(PLSprite& sprite, QPainter& painter)
{
    if (!frameHold_.owns_lock())
        return;
    const QVariantMap colours = colors();
    const QRectF r = sprite.rect();
    const double m = layoutM_;
    if (monolithicDrawObj_) {
        monolithicDrawObj_->encodeStrokedQuad(Geo::timeCursorRect(r, std::max(0, frameSteps_), frameCurrentStep_), m,
                                              Geo::Colors::fromDict(colours).currentTime);
        // The frame's geometry, drawn in backing pixels with y up.
        painter.save();
        const QRectF b = localCopies()->localBounds();
        // Turns the y axis over: in a view 100 points high at a multiplier of 2, the backing pixel
        // (40, 60) lands on the point (20, 70).
        painter.translate(0, b.height());
        painter.scale(1 / m, -1 / m);
        CMVMTLDrawObjectPainter::paint(painter, *monolithicDrawObj_);
        painter.restore();
        monolithicDrawObj_.reset();
    }
    // Then the labels, upright in the widget's frame (points, y down).
    const double HB = localCopies()->localBounds().height();
    for (const PendingLabel& l : labels_) {
        DAZezaRozedLabelState s = labelState(l.text, colours, m);
        const QRectF lr = DAZezaRozedLabelDrawResources(s).labelBoundingRect();
        QPointF origin = l.origin;
        // A name that Geo finds no origin for is skipped. Value labels have no cell; in a row 30
        // pixels high at a multiplier of 2 the limit is 15, and a label exactly 15 points high is
        // already left out.
        if (l.cell.isValid()) {
            const std::optional<QPointF> centred = Geo::infoNameOrigin(l.cell, lr.height(), m);
            if (!centred)
                continue;
            origin = *centred;
        } else if (lr.height() >= l.limit) {
            continue;   // only a label less tall than its sprite
        }
        // From the bottom-left corner with y up to the top-left with y down: in a view 100 points
        // high, a 12-point label at y 20 gets its top at 68.
        s.origin = QPointF(origin.x(), HB - origin.y() - lr.height());
        DAZezaRozedLabelDrawResources(s).drawLabel(painter);
    }
    labels_.clear();
    // Ends the frame that prepForDrawing opened. Layout, teardown or pauseDrawing waiting on lock_
    // can go on from here, so nothing after it may touch the frame's state.
    frameHold_.unlock();
}
