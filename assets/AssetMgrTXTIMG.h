#pragma once
// The text and image source library: the styles text media and still images are drawn with, each
// a composition file (type 2 Quartz Composer, 13 Vuo, 14 TouchDesigner) plus its stored input
// values. Found in "qcTextSources", "qcImageSources", "vuoTextSources" and
// "TouchDesignerTextSources" of the user folder and the installed support folder, by extension
// (".qtz", ".vuo", ".tox", any case); overlaid by the library file. Every load and change posts
// "TXTIMGListChangedNotification".
//
// Library file "<support folder>/Mirx6TXTIMGSrcs" (older file "SavedTXTIMGSrcs", taken over
// unchanged), "rawAssets" only. An unmatched saved entry is kept as missing and deletable, unless
// it is a user's copy of a found style, which comes back as a style of its own on that file.
//
// Threads: loads, saves and edits on the main thread; lookups and menus on any thread.
#include "assets/AssetRef.h"
#include "assets/AssetTypeController.h"

#include <memory>

class PLMenuRep;

class AssetMgrTXTIMG : public AssetTypeController {
public:
    using Ptr = std::shared_ptr<AssetMgrTXTIMG>;
    static constexpr const char* kListChangedNotification = "TXTIMGListChangedNotification";

    static const Ptr& mainInstance();
    AssetMgrTXTIMG();

    void loadAssets() override;
    void loadLib() override;
    bool saveLib() const override;
    void madeCurrent() override {}

    // The discovery folders of one kind, user folder first (tests replace the roots).
    void setSearchRoots(const QStringList& roots);
    QStringList searchRoots() const;

    // The first enabled, found asset of the kind (and type; 0 for any), or null.
    AssetRef::Ptr firstAsset(bool text, qint64 type = 0) const;
    AssetRef::Ptr firstTXTAsset() const { return firstAsset(true); }
    AssetRef::Ptr firstIMGAsset() const { return firstAsset(false); }


    // "ASDF": one item per enabled, found text source (image style, after "<Direct Playback>"
    // whose represented object is empty), in library order, carrying the asset (QVariant of
    // AssetRef::Ptr) and its type as tag.
    std::shared_ptr<PLMenuRep> createMenuRepForTXTAssets() const;
    std::shared_ptr<PLMenuRep> createMenuRepForIMGAssets() const;

    // Answers the source elements' seam: their pop-ups are kept filled from this library.
    static void connectSourceMenus();

private:
    QStringList roots_;   // main thread
};
