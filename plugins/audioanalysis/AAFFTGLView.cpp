/*
 * Turns a plugin's spectrum and band filters into sprites in two passes on the draw thread. The
 * layout pass, updateSprites, places the sprites, builds a geometry object per filter curve and
 * sets the draw order. The frame pass relies on that order: the background callback takes lock_
 * and copies the source's data, the callbacks between add to a shared draw object or paint a
 * curve, and the results callback paints the shared object and releases the lock. Mouse actions
 * write to the source, and the next layout and frame read the change back.
 */
#include "plugins/audioanalysis/AAFFTGLView.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/PLLog.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/gpu/CMVMTLDrawObject.h"
#include "platform/sprites/PLSprite.h"
#include "platform/gpu/CMVMTLDrawObjectPainter.h"
#include "plugins/audioanalysis/AAFFTViewGeometry.h"
#include "ui/controls/models/RedrawNotifications.h"
#include "ui/controls/models/ThemeColorStore.h"
#include "ui/controls/render-views/DAZezaRozedLabel.h"

#include <QMenu>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace G = AAFFTViewGeometry;

namespace {

QColor colorAt(const QVariantMap& dict, const QString& key, const QColor& fallback)
{
    const QVariant v = dict.value(key);
    // The type must match exactly: a colour stored as a string is not converted but gives the
    // fallback, as does an invalid QColor.
    if (v.typeId() == QMetaType::QColor) {
        const QColor c = v.value<QColor>();
        if (c.isValid())
            return c;
    }
    return fallback;
}

QVariantMap mapAt(const QVariantMap& dict, const QString& key)
{
    const QVariant v = dict.value(key);
    // A missing or mistyped entry becomes an empty map, so lookups inside it end at their own
    // fallbacks.
    return v.typeId() == QMetaType::QVariantMap ? v.toMap() : QVariantMap();
}

QVariantMap filterStyle(const QVariantMap& colours, bool selected)
{
    return mapAt(colours, selected ? QStringLiteral("inspectedFilter") : QStringLiteral("filter"));
}

// The labels: the theme's "textAttribs" (font, colour, background), 9-point white on dark grey
// when it names none.
DAZezaRozedLabelState labelState(const QString& text, const QVariantMap& colours, double m)
{
    DAZezaRozedLabelState s;
    s.text = text;
    s.font.setPointSizeF(9);
    s.fgColors = {1, 1, 1, 1};
    s.bgColors = {0, 0, 0, 0.6};
    s.padding = QSizeF(2, 1);
    s.backingMultiplier = m;
    const QVariantMap attribs = mapAt(colours, QStringLiteral("textAttribs"));
    if (attribs.value(QStringLiteral("NSFont")).typeId() == QMetaType::QFont)
        s.font = attribs.value(QStringLiteral("NSFont")).value<QFont>();
    auto rgba = [](const QColor& c) { return std::array<double, 4>{c.redF(), c.greenF(), c.blueF(), c.alphaF()}; };
    // The invalid fallback marks "not in the theme", which leaves the default set above in place.
    const QColor fg = colorAt(attribs, QStringLiteral("NSColor"), QColor());
    if (fg.isValid())
        s.fgColors = rgba(fg);
    const QColor bg = colorAt(attribs, QStringLiteral("BGColor"), QColor());
    if (bg.isValid())
        s.bgColors = rgba(bg);
    return s;
}

// The magnitude of a band-pass of `width` octaves centred on f0, at f (0..1).
double bandPassMagnitude(double f, double f0, double width)
{
    // The floor keeps sinh away from zero, so q stays finite for a zero or negative width.
    const double bw = std::max(0.01, width);
    // Converts octaves to a quality factor: one octave gives 1 / (2 * 0.3536) = 1.414. Half an
    // octave above f0, d is then 0.707, q * d is 1 and the result is 0.707, the usual band edge.
    const double q = 1.0 / (2.0 * std::sinh(std::log(2.0) / 2.0 * bw));
    // Zero at f0, where the magnitude is therefore 1. Both frequencies must be above zero.
    const double d = f / f0 - f0 / f;
    return 1.0 / std::sqrt(1.0 + q * q * d * d);
}

constexpr int kCurvePoints = 48;
constexpr int kMaxCurvePoints = 128;

// A curve through `points` filled down to `bottom` (a triangle strip of point and foot pairs),
// then outlined; false when the outline did not fit. At most kMaxCurvePoints, no allocation.
bool encodeFilledCurve(CMVMTLDrawObject& object, const QPointF* points, int n, double bottom, const QColor& fill,
                       const QColor& outline)
{
    // The arrays below have a fixed size, so points past the limit are dropped.
    n = std::min(n, kMaxCurvePoints);
    QPointF strip[2 * kMaxCurvePoints];
    uint16_t idx[2 * kMaxCurvePoints];
    // Indices count from the start of the whole object, which may already hold other shapes, so
    // they are offset by its current vertex count.
    const int base = object.geometryBufferVertexCount();
    for (int k = 0; k < n; ++k) {
        strip[2 * k] = points[k];
        strip[2 * k + 1] = QPointF(points[k].x(), bottom);
        idx[2 * k] = uint16_t(base + 2 * k);
        idx[2 * k + 1] = uint16_t(base + 2 * k + 1);
    }
    object.encodeRawPoints(strip, 2 * n, idx, 2 * n, fill);
    // Ends the fill strip, so that it is not joined to the outline by stray triangles.
    object.encodePrimitiveRestartIndex();
    return object.encodePointsAsLine(points, n, 1.0, outline);
}

} // namespace

