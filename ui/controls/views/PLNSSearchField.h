#pragma once
// The themed search field: a capsule in the theme's table colours with its own glass, menu
// triangle and cancel button (PLNSSearchFieldCell draws them), and the themed field's ring on top
// of the window, here hugging the capsule. Clicking the cancel disc empties the field and sends
// the action; clicking the glass opens the search menu when there is one. Main thread only.
#include "ui/controls/views/PLNSSearchFieldCell.h"
#include "ui/controls/views/PLNSTextField.h"

#include <QMenu>



class PLNSSearchField : public PLNSTextField {
    Q_OBJECT

public:
    explicit PLNSSearchField(QWidget* parent = nullptr);
    ~PLNSSearchField() override;

    PLNSSearchFieldCell& cell() { return cell_; }
    QMenu* searchMenuTemplate() const { return searchMenu_.data(); }
    // The menu is the caller's; the field only shows it.
    void setSearchMenuTemplate(QMenu* menu);
    QRectF cancelButtonBounds() const { return PLNSSearchFieldCell::cancelButtonBounds(QRectF(rect())); }

    // Half the field's height: the ring lies on the capsule.
    double focusRingCornerRadius() const override;
    // Never narrower than its placeholder beside the glass and the cancel button.
    QSize minimumSizeHint() const override;

protected:
    void applyTheme(FormatSupplier& supplier) override;
    FieldEditorSetUp fieldEditorSetUp() const override { return {"PLNSSearchFieldCell", false}; }
    // The field's own bounds in the host, not grown.
    QRectF focusRingRect(const QWidget* host) const override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void updateTextMargins();

    PLNSSearchFieldCell cell_;
    QPointer<QMenu> searchMenu_;
};
