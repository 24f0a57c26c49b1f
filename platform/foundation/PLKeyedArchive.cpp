/*
 * Turns QVariant trees into keyed archives, binary property lists in NSKeyedArchiver's form, and
 * back. To write, Writer flattens the tree into a table whose entries refer to each other by
 * index, and PLPropertyList makes the bytes. To read, PLPropertyList parses them and Reader
 * follows the references from the root, refusing cycles, excess depth or size, and classes the
 * caller did not allow. While a ReadReuseScope is open on a thread, unarchiveObjectWithData keeps
 * results and errors in thread-local tables and answers repeated readings from them.
 */
#include "platform/foundation/PLKeyedArchive.h"

#include "platform/foundation/PLPropertyList.h"

#include <QDateTime>
#include <QHash>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <thread>
#include <vector>

namespace {

// NS.time counts seconds from the start of 2001 in UTC, QDateTime milliseconds from 1970; this is
// the distance between them. An NS.time of 1.5 is 978307201500 ms, and the writer takes the same
// way back.
constexpr qint64 kEpoch2001Ms = 978307200000LL;
// Farther than this from 2001 a time no longer fits a QDateTime's milliseconds comfortably.
constexpr double kMaxArchivedSeconds = 1e13;

const QString& domain()
{
    static const QString d = QStringLiteral("PLKeyedArchive");
    return d;
}

const QString kClass = QStringLiteral("$class");
const QString kClassName = QStringLiteral("$classname");
const QString kClasses = QStringLiteral("$classes");
const QString kObjects = QStringLiteral("$objects");
const QString kTop = QStringLiteral("$top");
const QString kArchiver = QStringLiteral("$archiver");
const QString kVersion = QStringLiteral("$version");
const QString kRoot = QStringLiteral("root");
const QString kNSObjects = QStringLiteral("NS.objects");
const QString kNSKeys = QStringLiteral("NS.keys");

bool isUid(const QVariant& v)
{
    return v.metaType().id() == qMetaTypeId<PLPropertyListUID>();
}

// LongLong is the one integer kind accepted, so a table entry of another integer type is refused
// as malformed.
bool isScalar(int type)
{
    return type == QMetaType::Bool || type == QMetaType::LongLong || type == QMetaType::Double
        || type == QMetaType::QString || type == QMetaType::QByteArray || type == QMetaType::QDateTime;
}

// ---- reading -----------------------------------------------------------------------------------

class Reader {
public:
    // Keeps references to both lists and the error pointer, so they must outlive the Reader; error
    // may be null. The three vectors have one slot for each table entry and share its index.
    Reader(const QVariantList& objects, const QStringList& allowed, PLError* error)
        : objects_(objects), allowed_(allowed), error_(error),
          state_(size_t(objects.size()), 0), memo_(size_t(objects.size())), weight_(size_t(objects.size()), 0)
    {
    }

    bool failed() const { return failed_; }

    // The object behind `uid`; `weight` counts the values under it, shared ones once per use.
    QVariant object(const QVariant& uidValue, int depth, quint32& weight)
    {
        if (!isUid(uidValue))
            return fail(PLKeyedArchive::ErrorMalformed, QStringLiteral("expected an object reference"));
        // Compared unsigned and in 64 bits, before the reference is used as an index anywhere.
        const quint64 uid = uidValue.value<PLPropertyListUID>().value;
        if (uid >= quint64(objects_.size()))
            return fail(PLKeyedArchive::ErrorBadReference,
                        QStringLiteral("object reference %1 out of range").arg(uid));
        // Set before the nil return below, so that a reference to nil still counts as one value.
        weight = 1;
        // Index 0 means nil whatever the table holds there. The invalid QVariant is no failure
        // here, so callers must ask failed_ and not judge by the result.
        if (uid == 0)
            return {};   // "$null"
        // A shared object is decoded once but weighs in full at each use: a list with two
        // references to an object of weight 10 weighs 1 + 10 + 10 = 21. A small archive that
        // refers to the same objects again and again thus still runs into the limit on values.
        if (state_[uid] == 2) {
            weight = weight_[uid];
            return memo_[uid];
        }
        // The object is still being decoded further up the call chain, so following it would never
        // end. An array in slot 3 that holds reference 3 stops here, because its state was set to
        // 1 before its items were read.
        if (state_[uid] == 1)
            return fail(PLKeyedArchive::ErrorCycle, QStringLiteral("object %1 refers back to itself").arg(uid));
        if (depth >= PLPropertyList::kMaxDepth)
            return fail(PLKeyedArchive::ErrorTooDeep, QStringLiteral("archive nested too deep"));
        state_[uid] = 1;
        QVariant v = decode(objects_.at(qsizetype(uid)), depth, weight);
        if (failed_)
            return {};
        state_[uid] = 2;
        memo_[uid] = v;
        weight_[uid] = weight;
        return v;
    }

private:
    // Records the first error only; later calls leave it in place. Nothing sets failed_ back, so
    // one failure ends the whole reading, and each step has to check it before it uses a result.
    QVariant fail(PLKeyedArchive::ErrorCode code, const QString& text, const QVariantMap& info = {})
    {
        if (!failed_ && error_)
            *error_ = PLError(domain(), code, text, info);
        failed_ = true;
        return {};
    }

