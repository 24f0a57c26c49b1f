#pragma once
// The composition-mode library: the blend scene's modes (type 11, named "<mode>.metal",
// resourceName the mode), the Core Image compositing filters (type 1) and Quartz Composer modes
// (type 2: no runtime here, so saved ones load as missing with their settings kept), with the
// user's state and categories. Every load and change posts "CompModeListChangedNotification".
//
// Library file "<support folder>/Mirx6CompModes" (older file "SavedCompModes", whose type-11
// names are converted through AssetSeams::convertOlderCompModeName). A saved entry binds to the
// mode of its type and exact name first; a renamed found mode (not deletable) binds by its
// resource's file name; a user's duplicate that matches no name becomes a mode of its own on the
// same resource, so "X.copy" never takes over "X". Without a library file a "Default" category
// holds "Addition.metal" and "SourceAtop.metal".
//
// Threads: loads, saves and edits on the main thread; lookups and menus on any thread.
#include "assets/AssetRef.h"
#include "assets/AssetTypeController.h"

#include <QVariantMap>

#include <memory>

class PLMenuRep;

class AssetMgrCompModes : public AssetTypeController {
public:
    using Ptr = std::shared_ptr<AssetMgrCompModes>;
    static constexpr const char* kListChangedNotification = "CompModeListChangedNotification";

    static const Ptr& mainInstance();
    AssetMgrCompModes();

    void loadAssets() override;
    void loadLib() override;
    bool saveLib() const override;
    void madeCurrent() override {}
    // The older file with its type-11 entries' names converted.
    bool convertM5Lib(const QString& oldPath, const QString& newPath) override;

    // "ASDF": one submenu per category that has members (every member), a separator when there
    // are categories, then "Metal", "CoreImage" and "Quartz Composer" with the enabled, found
    // modes of each kind. Represented objects: QVariant of AssetRef::Ptr, or with `asMaps` the
    // map of modeRefMap.
    std::shared_ptr<PLMenuRep> createMenuRepForAssets(bool asMaps = false) const;
    // "type", "resourceName", "name" and, when set, "assetSnapDict".
    static QVariantMap modeRefMap(const AssetRef& asset);
};
