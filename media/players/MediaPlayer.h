#pragma once
// The base of every source player a FilePlayer owns (movie, still image, receiver, generator
// kinds). It keeps the one load in progress and ends it exactly once, reports outcomes to the file
// player, and reads and writes the player's settings by attribute key through its descriptors.
// A kind overrides loadFile(file, attributes), eject, setPlayerSize and
// allocAndRenderFrameInCommandBuffer (the base logs "ERR: SHOULD BE OVERRIDDEN!" for each), and
// names the objects its descriptors' key paths reach (valueForKeyPath, setValueForKeyPath,
// attributeTargetForKeyPath).
//
// Threads: performLoad runs on the file player's work queue (on the main thread for inline
// loads); outcome reports come from any thread and are sent after loadInProgressLock_ is released.
// setValue is serialised by valueLock_; valueForAttributeKey takes no lock. Rendering runs on the
// render thread. The back references to the file player and the audio stage are weak.
// Retirement: prepareToBeDeleted (cancels the load in progress), then release.
#include "media/library/FileAttributeDescriptor.h"
#include "media/players/MediaLoad.h"
#include "platform/foundation/MirxObject.h"

#include <QSizeF>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>

class Canvas;
class FilePlayer;
class MediaPlayerAudioController;
class PLFile;
class PLFrame;
class PLMTLCommandBuffer;
class PLMTLPool;

// What a descriptor's key path names: a sub-object answering the attribute protocol (type 0) or
// an object whose snapshot is the attribute's value (type 3).
class MediaAttributeTarget {
public:
    virtual ~MediaAttributeTarget() = default;
    virtual QVariant valueForAttributeKey(const QString& key) const { (void)key; return {}; }
    virtual void setValue(const QVariant& value, const QString& forAttributeKey) { (void)value, (void)forAttributeKey; }
    virtual QVariant attributeSnapshot() const { return {}; }
    virtual void loadAttributeSnapshot(const QVariant& snapshot) { (void)snapshot; }
};

// How the base reads a descriptor's attribute type.
namespace MediaAttributeKind {
inline constexpr qint64 subObject = 0;
inline constexpr qint64 group = 1;
inline constexpr qint64 value = 2;
inline constexpr qint64 snapshot = 3;
// A group is replaced by its member of that key (which may be null); others stay.
std::shared_ptr<FileAttributeDescriptor> resolveGroup(const std::shared_ptr<FileAttributeDescriptor>& d, const QString& key);
} // namespace MediaAttributeKind

class MediaPlayer : public MirxObject, public MediaAttributeTarget, public std::enable_shared_from_this<MediaPlayer> {
public:
    MediaPlayer();
    ~MediaPlayer() override;
    MediaPlayer(const MediaPlayer&) = delete;
    MediaPlayer& operator=(const MediaPlayer&) = delete;

    // The main canvas and its buffer pool as they were at creation (null in tests without one).
    Canvas* canvas() const { return canvas_; }
    const std::shared_ptr<PLMTLPool>& bufferPool() const { return bufferPool_; }

    virtual void prepareToBeDeleted();
    bool deleted() const { return deleted_.load(); }

    // ---- Load protocol
    // Cancels the load in progress (outcome 3), makes `load` current and runs loadFile(mediaFile,
    // attributes); once deleted the new load is cancelled at once. A null load is refused.
    void performLoad(const std::shared_ptr<MediaLoad>& load);
    std::shared_ptr<MediaLoad> loadInProgress() const;
    // Ends whatever load is in progress.
    void reportLoadOutcome(qint64 outcome);
    // Ends `load` only while it is still the one in progress; a stale report does nothing.
    void reportLoadOutcome(qint64 outcome, const std::shared_ptr<MediaLoad>& load);

    // ---- Overridable operations (defaults as noted)
    virtual QVariantMap createSnapshot() const { return {}; }
    virtual void loadSnapshot(const QVariantMap& snapshot) { (void)snapshot; }
    void loadFile(const std::shared_ptr<PLFile>& file) { loadFile(file, std::nullopt); }
    virtual void loadFile(const std::shared_ptr<PLFile>& file, const std::optional<QVariantMap>& attributes);   // must override
    virtual void eject();                                                                           // must override
    virtual void resetToDefault() {}
    virtual bool isLoading() const { return false; }
    virtual void setPlayerSize(const QSizeF& size);                                                 // must override
    // A new frame with the newest texture, or null when there is no new frame.            must override
    virtual std::shared_ptr<PLFrame> allocAndRenderFrameInCommandBuffer(const std::shared_ptr<PLMTLCommandBuffer>& commandBuffer);
    virtual void renderUpkeep() {}   // once per canvas pass, after rendering

