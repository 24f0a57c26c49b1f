#pragma once
// One node of the canvas's layer tree: a source layer that plays one media source through its
// source tab (LayerSrcController, owning the FilePlayer) and its effect tab, or a group that
// composites its members with a Compositor of its own. Every layer has a composition tab
// (CompositeeController) whose Compositee holds its blend state; the blend pass reads the layer
// through CompositeeProtocol (LayerCompositeeReads), which forwards there. Once named, a layer
// publishes its taps (LayerTaps), its OSC nodes and audio-level data sources
// (LayerPublishedNodes) and, for a group, an audio mix device (LayerGroupAudioMix). The render
// pass is LayerRenderPass,
// the snapshot LayerSnapshot, what a layer does with a media file's attributes
// LayerFileAttributes, and the levels its pass read LayerAudioLevels.
//
// Threads: made, named, grouped, snapshotted and torn down on the main thread (the source tab's
// constructor needs it); the load and eject callbacks arrive there. renderCallback and
// renderUpkeep run on the canvas's rendering thread and take only short leaf locks, never two at
// once: the member array's, the published nodes', the audio levels', controllerLock_ and the
// restore dictionary's. Messages are built and dispatched outside them. CompositeeProtocol
// reads and the tree reads are safe from any thread.
// Teardown: prepareToBeDeleted unpublishes everything and tears the tabs down; controllers, taps
// and compositor stay allocated until destruction so that a pass under way finds them deleted
// instead of gone. A layer destroyed without it runs it silently from the destructor.
#include "app/canvas/CanvasLayerNode.h"
#include "app/canvas/LayerTimingDescriptor.h"
#include "control/routing/PLAssociatedAudioSource.h"
#include "media/library/FileAttributeDescriptor.h"
#include "platform/basics/MutLockDict.h"
#include "platform/basics/MutNRLockArray.h"
#include "platform/basics/PLAtomicRect.h"
#include "platform/basics/PLPublished.h"
#include "platform/foundation/PLObserverToken.h"
#include "render/layers/CompositeeController.h"
#include "render/layers/LayerCompositeeReads.h"
#include "render/layers/LayerAudioLevels.h"
#include "render/layers/LayerFileAttributes.h"
#include "render/layers/LayerGroupAudioMix.h"
#include "render/layers/LayerPublishedNodes.h"
#include "render/layers/LayerRenderPass.h"
#include "render/layers/LayerSrcController.h"
#include "render/layers/LayerTaps.h"

#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <atomic>
#include <memory>
#include <mutex>

class CompositeeController;
class Compositor;
class LayerFXController;
class LayerGroupController;
class LayerSrcController;
class OSCNode;
class PLAudioDevice;
class PLFile;
class PLLayerMixAudioDevice;
class PLMTLTextureImage;
class PLTapSend;
class RenderThread;

// Posted by the layer (object: the layer).
inline const QString LayerPrepareToBeDeletedNotification = QStringLiteral("LayerPrepareToBeDeletedNotification");
inline const QString LayerTriggerNotification = QStringLiteral("LayerTriggerNotification");
// Posted by the file inspector with "filePath"; the layer playing that file reapplies its attributes.
inline const QString PLFileAttributesDidChange = QStringLiteral("PLFileAttributesDidChange");
// Posted by the layer when a file was ejected (object: the file).
inline const QString PLFileEjectedNotification = QStringLiteral("PLFileEjectedNotification");

