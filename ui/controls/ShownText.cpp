/*
 * Fits texts into a given width and lists the texts that visible widgets show. The report walks
 * the children of each window, turns what a child shows into entries in that child's own
 * coordinates, then clips these against the child's ancestors and moves them to window
 * coordinates. Only when all are gathered does a second pass compare rectangles, since an overlap
 * can involve a widget visited later. Nothing is kept between calls, and the gathered records
 * point at widgets they do not own.
 */
#include "ui/controls/ShownText.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QLabel>
#include <QLineEdit>
#include <QStyle>
#include <QTreeView>
#include <QVariantMap>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace ShownText {

QString fitted(const QString& text, const QFontMetricsF& fm, double width, Qt::TextElideMode mode)
{
    if (fm.horizontalAdvance(text) <= width)
        return text;
    // Margins taken off by a caller can leave a negative width, which counts as no room at all.
    return fm.elidedText(text, mode, std::max(0.0, width));
}

QString shortened(const QString& text, const QFontMetricsF& fm, double width)
{
    if (fm.horizontalAdvance(text) <= width)
        return text;
    // The ellipsis is measured together with the words, so the result fits with it on. In a room
    // too narrow for "Low Pass Filter" but wide enough for "Low Pass" plus the ellipsis, the head
    // grows to "Low Pass" and stops there. Splitting drops repeated spaces, so only a text
    // returned whole keeps them.
    const QString ellipsis(QChar(0x2026));
    const QStringList words = text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    QString head;
    for (const QString& word : words) {
        const QString longer = head.isEmpty() ? word : head + QLatin1Char(' ') + word;
        if (fm.horizontalAdvance(longer + ellipsis) > width)
            break;
        head = longer;
    }
    // Not even the first word fits with an ellipsis. A text of spaces alone has no words, and
    // value(0) then gives an empty string where at(0) would fail.
    if (head.isEmpty())
        return fm.elidedText(words.value(0), Qt::ElideRight, std::max(0.0, width));
    return head + ellipsis;
}

QStringList wrapped(const QString& text, const QFontMetricsF& fm, double width, int maxLines)
{
    // Line breaks and tabs become plain spaces here, so breaks already in the text do not survive.
    const QStringList words = text.simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    QStringList lines;
    qsizetype next = 0;
    // All lines but the last are filled greedily; the last is left for whatever remains. With
    // maxLines 1 the loop does not run and the whole text goes to that last line.
    while (next < words.size() && lines.size() < maxLines - 1) {
        QString line = words.at(next++);
        // The elided word uses up one of the lines, and the next word starts a fresh one.
        if (fm.horizontalAdvance(line) > width) {
            lines.append(fm.elidedText(line, Qt::ElideMiddle, std::max(0.0, width)));
            continue;
        }
        while (next < words.size() && fm.horizontalAdvance(line + QLatin1Char(' ') + words.at(next)) <= width)
            line += QLatin1Char(' ') + words.at(next++);
        lines.append(line);
    }
    // A single leftover word is elided in the middle, keeping its beginning and end; several are
    // cut between words.
    if (next < words.size()) {
        const QStringList rest = words.mid(next);
        lines.append(rest.size() == 1 ? fitted(rest.first(), fm, width, Qt::ElideMiddle)
                                      : shortened(rest.join(QLatin1Char(' ')), fm, width));
    }
    // The result has at least one line, even for an empty text.
    if (lines.isEmpty())
        lines.append(QString());
    return lines;
}

namespace {

struct Found {
    QString window, className, name, text, shown;
    QRect rect;   // window coordinates
    bool fits = true;
    const QWidget* owner = nullptr;
};

// Control characters (a key's glyph, say) as U+FFFD, so a report always carries as text.
QString printable(QString s)
{
    // This goes by UTF-16 unit, so a character stored as a surrogate pair comes out as two
    // replacement characters.
    for (QChar& c : s)
        if ((c.unicode() < 0x20 && c != QLatin1Char('\n') && c != QLatin1Char('\t')) || c.unicode() >= 0xFFFE || c.isSurrogate())
            c = QChar(0xFFFD);
    return s;
}

QString nameOf(const QWidget* w)
{
    return w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className()) : w->objectName();
}

// The part of `w` its ancestors leave visible, in window coordinates.
QRect visibleRect(const QWidget* w, const QWidget* window)
{
    // mapTo needs `window` to be an ancestor of `w`, which holds for widgets found among the
    // window's children.
    QRect r(w->mapTo(window, QPoint(0, 0)), w->size());
    for (const QWidget* p = w->parentWidget(); p && p != window; p = p->parentWidget())
        r &= QRect(p->mapTo(window, QPoint(0, 0)), p->size());
    return r & window->rect();
}

