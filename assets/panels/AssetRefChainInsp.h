#pragma once
// What the value and video effect chain asset inspectors share: the inspected asset and the
// temporary chain built from it, the state the inspection began with (the stored chain, whether
// there was one, whether some of its effects could not be made), and the commands that end an
// inspection: Save stores the chain, Close puts back what was stored before, Save As files the
// edits as a new deletable chain and puts back the asset's own.
//
// Asset and Chain: the asset and chain classes; subclasses build the chain (_begin) and end the
// inspection (_end). Lock order: inspectLock_ (the inspection state; the chain during a pass),
// then listLock_ (a leaf: the two pointers). Commands on main.
#include "assets/panels/AssetRefInsp.h"
#include "platform/foundation/NotificationCenter.h"

#include <QVariantMap>

#include <memory>
#include <utility>
#include <mutex>

template <class Self, class Library, class Asset, class Chain>
class AssetRefChainInsp : public AssetRefInsp<Self, Library> {
public:
    using AssetPtr = std::shared_ptr<Asset>;

    AssetPtr inspectedAsset() const
    {
        std::lock_guard g(listLock_);
        return asset_;
    }
    QVariantMap preInspectSnapDict() const
    {
        std::lock_guard g(inspectLock_);
        return preInspect_;
    }
    bool rebuildLostItems() const
    {
        std::lock_guard g(inspectLock_);
        return rebuildLostItems_;
    }
    void uninspectAll() override { _end(); }

    void saveButtonUsed() { _end(); }
    // The new chain asset, or null.
    AssetPtr saveAsButtonUsed()
    {
        const auto asset = inspectedAsset();
        auto* lib = this->library();
        if (!asset || !lib)
            return nullptr;
        QVariantMap edited;
        const auto [before, hadBefore] = _startState();
        {
            std::lock_guard lock(inspectLock_);
            if (const auto chain = _chain())
                edited = chain->createSnapshot();
        }
        const auto made = std::dynamic_pointer_cast<Asset>(lib->createNewChain());
        if (!made)
            return nullptr;
        made->setFxDescription(asset->fxDescription());
        made->setDeletable(true);
        if (!edited.isEmpty())
            made->setAssetSnapDict(edited);
        _end();
        _putBack(*asset, before, hadBefore);
        lib->saveLib();
        NotificationCenter::defaultCenter().post(QString::fromLatin1(Library::kListChangedNotification));
        static_cast<Self&>(*this).inspectAsset(made);
        return made;
    }
    void closeButtonUsed()
    {
        const auto asset = inspectedAsset();
        if (!asset || !_chain())
            return;
        const auto [before, hadBefore] = _startState();
        _end();
        _putBack(*asset, before, hadBefore);
        if (auto* lib = this->library())
            lib->saveLib();
        this->_clearSelection();
    }

protected:
    using AssetRefInsp<Self, Library>::AssetRefInsp;

    // Ends the inspection, storing the chain in the asset when it changed (the library is saved
    // then); answers whether it did.
    virtual bool _end() = 0;

    std::shared_ptr<Chain> _chain() const
    {
        std::lock_guard g(listLock_);
        return chain_;
    }
    // The inspection begins: the asset, its chain and the state to put back or compare with.
    void _startInspection(const AssetPtr& asset, const std::shared_ptr<Chain>& chain, const QVariantMap& stored, bool lost)
    {
        {
            std::lock_guard g(inspectLock_);
            preInspect_ = stored;
            hadStored_ = asset->hasAssetSnapDict();
            rebuildLostItems_ = lost;
        }
        std::lock_guard g(listLock_);
        asset_ = asset;
        chain_ = chain;
    }
    // The asset and chain, copied together.
    std::pair<AssetPtr, std::shared_ptr<Chain>> _inspection() const
    {
        std::lock_guard g(listLock_);
        return {asset_, chain_};
    }
    // After an inspection ended and the panes refreshed: the chain views follow, and a changed
    // chain saves the library.
    bool _ended(bool changed)
    {
        InspectorChainManager::resizeChainViews();
        if (changed)
            if (auto* lib = this->library())
                lib->saveLib();
        return changed;
    }
    // Under inspectLock_: no inspection any more; the chain is torn down outside listLock_.
    void _clearInspection()
    {
        rebuildLostItems_ = false;
        preInspect_.clear();
        hadStored_ = false;
        std::shared_ptr<Chain> chain;
        {
            std::lock_guard g(listLock_);
            asset_.reset();
            chain.swap(chain_);
        }
        if (chain)
            chain->prepareToBeDeleted();
    }

    mutable std::mutex listLock_;   // a leaf: the two pointers
    AssetPtr asset_;
    std::shared_ptr<Chain> chain_;

    mutable std::recursive_mutex inspectLock_;   // the inspection state; the chain during a pass
    QVariantMap preInspect_;
    bool hadStored_ = false;
    bool rebuildLostItems_ = false;

private:
    struct StartState {
        QVariantMap stored;
        bool had = false;
    };
    StartState _startState() const
    {
        std::lock_guard lock(inspectLock_);
        return {preInspect_, hadStored_};
    }
    static void _putBack(Asset& asset, const QVariantMap& before, bool hadBefore)
    {
        if (hadBefore)
            asset.setAssetSnapDict(before);
        else
            asset.clearAssetSnapDict();
    }
};
