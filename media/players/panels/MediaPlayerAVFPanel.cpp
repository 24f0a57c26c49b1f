#include "media/players/panels/MediaPlayerAVFPanel.h"

#include "media/players/movie/MediaPlayerAVF.h"
#include "media/players/panels/MovieTimeSliderWaveformView.h"
#include "platform/foundation/NotificationCenter.h"
#include "ui/controls/PLButton.h"
#include "ui/controls/PLPopUpButton.h"
#include "ui/controls/PLSliderControl.h"
#include "ui/controls/models/ButtonUIObjectProtocol.h"
#include "ui/controls/models/PopUpButtonUIObjectProtocol.h"
#include "ui/controls/models/SliderUIObjectProtocol.h"
#include "ui/controls/views/PLNSTextField.h"
#include "ui/controls/views/PLNSTextLabel.h"

#include <QGridLayout>

namespace {

template <class View, class Item>
View* bound(QWidget* parent, const std::shared_ptr<Item>& item)
{
    auto* view = new View(parent);
    if (item)
        item->addView(view);
    return view;
}

} // namespace

MediaPlayerAVFPanel::MediaPlayerAVFPanel(const std::shared_ptr<MediaPlayerAVF>& player, QWidget* parent)
    : QWidget(parent), player_(player)
{
    setObjectName(QStringLiteral("MediaPlayerAVFPanel"));
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(2, 2, 2, 2);
    grid->setSpacing(2);
    const MediaPlayerAVF& p = *player;

    timeSlider_ = bound<PLSliderControl>(this, p.timeSlider());
    auto* setIn = bound<PLButton>(this, p.setInBtn());
    auto* resetIn = bound<PLButton>(this, p.resetInBtn());
    auto* setOut = bound<PLButton>(this, p.setOutBtn());
    auto* resetOut = bound<PLButton>(this, p.resetOutBtn());
    scratchSlider_ = bound<ScratchSliderControl>(this, p.scratchSlider());
    scratchSlider_->setScratchDelegate(std::weak_ptr<ScratchSliderControlDelegate>(player));
    scratchSlider_->setTimeSlider(p.timeSlider());
    scratchSlider_->setPauseButton(p.playPauseButton());
    waveformView_ = MovieTimeSliderWaveformView::attach(timeSlider_, p.timeSliderWaveform());
    rateSlider_ = bound<PLSliderControl>(this, p.rateSlider());
    playPauseButton_ = bound<PLButton>(this, p.playPauseButton());
    auto* reverse = bound<PLButton>(this, p.reverseButton());
    loopModePopUpButton_ = bound<PLPopUpButton>(this, p.loopModePopUpButton());
    auto* jumpTime = bound<PLSliderControl>(this, p.jumpTimeSlider());
    auto* jumpUnit = bound<PLPopUpButton>(this, p.jumpTimeUnitButton());
    auto* jumpBack = bound<PLButton>(this, p.jumpBackButton());
    auto* jumpFwd = bound<PLButton>(this, p.jumpFwdButton());
    auto* quantize = bound<PLButton>(this, p.quantizedPlaybackButton());
    auto* clockSync = bound<PLButton>(this, p.clockSyncButton());
    auto* clockPicker = bound<PLPopUpButton>(this, p.clockPickerButton());

    int row = 0;
    grid->addWidget(timeSlider_, row, 0, 1, 4);
    grid->addWidget(setIn, row, 4);
    grid->addWidget(resetIn, row, 5);
    grid->addWidget(setOut, row, 6);
    grid->addWidget(resetOut, row, 7);
    ++row;
    grid->addWidget(scratchSlider_, row, 0, 1, 4);
    grid->addWidget(rateSlider_, row, 4, 1, 4);
    ++row;
    grid->addWidget(playPauseButton_, row, 0);
    grid->addWidget(reverse, row, 1);
    grid->addWidget(loopModePopUpButton_, row, 2, 1, 2);
    grid->addWidget(jumpBack, row, 4);
    grid->addWidget(jumpTime, row, 5);
    grid->addWidget(jumpUnit, row, 6);
    grid->addWidget(jumpFwd, row, 7);
    ++row;
    grid->addWidget(quantize, row, 0);
    grid->addWidget(clockSync, row, 1);
    grid->addWidget(clockPicker, row, 2, 1, 2);

    // The measure count: typed in here, shown as the player keeps it.
    syncUnitsLabel_ = new PLNSTextLabel(this);
    durationField_ = new PLNSTextField(this);
    durationField_->setObjectName(QStringLiteral("durationInMeasuresTextField"));
    const std::weak_ptr<MediaPlayerAVF> weakPlayer = player;
    durationField_->setAction([weakPlayer](PLNSTextField* sender) {
        if (const auto p = weakPlayer.lock())
            p->durationInMeasuresTextFieldUsed(sender->stringValue());
    });
    grid->addWidget(syncUnitsLabel_, row, 4);
    grid->addWidget(durationField_, row, 5, 1, 3);
    const QPointer<MediaPlayerAVFPanel> self(this);
    syncFieldObserver_ = NotificationCenter::defaultCenter().addMainThreadObserver(
        MediaPlayerAVFSyncFieldChangedNotification, player.get(), [self](const PLNotification&) {
            if (self)
                self->showSyncField();
        });
    showSyncField();
}

MediaPlayerAVFPanel::~MediaPlayerAVFPanel()
{
    if (syncFieldObserver_)
        NotificationCenter::defaultCenter().removeObserver(syncFieldObserver_);
}

void MediaPlayerAVFPanel::showSyncField()
{
    const auto player = player_.lock();
    if (!player || !durationField_ || !syncUnitsLabel_)
        return;
    const MediaPlayerAVF::SyncField field = player->syncField();
    syncUnitsLabel_->setStringValue(field.units);
    if (!durationField_->editing())
        durationField_->setStringValue(field.text);
    durationField_->setReadOnly(!field.editable);
    durationField_->setEnabled(field.editable);
}