void add(QList<Found>& out, const QWidget* w, const QWidget* window, const ShownTextEntry& e)
{
    if (e.text.isEmpty())
        return;
    // Mapping only moves the rectangle, so its size carries over unchanged.
    const QRect inWindow(w->mapTo(window, e.rect.topLeft()), e.rect.size());
    const QRect seen = visibleRect(w, window) & inWindow;
    if (seen.isEmpty())
        return;   // scrolled away or hidden under an edge: not shown at all
    Found f;
    f.window = window->windowTitle();
    f.className = QString::fromLatin1(w->metaObject()->className());
    f.name = nameOf(w);
    f.text = e.text;
    f.shown = e.shown;
    f.rect = inWindow;
    // A text that fits its own room still fails when an ancestor cuts the rectangle: an entry 100
    // wide with 10 of it past a scroll area's edge has only 90 seen. The rectangle kept above is
    // the uncut one.
    f.fits = e.fits && !e.turned && seen == inWindow;
    f.owner = w;
    out.append(f);
}

ShownTextEntry plainEntry(const QWidget* w, const QString& text, const QRect& room)
{
    const QFontMetricsF fm(w->font());
    ShownTextEntry e;
    e.text = text;
    // Advances are fractional while the room is whole pixels, so half a pixel is forgiven: 100.4
    // in a room of 100 fits.
    e.fits = fm.horizontalAdvance(text) <= room.width() + 0.5;
    e.shown = fitted(text, fm, room.width());
    e.rect = room;
    return e;
}

// The texts of an item view's cells in the rows its viewport shows (view coordinates): each
// cell's room is its width less the style's margins and its icon or check box.
QList<ShownTextEntry> cellEntries(const QAbstractItemView* view)
{
    QList<ShownTextEntry> out;
    const QAbstractItemModel* model = view->model();
    if (!model)
        return out;
    const QRect shown = view->viewport()->rect();
    // One pixel more than the focus frame margin is what Qt's common style leaves on each side of
    // an item's text.
    const int margin = view->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) + 1;
    const int icon = view->style()->pixelMetric(QStyle::PM_SmallIconSize, nullptr, view);
    const int check = view->style()->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, view);
    const auto addRow = [&](const QModelIndex& first) {
        for (int c = 0; c < model->columnCount(first.parent()); ++c) {
            const QModelIndex i = first.siblingAtColumn(c);
            // visualRect answers in viewport coordinates. The entry's rectangle is shifted by the
            // viewport's position at the end, because entries are expected in the view's own
            // coordinates.
            const QRect r = view->visualRect(i);
            const QString text = i.data(Qt::DisplayRole).toString();
            // A row half scrolled away is left out; a column past the edge is cut.
            if (text.isEmpty() || !r.isValid() || !r.intersects(shown) || r.top() < shown.top() || r.bottom() > shown.bottom())
                continue;
            const QVariant font = i.data(Qt::FontRole);
            const QFontMetricsF fm(font.isValid() ? font.value<QFont>() : view->font());
            // With a margin of 3 and an icon of 16, a cell with an icon needs 6 + 16 + 6 = 28
            // besides its text, so one 100 wide leaves a room of 72.
            double beside = 2 * margin;   // what the cell needs besides its text
            if (i.data(Qt::DecorationRole).isValid())
                beside += icon + 2 * margin;
            if (i.data(Qt::CheckStateRole).isValid())
                beside += check + 2 * margin;
            const double room = r.width() - beside;
            ShownTextEntry e;
            e.text = text;
            e.fits = fm.horizontalAdvance(text) <= room + 0.5;
            e.shown = e.fits ? text : fm.elidedText(text, view->textElideMode(), std::max(0.0, room));
            // The part of the cell the text takes: a cell wider than the view is cut only where
            // its text is.
            e.rect = QRect(r.x(), r.y(), std::min(r.width(), int(std::ceil(beside + fm.horizontalAdvance(e.shown)))), r.height())
                         .translated(view->viewport()->pos());
            out.append(e);
        }
    };
    constexpr int kMostRows = 5000;   // a long list's rows are walked no further
    // A tree's expanded children are not rows of its root, so the tree is followed with
    // indexBelow, which goes through the rows as displayed, from top to bottom. That order is what
    // lets the walk stop at the first row below the viewport.
    if (const auto* tree = qobject_cast<const QTreeView*>(view)) {
        int walked = 0;
        for (QModelIndex i = model->index(0, 0, tree->rootIndex()); i.isValid() && walked < kMostRows; i = tree->indexBelow(i), ++walked) {
            const QRect r = tree->visualRect(i);
            if (r.top() > shown.bottom())
                break;
            if (r.bottom() >= shown.top())
                addRow(i);
        }
    } else {
        // Other views have their rows tried from the first one on, and addRow drops those the
        // viewport does not show whole.
        for (int row = 0; row < std::min(model->rowCount(view->rootIndex()), kMostRows); ++row)
            addRow(model->index(row, 0, view->rootIndex()));
    }
    return out;
}

} // namespace