    // Adds in 64 bits, since a 32-bit sum could wrap round to a small number and pass the check.
    // On failure the total is left as it was.
    bool add(quint32& total, quint32 w)
    {
        const quint64 sum = quint64(total) + w;
        if (sum > quint64(PLPropertyList::kMaxNodes)) {
            fail(PLKeyedArchive::ErrorTooManyObjects, QStringLiteral("archive holds too many objects"));
            return false;
        }
        total = quint32(sum);
        return true;
    }

    // A child that must be present (arrays and dictionaries cannot hold nil).
    QVariant child(const QVariant& ref, int depth, quint32& weight)
    {
        // A separate count is needed because object() sets its argument instead of adding to it;
        // passing the running total would lose the siblings already counted.
        quint32 w = 0;
        QVariant v = object(ref, depth + 1, w);
        if (failed_ || !add(weight, w))
            return {};
        if (!v.isValid())
            return fail(PLKeyedArchive::ErrorMalformed, QStringLiteral("nil inside a collection"));
        return v;
    }

    // Turns one table entry into its value: a scalar as it stands, a class known here into its Qt
    // counterpart, any other allowed class into a PLKeyedObject. The known classes are matched
    // first and so need no place in the allowed list. The weight comes in as 1 for the entry
    // itself and grows with its children.
    QVariant decode(const QVariant& o, int depth, quint32& weight)
    {
        const int type = o.metaType().id();
        if (isScalar(type))
            return o;
        if (type != QMetaType::QVariantMap)
            return fail(PLKeyedArchive::ErrorMalformed, QStringLiteral("unexpected value in the object table"));
        const QVariantMap m = o.toMap();
        QStringList chain;
        const QString name = className(m.value(kClass), chain);
        if (failed_)
            return {};

        if (name == QLatin1String("NSArray") || name == QLatin1String("NSMutableArray")) {
            const QVariant items = m.value(kNSObjects);
            if (items.metaType().id() != QMetaType::QVariantList)
                return fail(PLKeyedArchive::ErrorMalformed, QStringLiteral("%1 without NS.objects").arg(name));
            QVariantList out;
            const QVariantList refs = items.toList();
            out.reserve(refs.size());
            for (const QVariant& r : refs) {
                QVariant v = child(r, depth, weight);
                if (failed_)
                    return {};
                out.append(std::move(v));
            }
            return QVariant(out);
        }
        if (name == QLatin1String("NSDictionary") || name == QLatin1String("NSMutableDictionary")) {
            const QVariant keys = m.value(kNSKeys);
            const QVariant values = m.value(kNSObjects);
            // Keys and values belong together by position, so lists of different lengths are
            // refused before the loop indexes both with one counter.
            if (keys.metaType().id() != QMetaType::QVariantList || values.metaType().id() != QMetaType::QVariantList
                || keys.toList().size() != values.toList().size())
                return fail(PLKeyedArchive::ErrorMalformed, QStringLiteral("%1 with unmatched keys and objects").arg(name));
            const QVariantList k = keys.toList();
            const QVariantList v = values.toList();
            QVariantMap out;
            for (qsizetype i = 0; i < k.size(); ++i) {
                const QVariant key = child(k.at(i), depth, weight);
                if (failed_)
                    return {};
                if (key.metaType().id() != QMetaType::QString)
                    return fail(PLKeyedArchive::ErrorUnsupportedValue, QStringLiteral("dictionary key is not a string"));
                QVariant value = child(v.at(i), depth, weight);
                if (failed_)
                    return {};
                // When a key occurs twice, the later value replaces the earlier one.
                out.insert(key.toString(), std::move(value));
            }
            return QVariant(out);
        }
        if (name == QLatin1String("NSString") || name == QLatin1String("NSMutableString")) {
            // The text may be stored as a string or as UTF-8 bytes; the string is taken if both
            // are there.
            const QVariant s = m.value(QStringLiteral("NS.string"));
            if (s.metaType().id() == QMetaType::QString)
                return s;
            const QVariant bytes = m.value(QStringLiteral("NS.bytes"));
            if (bytes.metaType().id() == QMetaType::QByteArray)
                return QVariant(QString::fromUtf8(bytes.toByteArray()));
            return fail(PLKeyedArchive::ErrorMalformed, QStringLiteral("%1 without its text").arg(name));
        }
        if (name == QLatin1String("NSData") || name == QLatin1String("NSMutableData")) {
            QVariant d = m.value(QStringLiteral("NS.data"));
            // The bytes may sit in the record or behind a reference. If following it fails,
            // control reaches the fail call below, which keeps the error already recorded.
            if (isUid(d))
                d = child(d, depth, weight);
            if (!failed_ && d.metaType().id() == QMetaType::QByteArray)
                return d;
            return fail(PLKeyedArchive::ErrorMalformed, QStringLiteral("%1 without its bytes").arg(name));
        }
        if (name == QLatin1String("NSDate")) {
            const QVariant t = m.value(QStringLiteral("NS.time"));
            const int tt = t.metaType().id();
            // Whole seconds may be stored as an integer, so both number kinds are taken.
            if (tt != QMetaType::Double && tt != QMetaType::LongLong)
                return fail(PLKeyedArchive::ErrorMalformed, QStringLiteral("NSDate without NS.time"));
            const double s = t.toDouble();
            // Has to come before the conversion, as llround has no defined result for a NaN or a
            // value beyond 64 bits. At the limit, 1e13 seconds make 1e16 ms, far below the 9.2e18
            // a qint64 holds.
            if (!std::isfinite(s) || std::fabs(s) > kMaxArchivedSeconds)
                return fail(PLKeyedArchive::ErrorUnsupportedValue, QStringLiteral("date out of range"));
            return QVariant(QDateTime::fromMSecsSinceEpoch(std::llround(s * 1000.0) + kEpoch2001Ms, Qt::UTC));
        }
        // The refused name also goes into the error's user info, so that a caller can get it
        // without taking the message apart.
        if (!allowed_.contains(name)) {
            return fail(PLKeyedArchive::ErrorClassNotAllowed,
                        QStringLiteral("archive holds an object of class \"%1\", which is not allowed").arg(name),
                        {{QStringLiteral("className"), name}});
        }
        PLKeyedObject obj{name, chain, {}};
        for (auto it = m.begin(); it != m.end(); ++it) {
            // The class reference has already given the name and the chain. Resolved like a field
            // it would lead to the class record, which normally has no class of its own, and
            // decode would refuse the archive.
            if (it.key() == kClass)
                continue;
            QVariant v = field(it.value(), depth, weight);
            if (failed_)
                return {};
            obj.fields.insert(it.key(), std::move(v));
        }
        return QVariant::fromValue(obj);
    }

