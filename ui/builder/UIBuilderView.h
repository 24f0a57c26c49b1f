#pragma once
// The view of a UIBuilder: one widget per item (a PLSliderControl, PLButton or PLPopUpButton
// bound to the item's ui/items model; an element's view from ElementViewRegistry), laid out
// stacked or on the builder's grid with UIBuilderLayout's numbers, and what the builder draws
// itself: its background, the hint "(Inspect to make new UI items)" of an empty builder, and in
// grid editing the grid lines and the rubber band. Its origin is the top-left corner, y down.
//
// The builder model tells this view what changed (UIBuilderViewProtocol); hosts call the
// builder's autoPositionInterface after they made or cleared items, and the view lays itself
// out again whenever its size changes. The stacked layout takes the width of its scroll view's
// visible area when one is set (and follows it), else its own. Grid mode places the items that
// have no place yet, grows the grid to hold every item, sizes the view to the grid (at least 14
// points a cell, so a narrow view scrolls) and gives each item its cells less 2 points a side.
//
// In grid editing (grid mode and edit flag both on) no item takes the mouse: presses reach this
// view, whose sprites (made and placed by the grid editor attached with setGridEditing) take
// them. Outside it, a press on the background uninspects the low-level UI items, takes the
// keyboard focus from its window's fields, and goes no further.
//
// Threads: a widget, main thread only, except showLoadingFieldWithString and hideLoadingField,
// which hop to main themselves. The model is read through its own locks; item lists are copies.
#include "platform/sprites/PLSpriteView.h"
#include "ui/builder/models/UIBuilder.h"

#include <QAbstractScrollArea>
#include <QHash>
#include <QPointer>
#include <QRectF>
#include <QSizeF>

#include <memory>
#include <optional>

class LazyTheming;
class PLNSTextLabel;
class UIBuilderView;

// What grid editing adds to the builder's view. An editor that is a QObject is let go of when it
// is destroyed; any other detaches itself (setGridEditing(nullptr)) before it goes.
class UIBuilderViewGridEditing {
public:
    virtual ~UIBuilderViewGridEditing() = default;
    // From updateSprites, before the sprites are drawn: place the selection and background
    // sprites (UIBuilderLayout::selectionSprites of viewRectForGridRect of the selection).
    virtual void placeSprites() = 0;
    // The rubber band to draw; the zero rectangle when none.
    virtual QRectF bgDragHighlightRect() const = 0;
};

class UIBuilderView : public PLSpriteView, public UIBuilderViewProtocol {
public:
    static constexpr const char* kInspectInstructions = "(Inspect to make new UI items)";

    // Shows `builder` (and becomes its view) with a widget for each item it holds already.
    explicit UIBuilderView(const std::shared_ptr<UIBuilder>& builder, QWidget* parent = nullptr);
    ~UIBuilderView() override;

    // Null once the builder is gone (the view holds it weakly).
    std::shared_ptr<UIBuilder> builder() const { return builder_.lock(); }
    // The widget showing `item`, or null.
    QWidget* viewForItem(const UIBuilderItem* item) const;

    // Weak. The stacked layout takes its visible width and lays out again when it resizes.
    void setScrollView(QAbstractScrollArea* scrollView);
    QAbstractScrollArea* scrollView() const { return scrollView_; }

    // Non-owning; null detaches.
    void setGridEditing(UIBuilderViewGridEditing* editing);
    UIBuilderViewGridEditing* gridEditing() const;

    // ---- layout
    // Stacked or grid, by the builder's mode. Nothing once the builder is deleted.
    void autoPositionInterface();
    // Grid mode: the view's size for the grid at the visible width (a resize asked twice in a
    // row for the same size is asked once).
    void _pushGridSizeToViewFrame();
    // Grid mode: every item's view frame from its grid frame.
    void _pushItemGridFramesToViewFrames();
    // A grid rectangle in this view's points; (0, 0, 1, 1) when the grid or the cell is unusable.
    QRectF viewRectForGridRect(const QRectF& gridRect) const;
    // Whether the last layout found the builder empty with the hint allowed.
    bool inspectInstructionVisible() const { return inspectInstructionVisible_; }
    // In grid editing (grid mode and the edit flag both on) no item takes the mouse.
    bool gridEditingActive() const;

    // ---- theme
    // The nearest format supplier's background colour becomes the builder's (none keeps it);
    // then the item views re-read their theme.
    void formatSupplierMayHaveChanged();
    QColor backgroundColor() const { return backgroundColor_; }

    // ---- loading label: a 30-point strip along the top that the next stacked layout leaves
    // room for. Any thread (queued to main; the text is kept).
    void showLoadingFieldWithString(const QString& string);
    void hideLoadingField();
    PLNSTextLabel* loadingLabelField() const { return loadingLabel_; }
    bool loadingLabelShown() const;

    // ---- UIBuilderViewProtocol (main)
    void builderItemAdded(UIBuilder* builder, const std::shared_ptr<UIBuilderItem>& item) override;
    void builderItemRemoved(UIBuilder* builder, const std::shared_ptr<UIBuilderItem>& item) override;
    void builderNeedsLayout(UIBuilder* builder) override;
    void builderNeedsDisplay(UIBuilder* builder) override;
    void builderGridChanged(UIBuilder* builder) override;

protected:
    void updateSprites() override;
    void drawRect(QPainter& painter, const QRectF& dirty) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Shown {
        std::weak_ptr<UIBuilderItem> item;
        QPointer<QWidget> widget;
    };
    // The builder while it and this view are in use; null once either is deleted.
    std::shared_ptr<UIBuilder> liveBuilder() const;
    bool isOurs(const UIBuilder* builder) const;
    QWidget* makeWidget(const std::shared_ptr<UIBuilderItem>& item);
    void showItem(const std::shared_ptr<UIBuilderItem>& item);
    // Unbinds a control from its model and deletes the widget.
    static void dropWidget(const QPointer<QWidget>& widget);
    // Places a widget and its item at a view rectangle (y down); the item keeps it y up.
    void placeItem(UIBuilderItem& item, QWidget* widget, const QRectF& viewRect);
    void stackedLayout(UIBuilder& builder, const UIBuilderItemList& items);
    void gridLayout(UIBuilder& builder, const UIBuilderItemList& items, const QSizeF& gridSize);
    // After this view or its visible area changed size: the grid pushed again, or the stack
    // laid out again.
    void followSize(UIBuilder& builder);
    // The visible width of the scroll view set, or (orParent) of the scroll view whose viewport
    // holds this view.
    std::optional<double> visibleWidth(bool orParent) const;
    // Items let the mouse through in grid editing.
    void syncItemMouse();
    void drawGrid(QPainter& painter, const QRectF& dirty, const QSizeF& gridSize, const QVariantMap& tableAttribs);
    void drawInstructions(QPainter& painter, const QVariantMap& textAttribs);
    void _showLoadingField(const QString& string);
    void _hideLoadingField();

    const std::weak_ptr<UIBuilder> builder_;
    std::shared_ptr<UIBuilderViewProtocol> handle_;   // the builder's weak view; expires with this
    QHash<const UIBuilderItem*, Shown> shown_;
    QPointer<QAbstractScrollArea> scrollView_;
    UIBuilderViewGridEditing* gridEditing_ = nullptr;   // non-owning
    QPointer<QObject> gridEditingObject_;               // the same editor, when it is a QObject
    bool gridEditingIsObject_ = false;
    LazyTheming* theming_ = nullptr;
    QColor backgroundColor_;
    PLNSTextLabel* loadingLabel_ = nullptr;   // made on first use, a child from then on
    bool inspectInstructionVisible_ = false;
};
