/*
 * Builds the mode pop-up, slider, lock button and preview of one strip, shows the track's own
 * items in the controls and lays everything out in two rows. The track is held weakly and may be
 * null, in which case the controls stay unattached. The destructor detaches the controls if the
 * track still exists.
 */
#include "plugins/sequencing/DataLooperTrackView.h"

#include "plugins/sequencing/models/DataLooperTrack.h"
#include "ui/controls/PLButton.h"
#include "ui/controls/PLPopUpButton.h"
#include "ui/controls/PLSliderControl.h"
#include "ui/items/button/ButtonUIObject.h"
#include "ui/items/popup/PopUpButtonUIObject.h"
#include "ui/items/slider/SliderUIObject.h"

DataLooperTrackView::DataLooperTrackView(const std::shared_ptr<DataLooperTrack>& track, QWidget* parent)
    : QWidget(parent), track_(track)
{
    setObjectName(QStringLiteral("trackStrip"));
    resize(kStripWidth, kStripHeight);
    modePUB_ = new PLPopUpButton(this);
    modePUB_->setObjectName(QStringLiteral("trackModePUB"));
    modePUB_->deleteLocalPopUpButtonUIObject();
    valueSlider_ = new PLSliderControl(this);
    valueSlider_->setObjectName(QStringLiteral("trackValueSlider"));
    valueSlider_->deleteLocalSliderUIObject();
    lockButton_ = new PLButton(this);
    lockButton_->setObjectName(QStringLiteral("trackLockButton"));
    lockButton_->deleteLocalButtonUIObject();
    preview_ = new DataLooperTrackPreviewView(this);
    if (track) {
        track->modePUB()->addView(modePUB_);
        track->valueSlider()->addView(valueSlider_);
        track->lockButton()->addView(lockButton_);
        preview_->setTrack(track);
        preview_->setTrackLabel(track->model() ? track->model()->statusLabelString() : QString());
    }
    layOut();
}

DataLooperTrackView::~DataLooperTrackView()
{
    // This runs before QWidget deletes its children, so the controls are still there to be removed
    // from the track's items.
    if (const auto t = track_.lock()) {
        if (modePUB_)
            t->modePUB()->removeView(modePUB_);
        if (valueSlider_)
            t->valueSlider()->removeView(valueSlider_);
        if (lockButton_)
            t->lockButton()->removeView(lockButton_);
    }
    if (preview_)
        preview_->prepareToBeDeleted();
}

void DataLooperTrackView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    layOut();
}

void DataLooperTrackView::layOut()
{
    const int W = width();
    const int h = height() / 2;
    // Qt's y runs down: the upper half is [0, h).
    modePUB_->setGeometry(0, 0, 150, h);
    // At the default 250 by 34, h is 17 and the slider is 99 wide. The max keeps the width from
    // going negative in a strip narrower than 151.
    valueSlider_->setGeometry(151, 0, std::max(0, W - 151), h);
    // At the default size this is a 17 by 17 square at x 233, cut to 15 by 15 by the margin.
    lockButton_->setGeometry(QRect(W - h, h, h, h).adjusted(1, 1, -1, -1));
    preview_->setGeometry(0, h, std::max(0, W - h), h);
}