    // A field of an allowed object: references resolved (nil stays an invalid QVariant).
    QVariant field(const QVariant& v, int depth, quint32& weight)
    {
        if (isUid(v)) {
            quint32 w = 0;
            QVariant r = object(v, depth + 1, w);
            if (failed_ || !add(weight, w))
                return {};
            return r;
        }
        // An inline value counts as one and a container adds its contents: a list of two strings
        // adds 1 + 1 + 1 = 3.
        if (!add(weight, 1))
            return {};
        const int type = v.metaType().id();
        if (type == QMetaType::QVariantList) {
            // Inline lists and maps recurse without passing through object(), so its depth check
            // does not cover them and they need this one.
            if (depth >= PLPropertyList::kMaxDepth)
                return fail(PLKeyedArchive::ErrorTooDeep, QStringLiteral("archive nested too deep"));
            QVariantList out;
            for (const QVariant& e : v.toList()) {
                QVariant r = field(e, depth + 1, weight);
                if (failed_)
                    return {};
                out.append(std::move(r));
            }
            return QVariant(out);
        }
        if (type == QMetaType::QVariantMap) {
            if (depth >= PLPropertyList::kMaxDepth)
                return fail(PLKeyedArchive::ErrorTooDeep, QStringLiteral("archive nested too deep"));
            QVariantMap out;
            const QVariantMap m = v.toMap();
            for (auto it = m.begin(); it != m.end(); ++it) {
                QVariant r = field(it.value(), depth + 1, weight);
                if (failed_)
                    return {};
                out.insert(it.key(), std::move(r));
            }
            return QVariant(out);
        }
        return v;
    }

