#include "plugins/timing/views/PLWaveformView.h"

#include "platform/sprites/PLSprite.h"
#include "plugins/timing/models/PLWaveform.h"
#include "plugins/timing/models/PLWaveformNode.h"
#include "plugins/timing/views/PLWaveformViewGeometry.h"

#include <QMenu>
#include <QPainter>

namespace G = PLWaveformViewGeometry;

namespace {
const QColor kYellow = QColor::fromRgbF(1, 1, 0, 1);
const QColor kGreen = QColor::fromRgbF(0, 1, 0, 1);
} // namespace

PLWaveformView::PLWaveformView(QWidget* parent)
    : PLWaveformFlippedView<PLSpriteView>(parent),
      core_(PLWaveformViewCore::Kind::Display, this,
            PLWaveformViewCore::Hooks{[this] { markForUpdate(); }, nullptr, [this] { showMenu(); }, nullptr})
{
}

PLWaveformView::PLWaveformView(const std::weak_ptr<WaveformViewDataSourceProtocol>& dataSource, QWidget* parent)
    : PLWaveformView(parent)
{
    core_.setDataSource(dataSource);
}

PLWaveformView::~PLWaveformView()
{
    // The sprites call back into this view.
    prepareToBeDeleted();
}

void PLWaveformView::prepareToBeDeleted()
{
    if (deleted())
        return;
    for (const auto& curve : core_.waveforms())
        if (curve->spriteManager() == spriteManager())
            curve->setSpriteManager(nullptr);
    PLSpriteView::prepareToBeDeleted();
}

void PLWaveformView::setDataSource(const std::weak_ptr<WaveformViewDataSourceProtocol>& dataSource)
{
    core_.setDataSource(dataSource);
    markForUpdate();
}

void PLWaveformView::setDataSource(WaveformViewDataSourceProtocol* dataSource)
{
    core_.setDataSource(dataSource);
    markForUpdate();
}

void PLWaveformView::reloadData()
{
    levelsWidth_ = 28;
    markForUpdate();
}

void PLWaveformView::markForUpdate()
{
    setSpritesNeedUpdate(true);
    update();
}

void PLWaveformView::showMenu()
{
    if (!menu_)
        return;
    menu_->popup(mapToGlobal(flipPoint(lastMouseEvent().position).toPoint()));
}

void PLWaveformView::drawRect(QPainter& painter, const QRectF& dirty)
{
    colors_ = PLWaveform::_waveformColorDict();
    PLSpriteView::drawRect(painter, dirty);
}

void PLWaveformView::updateSprites()
{
    if (deleted())
        return;
    const auto manager = spriteManager();
    if (!manager)
        return;
    const QRectF bounds(0, 0, width(), height());
    QRectF plot = bounds;
    if (core_.dataSource()) {
        PLWaveformViewCore::Layout layout;
        layout.unit = 1;
        layout.levelsWidth = levelsWidth_;
        layout.handleSide = 9;
        layout.snapTolerance = 4.5;
        layout.glDrawing = false;
        layout.curveDraw = [this](PLSprite& s, QPainter& p) { drawCurveSprite(s, p); };
        layout.nodeDraw = [this](PLSprite& s, QPainter& p) { drawNodeSprite(s, p); };
        layout.controlPointDraw = [this](PLSprite& s, QPainter& p) { drawControlPointSprite(s, p); };
        plot = core_.layOutCurves(bounds, layout);
    }
    if (!bgSprite_) {
        bgSprite_ = manager->makeNewSpriteAtBottomForRect(QRectF(0, 0, 1, 1));
        bgSprite_->setDrawCallback([this](PLSprite& s, QPainter& p) { drawBgSprite(s, p); });
        bgSprite_->setActionCallback([this](PLSprite& s) { core_.actionBgSprite(s); });
    }
    bgSprite_->setRect(G::integral(plot));
    bgSprite_->sendToBack();
    if (!levelSprite_) {
        levelSprite_ = manager->makeNewSpriteAtBottomForRect(QRectF(0, 0, 1, 1));
        levelSprite_->setDrawCallback([this](PLSprite& s, QPainter& p) { drawLevelSprite(s, p); });
        levelSprite_->setActionCallback([this](PLSprite& s) { core_.actionLevelSprite(s); });
    }
    levelSprite_->setRect(G::integral(QRectF(0, 0, levelsWidth_, height())));
    levelSprite_->bringToFront();
}

// ---------------------------------------------------------------- drawing (curves' frame)

