/*
 * Leaves clicking and check state to QCheckBox, and measuring and painting to a PLNSButtonCell.
 * Title, state and enabling are copied into the cell just before they are needed, so between
 * paints the cell may hold older values.
 */
#include "ui/controls/views/PLNSButton.h"

#include <QPainter>

PLNSButton::PLNSButton(QWidget* parent) : PLNSButton(QString(), parent) {}

// The cell is a child object of the button and is deleted with it.
PLNSButton::PLNSButton(const QString& title, QWidget* parent) : QCheckBox(title, parent), cell_(new PLNSButtonCell(title, this))
{
}

void PLNSButton::setButtonType(PLNSButtonCell::ButtonType type)
{
    cell_->setButtonType(type);
    const bool radio = type == PLNSButtonCell::RadioButton;
    setAutoExclusive(radio);
    // Going back to a check box does not turn tri-state on again.
    if (radio)
        setTristate(false);
    update();
}

void PLNSButton::setControlSize(PLControlSize size)
{
    cell_->setControlSize(size);
    updateGeometry();
    update();
}

QSize PLNSButton::sizeHint() const
{
    cell_->setTitle(text());
    return cell_->cellSize(font()).toSize();
}

void PLNSButton::paintEvent(QPaintEvent*)
{
    cell_->setTitle(text());
    cell_->setState(checkState() == Qt::Checked ? PLNSButtonCell::OnState
                    : checkState() == Qt::PartiallyChecked ? PLNSButtonCell::MixedState
                                                           : PLNSButtonCell::OffState);
    cell_->setEnabled(isEnabled());
    QPainter painter(this);
    cell_->drawWithFrame(painter, rect(), this);
}

bool PLNSButton::hitButton(const QPoint& pos) const
{
    // The whole widget takes clicks, because the style's own hit area need not match what the cell
    // draws.
    return rect().contains(pos);
}
