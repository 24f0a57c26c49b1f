/*
 * Turns library entries into two portable forms and back: a QVariantMap snapshot for saved
 * libraries and a CBOR archive for drag data. createSnapshot and loadSnapshot are the first pair;
 * archiveMap and assetFromArchiveMap are the second, with newOfKind picking the class from the
 * recorded kind name. The archive carries the id, which snapshots leave out, while snapshots carry
 * fxDescription. Fields sit behind one non-recursive mutex per object, so code that holds it must
 * touch the members directly and not call the getters or setters.
 */
#include "assets/AssetRef.h"

#include <QCborArray>
#include <QCborMap>
#include <QCborValue>
#include <QMimeData>

#include <algorithm>
#include <atomic>
#include <optional>

namespace {

std::atomic<quint64> uniqueCounter{0};

// These texts are the stored format: libraries already on disk and drags from another running copy
// are read by the same keys, so changing one makes the old data fall back to defaults.
const QString kType = QStringLiteral("type");
const QString kUniqueID = QStringLiteral("uniqueID");
const QString kName = QStringLiteral("name");
const QString kDeletable = QStringLiteral("deletable");
const QString kFxDescription = QStringLiteral("fxDescription");
const QString kEnabled = QStringLiteral("enabled");
const QString kCategories = QStringLiteral("categories");
const QString kAssetSnapDict = QStringLiteral("assetSnapDict");
const QString kResourceName = QStringLiteral("resourceName");
const QString kClass = QStringLiteral("$class");

// Tests the stored type itself, because QVariant would also convert a bool or a string such as "5"
// to a number, and a mistyped key has to be ignored instead.
bool isInteger(const QVariant& v)
{
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::Short:
    case QMetaType::UShort:
        return true;
    default:
        return false;
    }
}

// Accepts both shapes a category list can have: a QStringList straight from createSnapshot, or a
// QVariantList once it has been through a property list. Elements that are not strings are
// dropped. No value means "not a list" and leaves the field alone, whereas an empty list is a
// valid answer.
std::optional<QStringList> stringList(const QVariant& v)
{
    if (v.typeId() == QMetaType::QStringList)
        return v.toStringList();
    if (v.typeId() != QMetaType::QVariantList)
        return std::nullopt;
    QStringList out;
    for (const QVariant& e : v.toList())
        if (e.typeId() == QMetaType::QString)
            out << e.toString();
    return out;
}

// The names must match what the kindName overrides return. A kind that is not listed here decodes
// as a plain AssetRef, as does a missing or non-string "$class". Type 0 is a placeholder until the
// archived type is applied.
AssetRef::Ptr newOfKind(const QString& kind)
{
    if (kind == QLatin1String("AssetRefVidFXChain"))
        return AssetRefVidFXChain::createWithType(0);
    if (kind == QLatin1String("AssetRefNumFXChain"))
        return AssetRefNumFXChain::createWithType(0);
    if (kind == QLatin1String("AssetRefCompMode"))
        return AssetRefCompMode::createWithType(0);
    if (kind == QLatin1String("AssetRefTXTIMG"))
        return AssetRefTXTIMG::createWithType(0);
    return AssetRef::createWithType(0);
}

QCborMap archiveMap(const AssetRef& a)
{
    QCborMap m;
    m.insert(kClass, a.kindName());
    // Narrowed to 32 bits just as createSnapshot does, so both forms agree: 4294967301 (2^32 + 5)
    // is stored as 5.
    m.insert(kType, qint64(qint32(a.type())));
    // CBOR integers are signed 64-bit here. An id above the signed maximum goes out negative, and
    // the cast back to quint64 on reading restores the same bits.
    m.insert(kUniqueID, qint64(a.uniqueID()));
    if (!a.name().isNull())
        m.insert(kName, a.name());
    m.insert(kDeletable, a.deletable());
    m.insert(kEnabled, a.enabled());
    if (!a.resourceName().isNull())
        m.insert(kResourceName, a.resourceName());
    if (a.hasCategoryList())
        m.insert(kCategories, QCborArray::fromStringList(a.categories()));
    if (a.hasAssetSnapDict())
        m.insert(kAssetSnapDict, QCborMap::fromVariantMap(a.assetSnapDict()));
    return m;
}

