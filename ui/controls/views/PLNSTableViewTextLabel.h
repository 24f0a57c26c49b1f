#pragma once
// The label of table cells: themed from the table attributes ("textAttribs" for text colour and
// font, "selection" for its ring) rather than the label attributes, and edited in the table's text
// colours with no background of its own. Main thread only.
#include "ui/controls/views/PLNSTextLabel.h"

class PLNSTableViewTextLabel : public PLNSTextLabel {
    Q_OBJECT

public:
    explicit PLNSTableViewTextLabel(QWidget* parent = nullptr);
    explicit PLNSTableViewTextLabel(const QString& text, QWidget* parent = nullptr);

protected:
    void applyTheme(FormatSupplier& supplier) override;
    FieldEditorSetUp fieldEditorSetUp() const override { return {"NSTextFieldTableFormatSuppliedCell", true}; }
};
