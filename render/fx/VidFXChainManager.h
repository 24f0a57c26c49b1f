#pragma once
// The manager of video-effect chains (chain type "com.Palund.VidFXDragType"): makes VidFXChains,
// lists them weakly, and makes effects from snapshot items and from entries of the video-effect
// library. Effects are made only by the factories the effect kinds register at their class
// set-up, keyed by the class name stored under "className" (items) or by the library entry's
// type (entries): a name no kind registered makes nothing, and the manager never makes a class
// by looking a stored name up. Every effect is made at 80 x 60 and follows its first frame.
//
// A library entry is an AssetRef (assets/, carried in a QVariant as its AssetRef::Ptr, as menu
// items carry it), or a map of the same fields: "type" (qint64: 1 Core Image, 2 Quartz
// Composer, 3, 5 saved chain, 10 custom effect class, 12 ISF, 13 Vuo, 14 TouchDesigner),
// "resourceName" (QString) and, for a saved chain, "assetSnapDict" (a chain snapshot).
//
// Threads: any. Locks: the registry's (a leaf, never held while a factory runs).
#include "assets/AssetRef.h"
#include "control/chains/ObjectChainManager.h"
#include "render/fx/VidFXChain.h"
#include "render/fx/VidFXObject.h"

#include <QList>
#include <QSizeF>
#include <QVariant>

#include <functional>

class VidFXChainManager : public ObjectChainManager {
public:
    using Ptr = std::shared_ptr<VidFXChainManager>;
    // A new effect of a kind for a snapshot item (its resource read from it), at `size`; null
    // when the resource is missing. The manager loads the item into it afterwards.
    using EffectFactory = std::function<VidFXObject::Ptr(const QVariantMap& item, const QSizeF& size)>;
    // A new effect with its defaults for a library entry's resource name, at `size`; null when
    // the resource is missing.
    using AssetFactory = std::function<VidFXObject::Ptr(const QString& resourceName, const QSizeF& size)>;

    static constexpr const char* kVidFXDragType = "com.Palund.VidFXDragType";

    // The shared manager (the chain inspector, the asset inspector and the layers' tabs).
    static const Ptr& mainManager();

    VidFXChainManager();
    ~VidFXChainManager() override;

    // A new empty chain, its delegate this manager, in chainArray. The caller owns it.
    VidFXChain::Ptr createChain();

    // ---- the kinds' registries (class-wide); an empty factory removes the entry
    static void registerEffectClass(const QString& className, EffectFactory factory);
    static void registerAssetType(qint64 type, AssetFactory factory);

    // The effect of the class named by the item's "className", loaded with the item; null for
    // an item without one (no log), or a name no kind registered (logged).
    ObjectChainObject::Ptr allocObjectFromSnap(const QVariantMap& item) override;
    // New effects for a library entry, in no chain yet: every item of a saved chain that can be
    // made, in order; else one effect with its defaults. Empty (logged) for no entry, an empty
    // saved chain or a type no kind makes.
    QList<VidFXObject::Ptr> createObjectArrayFromAssetRef(const QVariant& assetRef);
    QList<VidFXObject::Ptr> createObjectArrayFromAssetRef(const AssetRef::Ptr& asset);

protected:
    ObjectChain::Ptr _allocChain() override;
};
