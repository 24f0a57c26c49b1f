/*
 * Connects a text field widget to its model in both directions. The end of editing and focus
 * changes go to the model, while the model's text, inspection and frame changes come back through
 * the view protocol. Window and visibility state is copied into the model on widget events and on
 * painting, so that it can be read there without touching the widget. A second, simpler view
 * places this field in an element box, and the registration makes that view available to the
 * builder.
 */
#include "ui/builder/StringElementView.h"

#include "ui/builder/ElementViewRegistry.h"
#include "ui/builder/StringElementTextFieldInsp.h"

#include <QEvent>
#include <QWindow>

#include <typeindex>

// handle_ wraps this widget in a shared pointer with an empty deleter, because the widget's
// lifetime is not the pointer's to manage. It gives the model something to refer to weakly, and
// that reference expires when handle_ is destroyed.
StringElementTextFieldView::StringElementTextFieldView(const StringElementTextField::Ptr& field, QWidget* parent)
    : FirstResponderTextField(parent)
    , field_(field)
    , handle_(static_cast<StringElementTextFieldViewProtocol*>(this), [](StringElementTextFieldViewProtocol*) {})
{
    if (!field_)
        return;
    FirstResponderTextField::setStringValue(field_->stringValue());
    field_->setView(handle_);
    // Editing ends on return, on leaving the field and on Escape; each end is one action.
    connect(this, &QLineEdit::editingFinished, this, [this] {
        if (field_)
            field_->textDidEndEditing(text());
    });
    connect(this, &PLNSTextField::hasFocusChanged, this, [this](bool focused) {
        if (field_)
            field_->focusChanged(focused);
    });
    applyFrame();
    cacheVisibility();
}

StringElementTextFieldView::~StringElementTextFieldView()
{
    // The model is shared and may outlive the widget, so the cached window pointer and rectangle
    // must not stay behind in it.
    if (field_) {
        field_->setLocalWindow(nullptr);
        field_->setLocalVisibleRect(QRectF());
    }
}

void StringElementTextFieldView::stringFieldTextChanged(StringElementTextField* field)
{
    (void)field;
    if (!field_ || editing())
        return;
    const QString value = field_->stringValue();
    // Setting an equal text would still move the cursor and drop the selection, so it is skipped.
    if (value != text())
        FirstResponderTextField::setStringValue(value);
}

void StringElementTextFieldView::stringFieldInspectedChanged(StringElementTextField* field)
{
    (void)field;
    update();
    // The inspector let the field go: the keyboard focus goes too, and the flag with it (also
    // when the user is working in another window meanwhile).
    if (!field_ || field_->inspected() || !hasFocusFlag())
        return;
    if (hasFocus())
        clearFocus();
    // The model is no longer inspected here, so the override passes through to the base. This
    // direct call covers the case where the widget has no real focus and clearFocus was not
    // called.
    _updateFocus();
}

void StringElementTextFieldView::stringFieldFrameChanged(StringElementTextField* field)
{
    (void)field;
    applyFrame();
}

void StringElementTextFieldView::applyFrame()
{
    // The model's frame is the content area's bounds; the field fills whatever holds it.
    if (QWidget* holder = parentWidget())
        setGeometry(holder->rect());
}

void StringElementTextFieldView::_updateFocus()
{
    // While inspected, the focus (and with it the inspection) stays, also when the user clicks
    // into the inspector or another window.
    if (field_ && field_->inspected() && hasFocusFlag())
        return;
    FirstResponderTextField::_updateFocus();
}

// Hidden flag and rectangle can differ: a field inside a hidden parent is not itself hidden, yet
// gets an empty rectangle. The window is null until the top level is visible.
void StringElementTextFieldView::cacheVisibility()
{
    if (!field_)
        return;
    QWidget* top = window();
    field_->setLocalWindow(top && top->isVisible() ? top->windowHandle() : nullptr);
    field_->setLocalHidden(isHidden());
    field_->setLocalVisibleRect(isVisible() ? QRectF(visibleRegion().boundingRect()) : QRectF());
}

bool StringElementTextFieldView::event(QEvent* event)
{
    // The base handles the event first, so the cache is taken from the state it leaves.
    const bool handled = FirstResponderTextField::event(event);
    switch (event->type()) {
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::Show:
    case QEvent::Hide:
    case QEvent::ParentChange:
    case QEvent::WinIdChange:
    case QEvent::ShowToParent:
    case QEvent::HideToParent:
        cacheVisibility();
        break;
    default:
        break;
    }
    return handled;
}

void StringElementTextFieldView::paintEvent(QPaintEvent* event)
{
    // Scrolling or clipping by an ancestor can change the visible region without any of the events
    // above reaching this widget, so painting refreshes the cache too.
    cacheVisibility();
    FirstResponderTextField::paintEvent(event);
}

// ---- the element's view

StringElementView::StringElementView(const std::shared_ptr<StringElement>& element, QWidget* parent)
    : ElementBoxView(element, parent)
{
    // A null element, or one without a text field, leaves the box without a field view;
    // textFieldView_ then stays null.
    if (element && element->textField())
        textFieldView_ = new StringElementTextFieldView(element->textField(), contentView());
}

void StringElementView::resizeEvent(QResizeEvent* event)
{
    ElementBoxView::resizeEvent(event);
    // Done after the base has handled the resize, with the content view's rectangle as it then
    // stands.
    if (textFieldView_)
        textFieldView_->setGeometry(contentView()->rect());
}

void registerStringElementViews()
{
    // Made first, so the inspector exists before the factory below can produce a field view.
    registerStringElementTextFieldInspector();
    ElementViewRegistry::registerElementView(std::type_index(typeid(StringElement)),
                                             [](const std::shared_ptr<ElementBox>& box, QWidget* parent) -> ElementBoxView* {
                                                 auto element = std::dynamic_pointer_cast<StringElement>(box);
                                                 // A box of another type yields null instead of a
                                                 // view.
                                                 return element ? new StringElementView(element, parent) : nullptr;
                                             });
}
