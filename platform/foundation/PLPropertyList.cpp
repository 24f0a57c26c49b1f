/*
 * Reads and writes property lists as QVariant trees, in memory and on disk. Reading picks the
 * format from the first bytes: XML goes to PLPlistXmlReader, binary passes PLPlistChecks, then
 * libplist, then Converter, which copies the nodes into QVariants. Writing first runs Normalizer,
 * which reduces the tree to a few types or refuses it; XmlWriter and toPlist() rely on that and do
 * not check the values again. readFile() and writeFile() wrap these two paths with the file
 * handling. Failures show as an invalid QVariant, empty bytes or false, with the reason in the
 * PLError if one was passed.
 */
#include "platform/foundation/PLPropertyList.h"

#include "platform/foundation/PLPlistChecks.h"
#include "platform/foundation/PLPlistXmlReader.h"

#include <QDateTime>
#include <QFile>
#include <QSaveFile>
#include <QStringList>

#include <plist/plist.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

namespace {

// Seconds between the Unix epoch and the property-list epoch (2001-01-01 UTC).
constexpr qint64 kEpoch2001Ms = 978307200000LL;

const QString& domain()
{
    static const QString d = QStringLiteral("PLPropertyList");
    return d;
}

// The "path" entry has two uses: Normalizer passes the place inside the tree, the file functions
// pass the file's name.
void setError(PLError* error, PLPropertyList::ErrorCode code, const QString& text,
              const QString& path = {})
{
    if (!error)
        return;
    QVariantMap info;
    if (!path.isEmpty())
        info.insert(QStringLiteral("path"), path);
    *error = PLError(domain(), code, text, info);
}

// {"tracks", "2"} gives "/tracks/2"; the root itself is "/".
QString joinPath(const QStringList& path)
{
    return path.isEmpty() ? QStringLiteral("/") : QLatin1Char('/') + path.join(QLatin1Char('/'));
}

// ---- QVariant → canonical property-list types -------------------------------------------------

// Characters XML 1.0 cannot hold even as references (and halves of surrogate pairs).
bool xmlCannotCarry(const QString& s)
{
    const qsizetype n = s.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = s.at(i).unicode();
        if (c < 0x20 && c != '\t' && c != '\n' && c != '\r')
            return true;
        if (c == 0xFFFE || c == 0xFFFF)
            return true;
        // A pair such as D83D DE00 is one character beyond the 16-bit range; the index skips its
        // low half, which would otherwise be taken for a stray one and refused.
        if (QChar::isHighSurrogate(c)) {
            if (i + 1 >= n || !QChar::isLowSurrogate(s.at(i + 1).unicode()))
                return true;
            ++i;
        } else if (QChar::isLowSurrogate(c)) {
            return true;
        }
    }
    return false;
}

// Copies a QVariant tree into the form the encoders expect: integers as LongLong, floats as
// Double, lists as QVariantList, and maps and hashes as QVariantMap. An invalid QVariant means
// failure, which is unambiguous because an invalid value in the input is itself refused.
struct Normalizer {
    PLError* error;
    bool forXml;
    // Where the walk is: a key or an index per level, spelt out only for an error (a string per
    // value walked made the walk of a large project cost more than its encoding).
    struct Step {
        // Null for a list step, which uses index instead. The pointer refers to a key in a map
        // held by a run() call still on the stack, so it stays good while the walk is below that
        // key.
        const QString* key;
        qsizetype index;
    };
    std::vector<Step> path;

    QVariant fail(PLPropertyList::ErrorCode code, const QString& text)
    {
        QStringList names;
        for (const Step& step : path)
            names.append(step.key ? *step.key : QString::number(step.index));
        setError(error, code, QStringLiteral("%1 at %2").arg(text, joinPath(names)), joinPath(names));
        return {};
    }

