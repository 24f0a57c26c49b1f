#pragma once
// A themed text field used as a label: it shows text and hands every key it gets to the UI-item
// key router, so that keys pressed while a label has focus still drive controls. Main thread only.
#include "ui/controls/views/PLNSTextField.h"

class PLNSTextLabel : public PLNSTextField {
public:
    explicit PLNSTextLabel(QWidget* parent = nullptr);
    explicit PLNSTextLabel(const QString& text, QWidget* parent = nullptr);

    // "<PLNSTextLabel \"text\">"
    QString description() const;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
};
