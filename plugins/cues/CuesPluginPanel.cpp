/*
 * Builds the cue list panel as one tree of widgets and binds its controls to the items handed in.
 * setUp() has to run first, because it fills the guarded pointers that the other methods work on;
 * after it, setOutlineView() swaps the list in the slot and showLabels() refreshes the two texts.
 * The returned view owns the widgets through their Qt parents, so they go together with it.
 */
#include "plugins/cues/CuesPluginPanel.h"

#include "ui/items/button/ButtonUIObject.h"
#include "ui/items/localpreset/LocalPresetUIObject.h"
#include "ui/items/popup/PopUpButtonUIObject.h"
#include "ui/items/slider/SliderUIObject.h"
#include "ui/items/views/LocalPresetUIObjectControl.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWidget>

namespace {

// Makes a control, names it and attaches it to its item. The control is made even without an item,
// so setUp() can size it and lay it out without a null check.
template <class View, class Item>
View* bound(QWidget* parent, const std::shared_ptr<Item>& item, const char* name)
{
    auto* view = new View(parent);
    view->setObjectName(QString::fromLatin1(name));
    if (item)
        item->addView(view);
    return view;
}

} // namespace

QWidget* CuesPluginPanel::setUp(const Items& items)
{
    // Made without a parent, so the caller has to place it in another widget or delete it.
    auto* view = new QWidget;
    view->setObjectName(QStringLiteral("CuesPlugin"));
    auto* column = new QVBoxLayout(view);
    column->setContentsMargins(2, 2, 2, 2);
    column->setSpacing(2);

    timeSlider = bound<PLSliderControl>(view, items.timeSlider, "timeSlider");
    timeSlider->setMinimumHeight(22);
    column->addWidget(timeSlider);

    auto* transport = new QHBoxLayout;
    transport->setSpacing(2);
    pauseButton = bound<PLButton>(view, items.pauseButton, "pauseButton");
    syncButton = bound<PLButton>(view, items.syncButton, "syncButton");
    prevCueButton = bound<PLButton>(view, items.prevCueButton, "prevCueButton");
    nextCueButton = bound<PLButton>(view, items.nextCueButton, "nextCueButton");
    randCueButton = bound<PLButton>(view, items.randCueButton, "randCueButton");
    loopButton = bound<PLButton>(view, items.loopButton, "loopButton");
    for (PLButton* b : {pauseButton.data(), syncButton.data(), prevCueButton.data(), nextCueButton.data(),
                        randCueButton.data(), loopButton.data()}) {
        b->setMinimumSize(36, 22);
        transport->addWidget(b, 0);
    }
    timeSyncPickerPUB = bound<PLPopUpButton>(view, items.timeSyncPicker, "timeSyncPickerPUB");
    timeSyncPickerPUB->setMinimumHeight(22);
    transport->addWidget(timeSyncPickerPUB, 1);
    column->addLayout(transport);

    auto* labels = new QHBoxLayout;
    labels->setSpacing(4);
    cueNameLabel = new PLNSTextLabel(view);
    cueNameLabel->setObjectName(QStringLiteral("cueNameLabel"));
    timeLabel = new PLNSTextLabel(view);
    timeLabel->setObjectName(QStringLiteral("timeLabel"));
    timeLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    labels->addWidget(cueNameLabel, 1);
    labels->addWidget(timeLabel, 0);
    column->addLayout(labels);

    auto* presets = new QHBoxLayout;
    presets->setSpacing(2);
    localPresetControl = bound<LocalPresetUIObjectControl>(view, items.localPreset, "localPresetControl");
    localPresetControl->setMinimumHeight(20);
    presets->addWidget(localPresetControl, 1);
    cuesMenuButton = new QToolButton(view);
    cuesMenuButton->setObjectName(QStringLiteral("cuesMenuButton"));
    cuesMenuButton->setText(QStringLiteral("Cues"));
    cuesMenuButton->setPopupMode(QToolButton::InstantPopup);
    // The menu starts out empty here; as a child of the button it is destroyed with it.
    cuesMenu = new QMenu(cuesMenuButton);
    cuesMenu->setObjectName(QStringLiteral("cuesMenu"));
    cuesMenuButton->setMenu(cuesMenu);
    presets->addWidget(cuesMenuButton, 0);
    column->addLayout(presets);

    outlineSlot = new QWidget(view);
    outlineSlot->setObjectName(QStringLiteral("cuesOutlineSlot"));
    auto* slotLayout = new QVBoxLayout(outlineSlot);
    slotLayout->setContentsMargins(0, 0, 0, 0);
    outlineSlot->setMinimumHeight(80);
    column->addWidget(outlineSlot, 1);
    return view;
}

// The panel takes over the view it is given: the next different view, or null, schedules it for
// deletion. Passing the current view again does not delete it. With no slot the call returns at
// once and the view stays with the caller.
void CuesPluginPanel::setOutlineView(QWidget* view)
{
    if (!outlineSlot)
        return;
    auto* layout = outlineSlot->layout();
    if (outlineView && outlineView != view)
        outlineView->deleteLater();
    outlineView = view;
    if (view) {
        view->setParent(outlineSlot);
        layout->addWidget(view);
        // Changing the parent hides a widget in Qt, so it has to be shown again.
        view->show();
    }
}

void CuesPluginPanel::showLabels(const QString& cueName, const QString& time)
{
    // Each label is tested for itself, so a running time updates without touching the cue name.
    if (cueNameLabel && cueNameLabel->stringValue() != cueName)
        cueNameLabel->setStringValue(cueName);
    if (timeLabel && timeLabel->stringValue() != time)
        timeLabel->setStringValue(time);
}

// The order is fixed and there are always nine entries; an entry is null when its widget does not
// exist, so callers have to test each one.
QList<PLUIObjectControl*> CuesPluginPanel::controls() const
{
    return {timeSlider.data(),     pauseButton.data(),       syncButton.data(),        prevCueButton.data(),
            nextCueButton.data(),  randCueButton.data(),     loopButton.data(),        timeSyncPickerPUB.data(),
            localPresetControl.data()};
}