    QVariant run(const QVariant& v, int depth)
    {
        const int type = v.metaType().id();
        switch (type) {
        case QMetaType::Bool:
            return v;
        case QMetaType::Int:
        case QMetaType::Short:
        case QMetaType::Long:
        case QMetaType::SChar:
        case QMetaType::Char:
        case QMetaType::LongLong:
        case QMetaType::UInt:
        case QMetaType::UShort:
        case QMetaType::UChar:
            // Each of these types fits in 64 signed bits, so no range test is needed; the unsigned
            // ones below may not fit.
            return QVariant(v.toLongLong());
        case QMetaType::ULong:
        case QMetaType::ULongLong: {
            const qulonglong u = v.toULongLong();
            if (u > qulonglong(std::numeric_limits<qint64>::max()))
                return fail(PLPropertyList::ErrorUnsupportedValue, QStringLiteral("integer out of range"));
            return QVariant(qint64(u));
        }
        case QMetaType::Double:
        case QMetaType::Float:
            return QVariant(v.toDouble());
        case QMetaType::QString: {
            const QString s = v.toString();
            if (s.contains(QChar(0)))
                return fail(PLPropertyList::ErrorUnsupportedValue, QStringLiteral("string holds a NUL character"));
            if (forXml && xmlCannotCarry(s))
                return fail(PLPropertyList::ErrorUnsupportedValue, QStringLiteral("string holds a character XML cannot carry"));
            return QVariant(s);
        }
        case QMetaType::QByteArray:
            return v;
        case QMetaType::QDateTime: {
            const QDateTime dt = v.toDateTime();
            if (!dt.isValid())
                return fail(PLPropertyList::ErrorUnsupportedValue, QStringLiteral("invalid date"));
            // The underlying library keeps dates as 32-bit seconds around 2001.
            const qint64 s = (dt.toMSecsSinceEpoch() - kEpoch2001Ms) / 1000;
            // s is cut toward zero, while toPlist() rounds down and may store one second less. The
            // strict bounds leave room for that: 2147483646.5 seconds before 2001 gives s =
            // -2147483646, is accepted, and is stored as -2147483647 plus half a second, which
            // still fits 32 bits.
            if (s <= -PLPlistChecks::kMaxDateSeconds || s >= PLPlistChecks::kMaxDateSeconds)
                return fail(PLPropertyList::ErrorUnsupportedValue, QStringLiteral("date out of range"));
            return QVariant(dt.toUTC());
        }
        case QMetaType::QVariantList:
        case QMetaType::QStringList: {
            // Stops the recursion before the list is entered; the encoders then recurse over the
            // result without a limit of their own.
            if (depth >= PLPropertyList::kMaxDepth)
                return fail(PLPropertyList::ErrorTooDeep, QStringLiteral("nesting too deep"));
            const QVariantList in = v.toList();
            QVariantList out;
            out.reserve(in.size());
            for (qsizetype i = 0; i < in.size(); ++i) {
                // The step is pushed before the element is walked, so that an error names it. A
                // failure returns without the pop, since fail() has already spelt out the path and
                // the walk ends.
                path.push_back({nullptr, i});
                QVariant e = run(in.at(i), depth + 1);
                if (!e.isValid())
                    return {};
                path.pop_back();
                out.append(std::move(e));
            }
            return QVariant(out);
        }
        case QMetaType::QVariantMap:
        case QMetaType::QVariantHash: {
            if (depth >= PLPropertyList::kMaxDepth)
                return fail(PLPropertyList::ErrorTooDeep, QStringLiteral("nesting too deep"));
            // A hash has no fixed order. Going through a map sorts its keys, so equal content is
            // written in the same order and the insert below can use the end as its hint.
            const QVariantMap in = type == QMetaType::QVariantMap ? v.toMap() : [&] {
                QVariantMap m;
                const QVariantHash h = v.toHash();
                for (auto it = h.begin(); it != h.end(); ++it)
                    m.insert(it.key(), it.value());
                return m;
            }();
            QVariantMap out;
            for (auto it = in.begin(); it != in.end(); ++it) {
                path.push_back({&it.key(), 0});
                if (it.key().contains(QChar(0)))
                    return fail(PLPropertyList::ErrorUnsupportedValue, QStringLiteral("key holds a NUL character"));
                if (forXml && xmlCannotCarry(it.key()))
                    return fail(PLPropertyList::ErrorUnsupportedValue, QStringLiteral("key holds a character XML cannot carry"));
                QVariant e = run(it.value(), depth + 1);
                if (!e.isValid())
                    return {};
                path.pop_back();
                out.insert(out.cend(), it.key(), std::move(e));   // keys come in order
            }
            return QVariant(out);
        }
        default:
            // The id of this type is assigned at run time, so it cannot be a case label.
            if (type == qMetaTypeId<PLPropertyListUID>())
                return v;
            if (!v.isValid())
                return fail(PLPropertyList::ErrorUnsupportedValue, QStringLiteral("missing value"));
            return fail(PLPropertyList::ErrorUnsupportedValue,
                        QStringLiteral("a %1 is not a property-list value")
                            .arg(QString::fromLatin1(v.metaType().name())));
        }
    }
};

