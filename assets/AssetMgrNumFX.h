#pragma once
// The value-effect library: the fifteen built-in modifiers (type 4, resourceName the class name)
// and the chains users saved (type 6, assetSnapDict a chain snapshot), with favourite lists, as
// the chain inspector's pop-ups, the value-effect buttons and the sliders' "Use Num FX Asset"
// menu list them. Every load and change posts "NumFXListChangedNotification".
//
// Library file "<support folder>/Mirx6NumFXChains" (older file "SavedNumFXChains", taken over
// unchanged), in the frame of AssetTypeController. A saved entry matches by type and name; an
// unmatched built-in (type 4) is kept as missing and deletable, an unmatched chain as a chain.
//
// Threads: loads, saves and edits on the main thread; lookups and menus on any thread under the
// lists' read locks; the notification is posted with none held.
#include "assets/AssetRef.h"
#include "assets/AssetTypeController.h"
#include "control/routing/NumFXChainManager.h"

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

class AssetMgrNumFX : public AssetTypeController {
public:
    using Ptr = std::shared_ptr<AssetMgrNumFX>;
    static constexpr const char* kListChangedNotification = "NumFXListChangedNotification";

    static const Ptr& mainInstance();
    AssetMgrNumFX();

    // The built-ins of NumFXClassTable sorted by name, then the library file; announced.
    void loadAssets() override;
    void loadLib() override;
    bool saveLib() const override;
    void madeCurrent() override {}

    // A built-in modifier not yet listed (a class already listed keeps its entry and the user's
    // state on it).
    void registerModifierClass(const QString& className, const QString& fxName, const QString& description);
    // A saved chain (a chain snapshot with "itemArray"); null and empty snapshots are ignored.
    AssetRef::Ptr addChain(const QString& name, const QVariantMap& chainSnapshot);
    // A new empty chain "Chain %d" (deletable) in `favorite`, else in the first favourite list
    // ("Favorite 1" made when there is none); saved and announced.
    AssetRef::Ptr createNewChain(const NamedMutLockArray::Ptr& favorite = nullptr);

    // Submenus "FX" (enabled modifiers) and "Chains" (enabled saved chains), then, when there
    // are favourite lists, a separator and one submenu per list that holds an asset (every
    // member, enabled or not). Items are titled with the entry's name and carry it (QVariant of
    // AssetRef::Ptr) as represented object.
    std::shared_ptr<PLMenuRep> createMenuRepForAssets() const;

protected:
    // A copy (duplicateAsset) is a saved chain (type 6) keeping the stored chain.
    void _prepareCopy(AssetRef& copy) const override;
};