// ---------------------------------------------------------------- class level

QVariantMap& AAFFTGLView::_aaColorDict()
{
    // The default theme's entry, overlaid with the stored theme's ("colors").
    static QVariantMap dict = ThemeColorStore::buildColorDict(
        QString::fromLatin1(ThemeColorStore::kAAColorDict),
        UserDefaults::standardUserDefaults().objectForKey(QString::fromLatin1(ThemeColorStore::kColorsDefaultsKey)));
    // Built once, on the first call. Edits go into this same map through the reference; a view
    // sees them when formatSupplierMayHaveChanged copies it.
    return dict;
}

// ---------------------------------------------------------------- life

AAFFTGLView::AAFFTGLView(QWidget* parent, PLSecondsClock clock) : BackingSpriteMTLView(parent, std::move(clock))
{
    setMinimumSize(200, 80);
    // Without tracking, Qt sends move events only while a button is held, which is enough for
    // dragging.
    setMouseTracking(false);
    redrawObserver_ = PLObserverToken(NotificationCenter::defaultCenter().addObserver(
        QString::fromLatin1(RedrawNotifications::kAA), nullptr, [this](const PLNotification&) {
            if (deleted())
                return;
            // The colours are copied first, because the layout asked for next bakes them into the
            // filter curves; a repaint alone would keep the old ones.
            formatSupplierMayHaveChanged();
            markForUpdate();
        }));
    formatSupplierMayHaveChanged();
}

AAFFTGLView::~AAFFTGLView()
{
    // No frame may run while the members its callbacks use go away.
    prepareToBeDeleted();
}

void AAFFTGLView::prepareToBeDeleted()
{
    // The destructor calls this again after an explicit teardown, so a second call must do
    // nothing.
    if (deleted())
        return;
    redrawObserver_.reset();
    doDrawing_.store(false);
    BackingSpriteMTLView::prepareToBeDeleted();
    // Waits for a frame that still holds the lock before its sprites and geometry are dropped.
    std::lock_guard g(lock_);
    filterSprites_.clear();
    monolithicDrawObj_.reset();
}

void AAFFTGLView::setSource(const std::weak_ptr<AAFFTViewSource>& source)
{
    {
        std::lock_guard g(lock_);
        source_ = source;
    }
    markForUpdate();
}

// ---------------------------------------------------------------- data

void AAFFTGLView::setResults(const AAFFTViewSource::Frame& frame)
{
    std::lock_guard g(lock_);
    // With a live source this lasts until the next frame, when prepForDrawing overwrites it with
    // the source's own data. Without one, these values are what gets drawn.
    frame_ = frame;
}

void AAFFTGLView::setAudioLevel(double level)
{
    std::lock_guard g(lock_);
    // Replaces the level alone and leaves the spectrum as it was.
    frame_.audioLevel = level;
}