// ---- libplist trees ----------------------------------------------------------------------------

struct PlistDeleter {
    void operator()(void* p) const { plist_free(p); }
};
using PlistPtr = std::unique_ptr<void, PlistDeleter>;

// `v` is normalized: every type below is known to be there.
plist_t toPlist(const QVariant& v)
{
    const int type = v.metaType().id();
    switch (type) {
    case QMetaType::Bool:
        return plist_new_bool(v.toBool() ? 1 : 0);
    case QMetaType::LongLong:
        // The library stores every integer as 64 bits; negative ones keep their bit pattern.
        return plist_new_uint(quint64(v.toLongLong()));
    case QMetaType::Double:
        return plist_new_real(v.toDouble());
    case QMetaType::QString:
        // The library takes a C string, which ends at the first NUL; Normalizer has refused
        // strings that hold one.
        return plist_new_string(v.toString().toUtf8().constData());
    case QMetaType::QByteArray: {
        const QByteArray b = v.toByteArray();
        return plist_new_data(b.constData(), quint64(b.size()));
    }
    case QMetaType::QDateTime: {
        const qint64 ms = v.toDateTime().toMSecsSinceEpoch() - kEpoch2001Ms;
        qint64 sec = ms / 1000;
        qint64 rem = ms % 1000;
        // Division cuts toward zero, so times before 2001 need a borrow: ms = -1500 gives sec -1
        // and rem -500, which become -2 and 500, and -2 + 0.5 is again -1.5.
        if (rem < 0) {
            rem += 1000;
            --sec;
        }
        // Stored as sec + usec / 1e6, so a negative time has a positive fraction.
        return plist_new_date(int32_t(sec), int32_t(rem * 1000));
    }
    case QMetaType::QVariantList: {
        // The array takes ownership of each item appended, as the dictionary below does of its
        // values, so freeing the root frees the whole tree.
        plist_t a = plist_new_array();
        for (const QVariant& e : v.toList())
            plist_array_append_item(a, toPlist(e));
        return a;
    }
    case QMetaType::QVariantMap: {
        plist_t d = plist_new_dict();
        const QVariantMap m = v.toMap();
        for (auto it = m.begin(); it != m.end(); ++it)
            plist_dict_set_item(d, it.key().toUtf8().constData(), toPlist(it.value()));
        return d;
    }
    default:
        return plist_new_uid(v.value<PLPropertyListUID>().value);
    }
}

// A date node's seconds from 2001 as the double the binary form stores: "bplist00", the 0x33
// marker, then 8 bytes big-endian.
double dateSeconds(plist_t node)
{
    char* out = nullptr;
    uint32_t len = 0;
    plist_to_bin(node, &out, &len);
    double t = 0;
    // 17 is 8 header bytes, 1 marker and 8 bytes of value. With no output or another marker the
    // result stays 0.
    if (out && len >= 17 && uchar(out[8]) == 0x33) {
        quint64 bits = 0;
        // Builds the number by shifts, so the byte order of the machine does not matter; memcpy
        // then takes the bits over as a double.
        for (int i = 9; i < 17; ++i)
            bits = (bits << 8) | uchar(out[i]);
        std::memcpy(&t, &bits, sizeof t);
    }
    plist_to_bin_free(out);
    return t;
}

// Copies a libplist tree into QVariants that no longer refer to it, so the tree can be freed
// afterwards. One instance serves one tree, because nodes and failed carry over between calls of
// run().
struct Converter {
    PLError* error;
    qint64 nodes = 0;
    bool failed = false;

    QVariant fail(PLPropertyList::ErrorCode code, const QString& text)
    {
        if (!failed)
            setError(error, code, text);
        failed = true;
        return {};
    }

