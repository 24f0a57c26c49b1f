#include "plugins/sequencing/StepSequencerGLView.h"

#include "control/routing/BoolNodeReceiver.h"
#include "control/routing/ColorNodeReceiver.h"
#include "control/routing/DataSourceDrag.h"
#include "control/routing/FloatNodeReceiver.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/PLLog.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/gpu/CMVMTLDrawObject.h"
#include "platform/gpu/CMVMTLDrawObjectPainter.h"
#include "platform/sprites/PLSprite.h"
#include "plugins/sequencing/StepSequencerTrackGeometry.h"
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

namespace Geo = StepSequencerTrackGeometry;

namespace {

constexpr const char* kTrackEdit = "track edit";

QColor colorAt(const QVariantMap& dict, const char* key)
{
    return Geo::themeColor(dict, QString::fromLatin1(key));
}

// Floors after rounding to single precision, as the layout's geometry does.
double floorF(double v) { return std::floor(double(float(v))); }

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
    return dict;
}

QVariantMap StepSequencerGLView::dataSourceDragDict(std::int64_t trackType, const QString& address)
{
    if (trackType == Geo::kColor) {
        QVariantMap colour = ColorNodeReceiver::createGenericSnapshot();
        colour.insert(QStringLiteral("src"), address);
        return {{QStringLiteral("ColorNodeReceiver"), colour}};
    }
    QVariantMap boolSnap = BoolNodeReceiver::createGenericValFromInputSnapshot();
    boolSnap.insert(QStringLiteral("src"), address);
    QVariantMap floatSnap = FloatNodeReceiver::createGenericSnapshot();
    floatSnap.insert(QStringLiteral("src"), address);
    return {{QStringLiteral("BoolNodeReceiver"), boolSnap}, {QStringLiteral("FloatNodeReceiver"), floatSnap}};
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
    formatSupplierMayHaveChanged();
}

StepSequencerGLView::~StepSequencerGLView()
{
    // No frame may run while the members its callbacks use go away.
    prepareToBeDeleted();
}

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
    std::lock_guard g(lock_);
    caches_.clear();
    cellSprites_.clear();
    monolithicDrawObj_.reset();
}

void StepSequencerGLView::setDatasource(const std::weak_ptr<StepSequencerViewSource>& source)
{
    {
        std::lock_guard g(lock_);
        source_ = source;
    }
    markForUpdate();
}

void StepSequencerGLView::setViewedTrackWithMenuItemTag(int tag)
{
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

void StepSequencerGLView::markForUpdate()
{
    setSpritesNeedUpdate(true);
    update();
}

void StepSequencerGLView::reloadStepSeqNotification()
{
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
    const QVariant bg = dict.value(QStringLiteral("background"));
    {
        std::lock_guard g(colorLock_);
        colors_ = std::move(dict);
    }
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
    std::lock_guard g(lock_);
    return drawModeSprite_ ? drawModeSprite_->rect() : QRectF();
}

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
    // The sprites hear no right-button drags: one that began on an info cell drags the track out.
    if (mouseIsDown() && mouseDownEventType() == MouseRightDown && !actingAsDSDragSource_.load()) {
        const auto manager = spriteManager();
        const auto sprite = manager ? manager->spriteInUse() : nullptr;
        if (sprite && sprite->userInfo().typeId() == QMetaType::QPointF) {
            beginDataSourceDrag();
            return;
        }
    }
    BackingSpriteMTLView::mouseMoveEvent(e);
}