AssetRef::Ptr assetFromArchiveMap(const QCborMap& m)
{
    const QCborValue kind = m.value(kClass);
    const auto a = newOfKind(kind.isString() ? kind.toString() : QString());
    if (const QCborValue v = m.value(kType); v.isInteger())
        a->setType(qint32(v.toInteger()));
    // The new object has already drawn a fresh id in its constructor. The archived id replaces it,
    // and without a valid one the fresh id stays.
    if (const QCborValue v = m.value(kUniqueID); v.isInteger())
        a->setUniqueID(quint64(v.toInteger()));
    if (const QCborValue v = m.value(kName); v.isString())
        a->setName(v.toString());
    if (const QCborValue v = m.value(kDeletable); v.isBool())
        a->setDeletable(v.toBool());
    if (const QCborValue v = m.value(kEnabled); v.isBool())
        a->setEnabled(v.toBool());
    if (const QCborValue v = m.value(kResourceName); v.isString())
        a->setResourceName(v.toString());
    // The object is new and its list empty, so appending keeps the archived order and any
    // duplicates.
    if (const QCborValue v = m.value(kCategories); v.isArray())
        for (const QCborValue& c : v.toArray())
            if (c.isString())
                a->addCategory(c.toString());
    if (const QCborValue v = m.value(kAssetSnapDict); v.isMap())
        a->setAssetSnapDict(v.toMap().toVariantMap());
    return a;
}

int caseInsensitive(const QString& a, const QString& b)
{
    return a.compare(b, Qt::CaseInsensitive);
}

} // namespace

// ---- AssetRef

AssetRef::Ptr AssetRef::createWithType(qint64 type)
{
    auto a = std::make_shared<AssetRef>();
    a->setType(type);
    return a;
}

AssetRef::AssetRef() : uniqueID_(getUniqueIndex()) {}

AssetRef::~AssetRef() = default;

bool AssetRef::isIntegerValue(const QVariant& v)
{
    return isInteger(v);
}

// The atomic increment gives concurrent callers different numbers, the first being 1. setUniqueID
// does not move the counter.
quint64 AssetRef::getUniqueIndex()
{
    return ++uniqueCounter;
}

// Generates a getter and setter pair for a QString field. The getter returns by value, and that
// copy is made before the guard is released, so a caller never holds a reference into a field
// another thread may be replacing.
#define ASSET_FIELD(Type, get, set, field)                                                                           \
    Type AssetRef::get() const                                                                                       \
    {                                                                                                                \
        std::lock_guard g(lock_);                                                                                    \
        return field;                                                                                                \
    }                                                                                                                \
    void AssetRef::set(const Type& value)                                                                            \
    {                                                                                                                \
        std::lock_guard g(lock_);                                                                                    \
        field = value;                                                                                               \
    }

qint64 AssetRef::type() const
{
    std::lock_guard g(lock_);
    return type_;
}
void AssetRef::setType(qint64 type)
{
    std::lock_guard g(lock_);
    type_ = type;
}
quint64 AssetRef::uniqueID() const
{
    std::lock_guard g(lock_);
    return uniqueID_;
}
void AssetRef::setUniqueID(quint64 uniqueID)
{
    std::lock_guard g(lock_);
    uniqueID_ = uniqueID;
}
ASSET_FIELD(QString, name, setName, name_)
ASSET_FIELD(QString, fxDescription, setFxDescription, fxDescription_)
ASSET_FIELD(QString, resourceName, setResourceName, resourceName_)
#undef ASSET_FIELD

