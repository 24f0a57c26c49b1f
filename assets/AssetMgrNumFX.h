#pragma once
// The value-effect library as the chain inspector's pop-ups list it: the built-in modifiers (type
// 4, resourceName the class name), registered by the code that knows them, and saved chains (type
// 6, assetSnapDict a chain snapshot) added to it. Each change posts
// "NumFXListChangedNotification". Not saved: the library's file and its editor come with the
// asset libraries.
// Any thread; the lists are guarded by their own locks, and the notification is posted with none
// held.
#include "assets/AssetRef.h"
#include "control/routing/NumFXChainManager.h"
#include "platform/basics/MutLockArray.h"

#include <QString>

#include <memory>

class PLMenuRep;

// A library entry as the chain manager reads it.
class AssetNumFXRef : public NumFXAssetRefProtocol {
public:
    explicit AssetNumFXRef(AssetRef::Ptr asset) : asset_(std::move(asset)) {}
    QVariantMap assetSnapDict() const override { return asset_->assetSnapDict(); }
    qint64 type() const override { return asset_->type(); }
    QString resourceName() const override { return asset_->resourceName(); }

private:
    AssetRef::Ptr asset_;
};

class AssetMgrNumFX {
public:
    using Ptr = std::shared_ptr<AssetMgrNumFX>;
    static constexpr const char* kListChangedNotification = "NumFXListChangedNotification";

    static const Ptr& mainInstance();
    AssetMgrNumFX() = default;

    // A built-in modifier; registering a class name again replaces its entry.
    void registerModifierClass(const QString& className, const QString& fxName, const QString& description);
    // A saved chain (a chain snapshot with "itemArray"); null and empty snapshots are ignored.
    AssetRef::Ptr addChain(const QString& name, const QVariantMap& chainSnapshot);
    void removeAsset(const AssetRef::Ptr& asset);
    QList<AssetRef::Ptr> assets() const { return assets_.lockCreateArrayCopy(); }

    // Submenus "FX" (enabled modifiers) and "Chains" (enabled saved chains), each item titled with
    // the entry's name and carrying it (QVariant of AssetRef::Ptr) as represented object.
    std::shared_ptr<PLMenuRep> createMenuRepForAssets() const;

private:
    void _postChanged() const;
    MutLockArray<AssetRef::Ptr> assets_;
};
