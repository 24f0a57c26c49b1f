#pragma once
// One entry of an asset library: what kind of resource it stands for (type), how to find it
// (resourceName), what the user called it and how they set it up (assetSnapDict). Libraries keep
// their entries as AssetRef objects of their own kind, save them as snapshots and hand them out
// as menu items' represented objects (QVariant of AssetRef::Ptr) and as drag data.
//
// Drag data ("com.Palund.ASSETREFDRAGTYPE"): a CBOR map per asset ("$class" names the kind), or
// an array of such maps of which a drop takes the first. Decoding is tolerant: a key of the wrong
// type keeps its default, anything that is not such a map gives no asset.
//
// Threads: fields are guarded by a leaf lock (readers on any thread see whole values); ids are
// drawn from one process-wide counter.
#include "platform/basics/MutLockArray.h"

#include <QByteArray>
#include <QList>
#include <QMetaType>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

#include <atomic>
#include <memory>
#include <mutex>

class QMimeData;

class AssetRef : public std::enable_shared_from_this<AssetRef> {
public:
    using Ptr = std::shared_ptr<AssetRef>;

    // The asset types of every library.
    enum Type : qint64 {
        CoreImage = 1,
        QuartzComposer = 2,
        NoLibrary = 3,
        NumFXClass = 4,
        VidFXChain = 5,
        NumFXChain = 6,
        ClassEffect = 10,
        MetalCompMode = 11,
        ISF = 12,
        Vuo = 13,
        TouchDesigner = 14,
    };

    static constexpr const char* kDragType = "com.Palund.ASSETREFDRAGTYPE";

    static Ptr createWithType(qint64 type);
    AssetRef();   // generalInit: a fresh id, every field at its default
    virtual ~AssetRef();
    AssetRef(const AssetRef&) = delete;
    AssetRef& operator=(const AssetRef&) = delete;

    // Whether a stored value is an integer (not a bool, real or string).
    static bool isIntegerValue(const QVariant& v);
    // Advances the process-wide counter (0 at start) and answers the new value.
    static quint64 getUniqueIndex();
    // The kind's name, kept in the drag data so a drop decodes as the same kind.
    virtual QString kindName() const { return QStringLiteral("AssetRef"); }

    qint64 type() const;
    void setType(qint64 type);
    quint64 uniqueID() const;
    void setUniqueID(quint64 uniqueID);
    QString name() const;
    void setName(const QString& name);
    bool deletable() const;
    void setDeletable(bool deletable);
    QString fxDescription() const;
    void setFxDescription(const QString& description);
    bool enabled() const;
    void setEnabled(bool enabled);
    // Null until the first category is added.
    QStringList categories() const;
    bool hasCategoryList() const;
    void addCategory(const QString& category);         // null ignored; duplicates allowed
    void addCategories(const QStringList& categories);
    bool hasCategory(const QString& category) const;
    QVariantMap assetSnapDict() const;
    bool hasAssetSnapDict() const;
    void setAssetSnapDict(const QVariantMap& dict);
    void clearAssetSnapDict();
    QString resourceName() const;
    void setResourceName(const QString& resourceName);
    bool missing() const;
    void setMissing(bool missing);
    bool compilerErr() const;
    void setCompilerErr(bool compilerErr);

    // "type", "deletable", "enabled" always; "name", "fxDescription", "categories",
    // "assetSnapDict", "resourceName" when set. No id, missing or compilerErr.
    virtual QVariantMap createSnapshot() const;
    // Each present key of the right type replaces its field (categories merge without
    // duplicates); absent or mistyped keys leave the field as it is.
    virtual void loadSnapshot(const QVariantMap& snapshot);

    // The drag archive of this asset (no description).
    QByteArray encodeArchive() const;
    static QByteArray encodeArchive(const QList<Ptr>& assets);
    // The first asset of an archive, of its recorded kind; null for anything else.
    static Ptr decodeArchive(const QByteArray& bytes);
    // The ids an archive names, in its order (at most kMaxArchiveIds entries read); none for
    // anything that is not an archive. Drops resolve these against their own library.
    static constexpr qsizetype kMaxArchiveIds = 4096;
    static QList<quint64> idsFromArchive(const QByteArray& bytes);
    // New drag data holding the archive of the assets; the caller owns it.
    static QMimeData* createMimeData(const QList<Ptr>& assets);
    // The asset a drop carries ("com.Palund.ASSETREFDRAGTYPE"; an array gives its first), or null.
    static Ptr assetFromMimeData(const QMimeData* data);

