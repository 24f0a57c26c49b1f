#pragma once
// The browser outline's cell of a node that holds one value and no child nodes: the node's name,
// the value's type tag and the node's description above the value's editor, in one row.
// Main thread only.
#include "plugins/oscquery/OSCQueryBrowserTableValueView.h"

class QLabel;

class OSCQueryBrowserTableSimpleView : public OSCQueryBrowserTableValueView {
    Q_OBJECT

public:
    explicit OSCQueryBrowserTableSimpleView(QWidget* parent = nullptr);

    void refreshWithValueRef(const M5OSCNodeValueRef::Ptr& valRef, const M5OSCNodeValue::Ptr& value,
                             const std::shared_ptr<M5OSCQueryServer>& server) override;

    QLabel* nameField() const { return nameField_; }
    QLabel* typeTagStringField() const { return typeTagStringField_; }
    QLabel* oscDescField() const { return oscDescField_; }

private:
    QLabel* nameField_ = nullptr;
    QLabel* typeTagStringField_ = nullptr;
    QLabel* oscDescField_ = nullptr;
};
