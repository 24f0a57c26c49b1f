#pragma once
// A check box or radio button drawn by PLNSButtonCell in the theme's colours (the theme row of a
// plain view: the supplier's bgColor and label attributes). Checking, tri-state and exclusivity
// are the check box's own; a radio button is an auto-exclusive, two-state one. Main thread only.
#include "ui/controls/views/PLNSButtonCell.h"

#include <QCheckBox>

class PLNSButton : public QCheckBox {
    Q_OBJECT

public:
    explicit PLNSButton(QWidget* parent = nullptr);
    explicit PLNSButton(const QString& title, QWidget* parent = nullptr);

    PLNSButtonCell* cell() const { return cell_; }
    void setButtonType(PLNSButtonCell::ButtonType type);
    PLNSButtonCell::ButtonType buttonType() const { return cell_->buttonType(); }
    void setControlSize(PLControlSize size);
    PLControlSize controlSize() const { return cell_->controlSize(); }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    bool hitButton(const QPoint& pos) const override;

private:
    PLNSButtonCell* cell_;
};