AAFFTViewSource::Frame AAFFTGLView::frame() const
{
    std::lock_guard g(lock_);
    return frame_;
}

void AAFFTGLView::setSelectedFilterIndex(int index)
{
    // exchange returns the old index, so choosing the same filter again costs no layout. A real
    // change needs one, because a curve's style is picked when its geometry is built.
    if (selectedFilterIndex_.exchange(index) != index)
        markForUpdate();
}

double AAFFTGLView::nyquist() const
{
    std::lock_guard g(lock_);
    // Half the sample rate, for example 22050 Hz at 44100; the default stands in while there are
    // no results or the rate is not positive.
    return frame_.hasResults && frame_.sampleRate > 0 ? frame_.sampleRate * 0.5 : G::kDefaultNyquist;
}

void AAFFTGLView::pauseDrawing()
{
    // Cleared before the lock is taken, so that a layout still waiting for the lock finds the flag
    // down and returns.
    doDrawing_.store(false);
    // Returns once a frame in progress has ended.
    std::lock_guard g(lock_);
}

void AAFFTGLView::resumeDrawing()
{
    doDrawing_.store(true);
    // Layouts asked for during the pause returned early, so the sprites may not match the filter
    // list until a new one runs.
    markForUpdate();
}

void AAFFTGLView::markForUpdate()
{
    setSpritesNeedUpdate(true);
    update();
}

void AAFFTGLView::resizeEvent(QResizeEvent* e)
{
    BackingSpriteMTLView::resizeEvent(e);
    markForUpdate();
}

// ---------------------------------------------------------------- colours

void AAFFTGLView::formatSupplierMayHaveChanged()
{
    QVariantMap dict = _aaColorDict();
    // Read before the map is moved from below.
    const QColor bg = colorAt(dict, QStringLiteral("waveBG"), QColor(18, 18, 20));
    {
        // The copy is made outside the lock, so the draw thread waits for no more than a move.
        std::lock_guard g(colorLock_);
        colors_ = std::move(dict);
    }
    setClearColor(bg);
}

QVariantMap AAFFTGLView::colors() const
{
    std::lock_guard g(colorLock_);
    return colors_;
}

// ---------------------------------------------------------------- coordinates

QRectF AAFFTGLView::handleRectForFilter(int index) const
{
    std::lock_guard g(lock_);
    // A filter that was just added has no sprites until the next layout and gives an empty
    // rectangle.
    if (index < 0 || index >= filterSprites_.size() || !filterSprites_[index].handle)
        return QRectF();
    return filterSprites_[index].handle->rect();
}

QRectF AAFFTGLView::resultsRect() const
{
    std::lock_guard g(lock_);
    return resultsSprite_ ? resultsSprite_->rect() : QRectF();
}

// ---------------------------------------------------------------- mouse actions (main)

void AAFFTGLView::actionBgSprite(PLSprite& sprite)
{
    if (deleted())
        return;
    // The filter curves share this action with the background, so a click on a curve clears the
    // selection too. A right click returns before that and keeps it, with or without a menu.
    if (sprite.lastActionType() == PLSprite::ActionRightMouseDown) {
        if (contextMenu_)
            contextMenu_->popup(mapToGlobal(widgetPointForBackingPoint(sprite.lastActionCoords()).toPoint()));
        return;
    }
    if (sprite.lastActionType() != PLSprite::ActionMouseDown)
        return;
    selectedFilterIndex_.store(-1);
    markForUpdate();
    if (const auto s = source_.lock())
        s->viewSelectedFilter(-1);
}

