#pragma once
// A colour swatch cell with a frame (the cue list's colour column and jump buttons): the whole cell
// filled with the colour, or, squared, a square swatch with a shaded three-band gradient, with a
// play triangle over it in action mode 1. The background is the nearest supplier's table "fill",
// read at every drawing.
//
// The colour shown is the row's RepresentedObjectRole, else the cell's represented object, else
// the row's value (Qt::EditRole), else the cell's object value (QColor each). A row may give its
// own frame and action colours (FrameColorRole, ActionColorRole); without them the cell's are
// used, black when unset. A click (press and release in the same cell) sends the cell's action,
// as a button would; the cell has no editor.
//
// Drawing on the main thread; the colour accessors take a lock, so the thread that fills a table
// may set them while a drawing reads them.
#include <QColor>
#include <QPersistentModelIndex>
#include <QPointer>
#include <QStyledItemDelegate>

#include <functional>
#include <mutex>
#include <optional>

class PLColorWellCell : public QStyledItemDelegate {
    Q_OBJECT

public:
    enum Role { RepresentedObjectRole = Qt::UserRole + 0x5700, FrameColorRole, ActionColorRole };
    // The clicked cell.
    using Action = std::function<void(const QModelIndex& clicked)>;

    explicit PLColorWellCell(QObject* parent = nullptr);
    ~PLColorWellCell() override;

    // Frame and action colours, target, action, action mode, squared flag, represented object and
    // object value carried over.
    PLColorWellCell* copy(QObject* parent = nullptr) const;

    QColor frameColor() const;
    void setFrameColor(const QColor& color);   // an invalid colour clears
    QColor actionColor() const;
    void setActionColor(const QColor& color);
    bool squared() const { return squared_; }
    void setSquared(bool squared) { squared_ = squared; }
    int actionMode() const { return actionMode_; }
    void setActionMode(int mode) { actionMode_ = mode; }
    QColor representedObject() const { return representedObject_; }
    void setRepresentedObject(const QColor& color) { representedObject_ = color; }
    QColor objectValue() const { return objectValue_; }
    void setObjectValue(const QColor& color) { objectValue_ = color; }

    // While a target is set the action runs only as long as the target lives.
    QObject* target() const { return target_; }
    void setTarget(QObject* target);
    const Action& action() const { return action_; }
    void setAction(Action action) { action_ = std::move(action); }

    // The swatch's rectangle in a cell frame: the frame one point lower, squared and fitted
    // (sizing tool mode 0) when `squared`.
    QRectF swatchRectForCellFrame(const QRectF& cellFrame) const;
    // Draws the swatch of the row (an invalid index: the cell's own colours) in `frame`.
    void drawWithFrame(QPainter& painter, const QRectF& frame, const QWidget* controlView,
                       const QModelIndex& index = {}) const;

    // ---- QStyledItemDelegate
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

protected:
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;

private:
    mutable std::mutex propLock_;   // frameColor_, actionColor_
    QColor frameColor_;
    QColor actionColor_;
    bool squared_ = false;
    int actionMode_ = 0;
    QColor representedObject_;
    QColor objectValue_;
    QPointer<QObject> target_;
    bool hasTarget_ = false;
    Action action_;
    QPersistentModelIndex pressed_;
};