    QVariant run(plist_t node, int depth)
    {
        if (++nodes > PLPropertyList::kMaxNodes)
            return fail(PLPropertyList::ErrorTooManyNodes, QStringLiteral("too many values"));
        switch (plist_get_node_type(node)) {
        case PLIST_BOOLEAN: {
            uint8_t b = 0;
            plist_get_bool_val(node, &b);
            return QVariant(b != 0);
        }
        case PLIST_UINT: {
            uint64_t u = 0;
            plist_get_uint_val(node, &u);
            // The reverse of the cast in toPlist(): all 64 bits set comes back as -1.
            return QVariant(qint64(u));
        }
        case PLIST_REAL: {
            double d = 0;
            plist_get_real_val(node, &d);
            return QVariant(d);
        }
        case PLIST_STRING: {
            uint64_t len = 0;
            const char* s = plist_get_string_ptr(node, &len);
            return QVariant(s ? QString::fromUtf8(s, qsizetype(len)) : QString(QLatin1String("")));
        }
        case PLIST_DATA: {
            uint64_t len = 0;
            const char* p = plist_get_data_ptr(node, &len);
            return QVariant(p ? QByteArray(p, qsizetype(len)) : QByteArray(""));
        }
        case PLIST_DATE: {
            int32_t sec = 0, usec = 0;
            plist_get_date_val(node, &sec, &usec);
            // The library splits t into trunc(t) and |fraction|: put the sign back. Within the
            // second before 2001 trunc(t) is 0 and the sign is lost; the binary form has it.
            qint64 ms = 0;
            // Here the two numbers do not tell the side of 2001: 0.25 s and -0.25 s both arrive as
            // 0 and 250000. The double from dateSeconds() keeps the sign and gives 250 or -250 ms.
            if (sec == 0 && usec != 0) {
                ms = std::llround(dateSeconds(node) * 1000.0);
            } else {
                const qint64 fracMs = qint64(std::llround(double(usec) / 1000.0));
                // For -1.5 s the library gives sec = -1 and usec = 500000, so ms = -1000 - 500 =
                // -1500, the time toPlist() stores as -2 and 500000.
                ms = qint64(sec) * 1000 + (sec < 0 ? -fracMs : fracMs);
            }
            return QVariant(QDateTime::fromMSecsSinceEpoch(ms + kEpoch2001Ms, Qt::UTC));
        }
        case PLIST_UID: {
            uint64_t u = 0;
            plist_get_uid_val(node, &u);
            return QVariant::fromValue(PLPropertyListUID{u});
        }
        case PLIST_ARRAY: {
            if (depth >= PLPropertyList::kMaxDepth)
                return fail(PLPropertyList::ErrorTooDeep, QStringLiteral("nesting too deep"));
            QVariantList out;
            out.reserve(qsizetype(plist_array_get_size(node)));
            plist_array_iter it = nullptr;
            plist_array_new_iter(node, &it);
            for (;;) {
                plist_t item = nullptr;
                plist_array_next_item(node, it, &item);
                if (!item)
                    break;
                QVariant e = run(item, depth + 1);
                // Leaves the loop rather than the function, so that the iterator is still freed
                // below; the dictionary loop does the same.
                if (failed)
                    break;
                out.append(std::move(e));
            }
            std::free(it);
            return failed ? QVariant() : QVariant(out);
        }
        case PLIST_DICT: {
            if (depth >= PLPropertyList::kMaxDepth)
                return fail(PLPropertyList::ErrorTooDeep, QStringLiteral("nesting too deep"));
            QVariantMap out;
            plist_dict_iter it = nullptr;
            plist_dict_new_iter(node, &it);
            for (;;) {
                char* key = nullptr;
                plist_t item = nullptr;
                // key comes back as a copy that the caller must free. The QString is made from it
                // first, and it is freed before the recursion, so a failure deeper down cannot
                // leak it.
                plist_dict_next_item(node, it, &key, &item);
                if (!item) {
                    std::free(key);
                    break;
                }
                const QString k = QString::fromUtf8(key ? key : "");
                std::free(key);
                QVariant e = run(item, depth + 1);
                if (failed)
                    break;
                out.insert(k, std::move(e));
            }
            std::free(it);
            return failed ? QVariant() : QVariant(out);
        }
        default:
            return fail(PLPropertyList::ErrorMalformed, QStringLiteral("unexpected value kind"));
        }
    }
};

// ---- XML ---------------------------------------------------------------------------------------