void AAFFTGLView::actionBiquadHandle(PLSprite& sprite, int index)
{
    if (deleted())
        return;
    const auto source = source_.lock();
    if (!source)
        return;
    const int type = sprite.lastActionType();
    if (type == PLSprite::ActionMouseDown) {
        selectedFilterIndex_.store(index);
        source->viewSelectedFilter(index);
    } else if (type == PLSprite::ActionDrag || type == PLSprite::ActionMouseUp) {
        // Read afresh, since the list may have shrunk after the sprite was laid out; the captured
        // index is checked against it.
        const QList<AAFFTViewSource::Filter> filters = source->viewFilters();
        if (index < 0 || index >= filters.size())
            return;
        const double m = backingMultiplier();
        const double WB = localCopies()->localBackingBounds().width();
        // The width is worked out from the filter's current width and the drag's vertical delta,
        // while the frequency follows the pointer's absolute x. The mouse-up event goes through
        // the same path.
        const double width = G::dragWidth(filters[index].width, sprite.lastActionDelta().y());
        const double frequency = G::dragFrequency(sprite.lastActionCoords().x(), WB, m, nyquist());
        source->setFilterFrequencyAndWidth(index, frequency, width);
    }
    markForUpdate();
}

// ---------------------------------------------------------------- layout (draw thread)

void AAFFTGLView::updateSprites()
{
    // Taken before the flags are tested, so that pauseDrawing cannot slip in between the test and
    // the changes to the sprites.
    std::lock_guard g(lock_);
    if (deleted() || !doDrawing_.load())
        return;
    const auto manager = spriteManager();
    if (!manager)
        return;
    const double m = backingMultiplier();
    const QRectF backing = localCopies()->localBackingBounds();
    const double W = backing.width();
    const double H = backing.height();
    // Kept for the frame callbacks, which must convert with the same scale the sprites were laid
    // out in.
    layoutM_ = m;
    const G::Layout l = G::layout(W, H, m);

    // The fixed sprites are made at the first layout; later ones only move them.
    if (!resultsSprite_) {
        resultsSprite_ = manager->makeNewSpriteAtBottomForRect(l.results);
        resultsSprite_->setLocked(true);
        resultsSprite_->setDrawCallback([this](PLSprite& s, QPainter& p) { drawResultsSprite(s, p); });
    }
    resultsSprite_->setRect(l.results);
    if (!peakFrequencySprite_) {
        peakFrequencySprite_ = manager->makeNewSpriteAtBottomForRect(l.peakStrip);
        peakFrequencySprite_->setDrawCallback([this](PLSprite& s, QPainter&) { drawPeakFrequencySprite(s); });
    }
    peakFrequencySprite_->setRect(l.peakStrip);
    if (!totalEnergySprite_) {
        totalEnergySprite_ = manager->makeNewSpriteAtBottomForRect(l.levelColumn);
        totalEnergySprite_->setDrawCallback([this](PLSprite& s, QPainter&) { drawTotalEnergySprite(s); });
    }
    totalEnergySprite_->setRect(l.levelColumn);

    const auto source = source_.lock();
    // A source that has gone gives an empty list, which removes every filter sprite below.
    const QList<AAFFTViewSource::Filter> filters = source ? source->viewFilters() : QList<AAFFTViewSource::Filter>();
    // One curve and one handle per filter, made on demand and dropped with the filter.
    while (filterSprites_.size() > filters.size()) {
        // Sprites go from the end because their callbacks captured their index: pair i serves
        // whichever filter is now at i, even if an earlier one was removed.
        const FilterSprites gone = filterSprites_.takeLast();
        manager->removeSprite(gone.curve);
        manager->removeSprite(gone.handle);
    }
    const QVariantMap colours = colors();
    const int selected = selectedFilterIndex_.load();
    for (int i = 0; i < filters.size(); ++i) {
        if (i == filterSprites_.size()) {
            FilterSprites made;
            made.curve = manager->makeNewSpriteAtBottomForRect(QRectF(0, 0, 1, 1));
            made.curve->setDrawCallback([this, i](PLSprite&, QPainter& p) { drawBiquadSprite(i, p); });
            made.curve->setActionCallback([this](PLSprite& s) { actionBgSprite(s); });
            made.handle = manager->makeNewSpriteAtTopForRect(QRectF(0, 0, 1, 1));
            made.handle->setDrawCallback([this, i](PLSprite& s, QPainter&) { drawBiquadHandleSprite(s, i); });
            made.handle->setActionCallback([this, i](PLSprite& s) { actionBiquadHandle(s, i); });
            filterSprites_.append(made);
        }
        FilterSprites& fs = filterSprites_[i];
        const QRectF cr = G::curveRect(filters[i].frequency, filters[i].width, W, H, m);
        fs.curve->setRect(cr);
        fs.curveObject = makeCurveObject(filters[i], cr, i == selected, colours);
        // Raised in list order, so a later filter's curve covers an earlier one's.
        fs.curve->bringToFront();
    }
    // A second loop, after all curves have been raised, so that no curve covers a handle.
    for (int i = 0; i < filters.size(); ++i) {
        filterSprites_[i].handle->setRect(G::handleRect(filters[i].frequency, W, H, m));
        filterSprites_[i].handle->bringToFront();
    }
    if (!bgSprite_) {
        bgSprite_ = manager->makeNewSpriteAtBottomForRect(l.background);
        // The bottom sprite draws first: it opens the frame.
        bgSprite_->setDrawCallback([this](PLSprite&, QPainter&) { prepForDrawing(); });
        bgSprite_->setActionCallback([this](PLSprite& s) { actionBgSprite(s); });
    }
    bgSprite_->setRect(l.background);
    // Needed at every layout, since new curves are also made at the bottom and could otherwise
    // draw before the frame is open.
    bgSprite_->sendToBack();
    // The top sprite draws last: it closes the frame.
    resultsSprite_->bringToFront();
}

