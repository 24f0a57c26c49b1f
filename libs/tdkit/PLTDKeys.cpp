/*
 * Defines the IO key texts, converts protocols to and from their names, and supplies the string
 * rules for keys. PLTDProtocolFromNSString reads names back through NSStringFromPLTDProtocol, and
 * stringByDeletingPLTDIOKey relies on denotesPLTDIOKey, so each pair stays in step. Key matching
 * ignores case, whereas protocol names must match exactly.
 */
#include "libs/tdkit/PLTDKeys.h"

#include <QCryptographicHash>

const QString kPLTDInputKeyDefaultImage = QStringLiteral("inputImage");
const QString kPLTDOutputKeyDefaultImage = QStringLiteral("outputImage");
const QString kPLTDInputKeyRenderSize = QStringLiteral("renderSize");
const QString kPLTDInputKeyTextGenString = QStringLiteral("fileInput");
const QString kPLTDOutputKeyTextGetNext = QStringLiteral("fileOutputNext");
const QString kPLTDOutputKeyTextGetPrev = QStringLiteral("fileOutputPrev");
const QString kPLTDInputKeyBPM = QStringLiteral("BPMInput");
const QString kPLTDInputKeyLogSlider = QStringLiteral("LogSlider");
const QString kPLTDInputKeyMeasurePosition = QStringLiteral("MeasurePosition");
const QString kPLTDInputKeyFontMenu = QStringLiteral("FontMenu");
const QString kPLTDInputKeyRect = QStringLiteral("RectInput");

QString NSStringFromPLTDProtocol(quint64 protocol)
{
    switch (protocol) {
    case PLTDProtocolGenerator: return QStringLiteral("Generator");
    case PLTDProtocolTextGenerator: return QStringLiteral("TextGenerator");
    case PLTDProtocolImageFilter: return QStringLiteral("ImageFilter");
    default: return QStringLiteral("Unknown");
    }
}

quint64 PLTDProtocolFromNSString(const QString& text)
{
    // A new protocol needs an entry here as well as a case in the switch above, or its name reads
    // back as 0.
    for (quint64 p : {PLTDProtocolGenerator, PLTDProtocolTextGenerator, PLTDProtocolImageFilter})
        if (text == NSStringFromPLTDProtocol(p))
            return p;
    return PLTDProtocolUnknown;
}

QString URLForTouchDesignerApp()
{
    return QString();
}

QString tdMD5String(const QString& s)
{
    QByteArray bytes = s.toUtf8();
    // Bytes after a NUL do not count: "ab", NUL, "cd" hashes as "ab".
    if (const qsizetype nul = bytes.indexOf('\0'); nul >= 0)
        bytes.truncate(nul);
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex());
}

bool matchesPLTDIOKey(const QString& s, const QString& key)
{
    return !key.isNull() && s.compare(key, Qt::CaseInsensitive) == 0;
}

bool denotesPLTDIOKey(const QString& s, const QString& key)
{
    // startsWith accepts an empty key for any string, hence the isEmpty test; matchesPLTDIOKey
    // tests only for null.
    return !key.isEmpty() && s.startsWith(key, Qt::CaseInsensitive);
}

QString stringByDeletingPLTDIOKey(const QString& s, const QString& key)
{
    return denotesPLTDIOKey(s, key) ? s.mid(key.size()) : s;
}
