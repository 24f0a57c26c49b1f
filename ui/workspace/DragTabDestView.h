#pragma once
// The tab strip along the bottom of a drag-tab window. Tabs are packed against the right end,
// 4 apart, first tab leftmost; when they do not fit the gaps shrink (3, 2, 1, 0) and then the
// tabs are narrowed, the selected tab always whole and on top. A press selects a tab; a pull of
// 30 points starts a drag of type "com.palund.DragTabDestViewPasteboard" whose payload (the
// tab's position, keyed-archived) stays inside our own QMimeData and is never handed to
// another process. A drop on a strip inserts the tab there; a drop that no strip took opens a
// new window for it (only when its window keeps other tabs).
//
// QDrag::exec runs a nested loop the tests cannot drive, so a test runs the drag itself with a
// drag runner of its own (setDragRunner), dropping with synthesized drag events.
//
// Threads: main only.
#include <QList>
#include <QMimeData>
#include <QPointer>
#include <QRectF>
#include <QWidget>

#include "ui/controls/ShownText.h"

class DragTabWindow;
class DragTabDestView;

struct DragTabPlaceholder {
    QRectF spriteRect;    // the full tab
    QRectF visibleRect;   // the part shown and hit
    bool selected = false;
    bool leftOfSelected = false;
};

// The drag's data: ours alone. Other processes see the type but get no bytes.
class DragTabMimeData : public QMimeData {
public:
    DragTabMimeData(DragTabDestView* source, int index);
    DragTabDestView* source() const { return source_.data(); }
    QByteArray payload() const { return payload_; }
    QStringList formats() const override;
    bool hasFormat(const QString& type) const override;

protected:
    QVariant retrieveData(const QString& type, QMetaType preferred) const override;

private:
    QPointer<DragTabDestView> source_;
    QByteArray payload_;
};

class DragTabDestView : public QWidget, public ShownTextSource {
public:
    static const QString& dragType();   // "com.palund.DragTabDestViewPasteboard"
    static constexpr int kDragDistance = 30;

    // Runs the drag with QDrag::exec (on a copy of `data`) and answers the drop action
    // (Qt::IgnoreAction when nobody took it) and the screen point it ended at.
    static Qt::DropAction execDrag(DragTabDestView* source, DragTabMimeData* data, QPoint* endPoint);
    // What runs a tab drag in place of execDrag, with the same answers.
    class DragRunner {
    public:
        virtual ~DragRunner() = default;
        virtual Qt::DropAction runDrag(DragTabDestView* source, DragTabMimeData* data, QPoint* endPoint) = 0;
    };
    // Null: execDrag again. The runner outlives the drags it runs.
    static void setDragRunner(DragRunner* runner);

    // The layout: title widths (text only) in tab order, the selected index (-1 none), the
    // strip's width.
    static QList<DragTabPlaceholder> layoutTabs(const QList<double>& titleWidths, int selected, double width);
    // The payload's position, or -1 when the data is not a tab drag of ours.
    static int payloadIndex(const QMimeData* data);

    explicit DragTabDestView(DragTabWindow* window);

    DragTabWindow* dragTabWindow() const { return window_.data(); }
    void setSpritesNeedUpdate() { needsLayout_ = true; update(); }
    QList<DragTabPlaceholder> placeholders();   // lays out first when needed
    int tabIndexAt(const QPointF& point);       // -1 when no tab is there
    bool receivingDrag() const { return receivingDrag_; }
    int dropIndex() const { return dropIndex_; }
    QList<ShownTextEntry> shownTexts() const override;
    // The strip's width that shows every title whole, packed as when they fit.
    double wholeTitlesWidth() const;

    // The source's end of a drag: a drop that no strip took opens a new window.
    void dragEndedAt(const QPoint& screenPoint, Qt::DropAction action, int index);

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void _layout();
    bool _updateDropIndex(const QPointF& point, const QMimeData* data);
    void _startDrag(int index);

    QPointer<DragTabWindow> window_;
    QList<DragTabPlaceholder> placeholders_;
    bool needsLayout_ = true;
    bool receivingDrag_ = false;
    int dropIndex_ = -1;
    int pressedIndex_ = -1;
    QPoint pressPoint_;
    bool dragStarted_ = false;
};