std::shared_ptr<CMVMTLDrawObject> AAFFTGLView::makeCurveObject(const AAFFTViewSource::Filter& f, const QRectF& r,
                                                               bool selected, const QVariantMap& colours) const
{
    const QVariantMap style = filterStyle(colours, selected);
    const QColor fill = colorAt(style, QStringLiteral("filterCurve"), QColor(90, 120, 200, 90));
    const QColor outline = colorAt(style, QStringLiteral("filterOutline"), QColor(140, 170, 240));
    // Room for 4 * 48 + 8 = 200 vertices, of which the fill strip takes 96; the rest is for the
    // outline.
    auto object = CMVMTLDrawObject::createWithGeometryBufferCount(4 * kCurvePoints + 8, 4 * kCurvePoints + 8);
    // Written as a negation so that NaN is refused as well as zero and below. The object stays
    // empty and the curve draws nothing.
    if (!object || !(f.frequency > 0))
        return object;
    const double m = layoutM_;
    const QRectF backing = localCopies()->localBackingBounds();
    // The frequency axis starts 10 points from the left edge: at a backing width of 1000 and a
    // multiplier of 2 it begins at x = 20 and spans 980.
    const double x0 = 10 * m, w = backing.width() - 10 * m;
    QPointF points[kCurvePoints];
    for (int k = 0; k < kCurvePoints; ++k) {
        // Dividing by 47 for 48 points puts the first sample on the left edge and the last on the
        // right edge.
        const double x = r.left() + r.width() * k / (kCurvePoints - 1);
        const double hz = G::frequencyForX(x, x0, w);
        // A magnitude of 1, at the centre frequency, reaches the far edge of the rectangle; y
        // grows upward here.
        points[k] = QPointF(x, r.y() + bandPassMagnitude(hz, f.frequency, f.width) * r.height());
    }
    encodeFilledCurve(*object, points, kCurvePoints, r.y(), fill, outline);
    return object;
}

// ---------------------------------------------------------------- a frame (draw thread)

void AAFFTGLView::prepForDrawing()
{
    // If the previous frame's results sprite did not run, its hold is still in place and is
    // released before a new one is taken.
    if (frameHold_.owns_lock())
        frameHold_.unlock();
    // Leaving without the hold is what cancels the frame: the other draw callbacks test owns_lock
    // and draw nothing.
    if (deleted() || !doDrawing_.load())
        return;
    frameHold_ = std::unique_lock<std::recursive_mutex>(lock_);
    const auto source = source_.lock();
    if (source) {
        // Copied once per frame, so the sprites drawn after this agree with each other even if the
        // analysis moves on meanwhile.
        frame_ = source->viewFrame();
        frameFilters_ = source->viewFilters();
    } else {
        frameFilters_.clear();
    }
    const int n = int(std::min<qsizetype>(frame_.displayPoints.size(), 128));
    const int b = int(frameFilters_.size());
    // Sized up front from the band and filter counts. With 128 bands and 2 filters that is 112 +
    // 512 + 856 + 24 = 1504 vertices and 140 + 512 + 1 + 862 + 24 = 1539 indices.
    monolithicDrawObj_ = CMVMTLDrawObject::createWithGeometryBufferCount(112 + 4 * n + 428 * b + 24,
                                                                         140 + 4 * n + 1 + 431 * b + 24);
}