void StepSequencerGLView::mouseDoubleClickEvent(QMouseEvent* e)
{
    // A double click on a track's info cell while all tracks show: that track alone.
    if (e->button() == Qt::LeftButton && viewedTrack_.load() < 0) {
        const QPointF p = backingPointForWidgetPoint(e->position());
        const auto manager = spriteManager();
        const auto sprite = manager ? manager->spriteAtPoint(p) : nullptr;
        if (sprite && sprite->userInfo().typeId() == QMetaType::QPointF) {
            const int track = int(std::floor(sprite->userInfo().toPointF().y()));
            setClickedTrack(track);
            viewedTrack_.store(track);
            markForUpdate();
            if (const auto s = source_.lock())
                s->viewViewedTrackChanged(track);
            e->accept();
            return;
        }
    }
    // Otherwise a second press like any other.
    BackingSpriteMTLView::mousePressEvent(e);
}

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
    if (trackContextualMenu_)
        trackContextualMenu_->popup(mapToGlobal(lastMouseEvent().position.toPoint()));
}

// ---------------------------------------------------------------- mouse actions (main)

void StepSequencerGLView::actionBGSprite(PLSprite& sprite)
{
    if (deleted())
        return;
    setClickedTrack(-1);
    if (sprite.lastActionType() == PLSprite::ActionRightMouseUp)
        popUpTrackMenu();
}

void StepSequencerGLView::actionTrackInfoSprite(PLSprite& sprite)
{
    if (deleted())
        return;
    const int index = int(std::floor(sprite.userInfo().toPointF().y()));
    const int viewed = viewedTrack_.load();
    setClickedTrack(viewed < 0 ? index : viewed);
    const int type = sprite.lastActionType();
    if (type == PLSprite::ActionRightMouseUp) {
        if (!actingAsDSDragSource_.load())
            popUpTrackMenu();
        return;
    }
    if (type != PLSprite::ActionMouseDown || viewed < 0)
        return;
    StepSequencerViewTrack track;
    {
        std::lock_guard g(lock_);
        if (viewed >= tracks_.size())
            return;
        track = tracks_[viewed];
    }
    if (track.type != Geo::kColor || index < 0 || index >= track.rowColors.size())
        return;
    clickedRowIndex_ = index;
    openColorWell(viewed, index, track.rowColors[index]);
}

void StepSequencerGLView::openColorWell(int track, int row, const QColor& color)
{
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
    clickedRowIndex_ = row;
    colorWell_->show();
    colorWell_->raise();
}

void StepSequencerGLView::colorWellUsed(const QColor& color)
{
    const int viewed = viewedTrack_.load();
    if (deleted() || viewed < 0 || viewed != colorWellTrack_ || clickedRowIndex_ < 0 || !color.isValid())
        return;
    if (const auto s = source_.lock())
        s->setRowColor(viewed, clickedRowIndex_, color.toRgb());
    geometryStale_.store(true);
    update();
}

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
    gestureAddress_ = now[track].address;
    gestureBefore_ = now[track].steps;
}

namespace {
// One undo step that puts `restore` back and registers the way back to `current` as its inverse.
void registerStepsRestore(PLUndoManager* undo, const std::weak_ptr<StepSequencerViewSource>& source, const QString& address,
                          const QList<StepSequencerViewStep>& restore, const QList<StepSequencerViewStep>& current)
{
    const auto s = source.lock();
    undo->registerUndoWithTarget(s.get(), [undo, source, address, restore, current] {
        const auto s = source.lock();
        if (!s)
            return;
        s->restoreSteps(address, restore);
        registerStepsRestore(undo, source, address, current, restore);
    });
    undo->setActionName(QString::fromLatin1(kTrackEdit));
}
} // namespace

void StepSequencerGLView::endGestureUndo()
{
    if (gestureAddress_.isEmpty())
        return;
    const QString address = std::exchange(gestureAddress_, QString());
    const auto s = source_.lock();
    PLUndoManager* undo = s ? s->viewUndoManager() : nullptr;
    if (!s || !undo)
        return;
    for (const auto& t : s->viewTracks()) {
        if (t.address != address)
            continue;
        if (t.steps != gestureBefore_)
            registerStepsRestore(undo, source_, address, gestureBefore_, t.steps);
        return;
    }
}

