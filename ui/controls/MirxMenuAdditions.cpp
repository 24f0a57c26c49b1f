/*
 * Walks QMenu trees, reading and writing the dynamic properties of their actions. Clearing
 * targets, searching by user info and visiting leaves recurse into submenus, while styling and
 * teardown stay on the top level. A null menu or item makes a call do nothing.
 */
#include "ui/controls/MirxMenuAdditions.h"

#include <QAction>
#include <QColor>
#include <QFont>
#include <QMenu>
#include <QMetaMethod>

namespace MirxMenuAdditions {

void hierNullifyTargetsAndActions(QMenu* menu)
{
    if (!menu)
        return;
    for (QAction* a : menu->actions()) {
        // An invalid QVariant removes a dynamic property, so a later read finds none rather than
        // an empty value.
        a->setProperty("PLTarget", QVariant());
        a->setProperty("PLAction", QVariant());
        if (a->menu())
            hierNullifyTargetsAndActions(a->menu());
    }
}

void applyTextAttribDictToAllMenuItems(QMenu* menu, const QVariantMap& attribs)
{
    if (!menu || attribs.isEmpty())
        return;
    const QVariant font = attribs.value(QStringLiteral("NSFont"));
    const QVariant color = attribs.value(QStringLiteral("NSColor"));
    for (QAction* a : menu->actions()) {
        if (a->isSeparator() || a->text().isEmpty())
            continue;
        // canConvert alone would also accept a string, so the type test lets only a real QFont
        // through.
        if (font.canConvert<QFont>() && font.metaType().id() == QMetaType::QFont)
            a->setFont(font.value<QFont>());
        if (color.metaType().id() == QMetaType::QColor)
            a->setProperty("PLTitleColor", color);
    }
}

QAction* hierItemWithUserInfo(const QMenu* menu, const QVariant& userInfo, qint64& carryIndex)
{
    if (!menu)
        return nullptr;
    for (QAction* a : menu->actions()) {
        const QVariant mine = a->property("PLUserInfo");
        // Two invalid variants compare equal, so without the isValid test an invalid `userInfo`
        // would match the first entry that has none.
        if (mine.isValid() && mine == userInfo)
            return a;
        if (a->menu()) {
            if (QAction* found = hierItemWithUserInfo(a->menu(), userInfo, carryIndex))
                return found;
        } else {
            // Submenu entries and the match itself are not counted: in [A, sub[B, C], D] a search
            // for D leaves carryIndex at 3.
            ++carryIndex;
        }
    }
    return nullptr;
}

QAction* hierItemWithUserInfo(const QMenu* menu, const QVariant& userInfo)
{
    qint64 carry = 0;
    return hierItemWithUserInfo(menu, userInfo, carry);
}

void prepareToBeDeleted(QMenu* menu)
{
    if (!menu)
        return;
    for (QAction* a : menu->actions()) {
        // Looked up by name at run time, so action classes without the method are passed over.
        const QMetaObject* meta = a->metaObject();
        if (meta->indexOfMethod("prepareToBeDeleted()") >= 0)
            QMetaObject::invokeMethod(a, "prepareToBeDeleted", Qt::DirectConnection);
    }
}

void removeAllItems(QAction* item)
{
    if (item && item->menu())
        item->menu()->clear();
}

void forEachLeaf(const QMenu* menu, const std::function<void(QAction*)>& visit)
{
    if (!menu)
        return;
    for (QAction* a : menu->actions()) {
        if (a->menu())
            forEachLeaf(a->menu(), visit);
        else
            visit(a);
    }
}

} // namespace MirxMenuAdditions