    // Reads the class record straight from the table, because decode would demand a class of the
    // record itself. Index 0 is refused, as nil cannot be a class. An empty name comes back on
    // failure, so the caller checks failed_ next.
    QString className(const QVariant& ref, QStringList& chain)
    {
        if (!isUid(ref)) {
            fail(PLKeyedArchive::ErrorMalformed, QStringLiteral("object without a class"));
            return {};
        }
        const quint64 uid = ref.value<PLPropertyListUID>().value;
        if (uid == 0 || uid >= quint64(objects_.size())) {
            fail(PLKeyedArchive::ErrorBadReference, QStringLiteral("class reference %1 out of range").arg(uid));
            return {};
        }
        const QVariant rec = objects_.at(qsizetype(uid));
        const QVariant name = rec.toMap().value(kClassName);
        if (rec.metaType().id() != QMetaType::QVariantMap || name.metaType().id() != QMetaType::QString) {
            fail(PLKeyedArchive::ErrorMalformed, QStringLiteral("class reference %1 is not a class").arg(uid));
            return {};
        }
        // A missing list leaves the chain empty and entries that are not strings are passed over,
        // both without an error; only the name is required.
        for (const QVariant& c : rec.toMap().value(kClasses).toList())
            if (c.metaType().id() == QMetaType::QString)
                chain.append(c.toString());
        return name.toString();
    }

    const QVariantList& objects_;
    const QStringList& allowed_;
    PLError* error_;
    std::vector<uchar> state_;   // 0 unseen, 1 being decoded, 2 done
    // This and weight_ hold something meaningful only where state_ is 2.
    std::vector<QVariant> memo_;
    std::vector<quint32> weight_;
    bool failed_ = false;
};

// ---- writing -----------------------------------------------------------------------------------

class Writer {
public:
    // Slot 0 is filled at once, so no value is ever given reference 0 and it stays free to mean
    // nil.
    explicit Writer(PLError* error) : error_(error) { objects_.append(QStringLiteral("$null")); }

    QVariantList objects() const { return objects_; }

