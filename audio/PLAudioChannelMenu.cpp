/*
 * Turns a channel count, a set of kinds and a style into a menu model, and finds selections in
 * such a menu again. pairs and monoChannels produce the choices, itemForSelection wraps each in an
 * item that carries its selection, and menuRep arranges the items. Nothing is cached: a menu is
 * built afresh from the fields on each call, so a setter has no effect on menus already made.
 */
#include "audio/PLAudioChannelMenu.h"

#include "audio/PLAudioDeviceMenus.h"
#include "ui/controls/additions/ImageAdditions.h"
#include "ui/workspace/models/PLMenuItemRep.h"
#include "ui/workspace/models/PLMenuRep.h"

#include <algorithm>

namespace {

// Channel menus list real devices; a count beyond this is not a device's.
constexpr uint64_t kMaxListedChannels = PLAudioChannelSelection::maxChannels;

} // namespace

// Integer division drops an odd last channel: 5 channels give pairs 0 and 1, and the fifth is
// offered as mono only.
QList<PLAudioChannelSelection::Ptr> PLAudioChannelMenu::pairs() const
{
    QList<PLAudioChannelSelection::Ptr> list;
    if (kinds_ & KindStereoPairs)
        for (uint64_t n = 0; n < std::min(channelCount_, kMaxListedChannels) / 2; ++n)
            list.append(PLAudioChannelSelection::stereoSelectionWithPairIndex(uint32_t(n)));
    return list;
}

QList<PLAudioChannelSelection::Ptr> PLAudioChannelMenu::monoChannels() const
{
    QList<PLAudioChannelSelection::Ptr> list;
    if (kinds_ & KindMonoChannels)
        for (uint64_t c = 0; c < std::min(channelCount_, kMaxListedChannels); ++c)
            list.append(PLAudioChannelSelection::monoSelectionWithChannel(uint32_t(c)));
    return list;
}

QList<PLAudioChannelSelection::Ptr> PLAudioChannelMenu::offeredSelections() const
{
    QList<PLAudioChannelSelection::Ptr> list;
    if (kinds_ & KindAutomatic)
        list.append(PLAudioChannelSelection::automaticSelection());
    list += pairs();
    list += monoChannels();
    return list;
}

// True for a choice whose channels the device lacks, and also for one whose kind is switched off,
// such as a mono channel when only pairs are offered. Choices are compared with isEqual, since the
// offered ones are obtained anew here and may be other objects than the current one.
bool PLAudioChannelMenu::currentSelectionNeedsOwnItem() const
{
    if (!currentSelection_)
        return false;
    const auto offered = offeredSelections();
    return std::none_of(offered.begin(), offered.end(),
                        [&](const PLAudioChannelSelection::Ptr& s) { return s->isEqual(currentSelection_.get()); });
}

// The selection must not be null. It is stored as exactly PLAudioChannelSelection::Ptr, the type
// selectionOfItem insists on; storing another type would make the item impossible to find.
std::shared_ptr<PLMenuItemRep> PLAudioChannelMenu::itemForSelection(const PLAudioChannelSelection::Ptr& selection) const
{
    const QString title = selection->isAutomatic() ? automaticTitle_ : selection->menuTitle();
    return PLMenuItemRep::createWithTitle(title, QVariant::fromValue(selection));
}