class Layer : public CanvasLayerNode,
              public LayerCompositeeReads,
              public CompositeeControllerDelegate,
              public LayerSrcControllerDelegate,
              public PLAssociatedAudioSource,
              private LayerAttributeHost {
    struct Key {
        explicit Key() = default;
    };

public:
    // ---- Class level
    // A new source layer (main thread). Null only when no application object runs (the tabs are
    // widgets).
    static std::shared_ptr<Layer> create();
    // The live layers (not yet torn down), a copy taken under the registry's read lock.
    static QList<std::shared_ptr<Layer>> liveLayers();
    // "defaultCanvasFPS" as read once at first use; 0 when the setting is absent.
    static float layerFrameRate();

    explicit Layer(Key);
    ~Layer() override;
    Layer(const Layer&) = delete;
    Layer& operator=(const Layer&) = delete;

    void prepareToBeDeleted() override;
    bool deleted() const override { return deleted_.load(); }
    QString description() const override { return CanvasLayerNode::description(); }
    bool isALayer() const override { return true; }

    // ---- Tree
    bool groupFlag() const override { return groupFlag_.load(); }
    // Same value: nothing. On: a member array, a compositor and a group tab, no source tab (a
    // named layer publishes its mix device). Off: the reverse, with a new source tab. Set it on a
    // fresh layer before naming it.
    void setGroupFlag(bool on);
    std::shared_ptr<CanvasLayerArray> layerArray() const override;
    // What a group's pass reads: its members in order, its compositor and its group tab. Taken
    // again by every walk of the tree after an edit (it reaches every group) and by a change to
    // or from a group; never changed in place.
    struct GroupPass {
        QList<std::shared_ptr<CanvasLayerNode>> members;
        std::shared_ptr<Compositor> compositor;
        std::shared_ptr<LayerGroupController> group;
    };
    // Any thread, the pass too: no lock, no copy; null for a layer that is not a group.
    PLPublished<const GroupPass>::Borrowed borrowGroupPass() const { return groupPass_.borrow(); }
    // Stores the parent, tells the composition tab, parents the members, then takes the size
    // of the surface it is drawn onto (the parent's layerSize, or the canvas size). A group
    // takes its members again for its pass.
    void setParentLayer(const std::shared_ptr<CanvasLayerNode>& parent) override;
    void addTimingDescriptorToDict(LayerTimingDescriptorDict& dict) const override;
    // The composition tab calls this when the layer's rectangle or quad changed: the parent
    // group's tab (or the canvas) hears _sublayerSizePosChanged.
    void _notifyParentLayerOfSizePosChange();
    void _sublayerSizePosChanged();

    // ---- Name, size, published nodes and taps
    QString layerName() const override;
    // Refuses a null or empty name, or one holding "/" (logged). Moves or makes the nodes, renames
    // or makes the taps (a tap name already taken leaves the layer without that tap), renames the
    // tabs, the audio devices and data sources, and posts "CanvasLayersChangedNotification" with
    // "oldLayerName" and "newLayerName" (empty user info for a first name). Callers keep names
    // unique.
    void setLayerName(const QString& name);
    QSizeF layerSize() const override;
    // Each side clamped to 1...the largest texture size (NaN becomes that size); the group tab,
    // the members (as their canvas size) and the composition tab hear of it. Also when deleted.
    void setLayerSize(const QSizeF& size);
    std::shared_ptr<OSCNode> opacityNode() const { return nodes_.opacityNode(); }
    std::shared_ptr<OSCNode> timeNode() const { return nodes_.timeNode(); }
    std::shared_ptr<OSCNode> timeRemNode() const { return nodes_.timeRemNode(); }
    std::shared_ptr<OSCNode> normTimeNode() const { return nodes_.normTimeNode(); }
    std::shared_ptr<OSCNode> volumeNode() const { return nodes_.volumeNode(); }
    void setVolumeNode(const std::shared_ptr<OSCNode>& node) { nodes_.setVolumeNode(node); }   // null only drops the holder
    std::shared_ptr<PLTapSend> sTap() const { return taps_.output(); }
    std::shared_ptr<PLTapSend> preFXTap() const { return taps_.preFX(); }
    // A copy of the image on the output tap; null when deleted or without a tap.
    std::shared_ptr<PLMTLTextureImage> allocAndSafelyGetBuffer() const override;

    // ---- Tabs and their forwards (main thread unless said)
    std::shared_ptr<LayerSrcController> srcController() const override;     // source layers only
    std::shared_ptr<LayerGroupController> groupController() const; // groups only
    std::shared_ptr<LayerFXController> fxController() const override;
    std::shared_ptr<CompositeeController> compController() const override;
    std::shared_ptr<Compositor> compositor() const;                // groups only
    void loadFile(const std::shared_ptr<PLFile>& file, bool retrigger = true);   // null ejects
    void eject();
    void selectMyWindowTabs();
    void setNeedsFlashRedraw();
    void setLastCanvasSize(const QSizeF& size) override;
    void updateCompModeButton() override;
    void setCleanApertureSettings(const QRectF& rect);
    qint64 _inspectStateOfQuadSpriteAtIndex(qint64 index) const;

    // ---- CompositeeProtocol: LayerCompositeeReads, through the composition tab's compositee; the
    // opacity is times the preset fade factor when fadeSnapshot() is set.

    // ---- CompositeeControllerDelegate (any thread)
    // The effective opacity (0 while hidden): replaces the pending opacity message; the next
    // render pass dispatches it to "/Layers/<name>/Opacity". Non-finite values are dropped.
    void opacityChanged(double opacity) override;
    void compModeChanged() override {}

    // ---- Audio
    // Copies both three-float arrays (zeros when channelCount is 0). Render thread.
    void _storeAudioLevelsPostFader(const float* postFader, const float* preFader, quint64 channelCount)
    {
        audioLevels_.store(postFader, preFader, channelCount);
    }
    // Writes three floats into `levels` and answers the channel count; nothing and 0 for a null
    // buffer; zeros and 0 when deleted. Any thread.
    quint64 getAudioLevels(float* levels, bool preFader) const;
    std::shared_ptr<PLAudioDevice> associatedAudioDevice() override;
    std::shared_ptr<PLAudioDevice> associatedPreFaderAudioDevice() override;
    void retirePublishedAudioSources();
    // The group's mix device; main thread (queued there from elsewhere).
    void _publishMixAudioDevice();
    void _retireMixAudioDevice();
    std::shared_ptr<PLLayerMixAudioDevice> mixAudioDevice() const;
    bool groupAudioMixIncludesInternalOnlyLayers() const { return groupMix_.includesInternalOnly(); }
    void setGroupAudioMixIncludesInternalOnlyLayers(bool on);

    // ---- Snapshots (LayerSnapshot says what they hold)
    QVariantMap createSnapshot() override;
    void loadSnapshot(const QVariantMap& snapshot);
    void _threadedLoadSnapshot(const QVariantMap& snapshot);

    // ---- Render (LayerRenderPass): rendering thread of the canvas pass
    void renderCallback() override;
    void renderUpkeep() override;
    // The pass's steps that read the layer's own state. Rendering thread.
    void _renderPublishTimes(const std::shared_ptr<LayerSrcController>& src);
    void _dispatchPendingOpacity() { nodes_.dispatchPendingOpacity(); }
    void _applyRestoreDict() { attributes_.applyRestoreDict(); }
    bool takeRenderingNewFileFirstFrame() { return renderingNewFileFirstFrame_.exchange(false); }
    bool takeRenderingNewEjectFirstFrame() { return renderingNewEjectFirstFrame_.exchange(false); }
    // The interval thread: never started by the system; its interval is the layer's target
    // frame time.
    RenderThread* renderThread() const { return renderThread_.get(); }
    void startRenderThread();
    void stopRenderThread();
    bool renderingNewFileFirstFrame() const { return renderingNewFileFirstFrame_.load(); }
    void setRenderingNewFileFirstFrame(bool on) { renderingNewFileFirstFrame_.store(on); }
    bool renderingNewEjectFirstFrame() const { return renderingNewEjectFirstFrame_.load(); }
    void setRenderingNewEjectFirstFrame(bool on) { renderingNewEjectFirstFrame_.store(on); }
    // A copy of the last pass's timings.
    LayerTimingDescriptor timingDescriptor() const;

    // ---- File attributes (LayerFileAttributes says what each does), main thread (the render
    // pass applies the deferred composition and player values on its own thread)
    FileAttributeDescriptorList fileAttributes() const { return attributes_.fileAttributes(); }
    QVariant valueForAttributeKey(const QString& key) const { return attributes_.valueForAttributeKey(key); }
    void setValue(const QVariant& value, const QString& forAttributeKey) { attributes_.setValue(value, forAttributeKey); }
    void loadAttributesFromDictionary(const QVariantMap& dict) { attributes_.loadAttributesFromDictionary(dict); }
    void updateFileAttributesForFile(const std::shared_ptr<PLFile>& file) { attributes_.updateFileAttributesForFile(file); }
    void updateFileAttributes() { attributes_.updateFileAttributes(); }
    // LayerSrcControllerDelegate, called by the source tab on the main thread.
    void layerSrcWillLoadNewFile(const std::shared_ptr<PLFile>& file) override;
    void layerSrcLoadedNewFile(const std::shared_ptr<PLFile>& file) override;
    void layerSrcWillEjectFile(const std::shared_ptr<PLFile>& file) override;
    void layerSrcDidEjectFile(const std::shared_ptr<PLFile>& file) override;   // null: the performer ejected
    void fileAttributesDidChangeNotification(const QVariantMap& userInfo);
    // Copies of the two dictionaries (for the inspector and tests).
    QVariantMap attributesToRevertDict() const { return attributes_.attributesToRevertDict(); }
    void setAttributesToRevertDict(const QVariantMap& dict) { attributes_.setAttributesToRevertDict(dict); }
    QVariantMap sizePosRestoreDict() const { return attributes_.sizePosRestoreDict(); }

private:
    void generalInit();
    void loadAttributesOnMain(const QVariantMap& dict) override;
    Read readCompositee() const override;
    double compositeeOpacityFactor() const override;
    std::shared_ptr<Layer> selfLayer();

    std::atomic<bool> deleted_{false};
    std::atomic<bool> groupFlag_{false};
    std::unique_ptr<RenderThread> renderThread_;

    mutable std::mutex nameLock_;     // a rename's turn, a resize's (leaf)
    PLPublished<const QString> layerName_;   // each pass reads it: published by a rename
    PLAtomicRect layerSize_;          // origin 0, 0; a group's pass reads it

    LayerTaps taps_;
    LayerPublishedNodes nodes_;
    LayerAudioLevels audioLevels_;

    mutable std::mutex controllerLock_;    // the source and group tabs, member array, compositor (leaf)
    // Each pass reads these two: changed under controllerLock_, read without it.
    PLPublished<LayerSrcController> srcController_;
    std::shared_ptr<LayerGroupController> groupController_;
    // Set once by generalInit, before the layer is shared; read without the lock.
    std::shared_ptr<LayerFXController> fxController_;
    std::shared_ptr<CompositeeController> compController_;
    PLPublished<CanvasLayerArray> layerArray_;
    std::shared_ptr<Compositor> compositor_;
    std::mutex groupPassTurn_;   // one taking at a time, so that none publishes an older list last
    PLPublished<const GroupPass> groupPass_;
    void _publishGroupPass();
    LayerGroupAudioMix groupMix_;

    LayerFileAttributes attributes_{*this};
    std::atomic<bool> renderingNewFileFirstFrame_{false};
    std::atomic<bool> renderingNewEjectFirstFrame_{false};
    LayerRenderPass pass_{*this};

    PLObserverToken attributesObserver_;
};