    // The reference of `v` in the object table, or nothing after an error.
    bool encode(const QVariant& v, int depth, PLPropertyListUID& out)
    {
        const int type = v.metaType().id();
        if (depth >= PLPropertyList::kMaxDepth)
            return fail(PLKeyedArchive::ErrorTooDeep, QStringLiteral("nesting too deep"));
        if (type == QMetaType::QString) {
            const QString s = v.toString();
            // Equal strings share one entry, so a key that many dictionaries use is stored once.
            auto it = strings_.constFind(s);
            if (it != strings_.constEnd()) {
                out = {it.value()};
                return true;
            }
            out = append(QVariant(s));
            strings_.insert(s, out.value);
            return true;
        }
        if (type == QMetaType::QDateTime) {
            const QDateTime dt = v.toDateTime();
            if (!dt.isValid())
                return fail(PLKeyedArchive::ErrorUnsupportedValue, QStringLiteral("invalid date"));
            QVariantMap o;
            o.insert(QStringLiteral("NS.time"), double(dt.toMSecsSinceEpoch() - kEpoch2001Ms) / 1000.0);
            o.insert(kClass, QVariant::fromValue(classRef(QStringLiteral("NSDate"), {})));
            out = append(o);
            return true;
        }
        if (type == QMetaType::QVariantList || type == QMetaType::QStringList) {
            // Takes the slot first, so that the list comes ahead of its items, and fills it once
            // their references are known. The slot is found again by index, since the appends in
            // between may move the storage. A root list holding "a" gives: 0 the null entry, 1 the
            // list, 2 "a", 3 the class record.
            const PLPropertyListUID self = append({});
            QVariantList refs;
            for (const QVariant& e : v.toList()) {
                PLPropertyListUID r;
                // The slot stays unfilled on this way out. The table is not used then: false goes
                // up to archivedDataWithRootObject, which returns empty data.
                if (!encode(e, depth + 1, r))
                    return false;
                refs.append(QVariant::fromValue(r));
            }
            QVariantMap o;
            o.insert(kNSObjects, refs);
            o.insert(kClass, QVariant::fromValue(classRef(QStringLiteral("NSArray"), {})));
            objects_[qsizetype(self.value)] = o;
            out = self;
            return true;
        }
        if (type == QMetaType::QVariantMap || type == QMetaType::QVariantHash) {
            const PLPropertyListUID self = append({});
            QVariantList keys, values;
            // Appends to both lists only after key and value are encoded, so that they keep the
            // same length, as the Reader demands.
            auto one = [&](const QString& k, const QVariant& e) {
                PLPropertyListUID kr, vr;
                if (!encode(QVariant(k), depth + 1, kr) || !encode(e, depth + 1, vr))
                    return false;
                keys.append(QVariant::fromValue(kr));
                values.append(QVariant::fromValue(vr));
                return true;
            };
            if (type == QMetaType::QVariantMap) {
                const QVariantMap m = v.toMap();
                for (auto it = m.begin(); it != m.end(); ++it)
                    if (!one(it.key(), it.value()))
                        return false;
            } else {
                // A hash has no fixed order, so equal content may give different bytes; a map is
                // written sorted by key.
                const QVariantHash h = v.toHash();
                for (auto it = h.begin(); it != h.end(); ++it)
                    if (!one(it.key(), it.value()))
                        return false;
            }
            QVariantMap o;
            o.insert(kNSKeys, keys);
            o.insert(kNSObjects, values);
            o.insert(kClass, QVariant::fromValue(classRef(QStringLiteral("NSDictionary"), {})));
            objects_[qsizetype(self.value)] = o;
            out = self;
            return true;
        }
        if (type == qMetaTypeId<PLKeyedObject>()) {
            const PLKeyedObject obj = v.value<PLKeyedObject>();
            if (obj.className.isEmpty())
                return fail(PLKeyedArchive::ErrorUnsupportedValue, QStringLiteral("object without a class name"));
            const PLPropertyListUID self = append({});
            QVariantMap o;
            for (auto it = obj.fields.begin(); it != obj.fields.end(); ++it) {
                // Such a name could collide with the $class entry added below, which would replace
                // the field.
                if (it.key().startsWith(QLatin1Char('$')))
                    return fail(PLKeyedArchive::ErrorUnsupportedValue,
                                QStringLiteral("field \"%1\" of %2 begins with $").arg(it.key(), obj.className));
                if (!it.value().isValid()) {
                    o.insert(it.key(), QVariant::fromValue(PLPropertyListUID{0}));   // nil, as read
                    continue;
                }
                // Booleans, numbers and bytes go into the object's own record; other values get a
                // table entry and the field holds its reference. The Reader's field() takes both
                // forms.
                QVariant inl = inlineValue(it.value());
                if (inl.isValid()) {
                    o.insert(it.key(), inl);
                    continue;
                }
                PLPropertyListUID r;
                if (!encode(it.value(), depth + 1, r))
                    return false;
                o.insert(it.key(), QVariant::fromValue(r));
            }
            o.insert(kClass, QVariant::fromValue(classRef(obj.className, obj.classes)));
            objects_[qsizetype(self.value)] = o;
            out = self;
            return true;
        }
        // Collections hold nothing but references, so a plain value that is an item or the root
        // needs a table entry of its own, unlike one in an object's field.
        QVariant inl = inlineValue(v);
        if (inl.isValid()) {
            out = append(inl);
            return true;
        }
        // Nil can be written only as an object's field. The Reader refuses it inside a collection
        // too.
        if (!v.isValid())
            return fail(PLKeyedArchive::ErrorUnsupportedValue, QStringLiteral("missing value inside a collection"));
        return fail(PLKeyedArchive::ErrorUnsupportedValue,
                    QStringLiteral("a %1 cannot be archived").arg(QString::fromLatin1(v.metaType().name())));
    }

private:
    // Needs no failed state like the Reader's: each caller passes false straight up, so a second
    // error cannot replace the first.
    bool fail(PLKeyedArchive::ErrorCode code, const QString& text)
    {
        if (error_)
            *error_ = PLError(domain(), code, text);
        return false;
    }

