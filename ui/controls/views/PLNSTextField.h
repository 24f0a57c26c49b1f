#pragma once
// The text field of the panels: a plain line edit whose action runs when editing ends (return or
// leaving the field) and the text changed. Main thread only.
#include <QLineEdit>

#include <functional>

class PLNSTextField : public QLineEdit {
public:
    using Action = std::function<void(PLNSTextField* sender)>;

    explicit PLNSTextField(QWidget* parent = nullptr);

    QString stringValue() const { return text(); }
    void setStringValue(const QString& value);
    // The text as a number; 0 when it does not read as a finite one.
    double doubleValue() const;
    void setDoubleValue(double value);
    void setAction(Action action) { action_ = std::move(action); }
    QString uiItemDescription() const { return uiItemDescription_; }
    void setUIItemDescription(const QString& description) { uiItemDescription_ = description; }

private:
    void _editingFinished();

    Action action_;
    QString lastSent_;
    QString uiItemDescription_;
};
