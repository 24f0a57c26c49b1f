/*
 * Draws an editable set of timing curves, with grid, level meters, label and handles, and takes
 * curve snapshots dropped on it. Changes on the main thread end in markForUpdate();
 * updateSprites() then lays out the sprites and caches each curve's line, and drawPass(), called
 * by the background sprite, paints the picture from them. drawLock_ keeps layout, painting and
 * teardown apart, colorLock_ guards the copy of the theme, and atomic flags carry the pause, drag
 * and drop states. core_ handles the curves' layout and the sprites' mouse actions and calls back
 * through the hooks given in the constructor.
 */
#include "plugins/timing/views/PLWaveformGLView.h"

#include "control/routing/BoolNodeReceiver.h"
#include "control/routing/DataSourceDrag.h"
#include "control/routing/FloatNodeReceiver.h"
#include "platform/foundation/MainThread.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/PLLog.h"
#include "platform/foundation/PLPropertyList.h"
#include "platform/sprites/PLSprite.h"
#include "plugins/timing/models/PLWaveform.h"
#include "plugins/timing/models/PLWaveformNode.h"
#include "plugins/timing/views/PLWaveformViewGeometry.h"
#include "ui/controls/render-views/DAZezaRozedLabel.h"

#include <QDragEnterEvent>
#include <QMenu>
#include <QMimeData>
#include <QPainter>

#include <cmath>

namespace G = PLWaveformViewGeometry;

namespace {
const QColor kYellow = QColor::fromRgbF(1, 1, 0, 1);
const QColor kGreen = QColor::fromRgbF(0, 1, 0, 1);
const QColor kRed = QColor::fromRgbF(1, 0, 0, 1);

// The label: "Helvetica" at 10 points, white on black at alpha 0.1, no outline, 1 by 1 inside,
// unless the theme's "textAttribs" name a font and a colour.
DAZezaRozedLabelState labelState(const QString& text, const QVariantMap& colours, double m)
{
    // updateSprites() measures with this state and drawPass() draws with it. Both must use the
    // same font and padding, or the text would not fit its sprite's rectangle.
    DAZezaRozedLabelState s;
    s.text = text;
    s.font = QFont(QStringLiteral("Helvetica"));
    s.font.setPointSizeF(10);
    s.fgColors = {1, 1, 1, 1};
    s.bgColors = {0, 0, 0, 0.1};
    s.strokeColors = {0, 0, 0, 0};
    s.padding = QSizeF(1, 1);
    s.backingMultiplier = m;
    const QVariantMap attribs = colours.value(QStringLiteral("textAttribs")).toMap();
    if (attribs.value(QStringLiteral("NSFont")).canConvert<QFont>())
        s.font = attribs.value(QStringLiteral("NSFont")).value<QFont>();
    if (attribs.value(QStringLiteral("NSColor")).canConvert<QColor>()) {
        const QColor c = attribs.value(QStringLiteral("NSColor")).value<QColor>();
        if (c.isValid())
            s.fgColors = {c.redF(), c.greenF(), c.blueF(), c.alphaF()};
    }
    return s;
}
} // namespace

PLWaveformGLView::PLWaveformGLView(QWidget* parent, PLSecondsClock clock)
    : PLWaveformFlippedView<ThreadedCallbackSpriteMTLView>(parent, std::move(clock)),
      core_(PLWaveformViewCore::Kind::Editor, this,
            PLWaveformViewCore::Hooks{[this] { markForUpdate(); },
                                      [this](const QString& path) { beginDataSourceDragWithPath(path); },
                                      [this] { showContextualMenu(); },
                                      [this] { return actingAsDSDragSource_.load(); }})
{
    // The LFO curves' drag type is the only one taken.
    setAcceptDrops(true);
    colorDictDidChange();
    // The handler captures this, and the token kept in colorObserver_ ends the observation at
    // teardown. The deleted() test covers a post handled after that point.
    colorObserver_ = PLObserverToken(NotificationCenter::defaultCenter().addMainThreadObserver(
        QString::fromLatin1(PLWaveform::kRedrawNotification), nullptr, [this](const PLNotification&) {
            if (!deleted())
                colorDictDidChange();
        }));
}

