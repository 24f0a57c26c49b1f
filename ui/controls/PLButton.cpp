#include "ui/controls/PLButton.h"

#include "ui/controls/ControlsSeams.h"

#include <QMouseEvent>
#include <QPainter>

PLButton::PLButton(QWidget* parent) : PLUIObjectControl(parent)
{
    setMinimumHeight(18);
    if (auto made = ControlsSeams::makeButtonUIObject())
        buttonUIObject_ = *made;
    if (buttonUIObject_) {
        buttonUIObject_->addView(this);
        buttonUIObject_->setObjToPassWithTarget(this);
    }
}

PLButton::~PLButton()
{
    PLButton::prepareToBeDeleted();
}

std::shared_ptr<ButtonUIObjectProtocol> PLButton::myObject() const
{
    return std::dynamic_pointer_cast<ButtonUIObjectProtocol>(myUIObject());
}

void PLButton::deleteLocalButtonUIObject()
{
    if (deleted() || !buttonUIObject_)
        return;
    auto own = std::move(buttonUIObject_);
    own->removeView(this);
    own->prepareToBeDeleted();
}

void PLButton::prepareToBeDeleted()
{
    if (deleted())
        return;
    auto own = buttonUIObject_;
    PLUIObjectControl::prepareToBeDeleted();
    if (own) {
        own->removeView(this);
        own->prepareToBeDeleted();
    }
}

bool PLButton::boolValue() const
{
    auto b = myObject();
    return b && b->boolValue();
}

int PLButton::intValue() const
{
    auto b = myObject();
    return b ? b->intValue() : 0;
}

double PLButton::doubleValue() const
{
    auto b = myObject();
    return b ? b->doubleValue() : 0.0;
}

void PLButton::setBoolValue(bool value, bool andOutput)
{
    if (auto b = myObject())
        b->setBoolValue(value, andOutput);
}

void PLButton::setIntValue(int value, bool andOutput)
{
    if (auto b = myObject())
        b->setIntValue(value, andOutput);
}

void PLButton::setFloatValue(double value, bool andOutput)
{
    if (auto b = myObject())
        b->setFloatValue(value, andOutput);
}

void PLButton::toggle()
{
    if (auto b = myObject())
        b->toggle();
}

qint64 PLButton::buttonType() const
{
    auto b = myObject();
    return b ? b->buttonType() : 0;
}

void PLButton::setButtonType(qint64 type)
{
    if (auto b = myObject())
        b->setButtonType(type);
}

QString PLButton::title() const
{
    auto b = myObject();
    return b ? b->title() : QString();
}

void PLButton::setTitle(const QString& title)
{
    if (auto b = myObject())
        b->setTitle(title);
}

QString PLButton::title2() const
{
    auto b = myObject();
    return b ? b->title2() : QString();
}

void PLButton::setTitle2(const QString& title)
{
    if (auto b = myObject())
        b->setTitle2(title);
}

void PLButton::resetToDefault(bool andOutput)
{
    if (deleted() || !buttonUIObject_)
        return;
    buttonUIObject_->resetToDefault(andOutput);
}

QSize PLButton::sizeHint() const
{
    const QString t = boolValue() ? title2() : title();
    return QSize(std::max(40, fontMetrics().horizontalAdvance(t) + 16), 20);
}

void PLButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    auto b = myObject();
    const bool on = b && (b->boolValue() || (b->buttonType() == 0 && mouseIsDown()));
    p.fillRect(r, on ? palette().highlight() : palette().button());
    p.setPen(palette().mid().color());
    p.drawRect(r);
    if (b) {
        p.setPen(on ? palette().highlightedText().color() : palette().buttonText().color());
        p.drawText(r, Qt::AlignCenter, b->boolValue() ? b->title2() : b->title());
    }
}

void PLButton::mousePressEvent(QMouseEvent*)
{
    setMouseIsDown(true);
    update();
}

void PLButton::mouseReleaseEvent(QMouseEvent* event)
{
    setMouseIsDown(false);
    update();
    if (rect().contains(event->position().toPoint()))
        toggle();
}
