#pragma once
// The curve editor: every curve its data source lists over one grid, with a time line and a
// diamond where each curve crosses it, a strip of level meters at the left (one bar per curve,
// its value at the current time), the handles of the inspected curve and a label at the top left.
// Nodes and control points are added, moved, snapped and deleted with the mouse; a right-button
// drag from a curve drags it out as a data source (a bool and a float receiver bound to its
// address); curve snapshots dropped in as "lfodragtype" (a property list: an array of
// dictionaries) are handed to the data source. The rules it shares with the display view live in
// PLWaveformViewCore.
//
// Place it like any widget and give it its data source (held weakly):
//     auto* editor = new PLWaveformGLView(dataSource, parent);
//     editor->setWaveformContextualMenu(menu);   // optional, shown on a right-button release
//     editor->reloadData();                      // after a curve changes (waveformDidChange)
//     editor->pauseDrawing(); /* change the set of curves */ editor->resumeDrawing();
//
// Threads: a widget of the threaded family: made, shown, acted on and torn down on main; the
// shared sprite draw thread lays out and draws it under drawLock_ (recursive), asking the data
// source for the curves, grid, time and label there. The colours are copied on main (at set-up
// and on "PLRedrawWaveformNotification") for the draw thread to read.
#include "platform/foundation/PLObserverToken.h"
#include "plugins/timing/views/PLWaveformFlippedView.h"
#include "plugins/timing/views/PLWaveformViewCore.h"
#include "ui/controls/render-views/ThreadedCallbackSpriteMTLView.h"

#include <QPointer>
#include <QVariantList>

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>

#include <QMenu>

class PLWaveformGLView : public PLWaveformFlippedView<ThreadedCallbackSpriteMTLView> {
public:
    static constexpr const char* kLFODragType = "lfodragtype";

    explicit PLWaveformGLView(QWidget* parent = nullptr, PLSecondsClock clock = {});
    PLWaveformGLView(const std::weak_ptr<WaveformViewDataSourceProtocol>& dataSource, QWidget* parent = nullptr,
                     PLSecondsClock clock = {});
    ~PLWaveformGLView() override;

    void setDataSource(const std::weak_ptr<WaveformViewDataSourceProtocol>& dataSource);
    std::shared_ptr<WaveformViewDataSourceProtocol> dataSource() const { return core_.dataSource(); }
    void setWaveformContextualMenu(QMenu* menu) { waveformContextualMenu_ = menu; }
    QMenu* waveformContextualMenu() const { return waveformContextualMenu_; }

    // Sprites laid out again at the next pass, and a pass asked for.
    void reloadData();
    // Bracket every change to the set of curves: pause returns once a pass in flight has ended.
    void pauseDrawing();
    void resumeDrawing();
    bool drawingPaused() const { return !doDrawing_.load(); }

    std::shared_ptr<PLWaveformNode> selectedNode() const { return core_.selectedNode(); }
    void setSelectedNode(const std::shared_ptr<PLWaveformNode>& node) { core_.setSelectedNode(node); }
    double levelsWidth() const { return kLevelsWidth; }
    double snapTolerance() const { return core_.snapTolerance(); }
    // Curves' frame (y up).
    QPointF snapPointToGrid(const QPointF& point, const QRectF& rect) const { return core_.snapPointToGrid(point, rect); }
    QRectF plotArea() const { return core_.plotArea(); }
    bool acceptingDrop() const { return acceptingDrop_.load(); }
    bool actingAsDSDragSource() const { return actingAsDSDragSource_.load(); }

    // ---- drag and drop
    // The data-source payload for a curve's address: {"BoolNodeReceiver", "FloatNodeReceiver"}
    // snapshots whose "src" is the path.
    static QVariantMap dataSourceDragDict(const QString& path);
    void beginDataSourceDragWithPath(const QString& path);
    void endDataSourceDrag();
    // The "lfodragtype" codec: an array of curve snapshots as a binary property list; decoding
    // answers none unless the data is a property list whose root is an array of dictionaries.
    static QByteArray encodeLFODragPayload(const QVariantList& snapshots);
    static std::optional<QVariantList> decodeLFODragPayload(const QByteArray& data);
    // The drop itself: true when the mime data carries a well-formed "lfodragtype" array, whose
    // snapshots then go to the data source in order.
    bool performDrop(const QMimeData* mime);

    // ---- drawing (the draw thread; also what the benchmark times)
    // One whole pass into `painter` for view bounds `bounds` (Qt frame).
    void drawPass(QPainter& painter, const QRectF& bounds);

    void prepareToBeDeleted() override;

protected:
    void updateSprites() override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void dragEnterEvent(QDragEnterEvent* e) override;
    void dragMoveEvent(QDragMoveEvent* e) override;
    void dragLeaveEvent(QDragLeaveEvent* e) override;
    void dropEvent(QDropEvent* e) override;

private:
    static constexpr double kLevelsWidth = 28;

    void colorDictDidChange();
    void markForUpdate();
    void showContextualMenu();
    QVariantMap colors() const;
    void drawBackground(QPainter& painter, const QRectF& bg, const QRectF& level, const QList<std::shared_ptr<PLWaveform>>& curves,
                        double t, const QVariantMap& colours);
    void drawForeground(QPainter& painter, const QRectF& bg, const QList<std::shared_ptr<PLWaveform>>& curves, double t,
                        const QVariantMap& colours);

    PLWaveformViewCore core_;
    std::recursive_mutex drawLock_;   // held for a layout and for a pass
    std::atomic<bool> doDrawing_{true};
    std::atomic<bool> acceptingDrop_{false};
    std::atomic<bool> actingAsDSDragSource_{false};
    QPointer<QMenu> waveformContextualMenu_;
    PLObserverToken colorObserver_;

    // Draw thread (under drawLock_): the sprites and the label.
    std::shared_ptr<PLSprite> bgSprite_;
    std::shared_ptr<PLSprite> levelSprite_;
    std::shared_ptr<PLSprite> textSprite_;
    QString labelText_;
    // The curves' lines, sampled when the sprites are laid out (never per pass).
    QList<std::pair<std::weak_ptr<PLWaveform>, QPolygonF>> lines_;

    mutable std::mutex colorLock_;   // a leaf
    QVariantMap colors_;
};