PLWaveformGLView::PLWaveformGLView(const std::weak_ptr<WaveformViewDataSourceProtocol>& dataSource, QWidget* parent,
                                   PLSecondsClock clock)
    : PLWaveformGLView(parent, std::move(clock))
{
    core_.setDataSource(dataSource);
}

PLWaveformGLView::~PLWaveformGLView()
{
    // The sprites call back into this view: no pass may run while it is torn down.
    prepareToBeDeleted();
}

// Ends drawing and cuts the ties to the curves. It can run more than once, since the destructor
// calls it too; the deleted() test makes a second call do nothing.
void PLWaveformGLView::prepareToBeDeleted()
{
    if (deleted())
        return;
    colorObserver_ = PLObserverToken();
    ThreadedCallbackSpriteMTLView::prepareToBeDeleted();
    // Taken after the base class has shut down, this waits for a layout or pass still running;
    // later ones return at their own deleted() test.
    std::lock_guard g(drawLock_);
    // The curves can outlive the view. Only those still bound to this view's sprite manager are
    // released, so a curve that another view has taken over keeps that view's manager.
    for (const auto& curve : core_.waveforms())
        if (curve->spriteManager() == spriteManager())
            curve->setSpriteManager(nullptr);
}

// The source comes as a weak pointer, so the view is not its owner, and each use below tests for
// null first.
void PLWaveformGLView::setDataSource(const std::weak_ptr<WaveformViewDataSourceProtocol>& dataSource)
{
    core_.setDataSource(dataSource);
    markForUpdate();
}

void PLWaveformGLView::reloadData() { markForUpdate(); }

void PLWaveformGLView::markForUpdate()
{
    // The flag asks for a new layout and update() for a repaint; a repaint alone would show the
    // old geometry.
    setSpritesNeedUpdate(true);
    update();
}

void PLWaveformGLView::pauseDrawing()
{
    // The flag has to fall before the lock is taken: a pass that starts later sees it and returns.
    // In the other order a new pass could start between the two steps.
    doDrawing_.store(false);
    // Returns once a pass in flight has ended.
    std::lock_guard g(drawLock_);
}

void PLWaveformGLView::resumeDrawing()
{
    doDrawing_.store(true);
    markForUpdate();
}

void PLWaveformGLView::resizeEvent(QResizeEvent* e)
{
    PLWaveformFlippedView<ThreadedCallbackSpriteMTLView>::resizeEvent(e);
    markForUpdate();
}

void PLWaveformGLView::colorDictDidChange()
{
    QVariantMap dict = PLWaveform::_waveformColorDict();
    // Read now, because the dictionary is moved from a few lines below.
    const QColor bg = PLWaveformViewCore::color(dict, QStringLiteral("background"));
    {
        std::lock_guard g(colorLock_);
        colors_ = std::move(dict);
    }
    if (bg.isValid())
        setClearColor(bg);
    markForUpdate();
}

// Returns a copy, so a caller on the draw thread can work through one theme while the main thread
// replaces it. The lock is held only for the copy.
QVariantMap PLWaveformGLView::colors() const
{
    std::lock_guard g(colorLock_);
    return colors_;
}

void PLWaveformGLView::showContextualMenu()
{
    if (!waveformContextualMenu_)
        return;
    // Mouse positions are recorded in the curves' frame, y up, while mapToGlobal() wants Qt's
    // frame, y down. In a view 200 high a press at y 150 flips back to 50.
    waveformContextualMenu_->popup(mapToGlobal(flipPoint(lastMouseEvent().position).toPoint()));
}

// Right-button drags reach the sprite that took the press (the sprite manager routes left ones).
void PLWaveformGLView::mouseMoveEvent(QMouseEvent* e)
{
    PLWaveformFlippedView<ThreadedCallbackSpriteMTLView>::mouseMoveEvent(e);
    if (!mouseIsDown() || mouseDownEventType() != MouseRightDown || deleted())
        return;
    const auto manager = spriteManager();
    const auto sprite = manager ? manager->spriteInUse() : nullptr;
    // The base class worked on a flipped copy; e itself is still in Qt's frame, so its position is
    // flipped here before the sprite gets it.
    if (sprite)
        sprite->receivedEvent(PLSprite::ActionDrag, flipPoint(e->position()), mouseDownModifierFlags());
}

