#pragma once
// One load request: what was triggered (file, maybe a clip) and what plays (mediaFile), the
// per-file attributes captured when the load is installed, and its outcome, recorded once.
// The file player marks a load it gave up as disposed; players poll that and stop early.
// Any thread: outcome and disposed are lock-free atomics, attributes are swapped under a lock.
#include "platform/foundation/MirxObject.h"

#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>

class PLFile;

// How a load ended (signed 64-bit in every interface).
namespace LoadOutcome {
inline constexpr qint64 notFinished = 0;
inline constexpr qint64 loaded = 1;
inline constexpr qint64 failed = 2;
inline constexpr qint64 cancelled = 3;
inline constexpr qint64 missing = 4;
inline constexpr qint64 superseded = 5;
} // namespace LoadOutcome

// The source kinds a file player selects (a player's sourceType). 6...8 are not assigned.
namespace MediaSourceType {
inline constexpr qint64 none = 0;
inline constexpr qint64 movie = 1;   // also animated GIF and PDF
inline constexpr qint64 quartzComposer = 2;
inline constexpr qint64 image = 3;
inline constexpr qint64 receiver = 4;
inline constexpr qint64 coreImage = 5;
inline constexpr qint64 isf = 9;
inline constexpr qint64 vuo = 10;
inline constexpr qint64 touchDesigner = 11;
} // namespace MediaSourceType

class MediaLoad : public MirxObject {
public:
    static std::shared_ptr<MediaLoad> createWithFile(std::shared_ptr<PLFile> file, std::shared_ptr<PLFile> mediaFile);
    MediaLoad(std::shared_ptr<PLFile> file, std::shared_ptr<PLFile> mediaFile);
    MediaLoad(const MediaLoad&) = delete;
    MediaLoad& operator=(const MediaLoad&) = delete;

    const std::shared_ptr<PLFile>& file() const { return file_; }
    const std::shared_ptr<PLFile>& mediaFile() const { return mediaFile_; }

    // Null until captured: "no attributes" differs from "an empty dictionary".
    std::optional<QVariantMap> attributes() const;
    void captureAttributes(const std::optional<QVariantMap>& attributes);
    // Adds one pair when both are valid (key non-empty, value valid); starts an empty dictionary
    // when there was none. For attributes known only once the file is loaded ("chapters").
    void addLateAttribute(const QVariant& value, const QString& key);

    // Records the outcome only when none was recorded yet (the first wins); 0 is refused.
    void finishWithOutcome(qint64 outcome);
    qint64 outcome() const { return finishedOutcome_.load(); }
    bool finished() const { return outcome() != LoadOutcome::notFinished; }

    void markDisposed() { disposedByFilePlayer_.store(true); }
    bool disposed() const { return disposedByFilePlayer_.load(); }

    QString description() const override;

private:
    const std::shared_ptr<PLFile> file_;
    const std::shared_ptr<PLFile> mediaFile_;
    std::atomic<qint64> finishedOutcome_{LoadOutcome::notFinished};
    std::atomic<bool> disposedByFilePlayer_{false};
    mutable std::mutex attributesLock_;
    std::optional<QVariantMap> attributes_;
};

// How a player reports the end of a load to its file player. Any thread; returns at once (the
// file player handles the report on its trigger queue).
class MediaLoadCompletionProtocol {
public:
    virtual ~MediaLoadCompletionProtocol() = default;
    virtual void finishedLoad(const std::shared_ptr<MediaLoad>& load, qint64 outcome) = 0;
};
