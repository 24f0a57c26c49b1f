#pragma once
// The clip kind (type 10): one entry of a media-bin page. It points at one media node and
// carries what the performer set for this use of it (name, description, size mode and size,
// per-clip player attributes, icon). Many clips may share a media node: the node is loaded once
// and each clip, one of its delegates, mirrors its status. A clip is never disk based; a page's
// clip has the virtual path "PLFileClip:/<unique number>". Its snapshot, written with the
// extension "plfc", is the clip file.
//
// Threads as PLFile: made and changed on main and on the file manager's loading queues. The
// media reference is replaced under mediaLock_ (a leaf; nothing is called while it is held),
// the status copy is atomic, delegates are called outside every lock.
#include "media/library/PLFile.h"

#include <QString>

#include <memory>
#include <mutex>

// Posted (object: the clip) by every clip's shared initialisation.
inline const QString PLFileClipCreatedNotification = QStringLiteral("PLFileClipCreatedNotification");

class PLFileClip : public PLFile {
public:
    PLFileClip();
    ~PLFileClip() override;
    static const PLFileClass& fileClass();
    // The virtual path of a page's clip with that unique number.
    static QString clipPathForUniqueID(qint64 uniqueID);
    // A clip file found on disk keeps its path; it is not disk based and reads nothing.
    bool initWithPath(const QString& path) override;

    // ---- Creation (each answers a new clip, or null) ----
    // An empty grid slot: "<empty>", loaded (11), no path, no media.
    static std::shared_ptr<PLFileClip> createEmptyClip();
    // The page becomes the clip's first delegate and the media node is attached; the clip takes
    // the virtual path. A clip given as media is copied (its snapshot and attributes).
    static std::shared_ptr<PLFileClip> createFileClipWithFile(const PLFilePtr& file, const PLFilePtr& parent);
    static std::shared_ptr<PLFileClip> createFileClipWithPath(const QString& path);
    static std::shared_ptr<PLFileClip> createFileClipWithMetadataItem(const std::shared_ptr<PLMetadataItem>& item);

    // ---- Media ----
    PLFilePtr mediaFile() const;
    void setMediaFile(const PLFilePtr& file);
    void setFileWithPath(const QString& path);
    void setFileWithMetadataItem(const std::shared_ptr<PLMetadataItem>& item);
    void refreshMediaFilePtr();
    // With media: the file manager relinks the media path (every clip of it follows).
    void relinkWithURL(const QString& path);
    QString mediaFilePath() const override;
    void setMediaFilePath(const QString& path);
    QString clipDescription() const;
    void setClipDescription(const QString& description);
    bool allowAutomaticRelinking() const override { return allowAutomaticRelinking_.load(); }

    // ---- Persistence ----
    QVariantMap createSnapshot() override;
    void loadSnapshot(const QVariantMap& snapshot) override;
    // Writes the snapshot as a property list to `path` + ".plfc" (atomic). Failures are logged.
    void writeToURL(const QString& path);
    // The clip file's name for a chosen path: the last component, sanitised, with ".plfc".
    static QString clipFilePathForPath(const QString& path);

    // ---- Answers derived from the media node ----
    QString fileName() const override;
    qint64 sizingMode() const override;
    qint64 mediaFileType() const override;
    QString fileInfo() const override;
    bool showWarning() const override;
    qint64 displaySizeMode() const override;
    QString extendedFileDescription() const override;
    bool canBePreloaded() const override;
    bool isDiskBased() const override { return false; }
    bool isReadOnly() const override { return false; }
    // The clip's own value for the key; else the effective name for "fileName", else the media's.
    QVariant valueForKey(const QString& key);
    QVariant valueForUndefinedKey(const QString& key) override;
    QVariant attributeForKey(const QString& key) override;

    // ---- As the media node's delegate ----
    qint64 statusForFile(PLFile* file) override;
    void fileDidLoad(PLFile* file) override;
    void fileDidChange(PLFile* file) override;
    void fileIconDidChange(PLFile* file) override;
    void fileWillBeDeleted(PLFile* file) override;
    QString fileDelegateDisplayName(PLFile* file) override { (void)file; return {}; }

    // ---- Status and loading ----
    void updateStatus() override;
    void unload() override;
    void threadedLoadMethod() override;
    QImage copyLockRetainedIcon() override;
    void prepareToBeDeleted() override;

    void addDefaultAttributesForNewClip();
    void updateRequiredAttributes();

private:
    void generalInit();
    void applySizeMode(const PLFilePtr& media);

    mutable std::mutex mediaLock_;   // mediaFile_, mediaFilePath_, clipDescription_; a leaf
    PLFilePtr mediaFile_;
    QString mediaFilePath_;
    QString clipDescription_;
    std::atomic<bool> allowAutomaticRelinking_{true};
};