// ---------------------------------------------------------------- layout (draw thread)

void PLWaveformGLView::updateSprites()
{
    std::lock_guard g(drawLock_);
    if (deleted() || !doDrawing_.load())
        return;
    const auto manager = spriteManager();
    if (!manager)
        return;
    // The draw thread uses this copy of the bounds because the widget's own geometry belongs to
    // the main thread.
    const QRectF bounds = localCopies()->localBounds();
    const double W = bounds.width();
    const double H = bounds.height();
    const double m = 1.0;   // sprites, hits and drawing are in the widget's logical pixels
    const auto source = core_.dataSource();
    QRectF plot(0, 0, W, H);
    if (source) {
        PLWaveformViewCore::Layout layout;
        layout.unit = m;
        layout.levelsWidth = kLevelsWidth;
        layout.handleSide = 9 * m;
        layout.snapTolerance = 9 * m / 2;
        layout.glDrawing = true;
        plot = core_.layOutCurves(QRectF(0, 0, W, H), layout);
    }
    // Rebuilt at each layout, in the coordinates of the plot just laid out. Each line is kept with
    // a weak pointer to its curve, so the cache does not prolong a curve's life.
    lines_.clear();
    for (const auto& curve : core_.waveforms())
        lines_.append({curve, PLWaveformViewCore::curveLine(*curve, core_.plotArea(), 0.5)});
    if (!bgSprite_) {
        bgSprite_ = manager->makeNewSpriteAtBottomForRect(QRectF(0, 0, 1, 1));
        // The background sprite draws the whole pass: grid, meters and label, then the curves,
        // then time line, diamonds, handles and drop highlight. Every other sprite draws nothing.
        bgSprite_->setDrawCallback([this](PLSprite&, QPainter& p) { drawPass(p, localCopies()->localBounds()); });
        bgSprite_->setActionCallback([this](PLSprite& s) { core_.actionBgSprite(s); });
    }
    bgSprite_->setRect(G::integral(plot));
    // The stacking order matters for mouse hits even though only this sprite draws: the background
    // lies at the bottom, the level strip and a visible label at the front.
    bgSprite_->sendToBack();
    if (!levelSprite_) {
        levelSprite_ = manager->makeNewSpriteAtBottomForRect(QRectF(0, 0, 1, 1));
        levelSprite_->setActionCallback([this](PLSprite& s) { core_.actionLevelSprite(s); });
    }
    levelSprite_->setRect(G::integral(QRectF(0, 0, kLevelsWidth * m, H)));
    levelSprite_->bringToFront();
    if (!textSprite_)
        textSprite_ = manager->makeNewSpriteAtBottomForRect(QRectF(0, 0, 1, 1));
    const QString text = source ? source->labelString() : QString();
    // Null and empty differ here: a null string hides the label, while an empty one that is not
    // null still shows it.
    if (text.isNull()) {
        labelText_ = QStringLiteral(" ");
        textSprite_->setHidden(true);
        textSprite_->sendToBack();
    } else {
        labelText_ = text;
        textSprite_->setHidden(false);
        const QRectF lr = DAZezaRozedLabelDrawResources(labelState(text, colors(), m)).labelBoundingRect();
        textSprite_->setRect(G::labelRect(kLevelsWidth, W, H, m, lr.width() * m, lr.height() * m));
        textSprite_->bringToFront();
    }
}

// ---------------------------------------------------------------- the pass (draw thread)

