#pragma once
// The themed scroll view around tables, outlines, chain views and settings panels. It holds one
// document view (resized with its width), paints its background in the supplier's background
// colour and its border (while it has a frame) in the table "frame" colour, and uses small themed
// PLScrollers. It also tells a table inside it where the table's focus ring goes: round the scroll
// view and an attached bottom bar. Main thread only.
#include <QColor>
#include <QPointer>
#include <QScrollArea>

class LazyTheming;
class FormatSupplier;

class PLNSScrollView : public QScrollArea {
public:
    // Themed: PLScrollers, re-themed on the tables' redraw notification (what an interface file
    // gives). Platform: Qt's own scroll bars and no notification; still themed when stale.
    enum class Scrollers { Themed, Platform };

    explicit PLNSScrollView(QWidget* parent = nullptr, Scrollers scrollers = Scrollers::Themed);

    // The scroll view takes the view (Qt parent); null removes the current one, which is handed
    // back to its caller unparented rather than deleted (its owner deletes it).
    void setDocumentView(QWidget* view);
    QWidget* documentView() const;
    QSize documentVisibleSize() const;

    void tableRedrawNotification();
    bool needsColors() const;
    void setNeedsColors();
    QColor borderColor() const { return borderColor_; }
    QColor backgroundColor() const { return backgroundColor_; }
    // Whether the area behind the document view is filled (tables inside turn it off).
    void setDrawsBackground(bool draws);

    QWidget* focusRingBottomBar() const { return focusRingBottomBar_; }
    void setFocusRingBottomBar(QWidget* bar) { focusRingBottomBar_ = bar; }
    // The scroll view's rectangle in `host`'s coordinates, united with the bottom bar's when the
    // bar is shown in the same window.
    QRect focusRingBoundsInHostView(const QWidget* host) const;

protected:
    // QAbstractScrollArea paints its frame and corner itself, past paintEvent.
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void apply(FormatSupplier& supplier);

    LazyTheming* theming_ = nullptr;
    QColor borderColor_;
    QColor backgroundColor_;
    QPointer<QWidget> focusRingBottomBar_;
    bool drawsBackground_ = true;
};
