#include "platform/osc/OSCStringAdditions.h"

#include <QStringList>

QString stringBySanitizingForOSCPath(const QString& text)
{
    if (text.isNull())
        return QString();
    QString cleaned;
    cleaned.reserve(text.size());
    bool sawSlash = false;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u < 0x20 || u == 0x7f || (u >= 0x80 && u < 0xa0))
            continue;
        switch (u) {
        case '#': case '*': case ',': case '?': case '{': case '}':
            cleaned.append(QLatin1Char('_'));
            break;
        case '/':
            sawSlash = true;
            cleaned.append(c);
            break;
        default:
            cleaned.append(c);
        }
    }
    const QStringList parts = cleaned.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (parts.isEmpty())
        return sawSlash ? QStringLiteral("/") : QString(QLatin1String(""));
    return QLatin1Char('/') + parts.join(QLatin1Char('/'));
}
