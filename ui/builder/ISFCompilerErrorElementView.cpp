/*
 * Shows a shader's compile error as a warning button with the first line of the message beside it.
 * The constructor makes both widgets, then fills and places them through elementBoxNeedsDisplay,
 * the same path a later change of the element takes; a resize only places them again.
 */
#include "ui/builder/ISFCompilerErrorElementView.h"

#include "ui/builder/ElementViewRegistry.h"
#include "ui/builder/models/ISFCompilerErrorElement.h"

#include <QLabel>
#include <QStyle>
#include <QToolButton>

ISFCompilerErrorElementView::ISFCompilerErrorElementView(const std::shared_ptr<ISFCompilerErrorElement>& element,
                                                         QWidget* parent)
    : ElementBoxView(element, parent)
{
    button_ = new QToolButton(contentView());
    button_->setAutoRaise(true);
    button_->setIcon(style()->standardIcon(QStyle::SP_MessageBoxWarning));
    button_->setToolTip(QString::fromLatin1(ISFCompilerErrorElement::kToolTip));
    // Held weakly, so the connection doesn't keep the element alive; a click after it has gone
    // does nothing.
    std::weak_ptr<ISFCompilerErrorElement> weak = element;
    connect(button_, &QToolButton::clicked, this, [weak] {
        if (const auto e = weak.lock())
            e->buttonClicked();
    });
    message_ = new QLabel(contentView());
    // Otherwise the label could take angle brackets in a message for rich text.
    message_->setTextFormat(Qt::PlainText);
    // Has to come last, as it writes to the label and places both widgets.
    elementBoxNeedsDisplay(element.get());
}

QString ISFCompilerErrorElementView::shownMessage() const
{
    // The label holds the first line only; the tool tip has the whole message.
    return message_->toolTip();
}

void ISFCompilerErrorElementView::elementBoxNeedsDisplay(ElementBox* box)
{
    ElementBoxView::elementBoxNeedsDisplay(box);
    if (const auto e = std::dynamic_pointer_cast<ISFCompilerErrorElement>(this->box())) {
        const QString message = e->errorMessage();
        message_->setToolTip(message);
        message_->setText(message.section(QLatin1Char('\n'), 0, 0));
    }
    _place();
}

void ISFCompilerErrorElementView::resizeEvent(QResizeEvent* event)
{
    ElementBoxView::resizeEvent(event);
    _place();
}

void ISFCompilerErrorElementView::_place()
{
    const QRectF bounds(QPointF(0, 0), QSizeF(contentView()->size()));
    const QRectF frame = ISFCompilerErrorElement::buttonFrameInBounds(bounds);
    button_->setGeometry(frame.toRect());
    button_->setIconSize(QSize(int(frame.width()) - 4, int(frame.height()) - 4));
    const int left = int(frame.right()) + 4;
    // In a content view 200 wide the centred 27-point button ends at 113.5, so the label starts at
    // 113 + 4 = 117 and is 83 wide. The max keeps the width from going negative in a narrow view.
    message_->setGeometry(left, 0, std::max(0, contentView()->width() - left), contentView()->height());
}

void registerISFCompilerErrorElementViews()
{
    ElementViewRegistry::registerElementView(typeid(ISFCompilerErrorElement),
                                             [](const std::shared_ptr<ElementBox>& box, QWidget* parent) {
                                                 return new ISFCompilerErrorElementView(
                                                     std::static_pointer_cast<ISFCompilerErrorElement>(box), parent);
                                             });
}