bool AssetRef::deletable() const
{
    std::lock_guard g(lock_);
    return deletable_;
}
void AssetRef::setDeletable(bool deletable)
{
    std::lock_guard g(lock_);
    deletable_ = deletable;
}
bool AssetRef::enabled() const
{
    std::lock_guard g(lock_);
    return enabled_;
}
void AssetRef::setEnabled(bool enabled)
{
    std::lock_guard g(lock_);
    enabled_ = enabled;
}
bool AssetRef::missing() const
{
    std::lock_guard g(lock_);
    return missing_;
}
void AssetRef::setMissing(bool missing)
{
    std::lock_guard g(lock_);
    missing_ = missing;
}
bool AssetRef::compilerErr() const
{
    std::lock_guard g(lock_);
    return compilerErr_;
}
void AssetRef::setCompilerErr(bool compilerErr)
{
    std::lock_guard g(lock_);
    compilerErr_ = compilerErr;
}

QStringList AssetRef::categories() const
{
    std::lock_guard g(lock_);
    return categories_;
}

bool AssetRef::hasCategoryList() const
{
    std::lock_guard g(lock_);
    return hasCategories_;
}

// The flag and the list change under one lock, so hasCategoryList cannot answer true before the
// first entry is there.
void AssetRef::addCategory(const QString& category)
{
    if (category.isNull())
        return;
    std::lock_guard g(lock_);
    hasCategories_ = true;
    categories_.append(category);
}

// Locks once per item through addCategory, so a reader may see part of the batch. An empty list
// adds nothing and leaves hasCategoryList as it was.
void AssetRef::addCategories(const QStringList& categories)
{
    for (const QString& c : categories)
        addCategory(c);
}

bool AssetRef::hasCategory(const QString& category) const
{
    std::lock_guard g(lock_);
    return categories_.contains(category);
}

QVariantMap AssetRef::assetSnapDict() const
{
    std::lock_guard g(lock_);
    return assetSnapDict_;
}

bool AssetRef::hasAssetSnapDict() const
{
    std::lock_guard g(lock_);
    return hasSnap_;
}

void AssetRef::setAssetSnapDict(const QVariantMap& dict)
{
    std::lock_guard g(lock_);
    hasSnap_ = true;
    assetSnapDict_ = dict;
}

void AssetRef::clearAssetSnapDict()
{
    std::lock_guard g(lock_);
    hasSnap_ = false;
    assetSnapDict_.clear();
}

// Holds the lock from start to end and reads the members directly, so the snapshot shows one
// moment of the asset; calling name() in here would lock the same mutex twice and hang.
QVariantMap AssetRef::createSnapshot() const
{
    std::lock_guard g(lock_);
    QVariantMap s;
    s.insert(kType, qint64(qint32(type_)));
    // A null string means "never set" and writes no key, while an empty but non-null name is
    // written.
    if (!name_.isNull())
        s.insert(kName, name_);
    s.insert(kDeletable, deletable_);
    if (!fxDescription_.isNull())
        s.insert(kFxDescription, fxDescription_);
    s.insert(kEnabled, enabled_);
    if (hasCategories_)
        s.insert(kCategories, categories_);
    if (hasSnap_)
        s.insert(kAssetSnapDict, assetSnapDict_);
    if (!resourceName_.isNull())
        s.insert(kResourceName, resourceName_);
    return s;
}

// Runs as a series of separately locked steps, since the setters take the lock themselves. Another
// thread can therefore see an asset that is partly loaded.
void AssetRef::loadSnapshot(const QVariantMap& s)
{
    if (const QVariant v = s.value(kType); isInteger(v))
        setType(qint32(v.toLongLong()));
    if (const QVariant v = s.value(kName); v.typeId() == QMetaType::QString)
        setName(v.toString());
    if (const QVariant v = s.value(kDeletable); v.typeId() == QMetaType::Bool)
        setDeletable(v.toBool());
    if (const QVariant v = s.value(kFxDescription); v.typeId() == QMetaType::QString)
        setFxDescription(v.toString());
    if (const QVariant v = s.value(kEnabled); v.typeId() == QMetaType::Bool)
        setEnabled(v.toBool());
    // Merges instead of replacing: an asset holding [A, B] that loads [B, C, C] ends with [A, B,
    // C]. Loading an empty list still marks the categories as set.
    if (const auto cats = stringList(s.value(kCategories))) {
        std::lock_guard g(lock_);
        hasCategories_ = true;
        for (const QString& c : *cats)
            if (!categories_.contains(c))
                categories_.append(c);
    }
    if (const QVariant v = s.value(kAssetSnapDict); v.typeId() == QMetaType::QVariantMap)
        setAssetSnapDict(v.toMap());
    if (const QVariant v = s.value(kResourceName); v.typeId() == QMetaType::QString)
        setResourceName(v.toString());
}

