#include "ui/workspace/PLSystemMenus.h"

#include "platform/foundation/MainThread.h"
#include "platform/foundation/PLLog.h"
#include "ui/workspace/PLMenuItemSearch.h"
#include "ui/workspace/models/PLMenuItemRep.h"
#include "ui/workspace/models/PLMenuRep.h"

#include <QAction>
#include <QKeySequence>
#include <QMenu>

namespace {

constexpr const char* kAutoenablesProperty = "PLAutoenablesItems";
constexpr const char* kDelegateProperty = "PLDelegate";

// The key equivalent as a shortcut: the Command key is Ctrl here, and an upper-case letter asks
// for Shift as well, as it does on the menus the key equivalents were written for.
QKeySequence keySequenceForKeyEquivalent(const QString& key)
{
    if (key.isEmpty())
        return QKeySequence();
    if (key.size() == 1) {
        const QChar c = key.at(0);
        if (c.isLetter() && c.isUpper())
            return QKeySequence(QStringLiteral("Ctrl+Shift+") + c);
        return QKeySequence(QStringLiteral("Ctrl+") + c.toUpper());
    }
    return QKeySequence(QStringLiteral("Ctrl+") + key);
}

// A click on a system item delivers its current action to its live target.
void deliverSystemItemChoice(QAction* systemItem)
{
    const PLMenuAction action = PLMenuItemRep::systemItemAction(systemItem);
    const std::shared_ptr<MirxObject> target = PLMenuItemRep::systemItemTarget(systemItem);
    if (action && target)
        action(target, PLMenuSender{systemItem, nullptr});
}

} // namespace

QMenu* PLSystemMenus::createNSMenuFromMe(const PLMenuRep& rep)
{
    if (!isMainThread()) {
        PLLog("\t\terr: not on the main thread, %s", __func__);
        return nullptr;
    }
    QString title;
    bool autoenables = true;
    std::shared_ptr<MirxObject> delegate;
    {
        std::lock_guard g(rep.varLock);
        title = rep.title_.isNull() ? QStringLiteral("ASDF") : rep.title_;
        autoenables = rep.autoenablesItems_;
        delegate = rep.delegate_.lock();
    }
    auto* menu = new QMenu(title.replace(QLatin1Char('&'), QStringLiteral("&&")));
    menu->setToolTipsVisible(true);
    menu->setProperty(kAutoenablesProperty, autoenables);
    if (delegate)
        menu->setProperty(kDelegateProperty, QVariant::fromValue(std::weak_ptr<MirxObject>(delegate)));

    // Items are called on a copy of the list, never under its lock.
    for (const PLMenuRep::ItemPtr& item : rep.itemArray_.lockCreateArrayCopy()) {
        if (!item)
            continue;
        QAction* systemItem = createNSMenuItemFromMe(*item);
        if (!systemItem)
            continue;
        systemItem->setParent(menu);
        if (QMenu* submenu = systemItem->menu())
            submenu->setParent(menu, submenu->windowFlags());
        menu->addAction(systemItem);
    }
    return menu;
}

std::shared_ptr<MirxObject> PLSystemMenus::delegateOfMenu(const QMenu* menu)
{
    if (!menu)
        return nullptr;
    const QVariant v = menu->property(kDelegateProperty);
    if (!v.canConvert<std::weak_ptr<MirxObject>>())
        return nullptr;
    return v.value<std::weak_ptr<MirxObject>>().lock();
}

QAction* PLSystemMenus::createNSMenuItemFromMe(const PLMenuItemRep& item)
{
    if (!isMainThread()) {
        PLLog("\t\terr: not on the main thread, %s", __func__);
        return nullptr;
    }
    QAction* systemItem = nullptr;
    std::shared_ptr<PLMenuRep> submenu;
    {
        std::lock_guard g(item.varLock);
        // An untitled separator stays blank: menu styles draw a separator's text as a heading.
        QString text = !item.title_.isNull() ? item.title_ : item.isSeparatorItem_ ? QString() : QStringLiteral("nil");
        text.replace(QLatin1Char('&'), QStringLiteral("&&"));
        if (item.isSeparatorItem_) {
            systemItem = new QAction(text);
            systemItem->setSeparator(true);
        } else if (item.isSearchItem_) {
            systemItem = PLMenuItemSearch::createWithSearchHandler(item.searchHandler_);
        } else {
            systemItem = new QAction(text);
            systemItem->setShortcut(keySequenceForKeyEquivalent(item.keyEquivalent_));
            item.applyToSystemItemLocked(systemItem);
            QObject::connect(systemItem, &QAction::triggered, systemItem,
                             [systemItem](bool) { deliverSystemItemChoice(systemItem); });
        }
        submenu = item.submenu_;
    }
    if (systemItem && submenu) {
        if (QMenu* systemMenu = createNSMenuFromMe(*submenu)) {
            systemItem->setMenu(systemMenu);
            // A QAction does not own its menu: the submenu goes with the item (or earlier, with a
            // parent menu that adopts it).
            QObject::connect(systemItem, &QObject::destroyed, systemMenu, [systemMenu]() { delete systemMenu; });
        }
    }
    return systemItem;
}
