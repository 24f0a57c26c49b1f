/*
 * Converts JSON, base64 and media times to and from Qt values, and answers small questions about
 * the machine and the file system. The base64 encoder indexes kAlphabet and the decoder inverts it
 * through alphabetIndex, so the two must change together. Media times pass through maps under
 * fixed keys that the writing and reading functions must share, and a range nests two such maps.
 * Failures come back as empty or invalid values; a JSON failure is also logged.
 */
#include "ui/controls/additions/DataAdditions.h"

#include "platform/foundation/PLLog.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>

#include <sys/utsname.h>

namespace {

const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Gives the position of the character in kAlphabet, so 'a' is 26 and '0' is 52, or -1 for a
// character outside it.
int alphabetIndex(char16_t c)
{
    if (c >= 'A' && c <= 'Z')
        return c - 'A';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 26;
    if (c >= '0' && c <= '9')
        return c - '0' + 52;
    if (c == '+')
        return 62;
    if (c == '/')
        return 63;
    return -1;
}

} // namespace

QVariant objectFromJSONData(const QByteArray& data)
{
    // QJsonDocument takes only arrays and objects at the top: wrap the value in an array of one.
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson("[" + data + "]", &error);
    // The size test catches input that parses only thanks to the added brackets: "1, 2" becomes an
    // array of two, and empty data an array of none.
    if (error.error == QJsonParseError::NoError && doc.isArray() && doc.array().size() == 1)
        return doc.array().at(0).toVariant();
    const QString message = error.error == QJsonParseError::NoError ? QStringLiteral("not one JSON value") : error.errorString();
    // Only the first 256 bytes are quoted, so large bad input cannot flood the log.
    PLLog("\t\terr: %s, %s. %s", "objectFromJSONData", qPrintable(message), data.left(256).constData());
    return QVariant();
}

QString base64EncodingWithLineLength(const QByteArray& data, unsigned lineLength)
{
    QString out;
    out.reserve(data.size() / 3 * 4 + 4 + (lineLength ? data.size() / 3 * 4 / qsizetype(lineLength) + 1 : 0));
    qsizetype line = 0;
    const auto* b = reinterpret_cast<const unsigned char*>(data.constData());
    for (qsizetype i = 0; i < data.size(); i += 3) {
        const qsizetype n = std::min<qsizetype>(3, data.size() - i);
        // Three bytes form 24 bits that are read back as four 6-bit indexes. "abc" gives 24, 22, 9
        // and 35, which is "YWJj". Absent bytes count as zero bits.
        const quint32 v = (quint32(b[i]) << 16) | (n > 1 ? quint32(b[i + 1]) << 8 : 0) | (n > 2 ? quint32(b[i + 2]) : 0);
        out += QLatin1Char(kAlphabet[(v >> 18) & 63]);
        out += QLatin1Char(kAlphabet[(v >> 12) & 63]);
        out += n > 1 ? QLatin1Char(kAlphabet[(v >> 6) & 63]) : QLatin1Char('=');
        out += n > 2 ? QLatin1Char(kAlphabet[v & 63]) : QLatin1Char('=');
        line += 4;
        // Tested after each group, the last one included, so 57 bytes at length 76 end with a
        // newline. At length 5 a line breaks after 8 characters.
        if (lineLength > 0 && line >= qsizetype(lineLength)) {
            out += QLatin1Char('\n');
            line = 0;
        }
    }
    return out;
}

QString base64Encoding(const QByteArray& data) { return base64EncodingWithLineLength(data, 0); }

QByteArray dataWithBase64EncodedString(const QString& string)
{
    QByteArray out;
    // The whole string is checked before any decoding, so a late non-ASCII character gives empty
    // data, not a partial result.
    for (QChar c : string)
        if (c.unicode() > 127)
            return out;
    out.reserve(string.size() / 4 * 3 + 3);
    quint32 acc = 0;
    int pending = 0;
    for (QChar c : string) {
        // Two characters hold 12 bits, of which the low 4 are filler; three hold 18, with 2 of
        // filler. For "YQ==", 24 * 64 + 16 = 1552, and shifted right by 4 that is 97, 'a'.
        if (c == QLatin1Char('=')) {
            // Two pending characters make one byte, three make two; one alone makes none.
            if (pending == 2)
                out += char((acc >> 4) & 0xff);
            else if (pending == 3) {
                out += char((acc >> 10) & 0xff);
                out += char((acc >> 2) & 0xff);
            }
            return out;
        }
        const int v = alphabetIndex(c.unicode());
        // Skipping leaves acc and pending alone, so a group may continue across a line break.
        if (v < 0)
            continue;
        acc = (acc << 6) | quint32(v);
        if (++pending == 4) {
            out += char((acc >> 16) & 0xff);
            out += char((acc >> 8) & 0xff);
            out += char(acc & 0xff);
            acc = 0;
            pending = 0;
        }
    }
    return out;
}

QVariantMap CMTimeAsDict(const PLCMTime& time)
{
    // Every field is widened to 64 bits, which keeps flags with the top bit set positive.
    return {{QStringLiteral("timeValue"), qint64(time.value)},
            {QStringLiteral("timeScale"), qint64(time.timescale)},
            {QStringLiteral("epoch"), qint64(time.epoch)},
            {QStringLiteral("flags"), qint64(time.flags)}};
}

PLCMTime CMTimeValueFromDict(const QVariantMap& dict)
{
    PLCMTime t;
    t.value = dict.value(QStringLiteral("timeValue")).toLongLong();
    t.timescale = qint32(dict.value(QStringLiteral("timeScale")).toLongLong());
    t.epoch = dict.value(QStringLiteral("epoch")).toLongLong();
    // Read as 64 bits and then narrowed, since flags above the signed 32-bit range must survive.
    t.flags = quint32(dict.value(QStringLiteral("flags")).toLongLong());
    return t;
}

QVariantMap CMTimeRangeAsDict(const PLCMTimeRange& range)
{
    return {{QStringLiteral("timeDict"), CMTimeAsDict(range.start)},
            {QStringLiteral("durationDict"), CMTimeAsDict(range.duration)}};
}

PLCMTimeRange CMTimeRangeValueFromDict(const QVariantMap& dict)
{
    return {CMTimeValueFromDict(dict.value(QStringLiteral("timeDict")).toMap()),
            CMTimeValueFromDict(dict.value(QStringLiteral("durationDict")).toMap())};
}

int PLProcessIsTranslated() { return 0; }

bool runningInRosetta() { return PLProcessIsTranslated() != 0; }

bool hardwareIsAppleSilicon()
{
    utsname u{};
    if (uname(&u) != 0)
        return false;
    return QLatin1String(u.machine) != QLatin1String("x86_64");
}

// QFileInfo follows symbolic links, so a link whose target is gone counts as missing.
bool doesPathExist(const QString& path) { return !path.isEmpty() && QFileInfo::exists(path); }

bool isPathADirectory(const QString& path) { return !path.isEmpty() && QFileInfo(path).isDir(); }
