/*
 * Shows one remote value in an editor with its two bounds beside it, and sends the user's edits
 * back. A refresh stores the server, reference and list under the lock, then sets up the three
 * editors from them. An edit comes back through the action block to _sendEdit, which uses whatever
 * the last refresh stored.
 */
#include "plugins/oscquery/OSCQueryBrowserTableValueView.h"

#include "control/input/M5OSCQueryServer.h"
#include "plugins/oscquery/OSCValueView.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPointer>
#include <QVBoxLayout>

using OSCQueryBrowserValueRules::Control;

OSCQueryBrowserTableValueView::OSCQueryBrowserTableValueView(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("OSCQueryBrowserTableValueView"));
    column_ = new QVBoxLayout(this);
    column_->setContentsMargins(2, 1, 2, 1);
    column_->setSpacing(1);
    auto* editors = new QHBoxLayout();
    editors->setSpacing(4);
    valueView_ = new OSCValueView(this);
    valueView_->setObjectName(QStringLiteral("valueView"));
    minView_ = new OSCValueView(this);
    minView_->setObjectName(QStringLiteral("minView"));
    maxView_ = new OSCValueView(this);
    maxView_->setObjectName(QStringLiteral("maxView"));
    // Stretch factors of 4, 1 and 1 give the value about two thirds of the row when both bounds
    // show. A hidden bound gives up its share.
    editors->addWidget(valueView_, 4);
    editors->addWidget(minView_, 1);
    editors->addWidget(maxView_, 1);
    column_->addLayout(editors);
}

void OSCQueryBrowserTableValueView::refreshWithValueRef(const M5OSCNodeValueRef::Ptr& valRef, const M5OSCNodeValue::Ptr& value,
                                                        const std::shared_ptr<M5OSCQueryServer>& server)
{
    if (!valRef || !value)
        return;
    {
        // The lock ends with this block, before any editor is touched. An editor that called back
        // at once would reach _sendEdit, which takes the same non-recursive mutex.
        std::lock_guard g(valLock_);
        // Held weakly, so a cell left on screen does not keep a server alive.
        server_ = server;
        valRef_ = valRef;
        val_ = value;
    }
    valueView_->setActionBlock([cell = QPointer<OSCQueryBrowserTableValueView>(this)](const OSCValue::Ptr& v) {
        if (cell)
            cell->_sendEdit(v);
    });

    const int i = valRef->index();
    const int t = value->valTypeForIndex(i);
    const OSCValue::Ptr current = value->currentValForIndex(i);
    const OSCValue::Ptr minimum = value->minValForIndex(i);
    const OSCValue::Ptr maximum = value->maxValForIndex(i);
    const auto allowed = value->possibleValsForIndex(i);
    const bool hasAllowed = allowed && !allowed->isEmpty();

    valueView_->setType(t, current, OSCQueryBrowserValueRules::hintFor(t, minimum, maximum, hasAllowed), allowed);

    if (!OSCQueryBrowserValueRules::showsBounds(minimum, maximum, hasAllowed)) {
        minView_->hide();
        maxView_->hide();
    } else {
        for (auto [view, bound] : {std::pair{minView_, minimum}, std::pair{maxView_, maximum}}) {
            view->setVisible(bound != nullptr);
            if (!bound)
                continue;
            // With hint 0 the rules give a numeric bound a text field, even where the value itself
            // gets a slider.
            view->setType(t, bound, 0, std::nullopt);
            view->setEnabled(false);
            if (view->visibleControl() == Control::TextField)
                view->textField()->setReadOnly(true);
        }
    }

    if (valueView_->visibleControl() == Control::Slider && minimum && maximum) {
        valueView_->setSliderRange(minimum->calculateDoubleValue(), maximum->calculateDoubleValue());
        if (current) {
            // Compared as floats, because a float value widened to double rarely equals the
            // slider's own double: 0.1f widens to about 0.100000001, which is not 0.1. A double
            // comparison would set the slider again without need.
            if (float(valueView_->sliderValue()) != current->calculateFloatValue())
                valueView_->setSliderValue(current->calculateDoubleValue());
        } else if (valueView_->sliderValue() != minimum->calculateDoubleValue()) {
            valueView_->setSliderValue(minimum->calculateDoubleValue());
        }
    }
}

std::shared_ptr<M5OSCQueryServer> OSCQueryBrowserTableValueView::server() const
{
    std::lock_guard g(valLock_);
    return server_.lock();
}

M5OSCNodeValueRef::Ptr OSCQueryBrowserTableValueView::valRef() const
{
    std::lock_guard g(valLock_);
    return valRef_;
}

M5OSCNodeValue::Ptr OSCQueryBrowserTableValueView::val() const
{
    std::lock_guard g(valLock_);
    return val_;
}

OSCMessage::Ptr OSCQueryBrowserTableValueView::_sendEdit(const OSCValue::Ptr& value)
{
    std::shared_ptr<M5OSCQueryServer> server;
    M5OSCNodeValueRef::Ptr ref;
    M5OSCNodeValue::Ptr list;
    {
        std::lock_guard g(valLock_);
        // The strong pointer keeps the server alive until the message has been handed over, though
        // the lock is already released by then.
        server = server_.lock();
        ref = valRef_;
        list = val_;
    }
    // An edit whose server, reference or list has gone is dropped.
    if (!value || !server || !ref || !list)
        return nullptr;
    // The list takes the edit before the message is built from it, so the message carries the new
    // value.
    list->setVal(value, ref->index());
    OSCMessage::Ptr msg = list->createOSCMessage();
    if (msg)
        server->sendMessage(msg);
    return msg;
}