    // ---- Attribute protocol
    virtual FileAttributeDescriptorList fileAttributes() const { return {}; }
    QVariant valueForAttributeKey(const QString& key) const override;   // invalid: no value
    void setValue(const QVariant& value, const QString& forAttributeKey) override;
    // Keys applied first, in this order, by loadAttributesFromDictionary; empty: none.
    virtual QStringList orderedAttributeKeys() const { return {}; }
    // True unless the file player names another player as current.
    virtual bool isLayersCurrentSource() const;
    // Ordered keys first, then the rest in the dictionary's order; a background player skips the
    // audio stage's keys.
    virtual void loadAttributesFromDictionary(const QVariantMap& dict);
    // The audio stage's keys, which only the layer's current source may apply.
    static const QStringList& audioStageAttributeKeys();

    // The key paths of this player's descriptors: a value (type 2) and the object a sub-object
    // (type 0) or snapshot (type 3) descriptor names. Defaults: nothing there.
    virtual QVariant valueForKeyPath(const QString& keyPath) const { (void)keyPath; return {}; }
    virtual void setValueForKeyPath(const QVariant& value, const QString& keyPath) { (void)value, (void)keyPath; }
    virtual std::shared_ptr<MediaAttributeTarget> attributeTargetForKeyPath(const QString& keyPath) const
    {
        (void)keyPath;
        return nullptr;
    }

    // ---- Time (seconds; a negative duration means none)
    virtual double duration() const { return -1.0; }
    virtual double currentTime() const { return 0.0; }
    virtual double timeRemaining() const { return 0.0; }
    // The movie kind's own frame rate and adjusted position (0...1); the base has neither.
    virtual double nativeFPS() const { return 1.0; }
    virtual double normalizedAdjustedCurrentTime() const { return 0.0; }

    qint64 sourceType() const { return sourceType_; }

    virtual void setUIItemDescription(const QString& description);
    QString uiItemDescription() const;

    // ---- Plain accessors
    std::shared_ptr<FilePlayer> filePlayer() const { return filePlayer_.lock(); }
    // Also makes the file player the receiver of load outcomes.
    void setFilePlayer(const std::weak_ptr<FilePlayer>& filePlayer);
    // Where outcomes go; normally the file player (tests may put their own here).
    void setLoadCompletion(const std::weak_ptr<MediaLoadCompletionProtocol>& completion);
    bool layerMode() const { return layerMode_.load(); }
    virtual void setLayerMode(bool on) { layerMode_.store(on); }
    std::shared_ptr<MediaPlayerAudioController> audioController() const { return audioController_.lock(); }
    virtual void setAudioController(const std::weak_ptr<MediaPlayerAudioController>& controller) { audioController_ = controller; }
    // Raised by the file player while it tears the current clip down around this player.
    bool clipBeingTornDown() const { return clipBeingTornDown_.load(); }
    void setClipBeingTornDown(bool on) { clipBeingTornDown_.store(on); }

    QString description() const override;
    // The class name in the "SHOULD BE OVERRIDDEN" line and in descriptions.
    virtual QString className() const { return QStringLiteral("MediaPlayer"); }

protected:
    // Kinds set their own value in their constructor.
    void setSourceType(qint64 type) { sourceType_ = type; }
    void logShouldBeOverridden(const char* operation) const;

private:
    void _sendOutcome(qint64 outcome, const std::shared_ptr<MediaLoad>& load);

    Canvas* canvas_ = nullptr;
    std::shared_ptr<PLMTLPool> bufferPool_;
    std::atomic<bool> deleted_{false};
    qint64 sourceType_ = MediaSourceType::none;
    std::atomic<bool> layerMode_{false};
    std::atomic<bool> clipBeingTornDown_{false};

    mutable std::mutex valueLock_;   // serialises setValue
    mutable std::mutex uiItemDescriptionLock_;
    QString uiItemDescription_;
    mutable std::mutex loadInProgressLock_;
    std::shared_ptr<MediaLoad> loadInProgress_;

    std::weak_ptr<FilePlayer> filePlayer_;
    std::weak_ptr<MediaLoadCompletionProtocol> completion_;
    std::weak_ptr<MediaPlayerAudioController> audioController_;
};
