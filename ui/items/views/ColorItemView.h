#pragma once
// The view base of the colour item and the colour wheel: a widget other threads may ask to
// redraw (NSViewExternalRender) that shows one stand-alone colour item. Each kind keeps a
// class-wide render list of its live views. On the UI-item render thread the kind's render pass
// (renderAll) draws every listed view whose item changed (its render generation), whose size
// changed or that asked for a render, into the view's back image, swaps it with the front image
// and queues one repaint on main; painting only copies the front image. Drawing reads the item
// (thread-safe) and the view's geometry copies, never the widget. Kinds draw in the models' y-up
// coordinates (the base flips the painter).
// The view takes drags of data sources and OSCQuery values for its item (the item decides and
// keeps the highlight), tells its item whether it is on screen, and pops up the context menu of
// colour nodes.
//
// Threads: made, shown and destroyed on main; renderAll and renderToImage on the render thread
// (tests call them on main). A render holds the view's slot lock; teardown takes it too, so a
// view being destroyed waits for a render of it in flight and is never rendered afterwards.
#include "ui/controls/render-views/NSViewExternalRender.h"

#include <QColor>
#include <QImage>

#include <memory>
#include <mutex>
#include <optional>

class PLStandAloneItem;
class QMenu;

// The class set-up of the colour item and wheel views (once, on main; again is harmless): the two
// class inspectors ("ColorUIInspector", "ColorWheelInspector") registered with the inspector chain
// manager, the classes' "uninspectAll" for the application's uninspect family, and the view makers
// of ColorItemViewSeams.
void setUpColorItemViews();

class ColorItemView : public NSViewExternalRender {
public:
    enum class Kind { ColorUI, ColorWheel };

    ~ColorItemView() override;

    std::shared_ptr<PLStandAloneItem> standAloneItem() const { return item_; }
    Kind kind() const { return kind_; }

    // ---- render pass (render thread)
    // Renders the kind's listed views that need it, then queues their repaints on main.
    static void renderAll(Kind kind);
    // How many live views the kind has listed.
    static int liveViewCount(Kind kind);
    // Renders this view now when it needs it (false when it did not render). Render thread, or
    // main in tests.
    bool renderIfNeeded();
    // The last finished picture (null before the first).
    QImage renderedImage() const;

    // The context menu (main thread): "Disable Data Sources", a separator, then the colour nodes
    // of the address space; choosing one points the item's first receiver at it. The caller owns
    // it; null without a QApplication.
    QMenu* makeContextualMenu();

    void prepareToBeDeleted() override;

protected:
    ColorItemView(std::shared_ptr<PLStandAloneItem> item, Kind kind, QWidget* parent);

    // What the item shows changes this number.
    virtual quint64 itemRenderGeneration() const = 0;
    // The picture in y-up coordinates over (0, 0, size). Render thread.
    virtual void drawPicture(QPainter& painter, const QSizeF& size) const = 0;
    // The inspected frame and the drop highlight over the bounds (both kinds end with these).
    static void drawFrameAndHighlight(QPainter& painter, const QSizeF& size, const PLStandAloneItem& item,
                                      const std::optional<QColor>& frame);

    // Qt points to y-up view points.
    QPointF toItemPoint(const QPointF& widgetPoint) const;
    // Pops the context menu up at a global position.
    void popUpContextualMenu(const QPoint& globalPos);
    // Tells the item whether this view is on screen.
    void reportVisibility();

    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

public:
    struct Slot {
        std::mutex lock;   // held for a render and by teardown
        ColorItemView* view = nullptr;
    };

private:
    const std::shared_ptr<PLStandAloneItem> item_;
    const Kind kind_;
    std::shared_ptr<Slot> slot_;
    // Render thread (under the slot lock): what the front image shows.
    quint64 drawnGeneration_ = 0;
    QSize drawnSize_;
    QImage back_;
    mutable std::mutex imageLock_;   // leaf: front_
    QImage front_;
};
