#include "ui/controls/additions/StringAdditions.h"

QString stringByDeletingPrependedWhitespaces(const QString& string)
{
    qsizetype i = 0;
    while (i < string.size() && (string.at(i) == QLatin1Char(' ') || string.at(i) == QLatin1Char('\t')))
        ++i;
    return i == 0 ? string : string.mid(i);
}
