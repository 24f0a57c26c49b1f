#pragma once
// The "FX" tab of a layer, and of the canvas (made with no layer): owns one video-effect chain
// (LayerFXChain), shown by its panel (LayerFXControllerPanel) and runs every frame the render pass hands it
// through the chain in place. Around the chain: a pop-up that appends a saved effect-chain asset,
// a button that saves the chain as a new asset, a button that shows the effect assets, and a
// local-preset item that stores and recalls whole chains (key "fxChain", type "LFX"). Its state
// goes into the layer (or canvas) snapshot: "fxChainSnap", "fxPopUp", "lclPrsts", "saveAsset".
// For the canvas it is the CanvasController effect tab.
//
// Threads: processFrame on the rendering thread while the chain may be edited on the main thread
// (the chain locks itself). Everything else on the main thread; the panel, held weakly, hears of
// chain changes there (it shows the chain's view and scrolls). lastFXChainName is written on main and read anywhere under lastFXChainNameLock_.
// Teardown: prepareToBeDeleted uninspects, tears the items and the chain down, then the base; the
// destructor runs it when it was skipped. Later calls pass no frames, append nothing and ignore
// snapshots.
#include "app/canvas/CanvasController.h"
#include "platform/foundation/PLObserverToken.h"
#include "media/library/FileAttributeDescriptor.h"
#include "render/layers/LayerTabController.h"
#include "ui/items/localpreset/LocalPresetUIObject.h"

#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <atomic>
#include <memory>
#include <mutex>

class Layer;
class LayerFXChain;
class ButtonUIObjectProtocol;
class MirxObject;
class PLFrame;
class PLMTLCommandBuffer;
class PopUpButtonUIObjectProtocol;

// What the effect tab's panel hears besides LayerTabPanelDelegate. Main thread.
class LayerFXPanelDelegate {
public:
    virtual ~LayerFXPanelDelegate() = default;
    // The chain was rebuilt: the panel shows its view again.
    virtual void showChainView() = 0;
    virtual void scrollChainViewToTop() = 0;
    virtual void scrollToLastObject() = 0;
};

class LayerFXController : public LayerTabController,
                          public CanvasController,
                          public LocalPresetTargetProtocol,
                          public LocalPresetDelegateProtocol,
                          public LayerTabModelInspection<LayerFXController> {
    struct Key {
        explicit Key() = default;
    };

public:
    // ---- Class level
    // The inspector of this class (registered by the layer panels); inspection of tabs of this
    // class: LayerTabModelInspection.
    static constexpr const char* kInspectorClassName = "LayerFXControllerInspector";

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
    // Whether processing the frame of the last pass again could give another picture
    // (LayerFXChain::wouldRedrawSameInput); false once deleted.
    bool wouldRedrawSameInput() const override;
    // Nothing for a null path.
    void setLayerFilePath(const QString& path);
    // The chain removes every effect.
    void resetToDefault();

    // ---- Actions (main thread)
    // Appends the effects of the pop-up's selected asset, scrolls to the last one, clears the
    // pop-up's selection and retitles; an asset without effects changes nothing.
    void assetPopUpButtonUsed();
    void saveAssetButtonUsed();
    void showAssetsClicked();
    // Refills the asset pop-up item from the effect-chain asset library; nothing while the item
    // is kept filled through LayerFXSeams::attachAssetPopUp.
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
    QString controllerWindowTitle() const override;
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

    // ---- Items the panel's controls show (made with the tab, kept until destruction)
    const std::shared_ptr<PopUpButtonUIObjectProtocol>& assetPopUpItem() const { return assetPopUpItem_; }
    const std::shared_ptr<ButtonUIObjectProtocol>& showAssetsItem() const { return showAssetsItem_; }
    const std::shared_ptr<ButtonUIObjectProtocol>& saveAssetItem() const { return saveAssetItem_; }
    const std::shared_ptr<LocalPresetUIObject>& localPresetItem() const { return localPresetItem_; }

private:
    void generalInit(const std::shared_ptr<LayerFXController>& self);
    void makeItems();
    // The panel shows the chain's view (sized to its visible area) and scrolls; waits when asked.
    void _showChainView(bool wait);
    void _scrollChainViewToTop();
    void _scrollToLastObject();
    void _onFXPanel(std::function<void(LayerFXPanelDelegate&)> f, bool wait = false);
    void _setLastFXChainName(const QString& name);
    QString _layerNameOrCanvas() const;

    std::weak_ptr<LayerFXController> self_;
    std::shared_ptr<LayerFXChain> chain_;   // set by the constructor, never null, kept until destruction
    std::shared_ptr<FileAttributeDescriptor> chainAttribute_;
    std::shared_ptr<LocalPresetUIObject> localPresetItem_;   // owned; made with the tab
    std::shared_ptr<PopUpButtonUIObjectProtocol> assetPopUpItem_;
    std::shared_ptr<ButtonUIObjectProtocol> showAssetsItem_;
    std::shared_ptr<ButtonUIObjectProtocol> saveAssetItem_;
    PLObserverToken assetListObserver_;
    std::shared_ptr<void> assetPopUpFiller_;   // fills the asset pop-up while held (LayerFXSeams::attachAssetPopUp)

    mutable std::mutex lastFXChainNameLock_;   // lastFXChainName_ (a leaf)
    QString lastFXChainName_;
};
