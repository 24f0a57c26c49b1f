/*
 * Lays out the transport controls of a movie player in rows and binds each to the matching item of
 * the player, so most input goes straight to those items without passing through the panel. The
 * measure-count field is the exception: typed text is handed to the player, and a notification
 * from the player makes the panel read the text, units and editability back. The player is held
 * weakly throughout, and the observer is removed when the panel goes.
 */
#include "media/players/panels/MediaPlayerAVFPanel.h"

#include "media/players/movie/MediaPlayerAVF.h"
#include "media/players/panels/MovieTimeSliderWaveformView.h"
#include "media/players/panels/PanelBoundView.h"
#include "platform/foundation/NotificationCenter.h"
#include "ui/controls/PLButton.h"
#include "ui/controls/PLPopUpButton.h"
#include "ui/controls/PLSliderControl.h"
#include "ui/controls/models/ButtonUIObjectProtocol.h"
#include "ui/controls/models/PopUpButtonUIObjectProtocol.h"
#include "ui/controls/models/SliderUIObjectProtocol.h"
#include "ui/controls/views/PLNSTextField.h"
#include "ui/controls/views/PLNSTextLabel.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include <initializer_list>
#include <utility>

// The player must not be null, as it is dereferenced at once to reach its items. The reference p
// serves only during construction; what lasts beyond it uses weak pointers.
MediaPlayerAVFPanel::MediaPlayerAVFPanel(const std::shared_ptr<MediaPlayerAVF>& player, QWidget* parent)
    : QWidget(parent), player_(player)
{
    setObjectName(QStringLiteral("MediaPlayerAVFPanel"));
    // Rows of controls at their own sizes: each row as wide as its texts need, the bars taking
    // what is left.
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(2, 2, 2, 2);
    column->setSpacing(2);
    const MediaPlayerAVF& p = *player;

    timeSlider_ = panelBoundView<PLSliderControl>(this, p.timeSlider());
    auto* setIn = panelBoundView<PLButton>(this, p.setInBtn());
    auto* resetIn = panelBoundView<PLButton>(this, p.resetInBtn());
    auto* setOut = panelBoundView<PLButton>(this, p.setOutBtn());
    auto* resetOut = panelBoundView<PLButton>(this, p.resetOutBtn());
    scratchSlider_ = panelBoundView<ScratchSliderControl>(this, p.scratchSlider());
    // The player itself acts as the scratch delegate, held weakly so that the slider does not
    // extend its life.
    scratchSlider_->setScratchDelegate(std::weak_ptr<ScratchSliderControlDelegate>(player));
    // The scratch slider gets the player's time slider and pause items, not the widgets beside it,
    // so it does not depend on their lifetime.
    scratchSlider_->setTimeSlider(p.timeSlider());
    scratchSlider_->setPauseButton(p.playPauseButton());
    // Needs timeSlider_ to exist already, since the waveform is attached to that widget and takes
    // no place of its own in the rows below.
    waveformView_ = MovieTimeSliderWaveformView::attach(timeSlider_, p.timeSliderWaveform());
    rateSlider_ = panelBoundView<PLSliderControl>(this, p.rateSlider());
    playPauseButton_ = panelBoundView<PLButton>(this, p.playPauseButton());
    auto* reverse = panelBoundView<PLButton>(this, p.reverseButton());
    loopModePopUpButton_ = panelBoundView<PLPopUpButton>(this, p.loopModePopUpButton());
    auto* jumpTime = panelBoundView<PLSliderControl>(this, p.jumpTimeSlider());
    auto* jumpUnit = panelBoundView<PLPopUpButton>(this, p.jumpTimeUnitButton());
    auto* jumpBack = panelBoundView<PLButton>(this, p.jumpBackButton());
    auto* jumpFwd = panelBoundView<PLButton>(this, p.jumpFwdButton());
    auto* quantize = panelBoundView<PLButton>(this, p.quantizedPlaybackButton());
    auto* clockSync = panelBoundView<PLButton>(this, p.clockSyncButton());
    auto* clockPicker = panelBoundView<PLPopUpButton>(this, p.clockPickerButton());

    // Adds one row to the column. Stretch 0 keeps a control at its own width, and those with 1
    // share the rest equally, as the scratch and rate sliders do. The layout is returned so that a
    // row can be extended later.
    const auto row = [column](std::initializer_list<std::pair<QWidget*, int>> views) {
        auto* r = new QHBoxLayout;
        r->setSpacing(2);
        for (const auto& [view, stretch] : views)
            r->addWidget(view, stretch);
        column->addLayout(r);
        return r;
    };
    row({{timeSlider_, 1}, {setIn, 0}, {resetIn, 0}, {setOut, 0}, {resetOut, 0}});
    row({{scratchSlider_, 1}, {rateSlider_, 1}});
    row({{playPauseButton_, 0}, {reverse, 0}, {loopModePopUpButton_, 1}});
    row({{jumpBack, 0}, {jumpTime, 1}, {jumpUnit, 0}, {jumpFwd, 0}});
    // Kept because the units label and the measure field are appended to this row once they have
    // been made.
    QHBoxLayout* syncRow = row({{quantize, 0}, {clockSync, 0}, {clockPicker, 1}});

    // The measure count: typed in here, shown as the player keeps it.
    syncUnitsLabel_ = new PLNSTextLabel(this);
    durationField_ = new PLNSTextField(this);
    durationField_->setObjectName(QStringLiteral("durationInMeasuresTextField"));
    const std::weak_ptr<MediaPlayerAVF> weakPlayer = player;
    // The raw text goes to the player, which decides what to keep; the field does not interpret
    // it. If the player has gone, the entry is dropped.
    durationField_->setAction([weakPlayer](PLNSTextField* sender) {
        if (const auto p = weakPlayer.lock())
            p->durationInMeasuresTextFieldUsed(sender->stringValue());
    });
    syncRow->addWidget(syncUnitsLabel_);
    syncRow->addWidget(durationField_, 1);
    // Takes up spare height, so the rows stay together at the top when the panel is taller than
    // they need.
    column->addStretch(1);
    const QPointer<MediaPlayerAVFPanel> self(this);
    // Registered for this player's notifications, so another movie's sync change does not redraw
    // this field. The guarded pointer makes a late delivery harmless once the panel is gone.
    syncFieldObserver_ = NotificationCenter::defaultCenter().addMainThreadObserver(
        MediaPlayerAVFSyncFieldChangedNotification, player.get(), [self](const PLNotification&) {
            if (self)
                self->showSyncField();
        });
    // The notification tells of changes only, so the first contents are fetched here.
    showSyncField();
}

MediaPlayerAVFPanel::~MediaPlayerAVFPanel()
{
    // Zero means that no observer was registered.
    if (syncFieldObserver_)
        NotificationCenter::defaultCenter().removeObserver(syncFieldObserver_);
}

void MediaPlayerAVFPanel::showSyncField()
{
    const auto player = player_.lock();
    // The widgets are checked as well as the player, since the guarded pointers become null if a
    // child is deleted on its own.
    if (!player || !durationField_ || !syncUnitsLabel_)
        return;
    const MediaPlayerAVF::SyncField field = player->syncField();
    syncUnitsLabel_->setStringValue(field.units);
    // Text being typed must not be overwritten by an update that arrives meanwhile. The units and
    // the editable state are still refreshed.
    if (!durationField_->editing())
        durationField_->setStringValue(field.text);
    durationField_->setReadOnly(!field.editable);
    durationField_->setEnabled(field.editable);
}