    // Booleans, numbers and data as they go into the object table; invalid for anything else.
    static QVariant inlineValue(const QVariant& v)
    {
        const int type = v.metaType().id();
        if (type == QMetaType::Bool || type == QMetaType::QByteArray || type == QMetaType::Double)
            return v;
        if (type == QMetaType::Float)
            return QVariant(v.toDouble());
        // Text, dates, collections and nil are turned away before the call below. An empty result
        // tells encode that the value has no inline form.
        if (type == QMetaType::QString || type == QMetaType::QDateTime || type == QMetaType::QVariantList
            || type == QMetaType::QStringList || type == QMetaType::QVariantMap || type == QMetaType::QVariantHash
            || !v.isValid())
            return {};
        // Integer kinds: PLPropertyList decides which fit.
        const QVariant n = PLPropertyList::normalized(v);
        return n.metaType().id() == QMetaType::LongLong ? n : QVariant();
    }

    // Gives back the new entry's index. Entries are never removed or reordered, so a reference
    // stays good until the table is written.
    PLPropertyListUID append(const QVariant& v)
    {
        objects_.append(v);
        return {quint64(objects_.size() - 1)};
    }

    // Keeps one record for each class name. The first chain seen for a name serves all its later
    // objects, and without a chain the record lists the name and NSObject.
    PLPropertyListUID classRef(const QString& name, QStringList chain)
    {
        auto it = classes_.constFind(name);
        if (it != classes_.constEnd())
            return {it.value()};
        if (chain.isEmpty())
            chain = {name, QStringLiteral("NSObject")};
        QVariantMap rec;
        rec.insert(kClassName, name);
        rec.insert(kClasses, chain);
        const PLPropertyListUID r = append(rec);
        classes_.insert(name, r.value);
        return r;
    }

    PLError* error_;
    QVariantList objects_;
    QHash<QString, quint64> strings_;
    QHash<QString, quint64> classes_;
};

} // namespace

const QString& PLKeyedArchive::errorDomain()
{
    return domain();
}

QByteArray PLKeyedArchive::archivedDataWithRootObject(const QVariant& root, PLError* error)
{
    if (!root.isValid()) {
        if (error)
            *error = PLError(domain(), ErrorUnsupportedValue, QStringLiteral("no root object"));
        return {};
    }
    Writer w(error);
    PLPropertyListUID top;
    if (!w.encode(root, 0, top))
        return {};
    QVariantMap archive;
    archive.insert(kArchiver, QStringLiteral("NSKeyedArchiver"));
    archive.insert(kVersion, qint64(100000));
    archive.insert(kObjects, w.objects());
    // Holds the reference from which unarchiveObjectWithData starts to read.
    archive.insert(kTop, QVariantMap{{kRoot, QVariant::fromValue(top)}});
    return PLPropertyList::write(archive, PLPropertyListFormat::Binary, error);
}

// One reading, a failed one included. Its share in the buffer keeps those bytes allocated, so
// their address cannot come to belong to another archive while the entry exists; the lookup by
// address depends on that.
struct PLKeyedArchive::ReadReuseScope::Entry {
    QByteArray data;
    QStringList allowedClasses;
    QVariant result;
    PLError error;
};

