#pragma once
// "Video FX & Chain Asset Inspector": edits one entry of the video-effect library. Inspecting an
// asset builds a temporary chain from its stored chain (or one effect of its kind), shows it in
// the chain inspector and previews it: at the inspectors' paced rate the render thread passes the
// preview source (a checkerboard, or a layer's output chosen in the source pop-up) through the
// temporary chain at the preview pane's size. Ending the inspection
// (Save, another asset, the page going away) stores the chain's snapshot in the asset and saves
// the library when it changed; Close and Revert put back the chain the inspection began with;
// Save As files the edits as a new "Chain %d" and leaves the asset as it was.
//
// A stored chain of which some effects cannot be made (a class no longer there, a missing file)
// opens with the effects that could be made, logs "rebuilt N of M", and is never written back by
// this inspection, so the library file keeps every item.
//
// Threads: inspection, commands and fields on main; inspectorRenderCallback on the render thread.
// listLock_ (the inspected asset and chain pointers) is a leaf, held only to copy or swap them:
// inspectLock_ is never taken while it is held. inspectLock_ (recursive) spans ending an
// inspection and a preview pass, which only try-locks it and drops the frame when busy.
#include "assets/AssetRef.h"
#include "assets/panels/AssetRefChainInsp.h"

#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QVariantMap>

#include <atomic>

#include <functional>
#include <memory>
#include <mutex>

class AssetMgrVidFX;
class AssetPreviewSource;
class AssetRefBufferViewInspector;


class QPushButton;
class VidFXChain;
class PLMTLCommandBuffer;
class PLMTLTextureImage;

// The library (setLibrary: tests give their own; default the process's) is saved and told about
// edits; setClearSelection: asked to clear the page's selection after Close (the page sets it).
// A description may be emptied.
class AssetRefVidFXChainInspector : public AssetRefChainInsp<AssetRefVidFXChainInspector, AssetMgrVidFX, AssetRefVidFXChain, VidFXChain> {
public:
    AssetRefVidFXChainInspector();
    ~AssetRefVidFXChainInspector() override;
    QString className() const override { return QStringLiteral("AssetRefVidFXChainInspector"); }

    // Ends the current inspection (stored), then inspects the asset; the same asset changes
    // nothing. Null only ends.
    void inspectAsset(const AssetRef::Ptr& asset);
    std::shared_ptr<VidFXChain> tmpVidFXChain() const { return _chain(); }
    std::shared_ptr<MirxObject> firstInspectedObject() const override { return nullptr; }
    bool hasSomethingInspected() const override { return inspectedAsset() != nullptr; }
    bool refresh() override;

    // ---- commands (main thread; nothing without an inspected asset)
    void selectedItemNameUsed(const QString& name);

    // Render thread.
    void inspectorRenderCallback() override;
    // The chain's output fitted into a fresh texture of the pane's size, the copy encoded into
    // `cb` (read it once cb completed); null without an output or a size.
    static std::shared_ptr<PLMTLTextureImage> fittedToPane(const std::shared_ptr<PLMTLTextureImage>& image, const QSize& size,
                                                           PLMTLCommandBuffer* cb);
    // Whether the chain's output is shown without a copy: upright, whole, at the pane's size and
    // never drawn into again.
    static bool showsAsItIs(const std::shared_ptr<PLMTLTextureImage>& image, const QSize& size);
    // How many chain outputs were copied to fit the pane (tests read it).
    int shownCopies() const { return shownCopies_.load(std::memory_order_relaxed); }
    // How many passes ran the chain (tests read it): none while the pane already shows what
    // the chain would draw again.
    int chainPasses() const { return chainPasses_.load(std::memory_order_relaxed); }
    // The checkerboard the preview starts from, at that size.
    static QImage checkerboard(const QSize& size);
    // Picks the preview source by its pop-up title ("Checkerboard", a layer's name, "Main
    // Output"); null or after teardown does nothing.
    void filePlayerShouldUseSourceNamed(const QString& name);
    AssetPreviewSource* previewSource() const { return source_.get(); }
    // Types whose one effect may be neither removed nor collapsed.
    static bool isSingleEffect(qint64 type);

    QLabel* pathField() const { return path_; }
    QLabel* unavailableLabel() const { return unavailable_; }

    void prepareToBeDeleted() override;

private:
    void _begin(const AssetRefVidFXChain::Ptr& asset);
    bool _end() override;
    void _showFields();
    void _lockSingleEffect();

    std::shared_ptr<AssetRefBufferViewInspector> preview_;   // set at construction
    std::unique_ptr<AssetPreviewSource> source_;   // made at construction
    std::atomic<int> shownCopies_{0};
    // Render thread: what the last pass ran, so that a pass over the same picture through a
    // chain that would draw the same again leaves the pane's picture as it is. The picture's
    // key is set by the completion handler once it is in the pane.
    struct Shown {
        std::weak_ptr<PLMTLTextureImage> input;
        double inputTime = 0;
        bool stillInput = false;
        const VidFXChain* chain = nullptr;
        QSize size;
        std::shared_ptr<std::atomic<qint64>> key = std::make_shared<std::atomic<qint64>>(0);
    } shown_;
    std::atomic<int> chainPasses_{0};

    QPointer<QLabel> pathLabel_;
    QPointer<QLabel> path_;
    QPointer<QLabel> unavailable_;
};
