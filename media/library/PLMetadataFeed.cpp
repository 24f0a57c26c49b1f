/*
 * Names the kind of a file from its metadata record and gathers what a loaded file can tell the
 * index. Records go through one process-wide memo, which evaluates the registered kinds'
 * predicates only when the values they depend on have not been seen before. Loaded files take a
 * separate path: their values are collected from the node and stored in the main index under the
 * file's path. install() connects the first part to the index.
 */
#include "media/library/PLMetadataFeed.h"

#include "media/library/PLFile.h"
#include "platform/metadata/PLMetadataIndex.h"
#include "platform/metadata/PLMetadataKeys.h"
#include "platform/metadata/PLMetadataSeams.h"

#include <QHash>
#include <QSet>
#include <QStringList>

#include <cmath>
#include <mutex>

using namespace PLMetadataKeys;

namespace {

// Walks the whole predicate tree, since a compound predicate holds its comparisons in its
// subpredicates. A null predicate adds nothing.
void collectKeys(const PLPredicatePtr& p, QSet<QString>& keys)
{
    if (!p)
        return;
    if (p->kind() == PLPredicate::Kind::Comparison)
        keys.insert(p->keyPath());
    for (const PLPredicatePtr& sub : p->subpredicates())
        collectKeys(sub, keys);
}

// The order of registration decides when several predicates accept a record: the first match wins.
QString evaluateKinds(const QList<const PLFileClass*>& classes, const QVariantMap& record)
{
    for (const PLFileClass* c : classes)
        if (c->allowTypeCheck && c->kindPredicate && !c->kind.isEmpty() && c->kindPredicate->evaluateWithObject(record))
            return c->kind;
    return {};
}

// A crawl asks for thousands of records that differ only in name, size and dates; the kind
// predicates read a few keys (the content type and its tree), so their answer is kept by the
// values of those keys. Forgotten whenever a kind is registered.
class KindMemo {
public:
    // Looks the record up by its key, and evaluates the predicates on a miss. A record without a
    // key is evaluated on each call and not kept. "No kind" is an answer too and is kept like the
    // others.
    QString kindFor(const QVariantMap& record)
    {
        const QList<const PLFileClass*> classes = PLFile::registeredFileClasses();
        QString key;
        {
            std::lock_guard g(lock_);
            // The number of classes serves as the version of the memo: a newly registered kind
            // changes it, and the old answers and keys are dropped.
            if (classes.size() != classCount_)
                reset(classes);
            if (!keys_.isEmpty() && keyOf(record, &key)) {
                const auto it = kinds_.constFind(key);
                if (it != kinds_.cend())
                    return *it;
            }
        }
        // Evaluated without the lock, so other threads are not held up by slow predicates and the
        // lock stays a leaf.
        const QString kind = evaluateKinds(classes, record);
        if (!key.isNull()) {
            std::lock_guard g(lock_);
            // Checked again because another thread may have reset the memo in between. An answer
            // worked out from the older class list must not enter the new table.
            if (classes.size() == classCount_) {
                // Emptying the whole table bounds its size without tracking age; the answers are
                // simply worked out again.
                if (kinds_.size() >= kMaxKept)
                    kinds_.clear();
                kinds_.insert(key, kind);
            }
        }
        return kind;
    }

private:
    static constexpr qsizetype kMaxKept = 4096;

    void reset(const QList<const PLFileClass*>& classes)
    {
        classCount_ = classes.size();
        kinds_.clear();
        QSet<QString> keys;
        // Takes in the same classes evaluateKinds() can choose from. A key missed here would let
        // two records that differ in it share one answer.
        for (const PLFileClass* c : classes)
            if (c->allowTypeCheck && !c->kind.isEmpty())
                collectKeys(c->kindPredicate, keys);
        keys_ = QStringList(keys.cbegin(), keys.cend());
        keys_.sort();
        // A predicate over any value ("*") or without keys cannot be answered by a few keys.
        if (keys_.contains(QStringLiteral("*")) || keys_.contains(QString()))
            keys_.clear();
    }

