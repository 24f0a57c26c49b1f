/*
 * Turns the output and channel menu models into Qt menus, and reads back from a Qt entry what it
 * stands for. The kind of an output entry comes from its tag, and the device UID and name are
 * given out only for the two device kinds. Channel entries carry their selection as the action's
 * data.
 */
#include "audio/panels/PLAudioMenuViews.h"

#include "audio/PLAudioChannelMenu.h"
#include "audio/PLAudioOutputMenu.h"
#include "ui/workspace/PLSystemMenus.h"
#include "ui/workspace/models/PLMenuItemRep.h"
#include "ui/workspace/models/PLMenuRep.h"

#include <QAction>
#include <QMenu>

QMenu* PLAudioMenuViews::outputMenu(const PLAudioOutputMenu& menu)
{
    return PLSystemMenus::createNSMenuFromMe(*menu.menuRep());
}

QMenu* PLAudioMenuViews::channelMenu(const PLAudioChannelMenu& menu)
{
    return PLSystemMenus::createNSMenuFromMe(*menu.menuRep());
}

int64_t PLAudioMenuViews::kindOfItem(const QAction* item)
{
    if (!item || item->isSeparator())
        return PLAudioOutputMenu::KindNone;
    const qint64 tag = item->property("PLTag").toLongLong();
    // Tags outside KindOff to KindMissingDevice count as no kind, so a new kind has to lie within
    // that range to be recognised.
    return tag >= PLAudioOutputMenu::KindOff && tag <= PLAudioOutputMenu::KindMissingDevice ? tag
                                                                                            : PLAudioOutputMenu::KindNone;
}

QString PLAudioMenuViews::deviceUIDOfItem(const QAction* item)
{
    const int64_t kind = kindOfItem(item);
    if (kind != PLAudioOutputMenu::KindDevice && kind != PLAudioOutputMenu::KindMissingDevice)
        return {};
    const QVariant v = item->data();
    return v.typeId() == QMetaType::QString ? v.toString() : QString();
}

QString PLAudioMenuViews::deviceNameOfItem(const QAction* item)
{
    const int64_t kind = kindOfItem(item);
    if (kind != PLAudioOutputMenu::KindDevice && kind != PLAudioOutputMenu::KindMissingDevice)
        return {};
    const QString title = PLMenuItemRep::titleOfSystemItem(item);
    // A missing device titled with its own UID has no known name, so the UID is not passed off as
    // one.
    if (kind == PLAudioOutputMenu::KindMissingDevice && title == deviceUIDOfItem(item))
        return {};
    return title;
}

PLAudioChannelSelection::Ptr PLAudioMenuViews::selectionOfItem(const QAction* item)
{
    if (!item)
        return nullptr;
    const QVariant v = item->data();
    // Requires the exact stored type, so other data gives null instead of being converted.
    return v.metaType() == QMetaType::fromType<PLAudioChannelSelection::Ptr>() ? v.value<PLAudioChannelSelection::Ptr>()
                                                                              : nullptr;
}

// Searches depth first and compares with isEqual, so a separate but equal selection object
// matches.
QAction* PLAudioMenuViews::itemWithSelection(const PLAudioChannelSelection::Ptr& selection, const QMenu* inMenu)
{
    if (!selection || !inMenu)
        return nullptr;
    for (QAction* action : inMenu->actions()) {
        if (const auto s = selectionOfItem(action); s && s->isEqual(selection.get()))
            return action;
        // An entry without a submenu passes null here, which the check at the top turns into no
        // match.
        if (QAction* found = itemWithSelection(selection, action->menu()))
            return found;
    }
    return nullptr;
}