void PLWaveformView::drawBgSprite(PLSprite& sprite, QPainter& painter)
{
    FlippedPainter flip(painter, height());
    const QRectF r = sprite.rect();
    painter.fillRect(r, PLWaveformViewCore::color(colors_, QStringLiteral("background"), Qt::transparent));
    const auto source = core_.dataSource();
    if (!source)
        return;
    const G::GridLines grid = G::gridLines(r, source->numberOfDivisionsForView(this),
                                           source->numberOfSubdivisionsForView(this), source->numberOfRowsForView(this));
    painter.setPen(QPen(PLWaveformViewCore::color(colors_, QStringLiteral("division"), kYellow), 1));
    painter.drawLines(grid.columns);
    painter.drawLines(grid.rows);
    double x = 0;
    if (G::timeLineX(r, source->timeForWaveform(this), &x)) {
        painter.setPen(QPen(PLWaveformViewCore::color(colors_, QStringLiteral("currentTime"), kGreen), 1));
        painter.drawLine(QLineF(x, r.y(), x, r.y() + r.height()));
    }
}

void PLWaveformView::drawLevelSprite(PLSprite& sprite, QPainter& painter)
{
    FlippedPainter flip(painter, height());
    const QRectF r = sprite.rect();
    painter.fillRect(r, PLWaveformViewCore::color(colors_, QStringLiteral("background"), Qt::transparent));
    const auto curves = core_.waveforms();
    const double t = core_.time();
    QList<double> values;
    for (const auto& curve : curves)
        values.append(curve->evaluateAtTime(t));
    const QList<QRectF> bars = G::displayLevelBars(r, values);
    for (int i = 0; i < bars.size(); ++i) {
        const auto& curve = curves.at(i);
        QColor fill = curve->strokeColor();
        if (!fill.isValid())
            fill = PLWaveformViewCore::color(colors_, QStringLiteral("currentTime"));
        if (fill.isValid())
            painter.fillRect(bars[i], fill);
        const bool inspected = curve->inspected();
        const QColor outline =
            PLWaveformViewCore::color(colors_, inspected ? QStringLiteral("inspectedCurve") : QStringLiteral("division"));
        if (outline.isValid()) {
            painter.setPen(QPen(outline, 1));
            painter.setBrush(Qt::NoBrush);
            painter.drawRect(inspected ? bars[i].adjusted(1, 0, -1, 0) : bars[i]);
        }
    }
}

void PLWaveformView::drawCurveSprite(PLSprite& sprite, QPainter& painter)
{
    auto* curve = static_cast<PLWaveform*>(sprite.NRUserInfo());
    if (!curve || sprite.hidden())
        return;
    FlippedPainter flip(painter, height());
    QColor colour = curve->strokeColor();
    if (!colour.isValid())
        colour = PLWaveformViewCore::color(colors_, QStringLiteral("curve"), PLWaveformViewCore::purple());
    const QPainterPath path = PLWaveformViewCore::curvePath(*curve, sprite.rect());
    const bool inspected = curve->inspected();
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(colour, inspected ? 5 : 1));
    painter.drawPath(path);
    if (inspected) {
        const QColor highlight = PLWaveformViewCore::color(colors_, QStringLiteral("inspectedCurve"));
        if (highlight.isValid()) {
            painter.setPen(QPen(highlight, 1));
            painter.drawPath(path);
        }
    }
}

void PLWaveformView::drawNodeSprite(PLSprite& sprite, QPainter& painter)
{
    auto* node = static_cast<PLWaveformNode*>(sprite.NRUserInfo());
    if (!node || sprite.hidden())
        return;
    const auto curve = node->waveform();
    FlippedPainter flip(painter, height());
    const QColor purple = PLWaveformViewCore::purple();
    const QColor fill = curve && curve->inspected()
        ? PLWaveformViewCore::color(colors_, QStringLiteral("handleFill"), purple)
        : PLWaveformViewCore::color(colors_, QStringLiteral("curve"), purple);
    painter.fillRect(sprite.rect(), fill);
    painter.setPen(QPen(PLWaveformViewCore::color(colors_, QStringLiteral("handleStroke"), fill), 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(sprite.rect());
}

void PLWaveformView::drawControlPointSprite(PLSprite& sprite, QPainter& painter)
{
    auto* node = static_cast<PLWaveformNode*>(sprite.NRUserInfo());
    if (!node || sprite.hidden() || !node->useControlPoint())
        return;
    const auto curve = node->waveform();
    FlippedPainter flip(painter, height());
    const QColor purple = PLWaveformViewCore::purple();
    const QColor colour = curve && curve->inspected()
        ? PLWaveformViewCore::color(colors_, QStringLiteral("controlPointFill"), purple)
        : PLWaveformViewCore::color(colors_, QStringLiteral("curve"), purple);
    const QRectF q = bgSprite_ ? bgSprite_->rect() : QRectF();
    const QPointF p = node->point();
    const QRectF r = sprite.rect();
    painter.setPen(QPen(colour, 1));
    painter.drawLine(QPointF(p.x() * q.width() + q.x(), p.y() * q.height()), r.center());
    painter.setBrush(colour);
    painter.setPen(Qt::NoPen);
    painter.drawEllipse(r);
    const QColor stroke = PLWaveformViewCore::color(colors_, QStringLiteral("handleStroke"));
    if (stroke.isValid()) {
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(stroke, 1));
        painter.drawEllipse(r);
    }
}
