#include "platform/foundation/PLLogBounded.h"

#include <algorithm>
#include <cstdio>

namespace {

constexpr char16_t kEllipsis = 0x2026;

// Characters that move the cursor, end a line or reorder the text around them.
bool needsEscape(char32_t c)
{
    return c < 0x20 || (c >= 0x7f && c <= 0x9f) || c == 0x061c || c == 0x200e || c == 0x200f
           || (c >= 0x2028 && c <= 0x202e) || (c >= 0x2066 && c <= 0x2069) || c == 0xfeff
           || (c >= 0xd800 && c <= 0xdfff);   // a lone surrogate
}

// Appends `c` (or its escape) to `out`; the number of characters it takes.
qsizetype appendEscaped(QString& out, char32_t c)
{
    if (!needsEscape(c)) {
        const qsizetype before = out.size();
        out.append(QString::fromUcs4(&c, 1));
        return out.size() > before ? 1 : 0;
    }
    char buf[12];
    int n;
    switch (c) {
    case '\n': n = std::snprintf(buf, sizeof buf, "\\n"); break;
    case '\r': n = std::snprintf(buf, sizeof buf, "\\r"); break;
    case '\t': n = std::snprintf(buf, sizeof buf, "\\t"); break;
    default:
        n = c <= 0xff ? std::snprintf(buf, sizeof buf, "\\x%02x", unsigned(c))
                      : std::snprintf(buf, sizeof buf, "\\u%04x", unsigned(c));
    }
    out.append(QLatin1String(buf, n));
    return n;
}

// `moreFollows`: `text` is the beginning of a longer text, so it ends in "…" whatever its length.
QByteArray bounded(const QString& text, qsizetype maxChars, bool moreFollows)
{
    if (maxChars <= 0)
        return {};
    QString out;
    out.reserve(std::min(text.size(), maxChars) + 8);
    qsizetype chars = 0;   // characters in `out`
    qsizetype fit = 0;     // length of `out` that leaves room for the ellipsis
    bool cut = false;
    QString piece;
    for (qsizetype i = 0; i < text.size(); ++i) {
        char32_t c = text.at(i).unicode();
        if (QChar::isHighSurrogate(c) && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
            c = QChar::surrogateToUcs4(char16_t(c), text.at(++i).unicode());
        piece.clear();
        const qsizetype n = appendEscaped(piece, c);
        if (chars + n > maxChars) {
            cut = true;
            break;
        }
        out.append(piece);
        chars += n;
        if (chars <= maxChars - 1)
            fit = out.size();
    }
    if (cut || moreFollows) {
        out.truncate(fit);
        out.append(QChar(kEllipsis));
    }
    return out.toUtf8();
}

} // namespace

QByteArray PLLogBounded(const QString& text, qsizetype maxChars)
{
    return bounded(text, maxChars, false);
}

QByteArray PLLogBoundedUtf8(QByteArrayView utf8, qsizetype maxChars)
{
    if (maxChars <= 0)
        return {};
    // More bytes than this hold more characters than fit, so the rest is never looked at.
    const qsizetype enough = maxChars * 4 + 4;
    return bounded(QString::fromUtf8(utf8.first(std::min(utf8.size(), enough))), maxChars, utf8.size() > enough);
}

QByteArray PLLogBoundedFormat(const char* format, va_list args, qsizetype maxChars)
{
    if (!format)
        return {};
    char buf[1024];
    const int n = std::vsnprintf(buf, sizeof buf, format, args);
    if (n < 0)
        return PLLogBoundedUtf8(format, maxChars);
    const bool whole = n < int(sizeof buf);
    qsizetype len = whole ? n : qsizetype(sizeof buf) - 1;
    while (whole && len > 0 && (buf[len - 1] == '\n' || buf[len - 1] == '\r'))
        --len;
    // A cut inside a UTF-8 sequence leaves one U+FFFD before the ellipsis.
    return bounded(QString::fromUtf8(buf, len), maxChars, !whole);
}