// The XML form, laid out as libplist and the usual writers lay it out. Written here rather than
// by libplist, which drops the sign of -0.0 and puts times before 2001 that carry a fraction in
// the second after theirs. `v` is normalized for XML. Dates keep whole seconds (the form other
// readers take), rounded down.
class XmlWriter {
public:
    QByteArray run(const QVariant& v)
    {
        out_ = QByteArrayLiteral(
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
            "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" \"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
            "<plist version=\"1.0\">\n");
        value(v, 0);
        out_.append("</plist>\n");
        return out_;
    }

private:
    void indent(int depth)
    {
        for (int i = 0; i < depth; ++i)
            out_.append('\t');
    }

    void element(int depth, const char* name, const QByteArray& text)
    {
        indent(depth);
        out_.append('<').append(name).append('>').append(text).append("</").append(name).append(">\n");
    }

    // A raw carriage return would be read back as a line feed.
    static QByteArray escaped(const QString& s)
    {
        const QByteArray u = s.toUtf8();
        QByteArray e;
        e.reserve(u.size());
        // Working on bytes is enough: in UTF-8 the bytes of a multi-byte character are all 0x80 or
        // above and never match one of these cases.
        for (char c : u) {
            switch (c) {
            case '&': e.append("&amp;"); break;
            case '<': e.append("&lt;"); break;
            case '>': e.append("&gt;"); break;
            case '\r': e.append("&#13;"); break;
            default: e.append(c); break;
            }
        }
        return e;
    }

    static QByteArray real(double d)
    {
        if (std::isnan(d))
            return QByteArrayLiteral("nan");
        if (std::isinf(d))
            return d > 0 ? QByteArrayLiteral("+infinity") : QByteArrayLiteral("-infinity");
        // The longest output, for a number such as -1.7976931348623157e+308, takes 24 characters,
        // so 32 suffice and to_chars cannot run out of room.
        char buf[32];
        const auto r = std::to_chars(buf, buf + sizeof buf, d);   // shortest exact form, "-0" kept
        return QByteArray(buf, qsizetype(r.ptr - buf));
    }

    static QByteArray date(const QDateTime& dt)
    {
        const qint64 ms = dt.toMSecsSinceEpoch();
        // Rounds down: 1500 ms before 1970 is ms = -1500, so -1 - 1 = -2, written as
        // 1969-12-31T23:59:58Z. Plain division would give the later second, 59.
        const qint64 sec = ms / 1000 - (ms % 1000 < 0 ? 1 : 0);
        return QDateTime::fromSecsSinceEpoch(sec, Qt::UTC).toString(Qt::ISODate).toLatin1();
    }

    void value(const QVariant& v, int depth)
    {
        switch (v.metaType().id()) {
        case QMetaType::Bool:
            indent(depth);
            out_.append(v.toBool() ? "<true/>\n" : "<false/>\n");
            return;
        case QMetaType::LongLong:
            element(depth, "integer", QByteArray::number(v.toLongLong()));
            return;
        case QMetaType::Double:
            element(depth, "real", real(v.toDouble()));
            return;
        case QMetaType::QString:
            element(depth, "string", escaped(v.toString()));
            return;
        case QMetaType::QDateTime:
            element(depth, "date", date(v.toDateTime()));
            return;
        case QMetaType::QByteArray: {
            const QByteArray b64 = v.toByteArray().toBase64();
            indent(depth);
            out_.append("<data>\n");
            // 100 bytes make 136 Base64 characters and so three lines of 60, 60 and 16. Empty data
            // writes no line between the tags. The XML reader strips the breaks and tabs again
            // before decoding.
            for (qsizetype i = 0; i < b64.size(); i += 60) {
                indent(depth);
                out_.append(b64.mid(i, 60)).append('\n');
            }
            indent(depth);
            out_.append("</data>\n");
            return;
        }
        case QMetaType::QVariantList: {
            const QVariantList l = v.toList();
            indent(depth);
            if (l.isEmpty()) {
                out_.append("<array/>\n");
                return;
            }
            out_.append("<array>\n");
            for (const QVariant& e : l)
                value(e, depth + 1);
            indent(depth);
            out_.append("</array>\n");
            return;
        }
        case QMetaType::QVariantMap: {
            const QVariantMap m = v.toMap();
            indent(depth);
            if (m.isEmpty()) {
                out_.append("<dict/>\n");
                return;
            }
            out_.append("<dict>\n");
            for (auto it = m.begin(); it != m.end(); ++it) {
                element(depth + 1, "key", escaped(it.key()));
                value(it.value(), depth + 1);
            }
            indent(depth);
            out_.append("</dict>\n");
            return;
        }
        default:   // a UID, the only other type a normalized value holds
            indent(depth);
            out_.append("<dict>\n");
            // A UID of 7 becomes a dictionary whose single key holds the integer 7, the shape that
            // the XML reader turns back into a UID.
            element(depth + 1, "key", QByteArrayLiteral("CF$UID"));
            element(depth + 1, "integer", QByteArray::number(v.value<PLPropertyListUID>().value));
            indent(depth);
            out_.append("</dict>\n");
            return;
        }
    }