void AAFFTGLView::spritesFinishedDrawing(QPainter& painter)
{
    if (monolithicDrawObj_) {
        CMVMTLDrawObjectPainter::paint(painter, *monolithicDrawObj_);
        // Dropped once painted, so a second call in the same frame paints nothing.
        monolithicDrawObj_.reset();
    }
}

void AAFFTGLView::drawBiquadSprite(int index, QPainter& painter)
{
    if (!frameHold_.owns_lock() || index >= filterSprites_.size() || !filterSprites_[index].curveObject)
        return;
    painter.save();
    const QRectF b = localCopies()->localBounds();
    // Maps backing pixels with y up to widget points with y down. In a view 100 points high with a
    // multiplier of 2, y = 50 lands at 100 - 25 = 75.
    painter.translate(0, b.height());
    painter.scale(1 / layoutM_, -1 / layoutM_);
    CMVMTLDrawObjectPainter::paint(painter, *filterSprites_[index].curveObject);
    painter.restore();
}

void AAFFTGLView::drawPeakFrequencySprite(PLSprite& sprite)
{
    if (!frameHold_.owns_lock() || !monolithicDrawObj_)
        return;
    const QVariantMap colours = colors();
    const QRectF R = sprite.rect();
    monolithicDrawObj_->encodeQuad(R, colorAt(colours, QStringLiteral("peakBG"), QColor(30, 30, 34)));
    const double nyq = frame_.hasResults && frame_.sampleRate > 0 ? frame_.sampleRate * 0.5 : G::kDefaultNyquist;
    const double peak = frame_.hasResults ? frame_.peakFrequency : 0.0;
    const QRectF marker = G::peakMarkerRect(peak, nyq, R, layoutM_);
    // A null rectangle means there is no marker to show, and the strip stays plain.
    if (!marker.isNull())
        monolithicDrawObj_->encodeQuad(marker, colorAt(colours, QStringLiteral("peakColor"), QColor(250, 200, 60)));
}

void AAFFTGLView::drawTotalEnergySprite(PLSprite& sprite)
{
    if (!frameHold_.owns_lock() || !monolithicDrawObj_)
        return;
    const QVariantMap colours = colors();
    const QRectF R = sprite.rect();
    monolithicDrawObj_->encodeQuad(R, colorAt(colours, QStringLiteral("peakBG"), QColor(30, 30, 34)));
    const QRectF bar = G::levelBarRect(frame_.audioLevel, R);
    if (bar.height() > 0)
        monolithicDrawObj_->encodeQuad(bar, colorAt(colours, QStringLiteral("peakColor"), QColor(250, 200, 60)));
}

void AAFFTGLView::drawBiquadHandleSprite(PLSprite& sprite, int index)
{
    // The index comes from the last layout, but the filters from this frame's copy, which may be
    // shorter.
    if (!frameHold_.owns_lock() || !monolithicDrawObj_ || index >= frameFilters_.size())
        return;
    const AAFFTViewSource::Filter& f = frameFilters_[index];
    const QVariantMap colours = colors();
    const QVariantMap style = filterStyle(colours, index == selectedFilterIndex_.load());
    const QColor peakColor = colorAt(colours, QStringLiteral("peakColor"), QColor(250, 200, 60));
    const QRectF R = sprite.rect();
    monolithicDrawObj_->encodeQuad(R, colorAt(style, QStringLiteral("filterHandle"), QColor(120, 150, 220)));
    // The finite test comes first because clamp passes NaN through unchanged.
    const double peak = std::clamp(std::isfinite(f.peak) ? f.peak : 0.0, 0.0, 1.0);
    const double hold = std::clamp(std::isfinite(f.displayPeak) ? f.displayPeak : 0.0, 0.0, 1.0);
    if (peak > 0)
        monolithicDrawObj_->encodeQuad(QRectF(R.x(), R.y(), R.width(), R.height() * peak), peakColor);
    // The hold line is 3 pixels high around the held level and is drawn even at zero. In a
    // 40-pixel handle at y = 100, a hold of 0.5 covers 119 to 122.
    monolithicDrawObj_->encodeQuad(QRectF(R.x(), R.y() + R.height() * hold - 1, R.width(), 3), peakColor);
    // Called after the line is encoded from the frame's copy, so this frame has already used the
    // value.
    if (const auto s = source_.lock())
        s->resetDisplayPeak(index);
}

