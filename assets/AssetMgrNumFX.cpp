#include "assets/AssetMgrNumFX.h"

#include "platform/foundation/NotificationCenter.h"
#include "ui/workspace/models/PLMenuRep.h"

#include <algorithm>

const AssetMgrNumFX::Ptr& AssetMgrNumFX::mainInstance()
{
    static const Ptr instance = std::make_shared<AssetMgrNumFX>();
    return instance;
}

void AssetMgrNumFX::registerModifierClass(const QString& className, const QString& fxName, const QString& description)
{
    if (className.isEmpty())
        return;
    auto a = AssetRef::createWithType(AssetRef::NumFXClass);
    a->setName(fxName.isEmpty() ? className : fxName);
    a->setResourceName(className);
    a->setFxDescription(description);
    a->setDeletable(false);
    {
        const auto g = assets_.writeGuard();
        auto& list = assets_.array();
        const auto same = std::find_if(list.begin(), list.end(), [&](const AssetRef::Ptr& x) {
            return x->type() == AssetRef::NumFXClass && x->resourceName() == className;
        });
        if (same != list.end())
            *same = a;
        else
            list.append(a);
    }
    _postChanged();
}

AssetRef::Ptr AssetMgrNumFX::addChain(const QString& name, const QVariantMap& chainSnapshot)
{
    if (chainSnapshot.isEmpty())
        return nullptr;
    auto a = AssetRef::createWithType(AssetRef::NumFXChain);
    a->setName(name);
    a->setAssetSnapDict(chainSnapshot);
    a->setDeletable(true);
    assets_.lockAddObject(a);
    _postChanged();
    return a;
}

void AssetMgrNumFX::removeAsset(const AssetRef::Ptr& asset)
{
    if (!asset)
        return;
    {
        const auto g = assets_.writeGuard();
        assets_.array().removeAll(asset);
    }
    _postChanged();
}

std::shared_ptr<PLMenuRep> AssetMgrNumFX::createMenuRepForAssets() const
{
    auto menu = PLMenuRep::create(QStringLiteral("ASDF"));
    menu->setAutoenablesItems(false);
    const auto list = assets_.lockCreateArrayCopy();
    for (const auto& [title, type] : {std::pair{QStringLiteral("FX"), qint64(AssetRef::NumFXClass)}, std::pair{QStringLiteral("Chains"), qint64(AssetRef::NumFXChain)}}) {
        auto sub = PLMenuRep::create(title);
        sub->setAutoenablesItems(false);
        for (const auto& a : list)
            if (a->enabled() && a->type() == type)
                sub->addItem(PLMenuItemRep::createWithTitle(a->name(), QVariant::fromValue(a)));
        menu->addItemWithTitle(title)->setSubmenu(sub);
    }
    return menu;
}

void AssetMgrNumFX::_postChanged() const
{
    NotificationCenter::defaultCenter().post(QString::fromLatin1(kListChangedNotification), this);
}