void StepSequencerGLView::actionDrawModeSprite(PLSprite& sprite)
{
    if (deleted())
        return;
    const int type = sprite.lastActionType();
    if (type == PLSprite::ActionMouseUp) {
        setClickedTrack(-1);
        endGestureUndo();
        return;
    }
    const auto source = source_.lock();
    if (!source)
        return;
    // The steps as they are now (a lock or a toggle since the layout counts); the indices are the
    // layout's, whose track count the rows follow.
    QList<StepSequencerViewTrack> tracks = source->viewTracks();
    {
        std::lock_guard g(lock_);
        if (tracks.size() != tracks_.size())
            tracks = tracks_;
    }
    const QRectF r = sprite.rect();
    const QPointF p = sprite.lastActionCoords();
    const int viewed = viewedTrack_.load();
    const int T = int(tracks.size());
    double f = r.height() > 0 ? (p.y() - r.y()) / r.height() : 0;
    int under = viewed;
    if (viewed < 0) {
        const int l = int(std::floor(f * T));
        under = T - 1 - l;
        f = f * T - l;
    }
    const bool startsGesture = lastClickedTrack_ == -1;
    if (startsGesture)
        setClickedTrack(under);
    // A gesture never leaves its track: above it counts as the top, below as the bottom.
    const double frac = under == lastClickedTrack_ ? f : (under < lastClickedTrack_ ? 1.0 : 0.0);
    if (type == PLSprite::ActionRightMouseDown) {
        popUpTrackMenu();
        return;
    }
    const int t = lastClickedTrack_;
    if (t < 0 || t >= T || tracks[t].steps.isEmpty() || r.width() <= 0)
        return;
    const StepSequencerViewTrack& track = tracks[t];
    const int N = int(track.steps.size());
    const double s = (p.x() - r.x()) * N / r.width();
    const int sIndex = std::clamp(int(std::floor(s)), 0, N - 1);
    if (type == PLSprite::ActionMouseDown) {
        lastClickedStep_ = sIndex;
        if (startsGesture || gestureAddress_.isEmpty())
            beginGestureUndo(t);
    }
    const int e = drawMode_.load() ? lastClickedStep_ : sIndex;
    // The steps after draggedRowIndex_ up to and including e, in the direction of the movement.
    const auto sweep = [&](auto&& apply) {
        if (draggedRowIndex_ < 0 || draggedRowIndex_ >= N) {
            apply(e);
        } else {
            const int dir = e > draggedRowIndex_ ? 1 : -1;
            for (int k = draggedRowIndex_ + dir; k >= 0 && k < N; k += dir) {
                apply(k);
                if (k == e)
                    break;
            }
        }
        draggedRowIndex_ = e;
    };
    const Qt::KeyboardModifiers flags = lastMouseEvent().modifiers;
    const bool command = flags & Qt::ControlModifier;
    const bool option = (flags & Qt::AltModifier) && !command;
    if (command || option) {
        const auto toggle = [&](int k) {
            if (command)
                source->setStepActive(t, k, !track.steps[k].active);
            else
                source->setStepLocked(t, k, !track.steps[k].locked);
        };
        if (type == PLSprite::ActionMouseDown) {
            toggle(e);
            draggedRowIndex_ = e;
        } else if (type == PLSprite::ActionDrag && e != draggedRowIndex_) {
            sweep(toggle);
        }
    } else if (track.type == Geo::kBoolean) {
        if (type == PLSprite::ActionMouseDown && !track.steps[e].locked)
            source->setStepValue(t, e, track.steps[e].value != 0 ? 0.0 : 1.0);
    } else {
        const double value = double(float(track.rows * std::clamp(frac, 0.0, 1.0)));
        const auto set = [&](int k) {
            if (!track.steps[k].locked)
                source->setStepValue(t, k, value);
        };
        if (type == PLSprite::ActionMouseDown) {
            set(e);
            draggedRowIndex_ = e;
        } else if (type == PLSprite::ActionDrag) {
            if (e == draggedRowIndex_)
                set(e);
            else
                sweep(set);
        }
    }
    geometryStale_.store(true);
    update();
}

