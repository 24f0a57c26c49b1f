#pragma once
// A display input's panel: its format pop-up (output sizes and rates from the screen's size and
// refresh rate; a choice restarts a running input with it). Shown in the display inputs'
// inspector with a preview of the input's tap, or in a tab window of its own. The input is held
// weakly: once it is gone the pop-up does nothing and the title is "Unknown Display Input".
// Main thread.
#include "io/video-in/DisplayInput.h"
#include "io/video-in/panels/LiveInputController.h"

#include <QComboBox>
#include <QPointer>


class DisplayInputInspector : public LiveInputInspector {
public:
    DisplayInputInspector() : LiveInputInspector(QStringLiteral("Display Input"), QStringLiteral("DisplayInputInspector")) {}
};

class DisplayInputController : public LiveInputControllerOf<DisplayInput>, public LiveInputKind<DisplayInputController, DisplayInputInspector, DisplayInput> {
public:
    explicit DisplayInputController(const std::shared_ptr<DisplayInput>& input);
    ~DisplayInputController() override;

    std::shared_ptr<LiveInputInspector> inspector() const override { return mainInspector(); }
    QString inspClassName() const override { return QStringLiteral("DisplayInputController"); }
    // The pop-up rebuilt from the screen as it is, the input's choice selected.
    void refresh() override;
    void formatPUBUsed(int index);

    QVariantMap createSnapshot() override;   // {"formatPUB": title}
    void loadSnapshot(const QVariantMap& snapshot) override;
    void prepareToBeDeleted() override;

    QComboBox* formatPUB() const { return formatPUB_; }

private:
    QPointer<QComboBox> formatPUB_;
    uint64_t tokens_[2] = {0, 0};
};
