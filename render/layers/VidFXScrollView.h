#pragma once
// The scroll view of an effect tab that shows a chain's view as its document view.
// Main thread only (a widget). The document view is owned by its chain, not by this view:
// it is taken back (unparented) when replaced and when this view goes.
#include <QPointF>
#include <QPointer>
#include <QRectF>
#include <QScrollArea>

class VidFXScrollView : public QScrollArea {
public:
    explicit VidFXScrollView(QWidget* parent = nullptr);
    ~VidFXScrollView() override;

    QWidget* documentView() const { return documentView_; }
    // Null clears it.
    void setDocumentView(QWidget* view);
    // The part of the document view shown, in its coordinates.
    QRectF documentVisibleRect() const;
    // Scrolls so that the point of the document view is at the visible area's origin (y up, as
    // the chain views measure it).
    void scrollToPoint(const QPointF& point);

private:
    QPointer<QWidget> documentView_;
};