    QByteArray out_;
};

// Looks at the prefix without the version digits, so a binary list of another version goes to
// checkBinary() and not to the XML parser.
bool isBinary(const QByteArray& b)
{
    return b.startsWith("bplist");
}

} // namespace

const QString& PLPropertyList::errorDomain()
{
    return domain();
}

QVariant PLPropertyList::read(const QByteArray& bytes, PLError* error, PLPropertyListFormat* format)
{
    // The cap also keeps the size within uint32_t, the type libplist takes below.
    if (bytes.size() > kMaxInputBytes) {
        setError(error, ErrorTooLarge, QStringLiteral("property list larger than %1 bytes").arg(kMaxInputBytes));
        return {};
    }
    if (bytes.isEmpty()) {
        setError(error, ErrorMalformed, QStringLiteral("empty property list"));
        return {};
    }
    if (!isBinary(bytes)) {
        // Set before parsing, so the caller learns the format even if the parse then fails; empty
        // or oversized input leaves it untouched.
        if (format)
            *format = PLPropertyListFormat::XML;
        return PLPlistXmlReader::read(bytes, error);
    }
    if (format)
        *format = PLPropertyListFormat::Binary;
    if (!PLPlistChecks::checkBinary(reinterpret_cast<const uchar*>(bytes.constData()), bytes.size(), error))
        return {};
    plist_t root = nullptr;
    plist_from_bin(bytes.constData(), uint32_t(bytes.size()), &root);
    if (!root) {
        setError(error, ErrorMalformed, QStringLiteral("not a property list"));
        return {};
    }
    // Frees the tree on return. The converter copies what it needs, so v outlives it.
    PlistPtr owner(root);
    Converter c{error};
    QVariant v = c.run(root, 0);
    return c.failed ? QVariant() : v;
}

// forXml adds the test for characters XML cannot hold: a string with U+0001 passes for the binary
// form and is refused for XML.
QVariant PLPropertyList::normalized(const QVariant& value, PLError* error, bool forXml)
{
    Normalizer n{error, forXml, {}};
    return n.run(value, 0);
}

QByteArray PLPropertyList::write(const QVariant& value, PLPropertyListFormat format, PLError* error)
{
    const QVariant v = normalized(value, error, format == PLPropertyListFormat::XML);
    if (!v.isValid())
        return {};
    if (format == PLPropertyListFormat::XML)
        return XmlWriter().run(v);
    PlistPtr root(toPlist(v));
    char* out = nullptr;
    uint32_t len = 0;
    plist_to_bin(root.get(), &out, &len);
    // No output must end in an error here, because callers such as writeFile() take empty bytes as
    // a failure already reported.
    if (!out || len == 0) {
        std::free(out);
        setError(error, ErrorUnsupportedValue, QStringLiteral("the property list could not be encoded"));
        return {};
    }
    QByteArray result(out, qsizetype(len));
    plist_to_bin_free(out);
    return result;
}

