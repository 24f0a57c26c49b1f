/*
 * Stacks a scroll area over a row of buttons and binds each button to an item it is given. The two
 * create() overloads refuse a missing or retiring player, make the builder view for that kind of
 * holder and pass it on with the player's items to the one constructor. From then on resizeEvent()
 * keeps the builder as wide as the visible part of the scroll area.
 */
#include "media/players/panels/MediaPlayerGeneratorPanel.h"

#include "hosts/panels/HolderPanels.h"
#include "media/players/MediaPlayerCI.h"
#include "media/players/MediaPlayerISF.h"
#include "ui/items/button/ButtonUIObject.h"
#include "ui/items/localpreset/LocalPresetUIObject.h"

#include <QHBoxLayout>
#include <QResizeEvent>
#include <QVBoxLayout>

MediaPlayerGeneratorPanel::MediaPlayerGeneratorPanel(UIBuilderView* builderView,
                                                     const std::shared_ptr<LocalPresetUIObject>& presetItem,
                                                     const std::shared_ptr<ButtonUIObject>& inspectButton, QWidget* parent)
    : QWidget(parent), builderView_(builderView)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    scroll_ = new QScrollArea(this);
    scroll_->setObjectName(QStringLiteral("Source Controls"));
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    layout->addWidget(scroll_, 1);
    // setWidget() makes the scroll area the builder's owner, so the two are destroyed together.
    // Without a builder the scroll area stays empty and the button row is still built.
    if (builderView) {
        // The builder keeps its height and follows the visible width only.
        scroll_->setWidget(builderView);
        builderView->setScrollView(scroll_);
    }

    auto* row = new QHBoxLayout();
    if (presetItem) {
        const std::shared_ptr<ButtonUIObject> buttons[] = {presetItem->plusButtonObject(), presetItem->editButtonObject(),
                                                           presetItem->prevPageButtonObject(), presetItem->nextPageButtonObject()};
        const char* names[] = {"Local Preset Add", "Local Preset Edit", "Local Preset Previous", "Local Preset Next"};
        // One index picks both the item and its object name, so the two arrays must keep the same
        // order: i = 2 gives the previous-page item and "Local Preset Previous".
        for (int i = 0; i < 4; ++i) {
            // A missing item gets no button and no placeholder, so later ones move up: without an
            // edit item, presetButtons() returns plus, previous, next.
            if (!buttons[i])
                continue;
            auto* b = new PLButton(this);
            b->setObjectName(QLatin1String(names[i]));
            row->addWidget(b);
            buttons[i]->addView(b);
            presetButtons_.append(b);
        }
    }
    row->addStretch(1);
    if (inspectButton) {
        inspect_ = new PLButton(this);
        inspect_->setObjectName(QStringLiteral("Inspect Source Controls"));
        row->addWidget(inspect_);
        inspectButton->addView(inspect_);
    }
    layout->addLayout(row);
}

// Returns null for a null or retiring player, so the caller must test the result.
MediaPlayerGeneratorPanel* MediaPlayerGeneratorPanel::create(const std::shared_ptr<MediaPlayerCI>& player, QWidget* parent)
{
    if (!player || player->retiring())
        return nullptr;
    return new MediaPlayerGeneratorPanel(HolderPanels::makeCIFilterHolderPanel(player->filterHolder()),
                                         player->localPresetItem(), player->inspectUIButton(), parent);
}

// Differs from the other overload only in the maker of the builder view, which suits this player's
// kind of holder.
MediaPlayerGeneratorPanel* MediaPlayerGeneratorPanel::create(const std::shared_ptr<MediaPlayerISF>& player, QWidget* parent)
{
    if (!player || player->retiring())
        return nullptr;
    return new MediaPlayerGeneratorPanel(HolderPanels::makeISFHolderPanel(player->filterHolder()), player->localPresetItem(),
                                         player->inspectUIButton(), parent);
}

QList<PLButton*> MediaPlayerGeneratorPanel::presetButtons() const
{
    QList<PLButton*> out;
    // The entries are QPointers that turn null when a button is destroyed; those are left out, so
    // the caller gets live pointers only.
    for (const auto& b : presetButtons_)
        if (b)
            out.append(b.data());
    return out;
}

void MediaPlayerGeneratorPanel::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The viewport's width is used, not the scroll area's, because a vertical scroll bar can take
    // part of it: 300 pixels with a 15 pixel bar leave 285 for the builder. With the horizontal
    // bar switched off, a wider builder would be cut at the right.
    if (builderView_ && scroll_)
        builderView_->resize(scroll_->viewport()->width(), builderView_->height());
}
