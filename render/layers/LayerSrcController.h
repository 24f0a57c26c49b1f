#pragma once
// The "Source" tab of a source layer: owns the layer's FilePlayer (its delegate is this tab),
// keeps what its panel shows with the player's view (LayerSrcControllerPanel: the render width,
// height and frame-rate fields, and which of them apply to the source), renders the
// layer's source frame for the render pass, relays the player's load, eject, size, rate and
// first-frame events to the layer, and keeps the player's state and the render size and interval
// in the layer snapshot ("filePlayerSnap", "RndInt", "wide", "high"). Groups have none.
//
// Threads: made, loaded, ejected, edited, snapshotted and torn down on the main thread (creation
// runs the loaded-file handler, which must be there). allocAndRenderFrameInCommandBuffer,
// renderUpkeep (under renderLock_, recursive so that the player may call back) and the first-frame
// call run on the render thread. Size and rate changes may come from any thread: the shown values
// change under fieldLock_ and the panel, held weakly, re-reads them on the main thread.
// Teardown: prepareToBeDeleted uninspects, tears the player down, then the base; the destructor
// runs it when it was skipped. Later calls render nothing, load nothing and ignore edits.
#include "media/players/FilePlayerDelegate.h"
#include "media/library/FileAttributeDescriptor.h"
#include "render/layers/LayerTabController.h"

#include <QSizeF>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <atomic>
#include <memory>
#include <mutex>

class FilePlayer;
class Layer;
class PLFile;
class PLFrame;
class PLMTLCommandBuffer;

// What the source tab tells its layer about loads and ejects (main thread). The layer's file
// attributes hang on these.
class LayerSrcControllerDelegate {
public:
    virtual ~LayerSrcControllerDelegate() = default;
    virtual void layerSrcWillLoadNewFile(const std::shared_ptr<PLFile>& file) = 0;
    virtual void layerSrcLoadedNewFile(const std::shared_ptr<PLFile>& file) = 0;
    virtual void layerSrcWillEjectFile(const std::shared_ptr<PLFile>& file) = 0;
    // Null: the performer ejected.
    virtual void layerSrcDidEjectFile(const std::shared_ptr<PLFile>& file) = 0;
};

class LayerSrcController : public LayerTabController, public FilePlayerDelegate,
    public LayerTabModelInspection<LayerSrcController> {
    struct Key {
        explicit Key() = default;
    };

public:
    // ---- Class level
    // The inspector of this class (registered by the layer panels); inspection of tabs of this
    // class: LayerTabModelInspection.
    static constexpr const char* kInspectorClassName = "LayerSrcControllerInspector";

    // A new tab for the layer, with its player (main thread). The layer takes the player's size
    // and rate; the layer becomes the delegate when it answers LayerSrcControllerDelegate.
    static std::shared_ptr<LayerSrcController> create(const std::shared_ptr<Layer>& layer);
    LayerSrcController(Key, const std::shared_ptr<Layer>& layer);
    ~LayerSrcController() override;

    void prepareToBeDeleted() override;

    // ---- Player
    std::shared_ptr<FilePlayer> filePlayer() const;
    // Null ejects. Main thread.
    void loadFile(const std::shared_ptr<PLFile>& file, bool retrigger = true);
    void eject();
    // Render thread: the player's newest frame (null when it has none).
    std::shared_ptr<PLFrame> allocAndRenderFrameInCommandBuffer(const std::shared_ptr<PLMTLCommandBuffer>& commandBuffer);
    void renderUpkeep();
    void setLayerMode(bool layerMode);
    // The player's defaults, then its rate becomes "defaultCanvasFPS" (0 when unset).
    void resetToDefault();

    // ---- Size and rate (any thread; the fields follow on the main thread)
    // The rate field shows 1/interval (0 for 0); the player's rate becomes the same.
    void _setRenderInterval(double interval);
    void _setRenderSize(const QSizeF& size);

    // ---- What the panel's fields show (any thread) and what they set (main thread). Width and
    // height are read as math expressions, rounded, and kept within 1...the largest texture
    // size; the rate as a number or expression, else 30 (ignored without a layer).
    void renderSizeTextEntered(const QString& width, const QString& height);
    void renderRateTextEntered(const QString& rate);
    QString widthText() const;
    QString heightText() const;
    // NaN until a rate was shown.
    double shownFPS() const;
    bool sizeFieldsEnabled() const;
    bool rateFieldEnabled() const;

    // ---- Titles and descriptions
    // "<name> Src" while a file is settled, "<name> Source" while none is, "??? Source" unnamed.
    void updateControllerTabTitle();
    // "<tab title>: <file name without extension>", or the tab title alone.
    QString controllerWindowTitle() const override;
    void setControllerTabTitle(const QString& title) override;
    void updateUIItemDescriptionsWithLayerName(const QString& name) override;
    // The layer's name (the player asks in layer mode).
    QString layerName() const override;

    // ---- Delegate (weak)
    std::shared_ptr<LayerSrcControllerDelegate> delegate() const;
    void setDelegate(const std::weak_ptr<LayerSrcControllerDelegate>& delegate);

    // ---- File attributes: the player's
    FileAttributeDescriptorList fileAttributes() const;
    QVariant valueForAttributeKey(const QString& key) const;
    void setValue(const QVariant& value, const QString& forAttributeKey);
    void loadAttributesFromDictionary(const QVariantMap& dict);

    // ---- Snapshot: the base's window state with "filePlayerSnap", "RndInt", "wide", "high";
    // empty once deleted. Loading restores the content only when "RestContent" asks for it.
    QVariantMap createSnapshot() override;
    void loadSnapshot(const QVariantMap& snapshot) override;

    // ---- FilePlayerDelegate
    void filePlayerSizeChanged(FilePlayer* player, const QSizeF& size, const QSizeF& changed) override;
    void filePlayerFpsChanged(FilePlayer* player, double fps, double changed) override;
    void filePlayerCleanApertureSettingsChanged(FilePlayer* player, const QRectF& cleanApertureSettings,
                                                const QRectF& changed) override;
    void filePlayerWillLoadFile(FilePlayer* player, const std::shared_ptr<PLFile>& file) override;
    void filePlayerLoadedNewFile(FilePlayer* player, const std::shared_ptr<PLFile>& file) override;
    void filePlayerWillEjectFile(FilePlayer* player, const std::shared_ptr<PLFile>& file) override;
    void filePlayerDidEjectFile(FilePlayer* player, const std::shared_ptr<PLFile>& file) override;
    void filePlayerUserEjectedFile(FilePlayer* player, const std::shared_ptr<PLFile>& file) override;
    void filePlayerRenderingFirstFrameOfNewFile(FilePlayer* player) override;

private:
    void generalInit(const std::shared_ptr<LayerSrcController>& self);
    void _showFPS(double fps);
    void _enableFieldsForSourceType(qint64 sourceType);

    std::weak_ptr<LayerSrcController> self_;
    std::recursive_mutex renderLock_;   // around the player's render upkeep
    std::shared_ptr<FilePlayer> filePlayer_;   // set once by generalInit, cleared by the destructor

    mutable std::mutex delegateLock_;   // delegate_ (a leaf)
    std::weak_ptr<LayerSrcControllerDelegate> delegate_;

    mutable std::mutex fieldLock_;   // what the fields show (a leaf)
    QString widthText_;
    QString heightText_;
    double shownFPS_;
    bool sizeFieldsEnabled_ = false;
    bool rateFieldEnabled_ = false;
};
