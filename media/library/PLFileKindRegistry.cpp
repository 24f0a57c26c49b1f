/*
 * Holds the ordered list of kinds and turns a path, a type number or a metadata item into a node
 * by walking that list and taking the first kind that accepts. Set-up runs once, on the first call
 * that needs it: it copies the kinds table into storage, then hands the kinds' UTIs to the
 * metadata layer. Lookups work on a copy of the list, so no registry lock is held while a kind's
 * callbacks run. Typing a path also makes a metadata item, which passes to the new node through a
 * per-thread slot.
 */
#include "media/library/PLFileKindRegistry.h"

#include "media/library/PLFile.h"
#include "media/library/PLFileKinds.h"
#include "media/library/PLFileMetadata.h"
#include "media/library/PLPathProbe.h"
#include "media/library/PLThumbnailCache.h"
#include "platform/foundation/PLLog.h"

#include <deque>
#include <mutex>
#include <shared_mutex>

namespace {

// ---- Kind registry: filled by the class set-up, then only read (tests may append) ----
struct KindRegistry {
    std::shared_mutex lock;
    // Appending to a deque's end leaves existing elements where they are, so the pointers in
    // `order`, and those already handed to callers, survive later registrations. Nothing is
    // removed, for the same reason.
    std::deque<PLFileClass> storage;   // stable addresses
    QList<const PLFileClass*> order;
};

KindRegistry& kindRegistry()
{
    static KindRegistry registry;
    return registry;
}

bool addKind(const PLFileClass& fileClass)
{
    if (fileClass.className.isEmpty() || !fileClass.allocate)
        return false;
    KindRegistry& r = kindRegistry();
    std::unique_lock guard(r.lock);
    // The exclusive lock covers both the duplicate check and the append, so two threads can't both
    // register one name. A clash in either class name or type number refuses the newcomer; the
    // first registration stands.
    for (const PLFileClass* c : r.order)
        if (c->className == fileClass.className || c->type == fileClass.type)
            return false;
    r.storage.push_back(fileClass);
    r.order.append(&r.storage.back());
    return true;
}

QList<const PLFileClass*> kindsCopy()
{
    KindRegistry& r = kindRegistry();
    std::shared_lock guard(r.lock);
    // Returning the list by value lets callers run kind callbacks after the lock is released; a
    // callback may then use the registry itself without locking it twice.
    return r.order;
}

// The metadata item that typing a path made, handed to the node made for that path right after.
std::pair<QString, std::shared_ptr<PLMetadataItem>>& typingItem()
{
    // One slot per thread, so two threads typing paths at once can't pick up each other's item.
    thread_local std::pair<QString, std::shared_ptr<PLMetadataItem>> item;
    return item;
}

}   // namespace

std::optional<std::shared_ptr<PLMetadataItem>> PLFileKindRegistry::takeTypingItem(const QString& path)
{
    if (path.isEmpty() || typingItem().first != path)
        return std::nullopt;
    // The exchange empties the slot, so a second call for the same path answers nullopt. An
    // engaged optional holding a null pointer is a different answer: typing ran for this path but
    // made no item.
    return std::exchange(typingItem(), {}).second;
}

// ---------------------------------------------------------------------------------------------
// PLFileClass

PLFilePtr PLFileClass::createWithPath(const QString& path) const
{
    if (!allocate)
        return nullptr;
    PLFilePtr file = allocate();
    if (!file || !file->initWithPath(path))
        return nullptr;
    return file;
}

PLFilePtr PLFileClass::createWithMetadataItem(const std::shared_ptr<PLMetadataItem>& item) const
{
    if (!allocate || !item)
        return nullptr;
    PLFilePtr file = allocate();
    if (!file || !file->initWithMetadataItem(item))
        return nullptr;
    return file;
}

