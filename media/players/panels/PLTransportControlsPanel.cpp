/*
 * Makes a view for each of the transport's items through panelBoundView(), then arranges the views
 * in five rows. The duration field and its units label have no item: text typed in the field goes
 * to the transport through an action, and a notification from the transport brings both up to date
 * through showFields(). The panel keeps only a weak pointer to the transport, which must not be
 * null at construction.
 */
#include "media/players/panels/PLTransportControlsPanel.h"

#include "media/players/PLTransportControls.h"
#include "media/players/panels/PanelBoundView.h"
#include "platform/foundation/NotificationCenter.h"
#include "ui/items/button/ButtonUIObject.h"
#include "ui/items/popup/PopUpButtonUIObject.h"
#include "ui/items/slider/SliderUIObject.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include <initializer_list>
#include <utility>

PLTransportControlsPanel::PLTransportControlsPanel(const std::shared_ptr<PLTransportControls>& transport, QWidget* parent)
    : QWidget(parent), transport_(transport)
{
    setObjectName(QStringLiteral("PLTransportControls"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(2, 2, 2, 2);
    column->setSpacing(2);
    const PLTransportControls& t = *transport;

    timeSlider_ = panelBoundView<PLSliderControl>(this, t.timeSlider(), "timeSlider");
    auto* scratch = panelBoundView<PLSliderControl>(this, t.scratchSlider(), "scratchSlider");
    auto* rate = panelBoundView<PLSliderControl>(this, t.rateSlider(), "rateSlider");
    auto* pause = panelBoundView<PLButton>(this, t.pauseButton(), "pauseButton");
    auto* reverse = panelBoundView<PLButton>(this, t.reverseButton(), "reverseButton");
    loopModePUB_ = panelBoundView<PLPopUpButton>(this, t.loopModePUB(), "loopModePUB");
    auto* jumpBack = panelBoundView<PLButton>(this, t.jumpBackButton(), "jumpBackButton");
    auto* jumpTime = panelBoundView<PLSliderControl>(this, t.jumpTimeSlider(), "jumpTimeSlider");
    auto* jumpFwd = panelBoundView<PLButton>(this, t.jumpFwdButton(), "jumpFwdButton");
    auto* quantize = panelBoundView<PLButton>(this, t.quantizeButton(), "quantizeButton");
    auto* sync = panelBoundView<PLButton>(this, t.syncButton(), "syncButton");
    clockPickerPUB_ = panelBoundView<PLPopUpButton>(this, t.clockPickerPUB(), "clockPickerPUB");
    unitsLabel_ = new PLNSTextLabel(this);
    unitsLabel_->setObjectName(QStringLiteral("durationUnitsTextField"));
    durationField_ = new PLNSTextField(this);
    durationField_->setObjectName(QStringLiteral("durationInMeasuresTextField"));
    // The action holds the transport weakly, so the field does not keep it alive, and text entered
    // after it has gone is dropped. The text is passed on as typed, with no parsing here.
    const std::weak_ptr<PLTransportControls> weak = transport;
    durationField_->setAction([weak](PLNSTextField* sender) {
        if (const auto tc = weak.lock())
            tc->measuresDurationUsed(sender->stringValue());
    });

    // Adds one row to the column. The number beside each view is its stretch: 0 leaves it out when
    // spare width is shared, so in {pause, 0}, {reverse, 0}, {loopModePUB_, 1} the pop-up gets all
    // of it.
    const auto row = [column](std::initializer_list<std::pair<QWidget*, int>> views) {
        auto* r = new QHBoxLayout;
        r->setSpacing(2);
        for (const auto& [view, stretch] : views)
            r->addWidget(view, stretch);
        column->addLayout(r);
    };
    row({{timeSlider_, 1}});
    row({{scratch, 1}, {rate, 1}});
    row({{pause, 0}, {reverse, 0}, {loopModePUB_, 1}});
    row({{jumpBack, 0}, {jumpTime, 1}, {jumpFwd, 0}});
    row({{quantize, 0}, {sync, 0}, {clockPickerPUB_, 1}, {unitsLabel_, 0}, {durationField_, 1}});

    // `self` turns null when the panel is destroyed, so a notification delivered after that does
    // nothing.
    const QPointer<PLTransportControlsPanel> self(this);
    // Registered for this transport alone, so another transport's changes do not refresh these
    // fields. Registering comes before the first showFields() so that a change in between is still
    // announced.
    fieldsToken_ = PLObserverToken(NotificationCenter::defaultCenter().addMainThreadObserver(
        PLTransportControlsFieldsChangedNotification, transport.get(), [self](const PLNotification&) {
            if (self)
                self->showFields();
        }));
    showFields();
}

void PLTransportControlsPanel::showFields()
{
    const auto t = transport_.lock();
    if (!t || !durationField_ || !unitsLabel_)
        return;
    unitsLabel_->setStringValue(t->durationUnitsText());
    // While the user is typing, the field is left alone, or a change in the transport would
    // overwrite the half-typed text. The units label has no such guard and is updated regardless.
    if (!durationField_->editing())
        durationField_->setStringValue(t->durationText());
}
