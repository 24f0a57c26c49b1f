#pragma once
// A borderless themed field that draws its own rounded frame (the button theme's unselected
// radius and stroke width, in the text colour) on the theme's background, selects its whole text
// shortly after it gains the focus (a read-only one takes no focus from clicks or Tab), and
// remembers the last string set. Main thread only.
#include "ui/controls/views/PLNSTextField.h"

#include <QPainterPath>

class FirstResponderTextField : public PLNSTextField {
    Q_OBJECT

public:
    explicit FirstResponderTextField(QWidget* parent = nullptr);

    // A null string is stored and shown as the empty string.
    void setStringValue(const QString& value) override;
    QString lastString() const { return lastString_; }
    // "<FirstResponderTextField \"text\">"
    QString description() const override;

    // The frame stroked around the field (built when none is cached) and its line width.
    QPainterPath framePath();
    double frameLineWidth() const;

protected:
    void applyTheme(FormatSupplier& supplier) override;
    FieldEditorSetUp fieldEditorSetUp() const override { return {"FirstResponderTextFieldCell", false}; }
    void changeEvent(QEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QPainterPath strokePath_;
    QSize strokePathSize_;
    QString lastString_ = QStringLiteral("");
    QColor bgColor_;
};