QByteArray AssetRef::encodeArchive() const
{
    return QCborValue(archiveMap(*this)).toCbor();
}

// Null entries are skipped, so positions in the archive can differ from those in the list. With
// nothing to write it yields an empty array, which decodes to no asset.
QByteArray AssetRef::encodeArchive(const QList<Ptr>& assets)
{
    QCborArray array;
    for (const auto& a : assets)
        if (a)
            array.append(archiveMap(*a));
    return QCborValue(array).toCbor();
}

// Takes either shape encodeArchive writes, a single map or an array, and reduces an array to its
// first element. If that element is not a map the result is null; later elements are not tried.
AssetRef::Ptr AssetRef::decodeArchive(const QByteArray& bytes)
{
    if (bytes.isEmpty())
        return nullptr;
    QCborParserError error;
    QCborValue root = QCborValue::fromCbor(bytes, &error);
    if (error.error != QCborError::NoError)
        return nullptr;
    if (root.isArray()) {
        const QCborArray array = root.toArray();
        if (array.isEmpty())
            return nullptr;
        root = array.at(0);
    }
    if (!root.isMap())
        return nullptr;
    return assetFromArchiveMap(root.toMap());
}

QList<quint64> AssetRef::idsFromArchive(const QByteArray& bytes)
{
    QList<quint64> ids;
    if (bytes.isEmpty())
        return ids;
    QCborParserError error;
    const QCborValue root = QCborValue::fromCbor(bytes, &error);
    if (error.error != QCborError::NoError)
        return ids;
    QCborArray maps;
    if (root.isArray())
        maps = root.toArray();
    else if (root.isMap())
        maps.append(root);
    // A bigger array than a performer drags is someone else's data: read no further.
    for (qsizetype i = 0; i < std::min(maps.size(), kMaxArchiveIds); ++i) {
        // toMap on a value that is not a map gives an empty map, so a foreign element has no id
        // and is passed over without ending the loop.
        const QCborValue id = maps.at(i).toMap().value(kUniqueID);
        if (id.isInteger())
            ids << quint64(id.toInteger());
    }
    return ids;
}

QMimeData* AssetRef::createMimeData(const QList<Ptr>& assets)
{
    auto* data = new QMimeData;
    data->setData(QString::fromLatin1(kDragType), encodeArchive(assets));
    return data;
}

AssetRef::Ptr AssetRef::assetFromMimeData(const QMimeData* data)
{
    const QString type = QString::fromLatin1(kDragType);
    if (!data || !data->hasFormat(type))
        return nullptr;
    return decodeArchive(data->data(type));
}

AssetRef::Ptr AssetRef::_newOfMyKind() const
{
    return std::make_shared<AssetRef>();
}

// Both locks are held at once, so the target must be another object: passing the asset itself
// would lock one mutex twice. copy() passes an object it has just made, which no other thread can
// hold, so the two locks cannot be waited for in opposite orders.
void AssetRef::_copyFieldsTo(AssetRef& to) const
{
    std::lock_guard g(lock_);
    std::lock_guard h(to.lock_);
    to.type_ = type_;
    to.uniqueID_ = uniqueID_;
    to.name_ = name_;
    to.deletable_ = deletable_;
    to.fxDescription_ = fxDescription_;
    to.enabled_ = enabled_;
    to.hasCategories_ = hasCategories_;
    to.categories_ = categories_;
    to.hasSnap_ = hasSnap_;
    to.assetSnapDict_ = assetSnapDict_;
    to.resourceName_ = resourceName_;
    to.missing_ = false;
    to.compilerErr_ = false;
}

