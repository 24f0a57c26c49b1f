#pragma once
// A capture input's sound pop-up: "No Sound", "Camera Audio" (its tool tip tells what the camera
// is paired with), then every audio input by name, and a named choice whose input is gone as
// "(not connected)". Picking sets the input's audio choice. It follows whichever input its source
// gives (the pane's selected one) and rebuilds when devices, pairings or the choice change.
// Main thread; holds inputs only while it builds.
#include <QComboBox>

#include <functional>
#include <memory>

class CaptureInput;

class CaptureInputSoundPopUp : public QComboBox {
public:
    explicit CaptureInputSoundPopUp(QWidget* parent = nullptr);
    ~CaptureInputSoundPopUp() override;

    void setInputSource(std::function<std::shared_ptr<CaptureInput>()> source);
    // Asks the source again and rebuilds the items.
    void refresh();

private:
    void itemChosen(int index);
    std::function<std::shared_ptr<CaptureInput>()> source_;
    std::weak_ptr<CaptureInput> shown_;
    bool building_ = false;
    uint64_t tokens_[4] = {0, 0, 0, 0};
};
