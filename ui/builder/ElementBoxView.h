#pragma once
// The view of an ElementBox and the base of every element's view: the title drawn at the left end
// of the 12-point strip along the top, and the content view below it that holds the element's
// controls. The box keeps the geometry; the view applies it. A vertical box is drawn turned a
// quarter turn (the strip runs up the left edge); child widgets cannot turn, so its content view
// gets the area beside the strip and the element's controls lay themselves out for it.
// The title takes the theme's label attributes from the nearest format supplier, again on
// "PLRedrawLabelsNotification" and after a move. A click uninspects the low-level UI items and
// goes no further. Made by whoever shows the box and owned by its parent; the box holds it only
// weakly.
// Main thread only.
#include "ui/builder/models/ElementBox.h"

#include <QRectF>
#include <QTransform>
#include <QWidget>

#include <memory>

class LazyTheming;

class ElementBoxView : public QWidget, public ElementBoxViewProtocol {
public:
    // Binds itself as the box's view and takes the box's frame size.
    explicit ElementBoxView(const std::shared_ptr<ElementBox>& box, QWidget* parent = nullptr);
    ~ElementBoxView() override;

    std::shared_ptr<ElementBox> box() const { return box_; }
    QWidget* contentView() const { return contentView_; }
    // A rectangle of the box's coordinates (y up, turned) in this widget's.
    QRectF mapFromBox(const QRectF& rect) const;

    void elementBoxNeedsDisplay(ElementBox* box) override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    // Turns the box's unturned drawing (bounds size, y down) into this widget.
    QTransform turn() const;
    void layoutContent();

    std::shared_ptr<ElementBox> box_;
    std::shared_ptr<ElementBoxViewProtocol> handle_;   // the box's weak view; expires with this
    QWidget* contentView_ = nullptr;
    LazyTheming* theming_ = nullptr;
};
