/*
 * Assembles the plus menu as a PLMenuRep tree in three parts: the kinds sorted by display name, a
 * submenu for each composition kind, then the template folders that belong to no kind. build()
 * wires the items to one of two actions, and both cast the item's target to PluginCreationTarget
 * before calling it. What the call receives comes from senderValue(): a string for a class or file
 * item, a URL for a template item. The composition files are those of the last scan held by the
 * PluginFileLists passed in.
 */
#include "plugins/core/models/PluginCreationMenu.h"

#include "plugins/core/models/PLPluginKinds.h"
#include "project/templates/PluginTemplateManager.h"
#include "ui/workspace/models/PLMenuRep.h"

#include <QAction>

#include <algorithm>

namespace {

using PluginCreationMenu::senderValue;

// Gives every template item of the tree the list's template action; folders get none.
void setTemplateTargets(const std::shared_ptr<PLMenuRep>& menu, const std::shared_ptr<MirxObject>& target)
{
    // The null check lets callers pass an item's submenu without first testing that it has one.
    if (!menu)
        return;
    menu->setAutoenablesItems(false);
    for (const auto& item : menu->itemArray().lockCreateArrayCopy()) {
        if (!item || item->isSeparatorItem())
            continue;
        // A folder is only a way to its children, so its own target and action are cleared and the
        // walk goes on below it.
        if (item->hasSubmenu()) {
            item->setTarget(nullptr);
            item->setAction(nullptr);
            setTemplateTargets(item->submenu(), target);
            continue;
        }
        item->setTarget(target);
        // The lambda captures nothing and reaches the list through the target it is handed. A
        // target that is gone or is no PluginCreationTarget makes the choice do nothing.
        item->setAction([](const std::shared_ptr<MirxObject>& t, const PLMenuSender& sender) {
            if (auto list = std::dynamic_pointer_cast<PluginCreationTarget>(t))
                list->createPluginFromTemplateItem(senderValue(sender).toUrl());
        });
    }
}

// One action serves both class items and composition file items. The string it passes on is a
// class name or a shown file name, and the receiver has to tell the two apart.
PLMenuAction baseClassAction()
{
    return [](const std::shared_ptr<MirxObject>& t, const PLMenuSender& sender) {
        if (auto list = std::dynamic_pointer_cast<PluginCreationTarget>(t))
            list->createPluginFromBaseClassItem(senderValue(sender).toString());
    };
}

} // namespace

namespace PluginCreationMenu {

QVariant senderValue(const PLMenuSender& sender)
{
    // The menu item wins even when its represented object is invalid. With neither item the result
    // is an invalid QVariant, which converts to an empty string or URL.
    if (sender.item)
        return sender.item->representedObject();
    return sender.systemItem ? sender.systemItem->data() : QVariant();
}

std::shared_ptr<PLMenuRep> build(const std::shared_ptr<MirxObject>& self, const PluginFileLists& files)
{
    const auto templates = PluginTemplateManager::global();
    const auto menu = PLMenuRep::create(QStringLiteral("Plugins"));
    menu->setAutoenablesItems(false);

    // These kinds get submenus of their own further down, so they are kept out of the sorted part.
    // The match is on the exact display name, so this list must follow the kind table or a kind
    // shows up twice.
    static const QStringList kCompositionNames = {QStringLiteral("QC-based plugins"), QStringLiteral("Vuo-based plugins"),
                                                  QStringLiteral("TouchDesigner-based plugins")};
    QStringList displayNames;
    for (const PLPluginKind& kind : PLPluginKinds())
        if (!kCompositionNames.contains(kind.displayName))
            displayNames.append(kind.displayName);
    // Ignoring case keeps a name that starts in lower case among its neighbours instead of after
    // all the capitals.
    std::sort(displayNames.begin(), displayNames.end(),
              [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; });

    // Uses the item made from the kind's template folder when there is one, else a plain item
    // titled with the display name, so a kind stays creatable without templates.
    const auto kindItem = [&](const QString& className, const QString& displayName) {
        const auto dir = templates ? templates->templateDirForPluginClassName(className) : nullptr;
        std::shared_ptr<PLMenuItemRep> item = dir ? dir->createPLMenuItemFromMe() : nullptr;
        if (!item)
            item = PLMenuItemRep::createWithTitle(displayName);
        // Replaces whatever the template folder's item carried, because baseClassAction() reads
        // the represented object as a class name.
        item->setRepresentedObject(className);
        item->setTarget(self);
        item->setAction(baseClassAction());
        if (item->hasSubmenu()) {
            const auto sub = item->submenu();
            // Must run before the create entry is inserted: the walk would otherwise give that
            // entry the template action. Afterwards the entry sits at index 0, the separator at 1
            // and the templates from 2 on.
            setTemplateTargets(sub, self);
            const auto create = PLMenuItemRep::createWithTitle(QStringLiteral("Create New %1 Plugin").arg(displayName), className);
            create->setTarget(self);
            create->setAction(baseClassAction());
            sub->insertItem(create, 0);
            sub->insertItem(PLMenuItemRep::createSeparatorItem(), 1);
        }
        return item;
    };
    for (const QString& displayName : displayNames) {
        const QString className = PluginClassNameFromHumanReadablePluginName(displayName);
        if (!className.isEmpty())
            menu->addItem(kindItem(className, displayName));
    }

    for (const auto kind : {PluginFileLists::QCKind, PluginFileLists::VuoKind, PluginFileLists::TDKind}) {
        const QString className = PluginFileLists::pluginClassForKind(kind);
        menu->addSeparatorItem();
        const auto item = PLMenuItemRep::createWithTitle(HumanReadablePluginNameFromPluginClassName(className));
        const auto sub = PLMenuRep::create();
        sub->setAutoenablesItems(false);
        for (const NamedURL& file : files.names(kind)) {
            // The item carries the shown name, not the path; PluginFileLists::pathForName() turns
            // such a name back into a file.
            const auto fileItem = PLMenuItemRep::createWithTitle(file.name(), file.name());
            fileItem->setTarget(self);
            fileItem->setAction(baseClassAction());
            sub->addItem(fileItem);
        }
        const auto dir = templates ? templates->templateDirForPluginClassName(className) : nullptr;
        const auto dirItem = dir ? dir->createPLMenuItemFromMe() : nullptr;
        if (dirItem && dirItem->hasSubmenu()) {
            // The targets are set on the folder's submenu before its items join `sub`. Walking
            // `sub` instead would overwrite the action of the file items already in it.
            setTemplateTargets(dirItem->submenu(), self);
            sub->addSeparatorItem();
            sub->addItemsFromMenuRep(dirItem->submenu());
        }
        item->setSubmenu(sub);
        menu->addItem(item);
    }

    // Folders named like a kind's asset were offered with their kind above. Template files lying
    // directly in the root and empty folders are passed over too.
    const QStringList assets = PluginAssetNameArray();
    bool separated = false;
    const auto root = templates ? templates->pluginTemplates() : nullptr;
    for (const auto& node : root ? root->contents() : QList<TemplateObject::Ptr>()) {
        if (!node || !node->isTemplateDir() || assets.contains(node->name()) || node->contents().isEmpty())
            continue;
        const auto item = node->createPLMenuItemFromMe();
        if (!item)
            continue;
        setTemplateTargets(item->submenu(), self);
        // The separator waits for the first folder that is really shown, so the menu does not end
        // in a stray one.
        if (!separated) {
            menu->addSeparatorItem();
            separated = true;
        }
        menu->addItem(item);
    }
    return menu;
}

} // namespace PluginCreationMenu