QVariantList report(const QList<QWidget*>& windows)
{
    QList<Found> found;
    for (QWidget* window : windows) {
        if (!window || !window->isVisible())
            continue;
        for (const QWidget* w : window->findChildren<QWidget*>()) {
            if (!w->isVisibleTo(window) || w->width() <= 0 || w->height() <= 0)
                continue;
            // This test comes first so that a widget that tells its own texts is not also judged
            // as a button or label. It is a dynamic_cast because ShownTextSource is not a QObject.
            if (const auto* source = dynamic_cast<const ShownTextSource*>(w)) {
                for (const ShownTextEntry& e : source->shownTexts())
                    add(found, w, window, e);
            } else if (const auto* edit = qobject_cast<const QLineEdit*>(w)) {
                const bool placeholder = edit->text().isEmpty();
                const QString text = placeholder ? edit->placeholderText() : edit->text();
                // The line edit's own frame and margins around the text.
                const QRect room = edit->rect().marginsRemoved(edit->textMargins()).adjusted(2, 0, -2, 0);
                // A field being typed in scrolls its text by design; an empty one shows its
                // placeholder still.
                if (edit->hasFocus() || (!edit->isReadOnly() && !placeholder))
                    continue;
                ShownTextEntry e = plainEntry(w, text, room);
                add(found, w, window, e);
            } else if (const auto* view = qobject_cast<const QAbstractItemView*>(w)) {
                for (const ShownTextEntry& e : cellEntries(view))
                    add(found, view, window, e);
            } else if (const auto* label = qobject_cast<const QLabel*>(w)) {
                // A wrapping label is left out, since the one-line measure used here says nothing
                // about it.
                if (!label->wordWrap())
                    add(found, w, window, plainEntry(w, label->text(), label->contentsRect()));
            } else if (const auto* button = qobject_cast<const QAbstractButton*>(w)) {
                ShownTextEntry e;
                e.text = button->text();
                e.shown = e.text;
                e.rect = button->rect();
                // A check box or radio button needs its mark beside the text; a push button only
                // the text and a margin.
                const bool marked = button->inherits("QCheckBox") || button->inherits("QRadioButton");
                // Push button: a text 50 wide needs a button of at least 56. The marked kinds go
                // by their size hint, with one pixel forgiven.
                e.fits = marked ? button->sizeHint().width() <= button->width() + 1
                                : QFontMetricsF(button->font()).horizontalAdvance(e.text) + 6 <= button->width();
                add(found, w, window, e);
            }
        }
    }
    QVariantList out;
    for (const Found& f : found) {
        // Each pair is met from both sides, so both texts name each other. Rectangles are compared
        // one pixel in from each edge: columns 0 to 9 and 8 to 17 shrink to 1 to 8 and 9 to 16,
        // which do not meet.
        QStringList overlaps;
        for (const Found& g : found) {
            if (&g == &f || g.window != f.window || g.owner == f.owner)
                continue;
            // A child lies within its parent's area by design, so the two are not reported against
            // each other.
            if (g.owner->isAncestorOf(f.owner) || f.owner->isAncestorOf(g.owner))
                continue;
            // Touching edges are not an overlap.
            if (f.rect.adjusted(1, 1, -1, -1).intersects(g.rect.adjusted(1, 1, -1, -1)))
                overlaps.append(g.name + QStringLiteral(" \"") + printable(g.text) + QLatin1Char('"'));
        }
        out.append(QVariantMap{{QStringLiteral("window"), printable(f.window)},
                               {QStringLiteral("class"), f.className},
                               {QStringLiteral("name"), f.name},
                               {QStringLiteral("text"), printable(f.text)},
                               {QStringLiteral("shown"), printable(f.shown)},
                               {QStringLiteral("x"), f.rect.x()},
                               {QStringLiteral("y"), f.rect.y()},
                               {QStringLiteral("w"), f.rect.width()},
                               {QStringLiteral("h"), f.rect.height()},
                               {QStringLiteral("fits"), f.fits},
                               {QStringLiteral("overlaps"), overlaps}});
    }
    return out;
}

} // namespace ShownText
