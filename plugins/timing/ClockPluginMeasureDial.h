#pragma once
// The display of a Clock plugin's panel: on the right a round dial that empties clockwise through
// each measure and shows red for the first two draws of a new measure; on the left the bar
// position ("measure : beat : subdivision") at the top and the running time
// ("hh:mm:ss.ff") at the bottom. A right-button drag on it drags the clock's measure-position
// data source (a bool and a float receiver bound to it).
//
// Threads: made, shown and torn down on main (the drag too). setCurrentPosition and setSMPTE come
// from any thread (the control tick, MIDI threads, main) and only copy under valLock_; the shared
// sprite draw thread draws, reading them under the same lock. redrawCount_ is the draw thread's.
#include "ui/controls/render-views/ThreadedCallbackSpriteMTLView.h"

#include <QColor>
#include <QFont>
#include <QList>
#include <QPointF>
#include <QRectF>
#include <QString>

#include <memory>
#include <mutex>

class ClockPlugin;
class PLSprite;

// The dial's shapes in a frame of their own (y up, degrees counter-clockwise from +x).
namespace ClockDialGeometry {
struct Mesh {
    QList<QPointF> vertices;
    QList<int> indices;   // triangles
};
// Centre and radius for a dial drawn in `rect`: half the smaller side, less 1.
QPointF centre(const QRectF& rect);
double radius(const QRectF& rect);
// Twelve triangles round the centre.
Mesh disc(const QRectF& rect);
// The angles of the wedge for position p (0...1, clamped): from 90 + 12 * q down in 18-degree
// steps to the first not above 108, then 90.
QList<double> wedgeAngles(double position);
// Centre first, then a vertex per angle; triangles (0, k, k + 1) along the series.
Mesh wedge(const QRectF& rect, double position);
} // namespace ClockDialGeometry

// The wedge colour: a position below the last one starts a new measure, whose first two draws
// are red; then dark blue.
class ClockDialWedgeColour {
public:
    QColor colourFor(double position, double lastPosition);
    int redrawCount() const { return redrawCount_; }

private:
    int redrawCount_ = 0;
};

QString ClockDialBarText(qint64 measure, qint64 beat, qint64 subdivision);
QString ClockDialTimeText(qint64 hours, qint64 minutes, qint64 seconds, qint64 frames);

class ClockPluginMeasureDial : public ThreadedCallbackSpriteMTLView {
public:
    explicit ClockPluginMeasureDial(QWidget* parent = nullptr, PLSecondsClock clock = {});
    ~ClockPluginMeasureDial() override;

    void setClock(const std::shared_ptr<ClockPlugin>& clock) { clock_ = clock; }

    // Any thread.
    void setCurrentPosition(double position, qint64 measure, qint32 beat, qint32 subdivision);
    void setSMPTE(qint32 hours, qint32 minutes, qint32 seconds, qint32 frames);
    double lastPosition() const;
    double currentPosition() const;
    QString barText() const;
    QString timeText() const;

    // The drag payload: a bool receiver passing its input on and a float receiver, both bound to
    // the clock's measure-position data source. Empty without a clock.
    QVariantMap dataSourceDragDict() const;
    // Main thread; nothing when deleted or while a drag from this view runs.
    void beginDataSourceDrag();
    void endDataSourceDrag();
    bool actingAsDSDragSource() const;

    // Main thread: takes the label font and colour from the nearest theme supplier (the view's
    // own font and text colour when it has none).
    void formatSupplierMayHaveChanged();

    void prepareToBeDeleted() override;

protected:
    void updateSprites() override;
    void showEvent(QShowEvent* event) override;

private:
    void drawBgSprite(PLSprite& sprite, QPainter& painter);
    void bgSpriteAction(PLSprite& sprite);
    void drawDialInRect(QPainter& painter, const QRectF& rect, double height);
    void drawText(QPainter& painter, double height);

    std::weak_ptr<ClockPlugin> clock_;
    std::weak_ptr<PLSprite> bgSprite_;

    mutable std::mutex valLock_;   // a leaf
    double currentPosition_ = 0;
    double lastPosition_ = 0;
    qint64 measureCount_ = 0;
    qint64 beatCount_ = 0;
    qint64 subdivisionCount_ = 0;
    qint64 hours_ = 0;
    qint64 minutes_ = 0;
    qint64 seconds_ = 0;
    qint64 frames_ = 0;
    bool haveLabelAttribs_ = false;
    QFont labelFont_;
    QColor labelColour_;

    ClockDialWedgeColour wedgeColour_;   // draw thread

    mutable std::mutex dragSourceLock_;   // a leaf
    bool actingAsDSDragSource_ = false;
};