namespace {
// Null when the thread has no scope open, and also while readPlainly runs, which is how the nested
// call is made to read for real.
thread_local std::vector<PLKeyedArchive::ReadReuseScope::Entry>* tReadReuse = nullptr;
// Larger archives (a preset's) are kept by buffer: each is read from one place.
constexpr qsizetype kReadReuseMinBytes = 16 * 1024;

// Smaller ones (a clip's attributes) are kept by their bytes: clips of a kind carry the same
// archive, and an open read it once per clip and again per media node. Up to a bound, so that a
// scope over thousands of different ones holds no more than the file already does.
struct SmallRead {
    QStringList allowedClasses;
    QVariant result;
    PLError error;
};
struct SmallReads {
    // Each archive has a list, because the same bytes read with another set of allowed classes may
    // give another result.
    QHash<QByteArray, std::vector<SmallRead>> byBytes;
    // Counts archive bytes, once for each reading kept, and not the memory the results take.
    qsizetype bytes = 0;
};
constexpr qsizetype kSmallReadsMaxBytes = 8 * 1024 * 1024;
thread_local SmallReads* tSmallReads = nullptr;
} // namespace

// Only the outermost scope on a thread makes the tables. An inner one shares them and frees
// nothing, so what it read lasts until the outer one ends. The pointer is set in the body because
// both initialisers need its old value. Scopes have to end on the thread that opened them, the
// inner before the outer.
PLKeyedArchive::ReadReuseScope::ReadReuseScope()
    : entries_(tReadReuse ? tReadReuse : new std::vector<Entry>), owner_(tReadReuse == nullptr)
{
    tReadReuse = entries_;
    if (owner_)
        tSmallReads = new SmallReads;
}

PLKeyedArchive::ReadReuseScope::~ReadReuseScope()
{
    if (!owner_)
        return;
    tReadReuse = nullptr;
    delete entries_;
    delete tSmallReads;
    tSmallReads = nullptr;
}

// Reads the large archives on up to four threads and keeps the results under an empty class list,
// so a later call with other allowed classes reads again. Small archives, bytes the array does not
// own, and buffers already kept or listed twice are passed over.
void PLKeyedArchive::ReadReuseScope::readAhead(const QList<QByteArray>& archives)
{
    std::vector<Entry> todo;
    for (const QByteArray& data : archives) {
        // The header pointer is null for raw data the array does not own. The cast serves only to
        // look at it; nothing is written, so the buffer does not detach.
        if (data.size() < kReadReuseMinBytes || !const_cast<QByteArray&>(data).data_ptr().d_ptr())
            continue;
        // Compares where the bytes lie and not what they are, so it costs the same for an archive
        // of any size.
        const auto same = [&data](const Entry& e) { return e.data.isSharedWith(data) && e.data.size() == data.size(); };
        if (std::none_of(entries_->begin(), entries_->end(), same) && std::none_of(todo.begin(), todo.end(), same))
            todo.push_back({data, {}, {}, {}});
    }
    if (todo.empty())
        return;
    // The readers take the entries in turn and this thread only waits: on the main thread, whose
    // heap an open's teardown has just left in pieces, a reading took two to four times as long.
    const size_t threads = std::min<size_t>(todo.size(), 4);
    std::atomic<size_t> next{0};
    const auto work = [&todo, &next] {
        for (size_t i = next++; i < todo.size(); i = next++) {
            Entry& e = todo[i];
            // The reuse pointers are thread-local and null on these new threads, so this is a
            // plain reading that leaves the scope's tables alone.
            e.result = unarchiveObjectWithData(e.data, &e.error);
        }
    };
    std::vector<std::thread> readers;
    readers.reserve(threads);
    for (size_t t = 0; t < threads; ++t)
        readers.emplace_back(work);
    for (std::thread& t : readers)
        t.join();
    // Done by the calling thread after every join, so the entries need no lock.
    for (Entry& e : todo)
        entries_->push_back(std::move(e));
}

