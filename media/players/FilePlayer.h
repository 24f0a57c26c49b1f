#pragma once
// A layer's source player: takes load and eject triggers one at a time on its trigger queue,
// keeps the file that is loaded and playing (settledFile) and renders the newest frame of it on
// request of the render pass. This player plays still images (read through QImage, source type
// 3) and generated pictures (PLGeneratedPictureFile, source type 5, drawn at playerSize); other
// kinds of file fail to load and leave the player empty. Stills have no time: duration and the
// times are 0.
//
// Threads: made, loaded, ejected, snapshotted and torn down on the main thread; the file is read
// on the trigger queue ("com.palund.FilePlayerTriggers"), and the load and eject callbacks reach
// the delegate on the main thread afterwards. allocAndRenderFrameInCommandBuffer and renderUpkeep
// run on the render thread and never wait on the main thread or on the trigger queue: the loaded
// picture is handed over under a small lock. Size and rate may be set from any thread.
// Teardown: prepareToBeDeleted drops the source and the delegate; later loads do nothing.
#include "media/library/FileAttributeDescriptor.h"
#include "media/players/FilePlayerDelegate.h"
#include "media/players/MediaPlayerAudioController.h"
#include "platform/foundation/MirxObject.h"

#include <QImage>
#include <QPointer>
#include <QSizeF>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <atomic>
#include <memory>
#include <mutex>

class PLFile;
class PLFPSAdapt;
class PLFrame;
class PLMTLCommandBuffer;
class PLMTLTextureImage;
class QWidget;
class SerialQueue;

// Source kinds (currentMediaSourceType).
namespace MediaSourceType {
inline constexpr qint64 none = 0;
inline constexpr qint64 movie = 1;
inline constexpr qint64 quartzComposer = 2;
inline constexpr qint64 image = 3;
inline constexpr qint64 receiver = 4;
inline constexpr qint64 coreImage = 5;
inline constexpr qint64 isf = 9;
inline constexpr qint64 vuo = 10;
inline constexpr qint64 touchDesigner = 11;
} // namespace MediaSourceType

class FilePlayer : public MirxObject, public std::enable_shared_from_this<FilePlayer> {
public:
    static std::shared_ptr<FilePlayer> create();
    FilePlayer();
    ~FilePlayer() override;
    FilePlayer(const FilePlayer&) = delete;
    FilePlayer& operator=(const FilePlayer&) = delete;

    QString description() const override;   // "<FilePlayer file name>"

    std::shared_ptr<FilePlayerDelegate> delegate() const;
    void setDelegate(const std::weak_ptr<FilePlayerDelegate>& delegate);
    // True when the player belongs to a layer; it then asks its delegate for layerName.
    bool layerMode() const { return layerMode_.load(); }
    void setLayerMode(bool on) { layerMode_.store(on); }

    // ---- Triggers (main thread). Queued, one at a time; the calls return at once.
    // No file queues an eject. Retrigger reloads a file that is already settled (without it, the
    // settled file's trigger does nothing).
    void loadFile(const std::shared_ptr<PLFile>& file, bool retrigger = true);
    void eject();
    // The performer's eject: as eject, then the delegate's filePlayerUserEjectedFile.
    void userEject();

    // ---- Render thread
    // A new frame: a new texture when the source has one (generated pictures only when the
    // frame pacer at playerFPS allows it), otherwise the last texture again; null when there is
    // no texture at all. The first new texture after a load calls the delegate's
    // filePlayerRenderingFirstFrameOfNewFile.
    std::shared_ptr<PLFrame> allocAndRenderFrameInCommandBuffer(const std::shared_ptr<PLMTLCommandBuffer>& commandBuffer);
    void renderUpkeep();

    // ---- Size and rate (any thread). A change calls the delegate on the caller's thread.
    QSizeF playerSize() const;
    // Each side clamped to 1...largest texture size; non-finite sizes are refused.
    void setPlayerSize(const QSizeF& size);
    double playerFPS() const;
    // Clamped to 0...1000 (0 switches pacing off: a new frame every pass); NaN is refused.
    void setPlayerFPS(double fps);

    // ---- State
    qint64 currentMediaSourceType() const { return sourceType_.load(); }
    // The file loaded and playing (may be a clip); null when none.
    std::shared_ptr<PLFile> settledFile() const;
    // A load or eject is under way.
    bool busy() const { return busy_.load() > 0; }
    double duration() const { return 0.0; }
    double currentTime() const { return 0.0; }
    double timeRemaining() const { return 0.0; }
    double normalizedAdjustedCurrentTime() const { return 0.0; }
    std::shared_ptr<MediaPlayerAudioController> audioController() const { return audioController_; }

    // ---- Interface (main thread): a small view naming what plays; made on first use.
    QWidget* uiView();
    QSizeF minViewSize() const { return QSizeF(120.0, 24.0); }

    // ---- Snapshots and attributes ("playerSize" as "{w, h}", "fps" as a number)
    QVariantMap createSnapshot() const;
    void loadSnapshot(const QVariantMap& snapshot);
    void resetToDefault();
    void setUIItemDescription(const QString& description);
    QString uiItemDescription() const;
    FileAttributeDescriptorList fileAttributes() const;
    QVariant valueForAttributeKey(const QString& key) const;   // invalid for a key not ours
    void setValue(const QVariant& value, const QString& forAttributeKey);
    void loadAttributesFromDictionary(const QVariantMap& dict);

    void prepareToBeDeleted();
    bool deleted() const { return deleted_.load(); }

private:
    struct Source;   // what the trigger queue loaded

    // Trigger queue: reads the file; holds no reference to the player, so the player is never
    // destroyed on its own queue.
    static std::shared_ptr<Source> _readSource(const std::shared_ptr<PLFile>& file);
    // Main thread: the callbacks and the hand-over of a load or eject.
    void _settle(const std::shared_ptr<Source>& source, const std::shared_ptr<PLFile>& file, bool retrigger);
    void _queueEject(bool byUser);
    void _eject(bool user);
        std::shared_ptr<PLMTLTextureImage> _renderSourceTexture(const std::shared_ptr<Source>& source, bool resized);
    void _updateView();

    std::atomic<bool> deleted_{false};
    std::atomic<bool> layerMode_{false};
    std::atomic<qint64> sourceType_{MediaSourceType::none};
    std::atomic<int> busy_{0};            // triggers queued and not yet settled
    std::atomic<bool> clearOnEject_{false};   // the performer ejected: drop the last texture

    mutable std::mutex delegateLock_;
    std::weak_ptr<FilePlayerDelegate> delegate_;

    mutable std::mutex stateLock_;   // the fields below; never held while calling out
    std::shared_ptr<PLFile> settledFile_;
    std::shared_ptr<Source> source_;
    QSizeF playerSize_;
    double playerFPS_ = 30.0;
    QString uiItemDescription_;

    // Render thread only, apart from the hand-over through source_.
    std::shared_ptr<Source> renderedSource_;
    std::shared_ptr<PLMTLTextureImage> lastTexture_;
    QSizeF renderedSize_;
    bool sizeChangedSinceRender_ = false;
    std::shared_ptr<PLFPSAdapt> pacer_;

    std::shared_ptr<MediaPlayerAudioController> audioController_;
    std::unique_ptr<SerialQueue> triggerQueue_;
    QPointer<QWidget> view_;   // owned by the tab that shows it; deleted here only when unparented
};
