#pragma once
// "TXT/Img Src Asset Inspector": one text source or image style of its library. Their
// compositions (Quartz Composer, Vuo, TouchDesigner) have no runtime on this system, so the
// inspector shows the style's name, description and file and says it is not available; the
// stored style is kept as it is. Save closes (nothing to take from controls), Save As files a
// deletable "<name>.copy" carrying the stored style and inspects it, Revert and Close as the other
// asset inspectors; the name and description of a deletable style can be edited.
// Main thread only.
#include "assets/AssetRef.h"
#include "assets/panels/AssetRefInsp.h"

#include <QLabel>
#include <QLineEdit>
#include <QPointer>

#include <functional>
#include <memory>

class AssetMgrTXTIMG;

class AssetRefTXTIMGInspector : public AssetRefInsp<AssetRefTXTIMGInspector, AssetMgrTXTIMG> {
public:
    AssetRefTXTIMGInspector();
    ~AssetRefTXTIMGInspector() override;
    QString className() const override { return QStringLiteral("AssetRefTXTIMGInspector"); }

    // Shows the asset (one at a time); null only ends.
    void inspectAsset(const AssetRef::Ptr& asset);
    void uninspectAll() override;
    AssetRefTXTIMG::Ptr inspectedAsset() const { return asset_; }
    bool isTXT() const { return asset_ && asset_->isTXT(); }
    std::shared_ptr<MirxObject> firstInspectedObject() const override { return nullptr; }
    bool hasSomethingInspected() const override { return inspectedAsset() != nullptr; }
    bool refresh() override;

    void selectedItemNameUsed(const QString& name);
    void saveButtonUsed();
    AssetRef::Ptr saveAsButtonUsed();   // the copy, or null
    void closeButtonUsed();

    QLabel* pathField() const { return path_; }
    QLabel* unavailableLabel() const { return unavailable_; }

    void prepareToBeDeleted() override;

private:
    void _showFields();

    AssetRefTXTIMG::Ptr asset_;

    QPointer<QLabel> pathLabel_;
    QPointer<QLabel> path_;
    QPointer<QLabel> unavailable_;
};