    // The values of the keys as one text; false when one is not plain text (then evaluated).
    bool keyOf(const QVariantMap& record, QString* key) const
    {
        // Each key adds a separator, so a missing value differs from an empty text. With three
        // keys valued "a", missing and ["x", "y"], the text is 1E, "sa", 1E, 1E, "lx", 1F, "y" (1E
        // and 1F being the separator characters). The letters keep a text apart from a list of
        // one.
        QString out;
        for (const QString& k : keys_) {
            const QVariant v = record.value(k);
            out += QLatin1Char('\x1e');
            if (!v.isValid())
                continue;
            if (v.typeId() == QMetaType::QString)
                out += QLatin1Char('s') + v.toString();
            else if (v.typeId() == QMetaType::QStringList)
                out += QLatin1Char('l') + v.toStringList().join(QLatin1Char('\x1f'));
            else
                return false;
        }
        *key = out;
        return true;
    }

    std::mutex lock_;   // everything below; a leaf
    qsizetype classCount_ = -1;
    QStringList keys_;
    QHash<QString, QString> kinds_;
};

KindMemo& kindMemo()
{
    static KindMemo memo;
    return memo;
}

} // namespace

QString PLMetadataFeed::kindForRecord(const QVariantMap& record)
{
    return kindMemo().kindFor(record);
}

QVariantMap PLMetadataFeed::valuesForLoadedFile(PLFile& file)
{
    const qint64 status = file.status();
    if (file.deleted() || !file.isDiskBased() || file.isDirectory()
        || (status != PLFile::statusLoaded && status != PLFile::statusCached))
        return {};
    QVariantMap values;
    const QString kind = file.kind();
    if (!kind.isEmpty())
        values.insert(kMDItemMirxKind, kind);
    // Only these kinds measure their files; the others keep the default size.
    const qint64 type = file.type();
    const bool measured = type == PLFile::typeMovie || type == PLFile::typeImage || type == PLFile::typeGIF
        || type == PLFile::typePDF;
    if (measured) {
        const QSizeF size = file.size();
        // A size is stored only as a pair, and a zero or infinite one is left out, so that the
        // index does not receive a meaningless dimension.
        if (size.width() > 0 && size.height() > 0 && std::isfinite(size.width()) && std::isfinite(size.height())) {
            values.insert(kMDItemPixelWidth, size.width());
            values.insert(kMDItemPixelHeight, size.height());
        }
        const double duration = file.durationInSeconds();
        if (duration > 0 && std::isfinite(duration))
            values.insert(kMDItemDurationSeconds, duration);
    }
    const QVariant keywords = file.attributesCopy().value(QStringLiteral("keywords"));
    // Accepts both list forms and keeps just the non-empty texts; a list with none of them adds no
    // entry.
    if (keywords.typeId() == QMetaType::QStringList || keywords.typeId() == QMetaType::QVariantList) {
        QStringList words;
        for (const QVariant& w : keywords.toList())
            if (w.typeId() == QMetaType::QString && !w.toString().isEmpty())
                words.append(w.toString());
        if (!words.isEmpty())
            values.insert(kMDItemKeywords, words);
    }
    return values;
}

void PLMetadataFeed::noteFileLoaded(PLFile& file)
{
    const QVariantMap values = valuesForLoadedFile(file);
    if (values.isEmpty())
        return;
    // Without a main index the values are dropped.
    if (const auto index = PLMetadataIndex::mainIndex())
        index->setValuesForPath(file.filePath(), values);
}

void PLMetadataFeed::install()
{
    static std::once_flag once;
    std::call_once(once, [] {
        PLMetadataSeams::kindForRecord.set([](const QVariantMap& record) { return kindForRecord(record); });
    });
}
