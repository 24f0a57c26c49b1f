#include "platform/foundation/PLPropertyList.h"

#include "platform/foundation/PLPlistChecks.h"
#include "platform/foundation/PLPlistXmlReader.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringList>

#include <plist/plist.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <memory>

namespace {

// Seconds between the Unix epoch and the property-list epoch (2001-01-01 UTC).
constexpr qint64 kEpoch2001Ms = 978307200000LL;

const QString& domain()
{
    static const QString d = QStringLiteral("PLPropertyList");
    return d;
}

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

struct Normalizer {
    PLError* error;
    bool forXml;
    QStringList path;

    QVariant fail(PLPropertyList::ErrorCode code, const QString& text)
    {
        setError(error, code, QStringLiteral("%1 at %2").arg(text, joinPath(path)), joinPath(path));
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
            if (s <= -PLPlistChecks::kMaxDateSeconds || s >= PLPlistChecks::kMaxDateSeconds)
                return fail(PLPropertyList::ErrorUnsupportedValue, QStringLiteral("date out of range"));
            return QVariant(dt.toUTC());
        }
        case QMetaType::QVariantList:
        case QMetaType::QStringList: {
            if (depth >= PLPropertyList::kMaxDepth)
                return fail(PLPropertyList::ErrorTooDeep, QStringLiteral("nesting too deep"));
            const QVariantList in = v.toList();
            QVariantList out;
            out.reserve(in.size());
            for (qsizetype i = 0; i < in.size(); ++i) {
                path.append(QString::number(i));
                QVariant e = run(in.at(i), depth + 1);
                if (!e.isValid())
                    return {};
                path.removeLast();
                out.append(std::move(e));
            }
            return QVariant(out);
        }
        case QMetaType::QVariantMap:
        case QMetaType::QVariantHash: {
            if (depth >= PLPropertyList::kMaxDepth)
                return fail(PLPropertyList::ErrorTooDeep, QStringLiteral("nesting too deep"));
            const QVariantMap in = type == QMetaType::QVariantMap ? v.toMap() : [&] {
                QVariantMap m;
                const QVariantHash h = v.toHash();
                for (auto it = h.begin(); it != h.end(); ++it)
                    m.insert(it.key(), it.value());
                return m;
            }();
            QVariantMap out;
            for (auto it = in.begin(); it != in.end(); ++it) {
                path.append(it.key());
                if (it.key().contains(QChar(0)))
                    return fail(PLPropertyList::ErrorUnsupportedValue, QStringLiteral("key holds a NUL character"));
                if (forXml && xmlCannotCarry(it.key()))
                    return fail(PLPropertyList::ErrorUnsupportedValue, QStringLiteral("key holds a character XML cannot carry"));
                QVariant e = run(it.value(), depth + 1);
                if (!e.isValid())
                    return {};
                path.removeLast();
                out.insert(it.key(), std::move(e));
            }
            return QVariant(out);
        }
        default:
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
        return plist_new_string(v.toString().toUtf8().constData());
    case QMetaType::QByteArray: {
        const QByteArray b = v.toByteArray();
        return plist_new_data(b.constData(), quint64(b.size()));
    }
    case QMetaType::QDateTime: {
        const qint64 ms = v.toDateTime().toMSecsSinceEpoch() - kEpoch2001Ms;
        qint64 sec = ms / 1000;
        qint64 rem = ms % 1000;
        if (rem < 0) {
            rem += 1000;
            --sec;
        }
        // Stored as sec + usec / 1e6, so a negative time has a positive fraction.
        return plist_new_date(int32_t(sec), int32_t(rem * 1000));
    }
    case QMetaType::QVariantList: {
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
            // The library splits t into trunc(t) and |fraction|: put the sign back.
            const qint64 fracMs = qint64(std::llround(double(usec) / 1000.0));
            const qint64 ms = qint64(sec) * 1000 + (sec < 0 ? -fracMs : fracMs);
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
    if (bytes.size() > kMaxInputBytes) {
        setError(error, ErrorTooLarge, QStringLiteral("property list larger than %1 bytes").arg(kMaxInputBytes));
        return {};
    }
    if (bytes.isEmpty()) {
        setError(error, ErrorMalformed, QStringLiteral("empty property list"));
        return {};
    }
    if (!isBinary(bytes)) {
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
    PlistPtr owner(root);
    Converter c{error};
    QVariant v = c.run(root, 0);
    return c.failed ? QVariant() : v;
}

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
    PlistPtr root(toPlist(v));
    char* out = nullptr;
    uint32_t len = 0;
    if (format == PLPropertyListFormat::Binary)
        plist_to_bin(root.get(), &out, &len);
    else
        plist_to_xml(root.get(), &out, &len);
    if (!out || len == 0) {
        std::free(out);
        setError(error, ErrorUnsupportedValue, QStringLiteral("the property list could not be encoded"));
        return {};
    }
    QByteArray result(out, qsizetype(len));
    if (format == PLPropertyListFormat::Binary) {
        plist_to_bin_free(out);
    } else {
        plist_to_xml_free(out);
        // A raw carriage return would be read back as a line feed; only text can hold one here.
        result.replace("\r", "&#13;");
    }
    return result;
}

QVariant PLPropertyList::readFile(const QString& path, PLError* error, PLPropertyListFormat* format)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        setError(error, ErrorFile, QStringLiteral("cannot open %1: %2").arg(path, f.errorString()), path);
        return {};
    }
    if (f.size() > kMaxInputBytes) {
        setError(error, ErrorTooLarge, QStringLiteral("%1 is larger than %2 bytes").arg(path).arg(kMaxInputBytes), path);
        return {};
    }
    // Read at most one byte past the cap, in case the file grew since it was measured.
    const QByteArray bytes = f.read(kMaxInputBytes + 1);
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

bool PLPropertyList::writeFile(const QString& path, const QVariant& value, PLPropertyListFormat format,
                               PLError* error)
{
    const QByteArray bytes = write(value, format, error);
    if (bytes.isEmpty())
        return false;
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly)) {
        setError(error, ErrorFile, QStringLiteral("cannot write %1: %2").arg(path, f.errorString()), path);
        return false;
    }
    if (f.write(bytes) != bytes.size()) {
        setError(error, ErrorFile, QStringLiteral("cannot write %1: %2").arg(path, f.errorString()), path);
        f.cancelWriting();
        return false;
    }
    if (!f.commit()) {
        setError(error, ErrorFile, QStringLiteral("cannot write %1: %2").arg(path, f.errorString()), path);
        return false;
    }
    return true;
}