// With a scope open, looks up a large owned buffer by address and a smaller one by content;
// otherwise, or when nothing is found, it reads the archive. Failures are kept as well, so a
// repeated call gives the same error without another try. An invalid result does not prove a
// failure: a root reference to nil gives one too, with no error set.
QVariant PLKeyedArchive::unarchiveObjectWithData(const QByteArray& data, PLError* error,
                                                 const QStringList& allowedClasses)
{
    // A reading of these bytes the plain way, as a reuse under way asks for; its error given too.
    const auto readPlainly = [&](PLError& own) {
        // Without clearing the pointer the nested call would come back here and never end.
        // Clearing this one is enough, since the way for small archives asks for it too.
        std::vector<ReadReuseScope::Entry>* const reuse = tReadReuse;
        tReadReuse = nullptr;
        const QVariant v = unarchiveObjectWithData(data, &own, allowedClasses);
        tReadReuse = reuse;
        // An empty domain marks a reading without an error; the caller's object is then left
        // untouched.
        if (error && !own.domain.isEmpty())
            *error = own;
        return v;
    };
    // A buffer the process owns cannot change under the reference the scope holds (a write
    // detaches); raw data it does not own could.
    if (std::vector<ReadReuseScope::Entry>* reuse = tReadReuse;
        reuse && data.size() >= kReadReuseMinBytes && const_cast<QByteArray&>(data).data_ptr().d_ptr()) {
        for (const ReadReuseScope::Entry& e : *reuse) {
            // The class list must be equal, order included, because it decides whether the archive
            // is refused.
            if (e.data.isSharedWith(data) && e.data.size() == data.size() && e.allowedClasses == allowedClasses) {
                if (error && !e.error.domain.isEmpty())
                    *error = e.error;
                return e.result;
            }
        }
        PLError own;
        const QVariant v = readPlainly(own);
        reuse->push_back({data, allowedClasses, v, own});
        return v;
    }
    // Owned bytes only: a key sharing raw data could change under the table.
    if (SmallReads* small = tSmallReads; small && tReadReuse && const_cast<QByteArray&>(data).data_ptr().d_ptr()) {
        // Stays null for bytes not seen before. Otherwise it points to their list, and it still
        // holds after the reading below, as the nested call adds nothing to the table.
        std::vector<SmallRead>* kept = nullptr;
        if (const auto it = small->byBytes.find(data); it != small->byBytes.end()) {
            kept = &it.value();
            for (const SmallRead& e : *kept) {
                if (e.allowedClasses == allowedClasses) {
                    if (error && !e.error.domain.isEmpty())
                        *error = e.error;
                    return e.result;
                }
            }
        }
        PLError own;
        const QVariant v = readPlainly(own);
        // Each reading kept counts against the bound, also another one of the same bytes.
        if (small->bytes + data.size() <= kSmallReadsMaxBytes) {
            small->bytes += data.size();
            if (kept)
                kept->push_back({allowedClasses, v, own});
            else
                small->byBytes.insert(data, {{allowedClasses, v, own}});
        }
        // Past the bound a reading is returned without being kept; the ones already kept stay
        // until the scope ends.
        return v;
    }
    const QVariant plist = PLPropertyList::read(data, error);
    if (!plist.isValid())
        return {};
    // Anything but a map becomes an empty one here, so the lookups may come before the type checks
    // that refuse it.
    const QVariantMap archive = plist.toMap();
    const QVariant objects = archive.value(kObjects);
    const QVariant top = archive.value(kTop);
    if (plist.metaType().id() != QMetaType::QVariantMap
        || archive.value(kArchiver).toString() != QLatin1String("NSKeyedArchiver")
        || objects.metaType().id() != QMetaType::QVariantList || top.metaType().id() != QMetaType::QVariantMap) {
        if (error)
            *error = PLError(domain(), ErrorNotAnArchive, QStringLiteral("not a keyed archive"));
        return {};
    }
    const QVariant root = top.toMap().value(kRoot);
    if (!isUid(root)) {
        if (error)
            *error = PLError(domain(), ErrorNotAnArchive, QStringLiteral("keyed archive without a root object"));
        return {};
    }
    // Has to be a named local: the Reader keeps a reference to it, and a temporary would be gone
    // before object() runs.
    const QVariantList table = objects.toList();
    Reader r(table, allowedClasses, error);
    quint32 weight = 0;
    QVariant v = r.object(root, 0, weight);
    return r.failed() ? QVariant() : v;
}
