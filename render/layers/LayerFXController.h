#pragma once
// The "FX" tab of a layer, and of the canvas (made with no layer): owns one video-effect chain
// (LayerFXChain), shows it in a VidFXScrollView and runs every frame the render pass hands it
// through the chain in place. Around the chain: a pop-up that appends a saved effect-chain asset,
// a button that saves the chain as a new asset, a button that shows the effect assets, and a
// local-preset item that stores and recalls whole chains (key "fxChain", type "LFX"). Its state
// goes into the layer (or canvas) snapshot: "fxChainSnap", "fxPopUp", "lclPrsts", "saveAsset".
// For the canvas it is the CanvasController effect tab.
//
// Threads: processFrame on the rendering thread while the chain may be edited on the main thread
// (the chain locks itself). Everything else on the main thread; view changes asked for elsewhere
// are queued there (document view, scrolling); loading a snapshot waits for the document-view
// change. lastFXChainName is written on main and read anywhere under lastFXChainNameLock_.
// Teardown: prepareToBeDeleted uninspects, tears the items and the chain down, then the base; the
// destructor runs it when it was skipped. Later calls pass no frames, append nothing and ignore
// snapshots.
#include "app/canvas/CanvasController.h"
#include "platform/foundation/NotificationCenter.h"
#include "media/library/FileAttributeDescriptor.h"
#include "render/layers/LayerTabControllerSupport.h"
#include "render/layers/LayerWinUIController.h"
#include "ui/items/localpreset/LocalPresetUIObject.h"

#include <QPointer>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <atomic>
#include <memory>
#include <mutex>

class Layer;
class LayerFXChain;
class LayerFXControllerInspector;
class MirxObject;
class PLButton;
class PLFrame;
class PLMTLCommandBuffer;
class PLPopUpButton;
class QWidget;
class VidFXScrollView;

class LayerFXController : public LayerWinUIController,
                          public CanvasController,
                          public LocalPresetTargetProtocol,
                          public LocalPresetDelegateProtocol,
                          public LayerTabClassInspection<LayerFXController, LayerFXControllerInspector> {
    struct Key {
        explicit Key() = default;
    };

public:
    // ---- Class level
    // Class set-up: makes the one inspector and registers it with the inspector chain. Once.
    // Inspection of tabs of this class: LayerTabClassInspection.
    static void initialize();

    // A new tab (main thread). With a layer, the chain's audio source is the layer; the canvas's
    // tab (no layer) sets its own afterwards.
    static std::shared_ptr<LayerFXController> create(const std::shared_ptr<Layer>& layer);
    LayerFXController(Key, const std::shared_ptr<Layer>& layer);
    ~LayerFXController() override;

    void prepareToBeDeleted() override;

    // ---- Chain
    std::shared_ptr<LayerFXChain> chain() const { return chain_; }
    // Rendering thread: the frame goes through the chain; its texture is replaced in place. The
    // layer passes no command buffer. Nothing once deleted or for a null frame.
    void processFrame(const std::shared_ptr<PLFrame>& frame,
                      const std::shared_ptr<PLMTLCommandBuffer>& inCommandBuffer) override;
    // Nothing for a null path.
    void setLayerFilePath(const QString& path);
    // The chain removes every effect.
    void resetToDefault();

    // ---- Actions (main thread)
    // Appends the effects of the pop-up's selected asset, scrolls to the last one, clears the
    // pop-up's selection and retitles; an asset without effects changes nothing.
    void assetPopUpButtonUsed(QWidget* sender = nullptr);
    void saveAssetButtonUsed(QWidget* sender = nullptr);
    void showAssetsClicked(QWidget* sender = nullptr);
    // Refills the asset pop-up from the effect-chain asset library; nothing while the pop-up is
    // kept filled through LayerFXSeams::attachAssetPopUp.
    void reloadAssetPopUp();

    // ---- Local presets (the local-preset item's target "fxChain" and delegate)
    // {"fxChainSnap": the chain's snapshot}, empty when it has none; null once deleted.
    QVariant createLocalPresetSnapshot() override;
    void loadLocalPresetSnapshot(const QVariant& snapshot) override;
    void localPresetTriggered(LocalPresetUIObject* item) override;
    // The last asset appended or local preset recalled; empty at first. Any thread.
    QString lastFXChainName() const;

    // ---- Titles and descriptions
    // "<name> FX"; without a layer "Canvas/Main Output FX"; "??? FX" for a layer with no name.
    void updateControllerTabTitle();
    QString controllerWindowTitle() const;
    void setControllerTabTitle(const QString& title) override;
    void updateUIItemDescriptionsWithLayerName(const QString& name) override;

    // ---- File attributes: "FXChain" (key path "chain", type 3: the chain's snapshot)
    FileAttributeDescriptorList fileAttributes() const;
    QVariant valueForAttributeKey(const QString& key) const;
    // Nothing for an invalid value.
    void setValue(const QVariant& value, const QString& forAttributeKey);
    void loadAttributesFromDictionary(const QVariantMap& dict);

    // ---- Snapshot (CanvasController too)
    QVariantMap createSnapshot() override;
    void loadSnapshot(const QVariantMap& snapshot) override;

    // ---- Widgets (main thread; owned by the content view)
    VidFXScrollView* scrollView() const;
    PLPopUpButton* assetPopUpButton() const;
    PLButton* showAssetsButton() const;
    PLButton* saveAssetButton() const;
    const std::shared_ptr<LocalPresetUIObject>& localPresetItem() const { return localPresetItem_; }

private:
    void generalInit(const std::shared_ptr<LayerFXController>& self);
    void buildInterface();
    // Shows the chain's view in the scroll view, sized to the visible area; waits when asked.
    void _showChainView(bool wait);
    void _scrollChainViewToTop();
    void _scrollToLastObject();
    void _setLastFXChainName(const QString& name);
    QString _layerNameOrCanvas() const;

    std::weak_ptr<LayerFXController> self_;
    std::shared_ptr<LayerFXChain> chain_;   // set by the constructor, never null, kept until destruction
    std::shared_ptr<FileAttributeDescriptor> chainAttribute_;
    std::shared_ptr<LocalPresetUIObject> localPresetItem_;   // owned; made with the interface
    PLObserverToken assetListObserver_;
    std::shared_ptr<void> assetPopUpFiller_;   // fills the asset pop-up while held (LayerFXSeams::attachAssetPopUp)

    mutable std::mutex lastFXChainNameLock_;   // lastFXChainName_ (a leaf)
    QString lastFXChainName_;

    // Main thread only; the widgets belong to the content view.
    QPointer<VidFXScrollView> scrollView_;
    QPointer<PLPopUpButton> assetPopUpButton_;
    QPointer<PLButton> showAssetsButton_;
    QPointer<PLButton> saveAssetButton_;
};

// The inspector of LayerFXController: one per process, made by LayerFXController::initialize().
class LayerFXControllerInspector : public LayerTabControllerInspector<LayerFXController> {
public:
    LayerFXControllerInspector() : LayerTabControllerInspector<LayerFXController>(QStringLiteral("LayerFXController")) {}
};