    // Same kind, same id and every field (categories appended in order, the snapshot copied: an
    // edit of one never reaches the other);
    // missing and compilerErr start false.
    virtual Ptr copy() const;
    // Of this kind or one derived from it, same type, equal non-null names (case-sensitive).
    bool isEqual(const AssetRef* other) const;
    // Negative, zero or positive. Case-insensitive names; no name sorts first; no other last.
    int nameCompare(const AssetRef* other) const;
    // Lower type first; equal types by case-insensitive name, a receiver without a name last.
    int typeAndNameCompare(const AssetRef* other) const;

    QString description() const;

protected:
    virtual Ptr _newOfMyKind() const;
    // The class test of isEqual: the other is of this kind or one derived from it.
    virtual bool _isMyKind(const AssetRef* other) const { (void)other; return true; }
    void _copyFieldsTo(AssetRef& to) const;

private:
    mutable std::mutex lock_;   // a leaf
    qint64 type_ = 0;
    quint64 uniqueID_ = 0;
    QString name_;
    bool deletable_ = false;
    QString fxDescription_;
    bool enabled_ = true;
    bool hasCategories_ = false;
    QStringList categories_;
    bool hasSnap_ = false;
    QVariantMap assetSnapDict_;
    QString resourceName_;
    bool missing_ = false;
    bool compilerErr_ = false;
};

Q_DECLARE_METATYPE(AssetRef::Ptr)

// A library's own kind of entry: created, copied and compared as that kind.
template <class Self> class AssetRefOfKind : public AssetRef {
public:
    using Ptr = std::shared_ptr<Self>;
    static Ptr createWithType(qint64 type)
    {
        auto a = std::make_shared<Self>();
        a->setType(type);
        return a;
    }

protected:
    AssetRef::Ptr _newOfMyKind() const override { return std::make_shared<Self>(); }
    bool _isMyKind(const AssetRef* other) const override { return dynamic_cast<const Self*>(other) != nullptr; }
};

// The entries of the video-effect library, whatever their type.
class AssetRefVidFXChain : public AssetRefOfKind<AssetRefVidFXChain> {
public:
    // A saved chain (type 5).
    static Ptr create() { return createWithType(AssetRef::VidFXChain); }
    QString kindName() const override { return QStringLiteral("AssetRefVidFXChain"); }
};

// The entries of the value-effect library: built-in modifiers (4) and saved chains (6).
class AssetRefNumFXChain : public AssetRefOfKind<AssetRefNumFXChain> {
public:
    // A saved chain (type 6).
    static Ptr create() { return createWithType(AssetRef::NumFXChain); }
    QString kindName() const override { return QStringLiteral("AssetRefNumFXChain"); }
};

// The entries of the composition-mode library (types 1, 2 and 11).
class AssetRefCompMode : public AssetRefOfKind<AssetRefCompMode> {
public:
    QString kindName() const override { return QStringLiteral("AssetRefCompMode"); }
};

// The entries of the text and image source library: a text source (isTXT) or an image style.
// Its snapshot adds "isTXT"; a copy keeps the kind.
class AssetRefTXTIMG : public AssetRefOfKind<AssetRefTXTIMG> {
public:
    QString kindName() const override { return QStringLiteral("AssetRefTXTIMG"); }
    bool isTXT() const { return isTXT_.load(); }
    void setIsTXT(bool isTXT) { isTXT_.store(isTXT); }
    bool isIMG() const { return !isTXT(); }
    void setIsIMG(bool isIMG) { setIsTXT(!isIMG); }
    QVariantMap createSnapshot() const override;
    void loadSnapshot(const QVariantMap& snapshot) override;
    AssetRef::Ptr copy() const override;

private:
    std::atomic<bool> isTXT_{true};
};

// A named list of a library's own assets (by identity): a favourite list.
class NamedMutLockArray : public MutLockArray<AssetRef::Ptr> {
public:
    using Ptr = std::shared_ptr<NamedMutLockArray>;
    static Ptr create() { return std::make_shared<NamedMutLockArray>(); }
    static Ptr arrayWithCapacity(qsizetype capacity);

    QString name() const;
    void setName(const QString& name);
    // No name sorts last; an other without a name first; else case-insensitive names.
    int nameCompare(const NamedMutLockArray* other) const;
    QString description() const;

private:
    mutable std::mutex nameLock_;   // a leaf
    QString name_;
};
