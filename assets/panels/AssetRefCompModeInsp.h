#pragma once
// "Composition Mode Asset Inspector": one entry of the composition-mode library with a live
// preview. At the inspectors' paced rate the render thread blends a test source ("Star Shine",
// or a layer's output) by the inspected mode, at the opacity slider's value, over a backdrop
// ("Checkerboard", or a layer's output), at the preview pane's size; each is chosen in its own
// pop-up. A Core Image mode shows its filter's controls and keeps their settings in the asset
// (Save stores them and closes); a blend recipe has nothing to store. Save As files a deletable "<name>.copy" in every favourite list of
// the mode and inspects it; Close and Revert put back what was stored.
//
// Threads: inspection, commands and fields on main; inspectorRenderCallback on the render thread.
// The compositees' state crosses threads through their own locks and atomics; listLock_ (the
// inspected asset) is a leaf.
#include "assets/AssetRef.h"
#include "render/layers/Compositor.h"
#include "assets/panels/AssetRefInsp.h"

#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QScrollArea>
#include <QSlider>

#include <functional>
#include <memory>
#include <mutex>

class AssetMgrCompModes;
class AssetPreviewSource;
class AssetRefBufferViewInspector;
class Compositee;
class PLMTLTextureImage;
class QPushButton;

class AssetRefCompModeInspector : public AssetRefInsp<AssetRefCompModeInspector, AssetMgrCompModes> {
public:
    AssetRefCompModeInspector();
    ~AssetRefCompModeInspector() override;
    QString className() const override { return QStringLiteral("AssetRefCompModeInspector"); }

    // Shows the asset (one at a time); null only ends.
    void inspectAsset(const AssetRef::Ptr& asset);
    void uninspectAll() override;
    AssetRefCompMode::Ptr inspectedAsset() const;
    std::shared_ptr<MirxObject> firstInspectedObject() const override { return nullptr; }
    bool hasSomethingInspected() const override { return inspectedAsset() != nullptr; }
    bool refresh() override;

    // ---- commands (main thread; nothing without an inspected asset, but the slider)
    void opacitySliderUsed(int percent);
    void selectedItemNameUsed(const QString& name);
    void saveButtonUsed();
    AssetRef::Ptr saveAsButtonUsed();   // the copy, or null
    void closeButtonUsed();

    // Render thread.
    void inspectorRenderCallback() override;
    // The test source blended over the backdrop, at that size.
    static QImage testSource(const QSize& size);
    AssetPreviewSource* topSource() const { return topSource_.get(); }
    AssetPreviewSource* bottomSource() const { return bottomSource_.get(); }
    // The Core Image mode's controls (a view of its filter's builder); empty for other modes.
    QScrollArea* scrollView() const { return scrollView_; }
    QLabel* unavailableLabel() const { return unavailable_; }

    const std::shared_ptr<Compositee>& topCompositee() const { return top_; }
    QSlider* opacitySlider() const { return opacity_; }

    void prepareToBeDeleted() override;

private:
    void _showFields();
    void _showControls(const AssetRefCompMode::Ptr& asset);
    void _setUpMode(const AssetRefCompMode::Ptr& asset);

    mutable std::mutex listLock_;   // a leaf
    AssetRefCompMode::Ptr asset_;

    std::shared_ptr<Compositor> compositor_;
    std::shared_ptr<Compositee> top_, bottom_;
    std::shared_ptr<CompositeeProtocolArray> resources_;
    std::shared_ptr<AssetRefBufferViewInspector> preview_;
    std::unique_ptr<AssetPreviewSource> topSource_, bottomSource_;   // made at construction
    std::weak_ptr<MirxObject> shownHolder_;   // main: the holder whose controls are shown

    QPointer<QSlider> opacity_;
    QPointer<QScrollArea> scrollView_;
    QPointer<QLabel> unavailable_;
};
