/*
 * Scans the text once from left to right, copying it to a new string and swapping whole-word
 * matches; inserted text is not searched again.
 */
#include "plugins/control-surface/models/CSWholeWords.h"

namespace {

bool isNameChar(QChar c)
{
    return c.isLetterOrNumber() || c == QLatin1Char('_');
}

} // namespace

QString csReplacingWholeWord(const QString& text, const QString& from, const QString& to)
{
    // An empty `from` would match without moving i forward, and the loop could run forever.
    if (from.isEmpty() || text.isEmpty())
        return text;
    QString out;
    out.reserve(text.size());
    qsizetype i = 0;
    while (i < text.size()) {
        const qsizetype at = text.indexOf(from, i);
        if (at < 0)
            break;
        // Renaming "fader" to "vol" in "fader*2+fader2" gives "vol*2+fader2": '*' ends a word, '2'
        // does not.
        const qsizetype end = at + from.size();
        const bool startsWord = at == 0 || !isNameChar(text.at(at - 1));
        const bool endsWord = end == text.size() || !isNameChar(text.at(end));
        out += QStringView(text).mid(i, at - i);
        if (startsWord && endsWord) {
            out += to;
            i = end;
        } else {
            // Step past one character only: a word may start inside this match ("ffader").
            out += text.at(at);
            i = at + 1;
        }
    }
    out += QStringView(text).mid(i);
    return out;
}