PLPredicatePtr PLFileClass::kindPredicateIn(const QString& attribute, const QStringList& values)
{
    // Each value becomes one case- and diacritic-insensitive comparison that holds when any
    // element of the attribute equals it.
    QList<PLPredicatePtr> terms;
    for (const QString& value : values)
        terms << PLPredicate::comparison(attribute, PLPredicate::Operator::Equal, value,
                                         PLPredicate::CaseInsensitive | PLPredicate::DiacriticInsensitive,
                                         PLPredicate::Quantifier::Any);
    if (terms.isEmpty())
        return PLPredicate::falsePredicate();
    return PLPredicate::orPredicate(terms);
}

QString PLFileClass::mdSearchString(const QString& attribute, const QStringList& values)
{
    if (attribute.isEmpty() || values.isEmpty())
        return QStringLiteral("(false)");
    QStringList terms;
    for (const QString& value : values)
        terms << QStringLiteral("(%1 = \"%2\"cd)").arg(attribute, value);
    if (terms.size() == 1)
        return terms.first();
    // For attribute `A` and values `x`, `y` this gives `((A = "x"cd)||(A = "y"cd))`; the single
    // value `x` returns earlier as `(A = "x"cd)`.
    return QStringLiteral("(%1)").arg(terms.join(QStringLiteral("||")));
}

// ---------------------------------------------------------------------------------------------
// The registry

void PLFileKindRegistry::initialize()
{
    static std::once_flag once;
    std::call_once(once, [] {
        PLThumbnailCache::global();
        for (const PLFileClass* c : PLFileKindTable())
            if (c)
                addKind(*c);
        // Runs after the loop because it reads the kinds just added. allSupportedUTIs must stay on
        // kindsCopy: going through registeredFileClasses would call initialize again and wait
        // forever on this same once_flag.
        for (const QString& uti : allSupportedUTIs())
            PLFileMetadata::addTypeTreeForUTI(uti);
    });
}

bool PLFileKindRegistry::registerFileClass(const PLFileClass& fileClass)
{
    // The built-in kinds go in first, so an added kind comes after them in priority and can't
    // claim one of their names or numbers.
    initialize();
    return addKind(fileClass);
}

QList<const PLFileClass*> PLFileKindRegistry::registeredFileClasses()
{
    initialize();
    return kindsCopy();
}

const PLFileClass* PLFileKindRegistry::classForFileType(qint64 type)
{
    for (const PLFileClass* c : registeredFileClasses())
        if (c->type == type)
            return c;
    PLLog("\t\terr: could not find class %lld, %s", static_cast<long long>(type), __func__);
    return nullptr;
}

namespace {

// Typing a path: the kind, and the metadata item made on the way.
const PLFileClass* classifyPath(const QString& path, std::shared_ptr<PLMetadataItem>* itemOut)
{
    // A FIFO, device or socket is no media of any kind, whatever its name; asking further (the
    // metadata item, a kind's own checks) could open it and wait on it.
    if (path.isNull() || PLPathProbe::isSpecialFile(path))
        return nullptr;
    const auto item = PLFileMetadata::createWithPath(path);
    if (itemOut)
        *itemOut = item;
    QString itemPath;
    if (item)
        itemPath = PLFileMetadata::path(*item);
    for (const PLFileClass* c : PLFileKindRegistry::registeredFileClasses()) {
        if (!c->allowTypeCheck)
            continue;
        auto byPath = [&] { return c->canInitWithPath && c->canInitWithPath(path); };
        // The item is consulted only when it reports exactly the path asked about. Otherwise, or
        // with no item, it could describe another file, so the path check alone decides for each
        // kind.
        if (!item || itemPath.isEmpty() || itemPath != path) {
            if (byPath())
                return c;
            continue;
        }
        // Both checks of one kind are tried before moving to the next, so an earlier kind that
        // accepts by path beats a later one that would accept the metadata.
        if ((c->canInitWithMetadataItem && c->canInitWithMetadataItem(*item)) || byPath())
            return c;
    }
    return nullptr;
}

}   // namespace

const PLFileClass* PLFileKindRegistry::classForFileAtPath(const QString& path)
{
    return classifyPath(path, nullptr);
}