QVariant PLPropertyList::readFile(const QString& path, PLError* error, PLPropertyListFormat* format)
{
    // Only regular files: a FIFO would block the open or the read for ever, a device need not end.
    // The stat keeps devices from being opened at all; the non-blocking open and fstat catch a
    // path swapped for something else in between.
    const QByteArray native = QFile::encodeName(path);
    auto refuse = [&](const QString& why) {
        setError(error, ErrorFile, QStringLiteral("cannot open %1: %2").arg(path, why), path);
        return QVariant();
    };
    auto systemError = [](int e) { return QString::fromLocal8Bit(std::strerror(e)); };
    const QString notRegular = QStringLiteral("not a regular file");
    struct stat st {};
    if (::stat(native.constData(), &st) != 0)
        return refuse(systemError(errno));
    if (!S_ISREG(st.st_mode))
        return refuse(notRegular);
    const int fd = ::open(native.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return refuse(systemError(errno));
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        // Saved at once, because close() may change errno.
        const int e = errno;
        ::close(fd);
        // st still holds the earlier result if fstat() fails, and that was a regular file. So a
        // regular mode here means that fstat() itself failed and errno explains it; another mode
        // means that the path changed in between.
        return refuse(S_ISREG(st.st_mode) ? systemError(e) : notRegular);
    }
    QFile f;
    // On success f owns the descriptor and closes it; on failure it is still held here, hence the
    // close() below.
    if (!f.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return refuse(f.errorString());
    }
    if (qint64(st.st_size) > kMaxInputBytes) {
        setError(error, ErrorTooLarge, QStringLiteral("%1 is larger than %2 bytes").arg(path).arg(kMaxInputBytes), path);
        return {};
    }
    // The size measured and one byte more; a file that grew since is read on in steps up to one
    // byte past the cap. A read of the cap at once would take its 256 MiB for every small file.
    QByteArray bytes = f.read(qint64(st.st_size) + 1);
    // For a file of 100 bytes the first read asks for 101. Getting 100 means nothing was added and
    // the loop is skipped; getting 101 starts steps of up to 1 MiB. The last step is cut so that
    // at most one byte past kMaxInputBytes is held, which is enough for read() to refuse the input
    // as too large.
    while (bytes.size() > qint64(st.st_size) && bytes.size() <= kMaxInputBytes && f.error() == QFileDevice::NoError) {
        const QByteArray more = f.read(std::min<qint64>(qint64(1) << 20, kMaxInputBytes + 1 - bytes.size()));
        if (more.isEmpty())
            break;
        bytes += more;
    }
    if (f.error() != QFileDevice::NoError) {
        setError(error, ErrorFile, QStringLiteral("cannot read %1: %2").arg(path, f.errorString()), path);
        return {};
    }
    PLError e;
    QVariant v = read(bytes, &e, format);
    if (!v.isValid() && error) {
        *error = e;
        error->userInfo.insert(QStringLiteral("file"), path);
    }
    return v;
}

// QSaveFile writes to a temporary file and renames it over the target at commit(), so a failure
// before that leaves the old file as it was. Encoding comes first, so a value that cannot be
// encoded never touches the disk.
bool PLPropertyList::writeFile(const QString& path, const QVariant& value, PLPropertyListFormat format,
                               PLError* error)
{
    const QByteArray bytes = write(value, format, error);
    // A list that encodes is never empty, so empty bytes mean that write() failed and has already
    // set the error.
    if (bytes.isEmpty())
        return false;
    // Unbuffered, and every byte accounted for: a buffered write that only fails at commit loses
    // errno, and a full disk must say so rather than "Unknown error".
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
        setError(error, ErrorFile, QStringLiteral("cannot write %1: %2").arg(path, f.errorString()), path);
        return false;
    }
    const auto fail = [&](const QString& why) {
        setError(error, ErrorFile, QStringLiteral("cannot write %1: %2").arg(path, why), path);
        f.cancelWriting();
        return false;
    };
    // An unbuffered write may take part of the bytes, so the loop goes on from done. A write of 0
    // bytes would repeat for ever and is reported as a full disk.
    for (qint64 done = 0; done < bytes.size();) {
        const qint64 n = f.write(bytes.constData() + done, bytes.size() - done);
        if (n <= 0)
            return fail(n < 0 ? f.errorString() : QString::fromLocal8Bit(std::strerror(ENOSPC)));
        done += n;
    }
    // The commit's own sync ignores errors; a delayed-allocation file system reports a full disk
    // only here.
    if (::fsync(f.handle()) != 0 && errno != EINVAL && errno != EROFS)
        return fail(QString::fromLocal8Bit(std::strerror(errno)));
    if (!f.commit()) {
        setError(error, ErrorFile, QStringLiteral("cannot write %1: %2").arg(path, f.errorString()), path);
        return false;
    }
    return true;
}
