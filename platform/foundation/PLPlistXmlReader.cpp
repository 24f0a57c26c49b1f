/*
 * Turns the bytes of an XML property list into a tree of QVariants by one recursive walk over a
 * QXmlStreamReader. The root value goes through value(), which hands containers to dict() and
 * array(), and these call value() again one level deeper. The walk relies on the reader's
 * position: value() starts on a start tag and, on success, leaves the reader on the matching end
 * tag, where nextElement() goes on. The first failure fills the error and sets a flag, which the
 * callers test to unwind.
 */
#include "platform/foundation/PLPlistXmlReader.h"

#include "platform/foundation/PLPropertyList.h"

#include <QDateTime>
#include <QXmlStreamReader>

#include <cmath>
#include <limits>

namespace {

class XmlReader {
public:
    XmlReader(const QByteArray& bytes, PLError* error) : xml_(bytes), error_(error) {}

    // Accepts one value inside a plist element or a bare value as the root. The document is then
    // read to its end, so that broken markup behind the value still fails the whole read.
    QVariant run()
    {
        // False from nextElement() means either an end or an error already reported, so failed_
        // decides whether a "no value" error is still due.
        if (!nextElement())
            return failed_ ? QVariant() : fail(PLPropertyList::ErrorMalformed, QStringLiteral("no value"));
        QVariant v;
        if (xml_.name() == QLatin1String("plist")) {
            if (!nextElement())
                return failed_ ? QVariant() : fail(PLPropertyList::ErrorMalformed, QStringLiteral("empty plist"));
            v = value(0);
            if (failed_)
                return {};
            // Only the closing </plist> may follow the one value.
            if (nextElement())
                return fail(PLPropertyList::ErrorMalformed, QStringLiteral("more than one value"));
            if (failed_)
                return {};
        } else {
            v = value(0);
            if (failed_)
                return {};
        }
        while (!xml_.atEnd())
            xml_.readNext();
        if (xml_.hasError())
            return fail(PLPropertyList::ErrorMalformed, xml_.errorString());
        return v;
    }

private:
    QVariant fail(PLPropertyList::ErrorCode code, const QString& text)
    {
        // Keeps the first error, with the line reached when it was found; later calls made while
        // unwinding cannot replace it.
        if (!failed_ && error_)
            *error_ = PLError(PLPropertyList::errorDomain(), code,
                              QStringLiteral("XML property list, line %1: %2").arg(xml_.lineNumber()).arg(text));
        failed_ = true;
        return {};
    }

    // Moves to the next start element inside the current one; false at its end (or on error).
    bool nextElement()
    {
        // Whitespace between elements is skipped, other text is an error. An end tag seen here
        // belongs to the enclosing element, because the value before it has already consumed its
        // own.
        for (;;) {
            switch (xml_.readNext()) {
            case QXmlStreamReader::StartElement:
                return true;
            case QXmlStreamReader::EndElement:
            case QXmlStreamReader::EndDocument:
                return false;
            case QXmlStreamReader::Characters:
                if (!xml_.isWhitespace()) {
                    fail(PLPropertyList::ErrorMalformed, QStringLiteral("text outside a value"));
                    return false;
                }
                break;
            case QXmlStreamReader::Invalid:
                fail(PLPropertyList::ErrorMalformed, xml_.errorString());
                return false;
            default:
                break;   // declarations, comments, processing instructions
            }
        }
    }

    QString text()
    {
        // Reads up to the element's own end tag; a child element inside counts as an error. The
        // text comes back even after a failure, so callers must test failed_ before they use it.
        const QString t = xml_.readElementText(QXmlStreamReader::ErrorOnUnexpectedElement);
        if (xml_.hasError())
            fail(PLPropertyList::ErrorMalformed, xml_.errorString());
        return t;
    }

    // The reader is on the start element of a value.
    QVariant value(int depth)
    {
        // Counts containers as well as scalars, but not keys, and does so before anything is built
        // for the value.
        if (++nodes_ > PLPropertyList::kMaxNodes)
            return fail(PLPropertyList::ErrorTooManyNodes, QStringLiteral("too many values"));
        const QStringView name = xml_.name();
        if (name == QLatin1String("dict"))
            return dict(depth);
        if (name == QLatin1String("array"))
            return array(depth);
        if (name == QLatin1String("string")) {
            QString s = text();
            return failed_ ? QVariant() : QVariant(s.isNull() ? QString(QLatin1String("")) : s);
        }
        if (name == QLatin1String("true") || name == QLatin1String("false")) {
            // Taken before text() moves the reader on, since name is a view into the reader's
            // current token. Text inside the element is ignored.
            const bool b = name == QLatin1String("true");
            text();
            return failed_ ? QVariant() : QVariant(b);
        }
        if (name == QLatin1String("integer"))
            return integer(text().trimmed());
        if (name == QLatin1String("real"))
            return real(text().trimmed());
        if (name == QLatin1String("date"))
            return date(text().trimmed());
        if (name == QLatin1String("data"))
            return data(text());
        return fail(PLPropertyList::ErrorMalformed, QStringLiteral("unknown element <%1>").arg(name));
    }