// ---------------------------------------------------------------- drags (main)

void StepSequencerGLView::beginDataSourceDrag()
{
    if (deleted() || actingAsDSDragSource_.exchange(true))
        return;
    const int viewed = viewedTrack_.load();
    const int index = viewed >= 0 ? viewed : lastClickedTrack_;
    StepSequencerViewTrack track;
    {
        std::lock_guard g(lock_);
        if (index < 0 || index >= tracks_.size()) {
            actingAsDSDragSource_.store(false);
            return;
        }
        track = tracks_[index];
    }
    const auto manager = spriteManager();
    const auto sprite = manager ? manager->spriteInUse() : nullptr;
    const QPointF start = mapToGlobal(sprite ? widgetPointForBackingPoint(sprite->mouseDownCoords()) : lastMouseEvent().position);
    DataSourceDrag::runSession(this, dataSourceDragDict(track.type, track.address), start,
                               "-[StepSequencerGLView beginDataSourceDrag]");
    endDataSourceDrag();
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
    layoutM_ = m;
    const QRectF B = localCopies()->localBackingBounds();

    for (const auto& s : cellSprites_)
        manager->removeSprite(s);
    cellSprites_.clear();
    const auto source = source_.lock();
    tracks_ = source ? source->viewTracks() : QList<StepSequencerViewTrack>();
    const bool hasSteps = source && source->viewNumberOfSteps() > 0;
    const double W = double(float(28 * m));
    int viewed = viewedTrack_.load();
    if (viewed >= tracks_.size())
        viewed = -1;   // the viewed track has gone: all of them
    const int R = std::max(0, viewed < 0 ? int(tracks_.size()) : tracks_[viewed].rows);
    const QRectF grid(W + 1, B.y(), B.width() - W - 1, B.height() - 1);

    caches_.clear();
    caches_.resize(tracks_.size());
    const QVariantMap colours = colors();
    const auto addTrackSprite = [&](int track, const QRectF& rect) {
        caches_[track].rect = rect;
        buildTrackGeometry(track, rect);
        auto sprite = manager->makeNewSpriteAtTopForRect(rect);
        sprite->setLocked(true);
        sprite->setUserInfo(track);
        sprite->setDrawCallback([this](PLSprite& s, QPainter&) { drawTrackSprite(s); });
        cellSprites_.append(sprite);
    };
    if (viewed < 0) {
        const double h = R > 0 ? B.height() / R : 0;
        const double width = hasSteps ? std::floor(B.width() - W - 1) : 0;
        for (int i = 0; i < R; ++i)
            addTrackSprite(R - 1 - i, QRectF(W + 1, floorF(i * h + B.y()) + 0.5, width, h));
    } else if (R > 0) {
        addTrackSprite(viewed, grid);
    }
    const double hi = R > 0 ? (B.height() - 1) / R : 0;
    for (int i = 0; i < R; ++i) {
        const int index = viewed < 0 ? R - 1 - i : i;
        const double width = hasSteps || viewed >= 0 ? W : 0;
        auto sprite = manager->makeNewSpriteAtTopForRect(QRectF(0, std::floor(hi * i) + B.y() + 0.5, width, hi));
        sprite->setUserInfo(QPointF(-1, index));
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
    timeSprite_->bringToFront();
    geometryStale_.store(false);
}

void StepSequencerGLView::buildTrackGeometry(int index, const QRectF& rect)
{
    if (index < 0 || index >= tracks_.size() || index >= caches_.size())
        return;
    TrackCache& c = caches_[index];
    c.drawn = tracks_[index];
    c.rect = rect;
    c.object = Geo::vertexDataForRect(c.drawn, rect, colors());
}

// ---------------------------------------------------------------- a frame (draw thread)

void StepSequencerGLView::prepForDrawing()
{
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
        if (viewedTrack_.exchange(state.viewedTrack) != state.viewedTrack || source->viewTakeLayoutRequest())
            setSpritesNeedUpdate(true);
    }
    frameTracks_ = source ? source->viewTracks() : QList<StepSequencerViewTrack>();
    frameSteps_ = source ? source->viewNumberOfSteps() : 0;
    frameCurrentStep_ = source ? source->viewCurrentStep() : 0;
    if (frameTracks_.size() != tracks_.size()) {
        // Tracks came or went since the layout: the next frame lays out again.
        setSpritesNeedUpdate(true);
        frameTracks_ = tracks_;
    }
    // A track's geometry is rebuilt only when what it was built from has changed.
    const bool stale = geometryStale_.exchange(false);
    for (int i = 0; i < frameTracks_.size() && i < caches_.size(); ++i) {
        const TrackCache& c = caches_[i];
        const StepSequencerViewTrack& now = frameTracks_[i];
        const StepSequencerViewTrack& was = c.drawn;
        if (!c.rect.isValid() && !c.object)
            continue;
        if (stale || now.steps != was.steps || now.type != was.type || now.rows != was.rows || now.fadeTime != was.fadeTime
            || now.rowColors != was.rowColors) {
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
    for (const auto& c : caches_)
        if (c.object) {
            trackVertices += c.object->geometryBufferVertexCount();
            trackIndices += c.object->indexCount();
        }
    const int vertices = trackVertices + (12 * S + 12) * T + 12 * std::max(R, 0) + 6 * S + 40;
    const int indices = trackIndices + (15 * S + 15) * T + 15 * std::max(R, 0) + 8 * S + 40;
    monolithicDrawObj_ = CMVMTLDrawObject::createWithGeometryBufferCount(std::min(vertices, CMVMTLDrawObject::maxVertices),
                                                                         indices);
}

void StepSequencerGLView::drawDrawModeSprite(PLSprite& sprite)
{
    if (!frameHold_.owns_lock() || !monolithicDrawObj_)
        return;
    const QVariantMap colours = colors();
    const QColor division = colorAt(colours, "division");
    const QRectF r = sprite.rect();
    const int viewed = viewedTrack_.load();
    const int R = viewed < 0 ? int(frameTracks_.size()) : (viewed < frameTracks_.size() ? frameTracks_[viewed].rows : 0);
    const int S = std::max(0, frameSteps_);
    const double rh = R > 0 ? r.height() / R : 1;
    const double sw = S > 0 ? r.width() / S : 1;
    const auto line = [&](double x0, double y0, double x1, double y1) {
        const QPointF pts[2] = {QPointF(x0, y0), QPointF(x1, y1)};
        monolithicDrawObj_->encodePointsAsLine(pts, 2, 1.0, division);
    };
    line(0.5, 0, 0.5, r.height());
    for (int j = 0; j <= S; ++j) {
        const double x = floorF(j * sw + r.x()) - 0.5;
        line(x, r.y(), x, r.y() + r.height());
    }
    for (int j = 0; j <= R; ++j) {
        const double y = floorF(j * rh + r.y()) + 0.5;
        line(0, y, r.x() + r.width(), y);
    }
}

void StepSequencerGLView::drawTrackSprite(PLSprite& sprite)
{
    if (!frameHold_.owns_lock() || !monolithicDrawObj_)
        return;
    const int index = sprite.userInfo().toInt();
    if (index < 0 || index >= caches_.size() || index >= frameTracks_.size() || !caches_[index].object)
        return;
    const auto& object = *caches_[index].object;
    const std::vector<CMVMTLVertex> v = object.vertices();
    const std::vector<uint16_t> idx = object.indices();
    // Appended with its indices moved to follow what the frame holds already.
    const int base = monolithicDrawObj_->geometryBufferVertexCount();
    std::vector<uint16_t> moved(idx.size());
    for (size_t k = 0; k < idx.size(); ++k)
        moved[k] = idx[k] == CMVMTLDrawObject::restartIndex ? idx[k] : uint16_t(idx[k] + base);
    monolithicDrawObj_->encodeVertices(v.data(), int(v.size()), moved.data(), int(moved.size()));

    // Value labels, when the steps are wide enough to hold one.
    const StepSequencerViewTrack& t = frameTracks_[index];
    const QRectF r = sprite.rect();
    const double m = layoutM_;
    const int N = int(t.steps.size());
    if (N == 0 || !drawValueLabels_.load())
        return;
    const double stepPoints = r.width() / m / N;
    if (stepPoints < 10)
        return;
    const int M = t.rows;
    for (int i = 0; i < N; ++i) {
        const StepSequencerViewStep& s = t.steps[i];
        if (!s.active)
            continue;
        const QString text = Geo::valueLabelText(t.type, s.value, s.locked, M, stepPoints);
        if (text.isEmpty())
            continue;
        labels_.append({text, QPointF(std::floor(i * stepPoints + r.x() / m), std::floor(r.y() / m)), r.height() / m, false});
    }
}

void StepSequencerGLView::drawTrackInfoSprite(PLSprite& sprite)
{
    if (!frameHold_.owns_lock() || !monolithicDrawObj_)
        return;
    const QVariantMap colours = colors();
    const QRectF r = sprite.rect();
    const double m = layoutM_;
    const int index = int(std::floor(sprite.userInfo().toPointF().y()));
    const int viewed = viewedTrack_.load();
    if (viewed < 0) {
        monolithicDrawObj_->encodeQuad(r, colorAt(colours, "division"));
        if (index < 0 || index >= frameTracks_.size())
            return;
        const StepSequencerViewTrack& t = frameTracks_[index];
        const Geo::Meter meter = Geo::meterForTrack(t, r, colours);
        if (meter.rect.height() > 0 && meter.rect.width() > 0)
            monolithicDrawObj_->encodeQuad(meter.rect, meter.color);
        labels_.append({t.nodeName, QPointF(std::floor(r.x()) / m, r.height() / 2 + r.y()), r.height() / m, true});
        return;
    }
    if (viewed >= frameTracks_.size())
        return;
    const StepSequencerViewTrack& t = frameTracks_[viewed];
    const int cur = std::clamp(frameCurrentStep_, 0, std::max(0, int(t.steps.size()) - 1));
    const double curValue = cur < t.steps.size() ? t.steps[cur].value : 0;
    for (const Geo::Meter& q : Geo::rowCellForTrack(t, index, curValue, r, colours))
        monolithicDrawObj_->encodeQuad(q.rect, q.color);
}

void StepSequencerGLView::drawTimeSprite(PLSprite& sprite, QPainter& painter)
{
    if (!frameHold_.owns_lock())
        return;
    const QVariantMap colours = colors();
    const QRectF r = sprite.rect();
    const double m = layoutM_;
    if (monolithicDrawObj_) {
        const int S = std::max(0, frameSteps_);
        const double sw = S > 0 ? r.width() / S : 4;
        const int c = frameCurrentStep_;
        monolithicDrawObj_->encodeStrokedQuad(QRectF(floorF(c * sw + r.x()), floorF(r.y()), floorF(sw), floorF(r.height())),
                                              m, colorAt(colours, "currentTime"));
        // The frame's geometry, drawn in backing pixels with y up.
        painter.save();
        const QRectF b = localCopies()->localBounds();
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
        // Only a label less tall than its sprite.
        if (lr.height() >= l.limit)
            continue;
        const double bottom = l.centred ? std::floor(l.origin.y() - lr.height() * m / 2) / m : l.origin.y();
        s.origin = QPointF(l.origin.x(), HB - bottom - lr.height());
        DAZezaRozedLabelDrawResources(s).drawLabel(painter);
    }
    labels_.clear();
    frameHold_.unlock();
}