void PLWaveformGLView::drawPass(QPainter& painter, const QRectF& bounds)
{
    // The same lock as in updateSprites(), so the sprite rectangles and cached lines read below
    // come from one complete layout.
    std::lock_guard g(drawLock_);
    if (deleted() || !doDrawing_.load() || !bgSprite_)
        return;
    const double H = bounds.height();
    const QVariantMap colours = colors();
    const auto curves = core_.waveforms();
    // Read once per pass, so meters, time line and diamonds all show the same moment.
    const double t = core_.time();
    const QRectF bg = bgSprite_->rect();
    const QRectF level = levelSprite_ ? levelSprite_->rect() : QRectF();
    {
        // The block ends the flip before the label is drawn; under a flipped painter its text
        // would come out upside down.
        FlippedPainter flip(painter, H);
        drawBackground(painter, bg, level, curves, t, colours);
    }
    // The label, upright: its sprite's rectangle turned to Qt's frame.
    if (textSprite_ && !textSprite_->hidden()) {
        const QRectF r = textSprite_->rect();
        DAZezaRozedLabelState s = labelState(labelText_, colours, 1.0);
        // The sprite's y is its lower edge measured from the bottom, while Qt wants the top edge
        // measured from the top. With H 200, y 150 and height 20 the label starts at 200 - 150 -
        // 20 = 30.
        s.origin = QPointF(r.x(), H - r.y() - r.height());
        DAZezaRozedLabelDrawResources(s).drawLabel(painter);
    }
    FlippedPainter flip(painter, H);
    const QRectF plot = core_.plotArea();
    const QColor highlight = PLWaveformViewCore::color(colours, QStringLiteral("inspectedCurve"));
    for (const auto& curve : curves) {
        if (!curve->visible())
            continue;
        QColor colour = curve->strokeColor();
        if (!colour.isValid())
            colour = PLWaveformViewCore::color(colours, QStringLiteral("curve"), PLWaveformViewCore::purple());
        QPolygonF line;
        bool found = false;
        for (const auto& [weak, cached] : lines_) {
            if (weak.lock() == curve) {
                line = cached;
                found = true;
                break;
            }
        }
        // A curve added since the last layout has no cached line yet, so one is computed for this
        // pass.
        if (!found)
            line = PLWaveformViewCore::curveLine(*curve, plot, 0.5);
        if (curve->inspected()) {
            painter.setPen(QPen(colour, 5, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
            painter.drawPolyline(line);
            if (highlight.isValid()) {
                painter.setPen(QPen(highlight, 1));
                painter.drawPolyline(line);
            }
        } else {
            painter.setPen(QPen(colour, 1));
            painter.drawPolyline(line);
        }
    }
    drawForeground(painter, bg, curves, t, colours);
}

void PLWaveformGLView::drawBackground(QPainter& painter, const QRectF& bg, const QRectF& level,
                                      const QList<std::shared_ptr<PLWaveform>>& curves, double t,
                                      const QVariantMap& colours)
{
    const auto source = core_.dataSource();
    if (source) {
        const G::GridLines grid = G::gridLines(bg, source->numberOfDivisionsForView(this),
                                               source->numberOfSubdivisionsForView(this), source->numberOfRowsForView(this));
        painter.setPen(QPen(PLWaveformViewCore::color(colours, QStringLiteral("division"), kYellow), 1));
        painter.drawLines(grid.columns);
        painter.drawLines(grid.rows);
    }
    const QColor bgColour = PLWaveformViewCore::color(colours, QStringLiteral("background"));
    if (bgColour.isValid())
        painter.fillRect(level, bgColour);
    QList<double> values;
    values.reserve(curves.size());
    // Hidden curves are measured too: the loop below pairs bar i with curve i, so skipping one
    // here would shift the colours.
    for (const auto& curve : curves)
        values.append(curve->evaluateAtTime(t));
    const QList<G::LevelBar> bars = G::editorLevelBars(level, values);
    const QColor levelFill = PLWaveformViewCore::color(colours, QStringLiteral("levelFill"));
    const QColor selectedFill = PLWaveformViewCore::color(colours, QStringLiteral("levelSelectedFill"));
    for (int i = 0; i < bars.size(); ++i) {
        const QColor fill = curves.at(i)->inspected() ? selectedFill : levelFill;
        // The two level colours have no fallback: without a theme entry the fill or the outline is
        // left out. The outline uses levelFill even for an inspected curve.
        if (fill.isValid())
            painter.fillRect(bars[i].fill, fill);
        if (levelFill.isValid()) {
            painter.setPen(QPen(levelFill, 1));
            painter.setBrush(Qt::NoBrush);
            painter.drawRect(bars[i].outline);
        }
    }
}

void PLWaveformGLView::drawForeground(QPainter& painter, const QRectF& bg, const QList<std::shared_ptr<PLWaveform>>& curves,
                                      double t, const QVariantMap& colours)
{
    const auto source = core_.dataSource();
    double x = 0;
    if (source && G::timeLineX(bg, t, &x)) {
        const QColor timeColour = PLWaveformViewCore::color(colours, QStringLiteral("currentTime"), kGreen);
        painter.setPen(QPen(timeColour, 1));
        painter.drawLine(QLineF(x, bg.y(), x, bg.y() + bg.height()));
        painter.setPen(Qt::NoPen);
        painter.setBrush(timeColour);
        for (const auto& curve : curves) {
            if (!curve->visible() || curve->recording())
                continue;
            const double v = curve->evaluateAtTime(t);
            // The value is scaled from the bottom up: at 0.25 in a plot 200 high the centre is at
            // 50, with the diamond's tips at 46 and 54.
            const double cy = v * bg.height();
            const QPointF diamond[4] = {{x, cy - 4}, {x + 4, cy}, {x, cy + 4}, {x - 4, cy}};
            painter.drawPolygon(diamond, 4);
        }
    }
    // Handles: the control point under its node, the first node frontmost.
    const QColor purple = PLWaveformViewCore::purple();
    const QColor handleStroke = PLWaveformViewCore::color(colours, QStringLiteral("handleStroke"));
    for (const auto& curve : curves) {
        const bool inspected = curve->inspected();
        const auto nodes = curve->pointsArray().lockCreateArrayCopy();
        for (auto it = nodes.crbegin(); it != nodes.crend(); ++it) {
            const auto& node = *it;
            const auto cs = node->controlPointSprite();
            if (cs && !cs->hidden() && node->useControlPoint()) {
                const QColor c = inspected ? PLWaveformViewCore::color(colours, QStringLiteral("controlPointFill"), purple)
                                           : PLWaveformViewCore::color(colours, QStringLiteral("curve"), purple);
                const QRectF r = cs->rect();
                const QPointF p = node->point();
                painter.setPen(QPen(c, 1));
                // The stem joins node and control point. The node's coordinates are fractions of
                // the plot: x 0.5 in a plot 300 wide starting at 20 gives 0.5 * 300 + 20 = 170.
                painter.drawLine(QPointF(p.x() * bg.width() + bg.x(), p.y() * bg.height()), r.center());
                const QPointF d[4] = {{r.center().x(), r.top()}, {r.right(), r.center().y()},
                                      {r.center().x(), r.bottom()}, {r.left(), r.center().y()}};
                painter.setPen(Qt::NoPen);
                painter.setBrush(c);
                painter.drawPolygon(d, 4);
                if (handleStroke.isValid()) {
                    painter.setPen(QPen(handleStroke, 1));
                    painter.setBrush(Qt::NoBrush);
                    painter.drawPolygon(d, 4);
                }
            }
            const auto ps = node->pointSprite();
            if (ps && !ps->hidden()) {
                const QColor fill = inspected ? PLWaveformViewCore::color(colours, QStringLiteral("handleFill"), purple)
                                              : PLWaveformViewCore::color(colours, QStringLiteral("curve"), purple);
                painter.fillRect(ps->rect(), fill);
                painter.setPen(QPen(handleStroke.isValid() ? handleStroke : fill, 1));
                painter.setBrush(Qt::NoBrush);
                painter.drawRect(ps->rect());
            }
        }
    }
    if (source && acceptingDrop_.load()) {
        painter.setPen(QPen(kRed, 4));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(bg);
    }
}

// ---------------------------------------------------------------- data-source drag (main)

QVariantMap PLWaveformGLView::dataSourceDragDict(const QString& path)
{
    // The same path goes out in two forms, keyed by receiver class, so that a target can take the
    // one that suits its kind.
    QVariantMap boolSnap = BoolNodeReceiver::createGenericValFromInputSnapshot();
    boolSnap.insert(QStringLiteral("src"), path);
    QVariantMap floatSnap = FloatNodeReceiver::createGenericSnapshot();
    floatSnap.insert(QStringLiteral("src"), path);
    return {{QStringLiteral("BoolNodeReceiver"), boolSnap}, {QStringLiteral("FloatNodeReceiver"), floatSnap}};
}

void PLWaveformGLView::beginDataSourceDragWithPath(const QString& path)
{
    // exchange() tests and sets the flag in one step, so a second call during a drag returns here.
    // It comes last in the condition: a call refused for an empty path must not leave the flag
    // set.
    if (deleted() || path.isEmpty() || actingAsDSDragSource_.exchange(true))
        return;
    const auto manager = spriteManager();
    const auto sprite = manager ? manager->spriteInUse() : nullptr;
    // The drag starts where the button went down, not where the pointer has got to. With no sprite
    // in use the last mouse position serves.
    const QPointF start = mapToGlobal(flipPoint(sprite ? sprite->mouseDownCoords() : lastMouseEvent().position));
    DataSourceDrag::runSession(this, dataSourceDragDict(path), start,
                               "-[PLWaveformGLView beginDataSourceDragWithPath:]");
    endDataSourceDrag();
    // Lets go of the sprite that began the drag, so later moves are not sent to it.
    if (manager)
        manager->setSpriteInUse(nullptr);
}

void PLWaveformGLView::endDataSourceDrag()
{
    if (deleted())
        return;
    actingAsDSDragSource_.store(false);
}

// ---------------------------------------------------------------- drops (main)

QByteArray PLWaveformGLView::encodeLFODragPayload(const QVariantList& snapshots)
{
    return PLPropertyList::write(snapshots, PLPropertyListFormat::Binary);
}

// All or nothing: empty data, a root that is no list, or a single entry that is no map gives
// nullopt. An empty list is valid and adds nothing.
std::optional<QVariantList> PLWaveformGLView::decodeLFODragPayload(const QByteArray& data)
{
    if (data.isEmpty())
        return std::nullopt;
    const QVariant root = PLPropertyList::read(data);
    if (root.typeId() != QMetaType::QVariantList)
        return std::nullopt;
    const QVariantList list = root.toList();
    for (const QVariant& v : list)
        if (v.typeId() != QMetaType::QVariantMap)
            return std::nullopt;
    return list;
}

// True means the payload was well formed. Without a source it is still accepted, though no curve
// is added.
bool PLWaveformGLView::performDrop(const QMimeData* mime)
{
    if (!mime || deleted() || !mime->hasFormat(QString::fromLatin1(kLFODragType)))
        return false;
    const auto snapshots = decodeLFODragPayload(mime->data(QString::fromLatin1(kLFODragType)));
    if (!snapshots) {
        PLLog("\t\terr: refused a drop that is no array of curve snapshots in %s",
              "-[PLWaveformGLView performDragOperation:]");
        return false;
    }
    if (const auto source = core_.dataSource()) {
        for (const QVariant& snapshot : *snapshots)
            source->addWaveformFromSnapshot(snapshot.toMap());
        markForUpdate();
    }
    return true;
}

void PLWaveformGLView::dragEnterEvent(QDragEnterEvent* e)
{
    // Qt sends no move or drop events for a drag ignored here, so dragMoveEvent() can accept
    // without testing the type again.
    if (!e->mimeData() || !e->mimeData()->hasFormat(QString::fromLatin1(kLFODragType))) {
        e->ignore();
        return;
    }
    acceptingDrop_.store(true);
    markForUpdate();
    e->acceptProposedAction();
}

void PLWaveformGLView::dragMoveEvent(QDragMoveEvent* e) { e->acceptProposedAction(); }

void PLWaveformGLView::dragLeaveEvent(QDragLeaveEvent*)
{
    acceptingDrop_.store(false);
    markForUpdate();
}

void PLWaveformGLView::dropEvent(QDropEvent* e)
{
    const bool taken = performDrop(e->mimeData());
    // Qt sends no leave event after a drop, so the highlight is switched off here, whether or not
    // the drop was taken.
    acceptingDrop_.store(false);
    markForUpdate();
    if (taken)
        e->acceptProposedAction();
    else
        e->ignore();
}
