#pragma once
// Check boxes and radio buttons (and template-image buttons) drawn in the theme's colours: a
// delegate for check-box columns of tables and outlines, and the drawing of PLNSButton. The theme
// comes from the nearest supplier of the control view (the item view, or the button):
//   control view     box fill (bgColor)        frame, mark (frameColor)           title
//   an item view     tableAttribs "fill"       tableAttribs "textAttribs" colour  "textAttribs"
//   any other view   the supplier's bgColor    textLabelAttribs colour            textLabelAttribs
// read lazily (PLRedrawTablesNotification, PLRedrawLabelsNotification, re-parenting) at the next
// drawing. A disabled cell is veiled in bgColor at 65 %.
//
// In an item view the row's state is Qt::CheckStateRole (checked on, partially checked mixed),
// else the number in Qt::EditRole (1 on, 0 off, -1 mixed); the row is disabled without
// Qt::ItemIsEnabled. A click toggles a row that is editable or user-checkable, writing the new state
// back in the role it was read from. The cell's own state, title and image serve a plain button.
// Main thread only.
#include "ui/controls/views/PLControlSize.h"

#include <QColor>
#include <QFont>
#include <QGradientStops>
#include <QHash>
#include <QImage>
#include <QPersistentModelIndex>
#include <QPointer>
#include <QRectF>
#include <QStyledItemDelegate>
#include <QVariantMap>

#include <optional>

class FormatSupplier;
class LazyTheming;

class PLNSButtonCell : public QStyledItemDelegate {
    Q_OBJECT

public:
    enum State { OffState = 0, OnState = 1, MixedState = -1 };
    enum ButtonType { SwitchButton, RadioButton };
    // Where the box (the button's image) sits against the title.
    enum ImagePosition { NoImage = 0, ImageOnly = 1, ImageLeft = 2, ImageRight = 3 };

    explicit PLNSButtonCell(QObject* parent = nullptr);
    explicit PLNSButtonCell(const QString& title, QObject* parent = nullptr);
    PLNSButtonCell(const QImage& image, bool imageIsTemplate, QObject* parent = nullptr);
    ~PLNSButtonCell() override;

    // The same button (type, state, size, image, font, enabled) with its theme read afresh and the
    // title of this cell.
    PLNSButtonCell* copy(QObject* parent = nullptr) const;
    // "<PLNSButtonCell title>"
    QString description() const;

    QString title() const { return title_; }
    void setTitle(const QString& title) { title_ = title; }
    int state() const { return state_; }
    void setState(int state);
    bool isEnabled() const { return enabled_; }
    void setEnabled(bool enabled) { enabled_ = enabled; }
    ButtonType buttonType() const { return buttonType_; }
    void setButtonType(ButtonType type) { buttonType_ = type; }
    PLControlSize controlSize() const { return controlSize_; }
    void setControlSize(PLControlSize size) { controlSize_ = size; }
    ImagePosition imagePosition() const { return imagePosition_; }
    void setImagePosition(ImagePosition position) { imagePosition_ = position; }
    // A template image is drawn as the image (in the theme's text colour), not as a check box.
    QImage image() const { return image_; }
    bool imageIsTemplate() const { return imageIsTemplate_; }
    void setImage(const QImage& image, bool isTemplate);
    // Always null: nothing sets it; a null one draws a plain check box.
    QImage normalImage() const { return {}; }
    // The title's font when the theme gives none.
    QFont font() const { return font_.value_or(QFont()); }
    Q_INVOKABLE void setFont(const QFont& font) { font_ = font; }

    // The theme as last read for the control view (the last one drawn in); invalid until read.
    QWidget* controlView() const { return controlView_; }
    bool needsColors() const;
    QColor bgColor() const;
    QColor frameColor() const;
    QGradientStops fillGradient() const;

    // The box's size for a control size: regular 13 x 12, small 11 x 10, mini 10 x 9.
    static QSizeF boxSize(PLControlSize size);
    // The natural size of the button for the title in `font`.
    QSizeF cellSize(const QFont& font) const;
    QSizeF cellSize() const { return cellSize(font()); }

    // Re-reads the theme for the control view at once (it is marked stale first).
    void redrawNotification(QWidget* controlView);
    // Draws the cell's own state in `frame` of the control view.
    void drawWithFrame(QPainter& painter, const QRectF& frame, QWidget* controlView) const;
    void drawCheckInFrame(QPainter& painter, const QRectF& frame, QWidget* controlView, bool isRadio) const;

    // ---- QStyledItemDelegate
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

protected:
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;

private:
    // What one drawing shows: the cell's own or a row's.
    struct Looks {
        int state = OffState;
        bool enabled = true;
        QString title;
    };
    // The theme read for one control view.
    struct Theme {
        QPointer<LazyTheming> lazy;
        QColor bgColor, frameColor;
        QGradientStops fillGradient;
        QVariantMap titleAttribs;
    };
    void generalInit();
    Theme& themeFor(QWidget* controlView) const;
    void applyTheme(QWidget* controlView, FormatSupplier& supplier);
    void draw(QPainter& painter, const QRectF& frame, QWidget* controlView, const Looks& looks) const;
    void drawCheck(QPainter& painter, const QRectF& frame, QWidget* controlView, bool isRadio, const Looks& looks) const;
    Looks looksForIndex(const QModelIndex& index, const QStyleOptionViewItem& option) const;

    QString title_;
    int state_ = OffState;
    bool enabled_ = true;
    ButtonType buttonType_ = SwitchButton;
    PLControlSize controlSize_ = PLControlSize::Regular;
    ImagePosition imagePosition_ = ImageLeft;
    QImage image_;
    bool imageIsTemplate_ = false;
    std::optional<QFont> font_;

    mutable QHash<const QWidget*, Theme> themes_;
    mutable QPointer<QWidget> controlView_;
    QPersistentModelIndex pressed_;
};