    QVariant dict(int depth)
    {
        // Bounds the recursion between value() and the containers. The root has depth 0, so
        // kMaxDepth containers may nest; a scalar may still sit inside the innermost one.
        if (depth >= PLPropertyList::kMaxDepth)
            return fail(PLPropertyList::ErrorTooDeep, QStringLiteral("nesting too deep"));
        QVariantMap out;
        while (nextElement()) {
            if (xml_.name() != QLatin1String("key"))
                return fail(PLPropertyList::ErrorMalformed, QStringLiteral("dictionary entry without a key"));
            const QString key = text();
            if (failed_)
                return {};
            if (!nextElement())
                return failed_ ? QVariant() : fail(PLPropertyList::ErrorMalformed, QStringLiteral("key \"%1\" without a value").arg(key));
            QVariant v = value(depth + 1);
            if (failed_)
                return {};
            // A repeated key replaces the earlier value, so the last one in the document wins.
            out.insert(key.isNull() ? QString(QLatin1String("")) : key, std::move(v));
        }
        if (failed_)
            return {};
        // The XML form of a UID.
        if (out.size() == 1) {
            // integer() yields a LongLong, so a lone CF$UID key with the integer 7 becomes a UID
            // of 7, while a negative number, a string or a second key leaves an ordinary
            // dictionary. If the key is absent, value() gives an invalid QVariant, which fails the
            // type test.
            const QVariant u = out.value(QStringLiteral("CF$UID"));
            if (u.metaType().id() == QMetaType::LongLong && u.toLongLong() >= 0)
                return QVariant::fromValue(PLPropertyListUID{quint64(u.toLongLong())});
        }
        return QVariant(out);
    }

    QVariant array(int depth)
    {
        if (depth >= PLPropertyList::kMaxDepth)
            return fail(PLPropertyList::ErrorTooDeep, QStringLiteral("nesting too deep"));
        QVariantList out;
        while (nextElement()) {
            QVariant v = value(depth + 1);
            if (failed_)
                return {};
            out.append(std::move(v));
        }
        return failed_ ? QVariant() : QVariant(out);
    }

    QVariant integer(const QString& t)
    {
        if (failed_)
            return {};
        bool ok = false;
        qint64 v = 0;
        QStringView digits(t);
        const bool negative = digits.startsWith(QLatin1Char('-'));
        if (negative || digits.startsWith(QLatin1Char('+')))
            digits = digits.sliced(1);
        if (digits.startsWith(QLatin1String("0x"), Qt::CaseInsensitive)) {
            const quint64 u = digits.sliced(2).toULongLong(&ok, 16);
            // The magnitude may reach 2^63 only with a minus sign: "-0x8000000000000000" gives u =
            // 2^63, and 0 - u wraps to the same bits, which are the lowest qint64. Without the
            // sign it is out of range.
            if (ok && (u <= quint64(std::numeric_limits<qint64>::max()) || (negative && u == quint64(1) << 63)))
                v = negative ? qint64(0 - u) : qint64(u);
            else if (ok)
                return fail(PLPropertyList::ErrorUnsupportedValue, QStringLiteral("integer out of range"));
        } else {
            // isDigit() is true for the digits of other scripts too, hence the second test. After
            // this loop a failed conversion of non-empty digits can only be an overflow, as with
            // 9223372036854775808; a lone "-" falls through to the malformed case.
            for (QChar c : digits)
                if (!c.isDigit() || c.unicode() > '9')
                    return fail(PLPropertyList::ErrorMalformed, QStringLiteral("bad integer \"%1\"").arg(t.left(40)));
            v = t.toLongLong(&ok, 10);
            if (!ok && !digits.isEmpty())
                return fail(PLPropertyList::ErrorUnsupportedValue, QStringLiteral("integer out of range"));
        }
        if (!ok)
            return fail(PLPropertyList::ErrorMalformed, QStringLiteral("bad integer \"%1\"").arg(t.left(40)));
        return QVariant(v);
    }

    QVariant real(const QString& t)
    {
        if (failed_)
            return {};
        const QString l = t.toLower();
        if (l == QLatin1String("nan"))
            return QVariant(std::numeric_limits<double>::quiet_NaN());
        if (l == QLatin1String("inf") || l == QLatin1String("+inf") || l == QLatin1String("infinity")
            || l == QLatin1String("+infinity"))
            return QVariant(std::numeric_limits<double>::infinity());
        if (l == QLatin1String("-inf") || l == QLatin1String("-infinity"))
            return QVariant(-std::numeric_limits<double>::infinity());
        bool ok = false;
        const double d = t.toDouble(&ok);
        if (!ok)
            return fail(PLPropertyList::ErrorMalformed, QStringLiteral("bad real \"%1\"").arg(t.left(40)));
        return QVariant(d);
    }

    QVariant date(const QString& t)
    {
        if (failed_)
            return {};
        QDateTime d = QDateTime::fromString(t, Qt::ISODateWithMs);
        if (!d.isValid())
            return fail(PLPropertyList::ErrorMalformed, QStringLiteral("bad date \"%1\"").arg(t.left(40)));
        return QVariant(d.toUTC());
    }

    QVariant data(const QString& t)
    {
        if (failed_)
            return {};
        QByteArray b64;
        b64.reserve(t.size());
        // Line breaks and indentation are dropped before decoding. A character past ASCII becomes
        // '!', which is outside the Base64 alphabet and so aborts the decoding; cut to one byte
        // instead, U+0141 would pass as 'A'.
        for (QChar c : t)
            if (!c.isSpace())
                b64.append(char(c.unicode() < 128 ? c.unicode() : '!'));
        auto r = QByteArray::fromBase64Encoding(b64, QByteArray::AbortOnBase64DecodingErrors);
        if (!r)
            return fail(PLPropertyList::ErrorMalformed, QStringLiteral("bad base64 data"));
        return QVariant(r.decoded.isNull() ? QByteArray("") : r.decoded);
    }

    QXmlStreamReader xml_;
    PLError* error_;
    qint64 nodes_ = 0;
    bool failed_ = false;
};

} // namespace

QVariant PLPlistXmlReader::read(const QByteArray& bytes, PLError* error)
{
    XmlReader r(bytes, error);
    return r.run();
}
