#pragma once
// What the themed views draw of their texts, and the fitting they share: a title either fits its
// room or is elided there, never cut by a neighbour or by the view's edge. A view that draws its
// own texts (sprites, cells) tells what it drew through ShownTextSource, so that a check can see a
// cut, turned or overlapping label. Main thread.
#include <QFontMetricsF>
#include <QList>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QVariantList>

class QWidget;

struct ShownTextEntry {
    QString text;    // the whole text
    QString shown;   // what is drawn of it (elided when it does not fit)
    QRect rect;      // where, in the view's coordinates
    bool fits = true;
    bool turned = false;   // drawn running up the view
};

class ShownTextSource {
public:
    virtual ~ShownTextSource() = default;
    virtual QList<ShownTextEntry> shownTexts() const = 0;
};

namespace ShownText {

// The text when it fits `width`, else elided with `mode`.
QString fitted(const QString& text, const QFontMetricsF& fm, double width, Qt::TextElideMode mode = Qt::ElideRight);
// The text when it fits `width`, else shortened at a word: the leading whole words that fit with
// an ellipsis after them; a first word too long for the room is itself elided at its end. A view
// that shows a shortened text gives the whole one in its tooltip.
QString shortened(const QString& text, const QFontMetricsF& fm, double width);
// At most `maxLines` lines of at most `width`, broken only between words: a word too long for a
// line is elided on a line of its own, and what is left over for the last line is shortened there.
QStringList wrapped(const QString& text, const QFontMetricsF& fm, double width, int maxLines);

// Every text shown in the windows' visible views (an item view's: its cells in the rows it
// shows whole): maps of "window", "class", "name", "text",
// "shown", "x", "y", "w", "h" (window coordinates), "fits" (whole, upright and inside every
// ancestor) and "overlaps" (the names of other shown texts its rectangle meets).
QVariantList report(const QList<QWidget*>& windows);

} // namespace ShownText
