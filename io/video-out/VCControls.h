#pragma once
// The recorder's controls: the view it shows with the video-source, page and audio-source pop-ups,
// the Record and Still buttons, the Quantize toggle with its trigger (its place kept while hidden)
// and the status line. The recorder owns one, wires the controls' actions to itself and reads
// and sets them through these; the controls themselves belong to the view. Main thread.
#include <QPointer>
#include <QString>

class PLButton;
class PLPopUpButton;
class QLabel;
class QWidget;

class VCControls {
public:
    VCControls();
    VCControls(const VCControls&) = delete;
    VCControls& operator=(const VCControls&) = delete;

    // The view with every control; the recorder hands it to its plugin window.
    QWidget* view() const { return view_.data(); }
    PLPopUpButton* videoSourcePopUp() const { return vidSrcPUB_.data(); }
    PLPopUpButton* pagePopUp() const { return pagePUB_.data(); }
    PLPopUpButton* audioSourcePopUp() const { return audSrcPUB_.data(); }
    PLButton* recordToggle() const { return vidCapToggle_.data(); }
    PLButton* stillButton() const { return imgCapButton_.data(); }
    PLButton* quantizeToggle() const { return quantToggle_.data(); }
    PLButton* quantizeTrigger() const { return quantTrigger_.data(); }

    void setStatusText(const QString& text);
    // "<description> -> Video Source", "… -> Audio Source", "… -> Pages"; the buttons take it as is.
    void setUIItemDescription(const QString& description);
    // Every control's teardown.
    void prepareToBeDeleted();

private:
    QPointer<QWidget> view_;
    QPointer<PLPopUpButton> vidSrcPUB_;
    QPointer<PLPopUpButton> pagePUB_;
    QPointer<PLPopUpButton> audSrcPUB_;
    QPointer<PLButton> vidCapToggle_;
    QPointer<PLButton> imgCapButton_;
    QPointer<PLButton> quantToggle_;
    QPointer<PLButton> quantTrigger_;
    QPointer<QLabel> statusView_;
};