// The new object draws an id from the counter and then takes over the source's. With source id 7
// and the counter at 9, the copy uses up 10, ends with 7, and the next new asset gets 11. A caller
// wanting a separate asset must assign an id afterwards, as duplicateAsset does.
AssetRef::Ptr AssetRef::copy() const
{
    Ptr c = _newOfMyKind();
    _copyFieldsTo(*c);
    return c;
}

// A nameless asset equals nothing, itself included. The kind test depends on the receiver: a plain
// AssetRef accepts a derived one of the same type and name, but not the other way round.
bool AssetRef::isEqual(const AssetRef* other) const
{
    if (!other || !_isMyKind(other))
        return false;
    const QString n = name();
    return !n.isNull() && other->type() == type() && other->name() == n;
}

int AssetRef::nameCompare(const AssetRef* other) const
{
    const QString n = name();
    if (n.isNull())
        return -1;
    if (!other)
        return 1;
    return caseInsensitive(n, other->name());
}

// The type decides before any name is looked at: type 5 "Zed" comes before type 6 "Abc".
int AssetRef::typeAndNameCompare(const AssetRef* other) const
{
    if (!other)
        return 1;
    const qint64 a = type(), b = other->type();
    if (a != b)
        return a < b ? -1 : 1;
    const QString n = name();
    if (n.isNull())
        return 1;
    return caseInsensitive(n, other->name());
}

QString AssetRef::description() const
{
    // The three-argument arg replaces all markers in one pass, so a "%1" inside a name is printed
    // as it is.
    return QStringLiteral("<%1 %2: %3>")
        .arg(kindName(), QStringLiteral("0x%1").arg(quintptr(this), 0, 16), name());
}

// ---- AssetRefTXTIMG

QVariantMap AssetRefTXTIMG::createSnapshot() const
{
    QVariantMap s = AssetRef::createSnapshot();
    s.insert(QStringLiteral("isTXT"), isTXT());
    return s;
}

void AssetRefTXTIMG::loadSnapshot(const QVariantMap& snapshot)
{
    AssetRef::loadSnapshot(snapshot);
    if (const QVariant v = snapshot.value(QStringLiteral("isTXT")); v.typeId() == QMetaType::Bool)
        setIsTXT(v.toBool());
}

// isTXT lives outside the fields _copyFieldsTo knows, so it is carried over here. The cast holds
// because _newOfMyKind of this kind creates an AssetRefTXTIMG.
AssetRef::Ptr AssetRefTXTIMG::copy() const
{
    const AssetRef::Ptr c = AssetRef::copy();
    static_cast<AssetRefTXTIMG&>(*c).setIsTXT(isTXT());
    return c;
}

// ---- NamedMutLockArray

NamedMutLockArray::Ptr NamedMutLockArray::arrayWithCapacity(qsizetype capacity)
{
    auto a = create();
    {
        // The guard is confined to this block, so the list is returned unlocked. It is still
        // empty, as reserve changes capacity and not size.
        auto g = a->writeGuard();
        a->array().reserve(capacity);
    }
    return a;
}

QString NamedMutLockArray::name() const
{
    std::lock_guard g(nameLock_);
    return name_;
}

void NamedMutLockArray::setName(const QString& name)
{
    std::lock_guard g(nameLock_);
    name_ = name;
}

// A nameless list gives 1 even against another nameless one. The sort asks for "less than zero",
// so neither counts as smaller and they stay together at the end.
int NamedMutLockArray::nameCompare(const NamedMutLockArray* other) const
{
    const QString n = name();
    if (n.isNull())
        return 1;
    if (!other || other->name().isNull())
        return -1;
    return caseInsensitive(n, other->name());
}

QString NamedMutLockArray::description() const
{
    QStringList names;
    // Works on a copy of the list, so the assets' own locks are taken without the list being
    // locked.
    for (const auto& a : lockCreateArrayCopy())
        names << (a ? a->name() : QStringLiteral("(null)"));
    return QStringLiteral("<NamedMutLockArray: %1, (%2)>").arg(name(), names.join(QStringLiteral(", ")));
}
