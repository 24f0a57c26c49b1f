#pragma once
// A window input's panel: its capture rate, its padding on four sides (a field and a stepper
// each, kept in step), its size limit (a box, width and height) and the size that padding and
// limit leave ("size: %d x %d"). Shown in the window inputs' inspector with a preview of the
// input's tap, or in a tab window of its own. Rate text that does not parse is logged and ignored;
// pads and limits typed into the fields are not range-checked (the input clamps the size).
// Main thread.
#include "io/video-in/WindowInput.h"
#include "io/video-in/panels/LiveInputController.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QSpinBox>


class WindowInputInspector : public LiveInputInspector {
public:
    WindowInputInspector() : LiveInputInspector(QStringLiteral("Window Input"), QStringLiteral("WindowInputInspector")) {}
};

class WindowInputController : public LiveInputControllerOf<WindowInput>, public LiveInputKind<WindowInputController, WindowInputInspector, WindowInput> {
public:
    enum Side { Left, Right, Top, Bottom };

    explicit WindowInputController(const std::shared_ptr<WindowInput>& input);

    std::shared_ptr<LiveInputInspector> inspector() const override { return mainInspector(); }
    QString inspClassName() const override { return QStringLiteral("WindowInputController"); }
    void refresh() override;

    // The controls' actions (the widgets call them; tests too).
    void textFieldUsed(QLineEdit* sender);
    void stepperUsed(QSpinBox* sender);
    void buttonUsed();

    QLineEdit* fpsField() const { return fpsField_; }
    QLabel* sizeLabel() const { return sizeLabel_; }
    QLineEdit* padField(Side side) const { return padFields_[side]; }
    QSpinBox* padStepper(Side side) const { return padSteppers_[side]; }
    QCheckBox* sizeButton() const { return sizeButton_; }
    QLineEdit* wField() const { return wField_; }
    QLineEdit* hField() const { return hField_; }

private:
    void setPad(int side, int value);
    void changed();

    QPointer<QLineEdit> fpsField_;
    QPointer<QLabel> sizeLabel_;
    QPointer<QLineEdit> padFields_[4];
    QPointer<QSpinBox> padSteppers_[4];
    QPointer<QCheckBox> sizeButton_;
    QPointer<QLineEdit> wField_, hField_;
};