void AAFFTGLView::drawResultsSprite(PLSprite& sprite, QPainter& painter)
{
    if (!frameHold_.owns_lock())
        return;
    const QRectF R = sprite.rect();
    const QVariantMap colours = colors();
    const QColor grid = QColor::fromRgbF(1, 1, 1, 0.2);
    const QColor fill = colorAt(colours, QStringLiteral("waveColor"), QColor(60, 110, 170));
    const QColor outline = colorAt(colours, QStringLiteral("waveOutline"), QColor(140, 190, 250));
    if (monolithicDrawObj_ && !frame_.displayPoints.isEmpty()) {
        // The grid is encoded before the curve, so the curve's fill lies over it. Without display
        // points neither is drawn.
        for (double hz : G::gridFrequencies())
            monolithicDrawObj_->encodeQuad(QRectF(G::xForFrequency(hz, R.x(), R.width()), R.y(), 1, R.height()), grid);
        const int n = int(std::min<qsizetype>(frame_.displayPoints.size(), 128));
        if (n >= 2) {
            // Fixed room for the 128 bands: nothing is allocated per point.
            QPointF line[kMaxCurvePoints];
            for (int k = 0; k < n; ++k) {
                const QPointF& p = frame_.displayPoints[k];
                // A log axis has no place for zero, so such a band is put at the lowest frequency.
                const double hz = p.x() > 0 ? p.x() : G::kMinFrequency;
                const double level = std::clamp(std::isfinite(p.y()) ? p.y() : 0.0, 0.0, 1.0);
                line[k] = QPointF(G::xForFrequencyF(float(hz), float(R.x()), float(R.width())), R.y() + level * R.height());
            }
            // A curve that does not fit is logged and the frame goes on, because the lock must
            // still be released at the end.
            if (!encodeFilledCurve(*monolithicDrawObj_, line, n, R.y(), fill, outline))
                PLLog("ERR: unable to encode audio wave, %s", "drawResultsSprite");
        }
    }
    if (const auto s = source_.lock())
        s->resetDisplayValues();

    // The top sprite: the shared geometry goes over the curves, then the labels.
    painter.save();
    const QRectF b = localCopies()->localBounds();
    const double m = layoutM_;
    painter.translate(0, b.height());
    painter.scale(1 / m, -1 / m);
    spritesFinishedDrawing(painter);
    painter.restore();
    const double HB = b.height() * m;
    // Bounded by both lists: the names come from this frame's copy, the handles from the last
    // layout.
    for (int i = 0; i < frameFilters_.size() && i < filterSprites_.size(); ++i) {
        if (frameFilters_[i].name.isEmpty() || !filterSprites_[i].handle)
            continue;
        DAZezaRozedLabelState s = labelState(frameFilters_[i].name, colours, m);
        // Built once just to measure the text; the label is built again below, when its origin is
        // known.
        const QRectF lr = DAZezaRozedLabelDrawResources(s).labelBoundingRect();
        const QSizeF size(lr.width() * m, lr.height() * m);
        const QPointF o = G::labelOrigin(filterSprites_[i].handle->rect(), size, R, i);
        // The label is drawn upright in the widget's frame: its top-left corner, in points.
        s.origin = QPointF(o.x() / m, (HB - o.y() - size.height()) / m);
        DAZezaRozedLabelDrawResources(s).drawLabel(painter);
    }
    // The hold outlives the callback that took it, so it is released by hand here. A return added
    // between the test at the top and this line would leave callers of pauseDrawing and the
    // setters waiting.
    frameHold_.unlock();
}
