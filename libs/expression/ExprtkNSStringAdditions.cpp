/*
 * Splits text by regular expression and turns raw bytes into QString, trying strict UTF-8 first
 * and falling back to Latin 1, where each byte maps to one character and decoding cannot fail.
 */
#include "libs/expression/ExprtkNSStringAdditions.h"

#include <QByteArrayView>
#include <QStringDecoder>

QStringList captureComponentsMatchedByRegex(const QString& text, const QString& pattern,
                                            QRegularExpression::PatternOptions options)
{
    if (pattern.isEmpty() || text.size() < 2)
        return {};
    const QRegularExpression re(pattern, options);
    if (!re.isValid())
        return {};
    QStringList parts{text};
    if (re.captureCount() == 0) {
        // Without groups: the text of every match.
        for (auto it = re.globalMatch(text); it.hasNext();)
            parts.append(it.next().captured(0));
    } else {
        // A group that took no part in the match still adds an empty string, so group i stays at
        // position i of the list.
        const QRegularExpressionMatch match = re.match(text);
        if (match.hasMatch())
            for (int i = 1; i <= re.captureCount(); ++i)
                parts.append(match.captured(i));
    }
    if (parts.size() < 2)
        return {};
    return parts;
}

QStringList captureComponentsMatchedByRegex(const QString& text, const QString& pattern)
{
    return captureComponentsMatchedByRegex(text, pattern, QRegularExpression::NoPatternOption);
}

bool ExprtkIsValidUTF8(const std::string& bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // The decoder returns a lazy object, and converting it to QString is what runs the decoding.
    // hasError() therefore means something only after this line, even though the decoded text is
    // dropped.
    const QString decoded = decoder(QByteArrayView(bytes.data(), qsizetype(bytes.size())));
    return !decoder.hasError();
}

QString ExprtkNSStringFromStdString(const std::string& bytes)
{
    if (bytes.empty())
        return QStringLiteral("");
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString decoded = decoder(QByteArrayView(bytes.data(), qsizetype(bytes.size())));
    if (!decoder.hasError())
        return decoded;
    return QString::fromLatin1(bytes.data(), qsizetype(bytes.size()));
}