const PLFileClass* PLFileKindRegistry::classForMetadataItem(const std::shared_ptr<PLMetadataItem>& item)
{
    if (!item)
        return nullptr;
    // allowTypeCheck isn't looked at here; that flag only keeps a kind out of typing by path.
    for (const PLFileClass* c : registeredFileClasses())
        if (c->canInitWithMetadataItem && c->canInitWithMetadataItem(*item))
            return c;
    return nullptr;
}

PLFilePtr PLFileKindRegistry::fileAtPath(const QString& path)
{
    std::shared_ptr<PLMetadataItem> item;
    const PLFileClass* c = classifyPath(path, &item);
    if (!c)
        return nullptr;
    // The node's initialiser takes the item made while typing instead of making another.
    typingItem() = {path, item};
    PLFilePtr file = c->createWithPath(path);
    // Clears the slot even if the initialiser never took the item or failed, so a later node for
    // the same path can't receive an outdated one.
    typingItem() = {};
    return file;
}

PLFilePtr PLFileKindRegistry::fileAtPath(const QString& path, qint64 ofType)
{
    if (path.isNull())
        return nullptr;
    // The caller's type number settles the kind: its acceptance rule and allowTypeCheck are not
    // asked, which is how kinds kept out of typing can still be made from a path.
    const PLFileClass* c = classForFileType(ofType);
    return c ? c->createWithPath(path) : nullptr;
}

PLFilePtr PLFileKindRegistry::fileForMetadataItem(const std::shared_ptr<PLMetadataItem>& item)
{
    const PLFileClass* c = classForMetadataItem(item);
    return c ? c->createWithMetadataItem(item) : nullptr;
}

bool PLFileKindRegistry::canInitWithPath(const QString& path)
{
    if (path.isNull())
        return false;
    // Kinds with allowTypeCheck off are asked too, so true here doesn't promise that
    // classForFileAtPath will find a kind.
    for (const PLFileClass* c : registeredFileClasses())
        if (c->canInitWithPath && c->canInitWithPath(path))
            return true;
    return false;
}

bool PLFileKindRegistry::canInitWithMetadataItem(const std::shared_ptr<PLMetadataItem>& item)
{
    return classForMetadataItem(item) != nullptr;
}

QStringList PLFileKindRegistry::supportedKinds()
{
    QStringList out;
    for (const PLFileClass* c : registeredFileClasses())
        if (!c->kind.isEmpty())
            out << c->kind;
    return out;
}

QStringList PLFileKindRegistry::allSupportedUTIs()
{
    QStringList out;
    // Called from inside initialize as well, hence no set-up call here. A UTI that several kinds
    // list appears once for each of them.
    for (const PLFileClass* c : kindsCopy())
        out << c->supportedUTIs;
    return out;
}

PLPredicatePtr PLFileKindRegistry::searchPredicateForKinds(const QStringList& kinds)
{
    QList<PLPredicatePtr> terms;
    for (const PLFileClass* c : registeredFileClasses())
        if (kinds.contains(c->kind) && c->kindPredicate)
            terms << c->kindPredicate;
    if (terms.isEmpty())
        return PLPredicate::falsePredicate();
    return PLPredicate::orPredicate(terms);
}

QString PLFileKindRegistry::searchStringForKinds(const QStringList& kinds)
{
    if (kinds.isEmpty())
        return QStringLiteral("(false)");
    QString out;
    for (const PLFileClass* c : registeredFileClasses()) {
        if (!kinds.contains(c->kind))
            continue;
        // A kind without query text of its own contributes its default, so two matching kinds may
        // give `(A = "x"cd)||(false)`, which still matches whatever the first term does.
        out += out.isEmpty() ? c->mdSearchKindString : QStringLiteral("||%1").arg(c->mdSearchKindString);
    }
    return out.isEmpty() ? QStringLiteral("(false)") : out;
}

QString PLFileKindRegistry::kindForType(qint64 type)
{
    // Doesn't trigger set-up, so it finds nothing until initialize has run. Unlike
    // classForFileType, an unknown number is not logged.
    for (const PLFileClass* c : kindsCopy())
        if (c->type == type)
            return c->kind;
    return QString();
}
