#pragma once
// One node of the media library: a movie, image, composition, folder, clip, page... Each kind
// is a subclass with its own type number. The node carries the per-file attributes that players
// and layers store with the file (string keys, property-list values).
// Any thread: fields are read and written under the node's own locks.
#include "platform/basics/MutLockDict.h"
#include "platform/foundation/MirxObject.h"

#include <QSizeF>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <atomic>
#include <memory>
#include <mutex>

class PLFile : public MirxObject, public std::enable_shared_from_this<PLFile> {
public:
    // Kind numbers the layers and players test for.
    enum Type : qint64 {
        typeNone = 0,
        typeMovie = 1,
        typeImage = 3,
        typeText = 4,
        typeClip = 10,
        typeGIF = 36,
        typeVuo = 37,
        typePDF = 38,
        typeTouchDesigner = 45,
    };

    PLFile();
    ~PLFile() override;
    PLFile(const PLFile&) = delete;
    PLFile& operator=(const PLFile&) = delete;

    qint64 type() const { return type_.load(); }
    void setType(qint64 type) { type_.store(type); }
    QString filePath() const;
    virtual void setFilePath(const QString& path);
    QString fileName() const;
    void setFileName(const QString& name);

    // The per-file attributes. Readers take a copy (attributesCopy, or lockCreateDictCopy).
    MutLockDict<QVariant>& attributes() { return attributes_; }
    const MutLockDict<QVariant>& attributes() const { return attributes_; }
    QVariantMap attributesCopy() const;
    void setAttribute(const QVariant& value, const QString& key);

    // Whether a layer that loads the file restores, at eject, what the attributes replaced.
    bool revertOnEject() const { return revertOnEject_.load(); }
    void setRevertOnEject(bool on) { revertOnEject_.store(on); }
    // The performer locked the file's settings: nothing is written back.
    bool isLocked() const { return isLocked_.load(); }
    void setIsLocked(bool on) { isLocked_.store(on); }
    // Nodes whose attributes may be written back answer false.
    virtual bool isReadOnly() const { return true; }

    QString description() const override;

private:
    std::atomic<qint64> type_{typeNone};
    mutable std::mutex fieldLock_;   // filePath_, fileName_
    QString filePath_;
    QString fileName_;
    MutLockDict<QVariant> attributes_;
    std::atomic<bool> revertOnEject_{true};
    std::atomic<bool> isLocked_{false};
};

// A clip: a saved set of attributes pointing at a media file.
class PLFileClip : public PLFile {
public:
    PLFileClip();
    std::shared_ptr<PLFile> mediaFile() const;
    void setMediaFile(std::shared_ptr<PLFile> file);
    bool isReadOnly() const override { return false; }

private:
    mutable std::mutex mediaLock_;
    std::shared_ptr<PLFile> mediaFile_;
};
