#pragma once
// The "Source" tab of a source layer: owns the layer's FilePlayer (its delegate is this tab),
// shows the player's view with the render width, height and frame-rate fields, renders the
// layer's source frame for the render pass, relays the player's load, eject, size, rate and
// first-frame events to the layer, and keeps the player's state and the render size and interval
// in the layer snapshot ("filePlayerSnap", "RndInt", "wide", "high"). Groups have none.
//
// Threads: made, loaded, ejected, edited, snapshotted and torn down on the main thread (creation
// runs the loaded-file handler, which must be there). allocAndRenderFrameInCommandBuffer,
// renderUpkeep (under renderLock_, recursive so that the player may call back) and the first-frame
// call run on the render thread. Size and rate changes may come from any thread: the fields are
// updated on the main thread through weak holders, so a closed interface is skipped.
// Teardown: prepareToBeDeleted uninspects, tears the player down, then the base; the destructor
// runs it when it was skipped. Later calls render nothing, load nothing and ignore edits.
#include "media/players/FilePlayerDelegate.h"
#include "media/library/FileAttributeDescriptor.h"
#include "render/layers/LayerTabControllerSupport.h"
#include "render/layers/LayerWinUIController.h"

#include <QPointer>
#include <QSizeF>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <atomic>
#include <memory>
#include <mutex>

class FilePlayer;
class Layer;
class LayerSrcControllerInspector;
class PLFile;
class PLFrame;
class PLMTLCommandBuffer;
class PLNSTextField;
class QWidget;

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

class LayerSrcController : public LayerWinUIController, public FilePlayerDelegate,
    public LayerTabClassInspection<LayerSrcController, LayerSrcControllerInspector> {
    struct Key {
        explicit Key() = default;
    };

public:
    // ---- Class level
    // Class set-up: makes the one inspector and registers it with the inspector chain. Once.
    // Inspection of tabs of this class: LayerTabClassInspection.
    static void initialize();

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

    // ---- Fields (main thread). Width and height are read as math expressions, rounded, and
    // kept within 1...the largest texture size; the rate as a number or expression, else 30.
    void textFieldUsed(QWidget* sender);
    PLNSTextField* widthField() const;
    PLNSTextField* heightField() const;
    PLNSTextField* fpsField() const;
    PLNSTextField* fpsLabel() const;

    // ---- Titles and descriptions
    // "<name> Src" while a file is settled, "<name> Source" while none is, "??? Source" unnamed.
    void updateControllerTabTitle();
    // "<tab title>: <file name without extension>", or the tab title alone.
    QString controllerWindowTitle() const;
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

    // ---- Inspection
    std::shared_ptr<LayerSrcControllerInspector> instanceInspector() const { return inspectorInstance(); }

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
    void buildInterface();
    void _showFPS(double fps);
    void _enableFieldsForSourceType(qint64 sourceType);

    std::weak_ptr<LayerSrcController> self_;
    std::recursive_mutex renderLock_;   // around the player's render upkeep
    std::shared_ptr<FilePlayer> filePlayer_;   // set once by generalInit, cleared by the destructor

    mutable std::mutex delegateLock_;   // delegate_ (a leaf)
    std::weak_ptr<LayerSrcControllerDelegate> delegate_;

    // Main thread only; the widgets belong to the content view.
    QPointer<PLNSTextField> widthField_;
    QPointer<PLNSTextField> heightField_;
    QPointer<PLNSTextField> fpsField_;
    QPointer<PLNSTextField> fpsLabel_;
};

// The inspector of LayerSrcController: one per process, made by LayerSrcController::initialize().
class LayerSrcControllerInspector : public LayerTabControllerInspector<LayerSrcController> {
public:
    LayerSrcControllerInspector() : LayerTabControllerInspector<LayerSrcController>(QStringLiteral("LayerSrcController")) {}
};