std::shared_ptr<PLMenuRep> PLAudioChannelMenu::menuRep() const
{
    auto menu = PLMenuRep::create();
    menu->setAutoenablesItems(false);
    const bool automatic = kinds_ & KindAutomatic;
    if (automatic)
        menu->addItem(itemForSelection(PLAudioChannelSelection::automaticSelection()));
    const auto stereo = pairs();
    const auto mono = monoChannels();
    const auto addAll = [&](const std::shared_ptr<PLMenuRep>& to, const QList<PLAudioChannelSelection::Ptr>& list) {
        for (const auto& s : list)
            to->addItem(itemForSelection(s));
    };
    // style_ is a plain integer, so a value outside the enum can arrive. It then adds neither
    // pairs nor mono channels, leaving the automatic item and, if needed, the current choice's
    // own.
    switch (style_) {
    case StyleSubmenus: {
        // Added even when no submenu follows, so with 0 channels the menu ends in a separator at
        // this point; the code for the current choice's own item allows for that.
        if (automatic)
            menu->addSeparatorItem();
        const auto addSubmenu = [&](const QString& title, const QList<PLAudioChannelSelection::Ptr>& list) {
            if (list.isEmpty())
                return;
            auto sub = PLMenuRep::create(title);
            sub->setAutoenablesItems(false);
            addAll(sub, list);
            // The parent item carries no selection, so a search passes over it and finds the
            // channel items inside.
            auto root = PLMenuItemRep::createWithTitle(title);
            root->setSubmenu(sub);
            menu->addItem(root);
        };
        addSubmenu(QStringLiteral("Stereo"), stereo);
        addSubmenu(QStringLiteral("Mono"), mono);
        break;
    }
    case StyleSections: {
        const auto addSection = [&](const QString& title, const QList<PLAudioChannelSelection::Ptr>& list) {
            if (list.isEmpty())
                return;
            // The separator belongs to the section, so an empty section leaves neither a separator
            // nor a heading behind.
            menu->addSeparatorItem();
            menu->addItemWithTitle(title)->setEnabled(false);
            addAll(menu, list);
        };
        addSection(QStringLiteral("Stereo"), stereo);
        addSection(QStringLiteral("Mono"), mono);
        break;
    }
    case StyleFlat:
        addAll(menu, stereo);
        addAll(menu, mono);
        break;
    default:
        break;
    }
    if (currentSelectionNeedsOwnItem()) {
        // A separator is added only after a real item. An empty menu therefore doesn't start with
        // one, and a menu that already ends in one gets no second. The count test also keeps
        // itemAtIndex from being asked for -1.
        const qint64 count = menu->numberOfItems();
        if (count > 0 && !menu->itemAtIndex(count - 1)->isSeparatorItem())
            menu->addSeparatorItem();
        auto item = itemForSelection(currentSelection_);
        // An item of its own doesn't mean the channels are missing: channel 0 on a two-channel
        // device with mono switched off is listed without the mark.
        if (!currentSelection_->isSatisfiedByChannelCount(channelCount_)) {
            item->setImage(unavailableImage());
            item->setToolTip(QStringLiteral("This device doesn't have the selected channels. The default is used "
                                            "until it does."));
        }
        menu->addItem(item);
    }
    return menu;
}

QImage PLAudioChannelMenu::unavailableImage()
{
    // The icon is 18 by 16; the menu form makes it 16 points wide in proportion.
    QImage image = PLAudioDeviceMenus::menuImageFromImage(PLImageNamed(QStringLiteral("exclamationmark.triangle"), QSize(36, 32)));
    if (!image.isNull())
        image.setText(QStringLiteral("Description"), QStringLiteral("Not available on this device"));
    return image;
}

PLAudioChannelSelection::Ptr PLAudioChannelMenu::selectionOfItem(const std::shared_ptr<PLMenuItemRep>& item)
{
    if (!item)
        return nullptr;
    const QVariant v = item->representedObject();
    // The type is compared exactly, with no conversion, so an item whose represented object is a
    // string, or that has none, gives null.
    return v.metaType() == QMetaType::fromType<PLAudioChannelSelection::Ptr>() ? v.value<PLAudioChannelSelection::Ptr>()
                                                                              : nullptr;
}

std::shared_ptr<PLMenuItemRep> PLAudioChannelMenu::itemWithSelection(const PLAudioChannelSelection::Ptr& selection,
                                                                     const std::shared_ptr<PLMenuRep>& inMenu)
{
    if (!selection || !inMenu)
        return nullptr;
    return inMenu->hierFirstItemPassingTest([&](const std::shared_ptr<PLMenuItemRep>& item) {
        // Headings, separators and submenu parents give a null selection here, hence the test
        // before isEqual.
        const auto s = selectionOfItem(item);
        return s && s->isEqual(selection.get());
    });
}
