#pragma once
// A themed text field used as a label: not opaque, read-only unless made editable, and while it is
// read-only it hands every key it gets to the UI-item key router, so that keys pressed while a label
// has focus still drive controls (an editable label edits its text as any field does). Main thread
// only.
#include "ui/controls/views/PLNSTextField.h"

class PLNSTextLabel : public PLNSTextField {
    Q_OBJECT

public:
    explicit PLNSTextLabel(QWidget* parent = nullptr);
    explicit PLNSTextLabel(const QString& text, QWidget* parent = nullptr);

    // "<PLNSTextLabel \"text\">"
    QString description() const override;

protected:
    FieldEditorSetUp fieldEditorSetUp() const override { return {"NSTextFieldFormatSuppliedCell", false}; }
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
};
