/*
 * Keeps text_, a plain copy of the document, and colours the document from it: word-list styles, a
 * default text colour and error markers. On an edit contentsChange first brings text_ up to date
 * and notes the edited range, then contentsChanged recolours around it. Colouring passes gather
 * their changes in an EditorFormatBatch and hand it to commit, which raises isApplyingStyles_ so
 * that the two hooks ignore the format changes. Error octagons, labels and tool tips are not part
 * of the text: they are worked out from the current layout when painting or when a tip is asked
 * for.
 */
#include "ui/controls/editor/EditorTextView.h"

#include "ui/controls/editor/EditorFormatBatch.h"
#include "ui/controls/editor/EditorLineNumberView.h"

#include <QAbstractTextDocumentLayout>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QSet>
#include <QTextBlock>
#include <QTextLayout>
#include <QToolTip>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cmath>
#include <numbers>
#include <vector>

// Each style's words split by kind: words made only of word characters are whole-word matches
// exactly when they equal a maximal run of word characters, so one scan of the text finds them
// all; other words are searched for one by one.
struct EditorTextView::StyleWords {
    // The style pointer does not own its target: activeStyles_ keeps the style alive. That is why
    // styleWords_ must be reset whenever activeStyles_ changes.
    struct Entry {
        const EditorTextStyle* style;
        QSet<QString> tokens;
        QStringList others;
    };
    std::vector<Entry> entries;   // in the table's order
    // True switches applyStylesToRuns to its slower path, entry by entry; tokenStyles is then left
    // empty.
    bool anyOthers = false;
    // Without other words: each token word and the bits of the entries that list it.
    QHash<QString, std::uint64_t> tokenStyles;
};

namespace {

using Range = EditorTextView::Range;

// Ranges are a start and a length, with the end excluded: {0, 3} and {3, 2} only touch and do not
// overlap.
bool overlaps(Range a, Range b)
{
    return a.first < b.first + b.second && b.first < a.first + a.second;
}

// The maximal runs of word characters that overlap [from, to).
std::vector<Range> wordRuns(const QString& text, int from, int to)
{
    std::vector<Range> runs;
    const int n = int(text.size());
    // Widens both ends to whole words first, so an edit inside a word still yields the full word:
    // in "foo bar", [5, 6) becomes [4, 7) and gives {4, 3}. A run that merely touches an end is
    // taken in as well: [3, 4), the space, gives {0, 3} and {4, 3}.
    while (from > 0 && EditorTextView::isWordCharacter(text.at(from - 1)))
        --from;
    while (to < n && EditorTextView::isWordCharacter(text.at(to)))
        ++to;
    int i = from;
    while (i < to) {
        if (!EditorTextView::isWordCharacter(text.at(i))) {
            ++i;
            continue;
        }
        int j = i + 1;
        while (j < n && EditorTextView::isWordCharacter(text.at(j)))
            ++j;
        runs.push_back({i, j - i});
        i = j;
    }
    return runs;
}

// The start of line `lineNumber` (line feeds counted from the start); nothing when the text has no
// such line. The empty line after a final line feed is none.
std::optional<int> lineStart(const QString& text, std::int64_t lineNumber)
{
    if (text.isEmpty() || lineNumber < 0)
        return std::nullopt;
    int start = 0;
    for (std::int64_t line = 0; line < lineNumber; ++line) {
        const qsizetype lf = text.indexOf(QLatin1Char('\n'), start);
        if (lf < 0)
            return std::nullopt;
        start = int(lf) + 1;
    }
    if (start >= text.size())
        return std::nullopt;
    return start;
}

// The end leaves out the line feed; a last line without one ends at the size of the text.
int lineEnd(const QString& text, int start)
{
    const qsizetype lf = text.indexOf(QLatin1Char('\n'), start);
    return lf < 0 ? int(text.size()) : int(lf);
}

QFont labelFontFor(QFont font)
{
    // pointSizeF is -1 for a font sized in pixels, so such a font is scaled by its pixel size
    // instead, kept at 1 or more because Qt accepts no smaller one. A 12 point font becomes 10.8
    // points.
    if (font.pointSizeF() > 0)
        font.setPointSizeF(font.pointSizeF() * 0.9);
    else
        font.setPixelSize(std::max(1, int(std::lround(font.pixelSize() * 0.9))));
    return font;
}

QFont defaultEditorFont()
{
    if (QFontDatabase::hasFamily(QStringLiteral("Menlo"))) {
        QFont font(QStringLiteral("Menlo"));
        font.setPointSizeF(12);
        return font;
    }
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPointSizeF(12);
    font.setWeight(QFont::Normal);
    return font;
}

} // namespace

EditorTextView::EditorTextView(QWidget* parent) : QTextEdit(parent)
{
    setupTextView();
}

EditorTextView::~EditorTextView() = default;

// The hooks are connected after the font is set up, and the gutter comes last. setFont can
// therefore send a FontChange before the gutter exists, which is one reason changeEvent tests
// lineNumberView_.
void EditorTextView::setupTextView()
{
    setReadOnly(false);
    setTextInteractionFlags(Qt::TextEditorInteraction);
    setAcceptRichText(true);
    setLineWrapMode(QTextEdit::WidgetWidth);
    setFont(defaultEditorFont());
    document()->setDefaultFont(font());
    QTextDocument* doc = document();
    // Qt emits contentsChange before contentsChanged, and the recolouring relies on it: text_ must
    // already match the document when textStorageDidProcessEditing reads it.
    connect(doc, &QTextDocument::contentsChange, this, &EditorTextView::_contentsChange);
    connect(doc, &QTextDocument::contentsChanged, this, &EditorTextView::textStorageDidProcessEditing);
    setupLineNumberView();
}

void EditorTextView::setupLineNumberView()
{
    lineNumberView_ = new EditorLineNumberView(this);
    auto redisplay = [this] {
        if (lineNumberView_)
            lineNumberView_->update();
    };
    // Scrolling and layout updates only need a repaint of the gutter; edits, resizes and font
    // changes call invalidateLineNumbers instead.
    connect(verticalScrollBar(), &QScrollBar::valueChanged, lineNumberView_, redisplay);
    connect(document()->documentLayout(), &QAbstractTextDocumentLayout::update, lineNumberView_, redisplay);
    layoutLineNumberView();
    lineNumberView_->show();
}

void EditorTextView::layoutLineNumberView()
{
    if (!lineNumberView_)
        return;
    // The gutter lies in a left viewport margin of the same width, rounded up to whole pixels, so
    // it does not cover the text. Its geometry is relative to the editor, not to the viewport.
    const int thickness = int(std::ceil(lineNumberView_->ruleThickness()));
    setViewportMargins(thickness, 0, 0, 0);
    const QRect inner = contentsRect();
    lineNumberView_->setGeometry(inner.left(), inner.top(), thickness, inner.height());
}

void EditorTextView::resizeEvent(QResizeEvent* event)
{
    QTextEdit::resizeEvent(event);
    layoutLineNumberView();
    // With wrapping at the widget's width, a resize can move lines to other rows.
    if (lineNumberView_)
        lineNumberView_->invalidateLineNumbers();
}

void EditorTextView::changeEvent(QEvent* event)
{
    QTextEdit::changeEvent(event);
    if (event->type() == QEvent::FontChange && lineNumberView_)
        lineNumberView_->invalidateLineNumbers();
}

void EditorTextView::keyPressEvent(QKeyEvent* event)
{
    // Shift and the keypad flag are masked out, so Return, Shift+Return and keypad Enter take the
    // same path. With Ctrl, Alt or Meta, or in a read-only editor, the key goes to QTextEdit.
    const auto mods = event->modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier);
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && mods == Qt::NoModifier && !isReadOnly()) {
        // One line feed, never the line separator Shift+Return would give, no indentation carried.
        QTextCursor cursor = textCursor();
        // insertText replaces a selection, if there is one. The cursor is a copy, so it has to be
        // set back on the editor.
        cursor.insertText(QStringLiteral("\n"));
        setTextCursor(cursor);
        ensureCursorVisible();
        event->accept();
        return;
    }
    QTextEdit::keyPressEvent(event);
}

// ---- word search

bool EditorTextView::isWordCharacter(QChar c)
{
    // Looks at one UTF-16 unit. Halves of a surrogate pair are neither letters, numbers nor marks,
    // so a character stored as a pair ends a word run, and a listed word containing one is
    // searched for as an "other" word.
    const char16_t u = c.unicode();
    if (u < 128)
        return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '_';
    return c.isLetterOrNumber() || c.isMark();
}

// Finds the whole-word occurrences of a word, case-sensitively and from left to right. A hit
// counts when the units just before and after it are not word characters, or when it lies at an
// end of the text: "int" is found in "(int)" but not in "print".
QList<Range> EditorTextView::rangesForWord(const QString& word, const QString& text)
{
    QList<Range> ranges;
    if (word.isEmpty() || text.isEmpty())
        return ranges;
    const qsizetype n = text.size(), len = word.size();
    qsizetype from = 0;
    while (from < n) {
        const qsizetype at = text.indexOf(word, from, Qt::CaseSensitive);
        if (at < 0)
            break;
        const bool startsWord = at == 0 || !isWordCharacter(text.at(at - 1));
        const bool endsWord = at + len >= n || !isWordCharacter(text.at(at + len));
        if (startsWord && endsWord)
            ranges.append({int(at), int(len)});
        // Goes on behind the hit whether it counted or not, so hits do not overlap: "a-a" in
        // "a-a-a" gives only {0, 3}.
        from = at + len;
    }
    return ranges;
}

// ---- styles

const EditorTextView::StyleWords& EditorTextView::styleWords() const
{
    // Built on first use and kept until a change of styles resets it, so that typing does not sort
    // the words again on each edit.
    if (!styleWords_) {
        styleWords_ = std::make_unique<StyleWords>();
        for (const StylePtr& style : activeStyles_) {
            StyleWords::Entry entry{style.get(), {}, {}};
            for (const QString& word : style->words()) {
                // Such words can be looked up among the word runs; a word like "c++" contains
                // other characters and needs a search of its own.
                if (std::all_of(word.begin(), word.end(), isWordCharacter))
                    entry.tokens.insert(word);
                else
                    entry.others.append(word);
            }
            styleWords_->anyOthers = styleWords_->anyOthers || !entry.others.isEmpty();
            styleWords_->entries.push_back(std::move(entry));
        }
        // tokenStyles has 64 bits a word, one for each entry, and shifting by 64 or more is
        // undefined. Setting anyOthers skips the bit table altogether.
        if (styleWords_->entries.size() > 64)
            styleWords_->anyOthers = true;   // more styles than bits: style by style
        if (!styleWords_->anyOthers) {
            for (std::size_t i = 0; i < styleWords_->entries.size(); ++i)
                for (const QString& word : styleWords_->entries[i].tokens)
                    styleWords_->tokenStyles[word] |= std::uint64_t(1) << i;
        }
    }
    return *styleWords_;
}

namespace {

// An invalid colour queues nothing, so a style with just one colour leaves the other attribute to
// whatever else set it.
void colorRange(const EditorTextStyle& style, Range r, EditorFormatBatch& batch)
{
    if (style.foregroundColor().isValid())
        batch.setColor(r.first, r.second, EditorFormatBatch::Foreground, style.foregroundColor());
    if (style.backgroundColor().isValid())
        batch.setColor(r.first, r.second, EditorFormatBatch::Background, style.backgroundColor());
}

bool runMatches(const QSet<QString>& tokens, const QString& text, Range r)
{
    // fromRawData borrows the characters of text instead of copying them; the key is used for this
    // look-up alone, while text is still alive.
    return !tokens.isEmpty() && tokens.contains(QString::fromRawData(text.constData() + r.first, r.second));
}

} // namespace

// Colours the occurrences of one style without the styleWords_ cache, searching the whole text
// once for each word. addStyle uses it, as the other styles' colours are already in place.
void EditorTextView::applyStyle(const EditorTextStyle& style, const QString& text, EditorFormatBatch& batch) const
{
    if (text.isEmpty())
        return;
    for (const QString& word : style.words())
        for (const Range& r : rangesForWord(word, text))
            colorRange(style, r, batch);
}

// Works on the runs found by wordRuns, which may reach beyond `within`; `within` filters only the
// occurrences of other words. Both paths queue colours in the order of the entries, so a word
// listed by several styles is treated alike in either.
void EditorTextView::applyStylesToRuns(const std::vector<Range>& runs, const QString& text, Range within,
                                       EditorFormatBatch& batch) const
{
    const StyleWords& words = styleWords();
    if (!words.anyOthers) {
        // Only token words: one look-up a run, the styles that list it applied in the table's order.
        for (const Range& r : runs) {
            const auto it = words.tokenStyles.constFind(QString::fromRawData(text.constData() + r.first, r.second));
            if (it == words.tokenStyles.constEnd())
                continue;
            // Visits the set bits from the lowest up, and bits & (bits - 1) clears the lowest: 5
            // gives entry 0, leaves 4, then gives entry 2.
            for (std::uint64_t bits = *it; bits; bits &= bits - 1)
                colorRange(*words.entries[std::size_t(std::countr_zero(bits))].style, r, batch);
        }
        return;
    }
    // Other words are searched over the whole text, since where an occurrence starts depends on
    // the ones before it.
    for (const StyleWords::Entry& entry : words.entries) {
        for (const Range& r : runs)
            if (runMatches(entry.tokens, text, r))
                colorRange(*entry.style, r, batch);
        for (const QString& word : entry.others)
            for (const Range& r : rangesForWord(word, text))
                if (overlaps(r, within))
                    colorRange(*entry.style, r, batch);
    }
}

void EditorTextView::applyAllStyles(const QString& text, EditorFormatBatch& batch) const
{
    if (text.isEmpty() || activeStyles_.isEmpty())
        return;
    // The range is the whole text, so wordRuns has nothing to widen and the overlap test lets
    // every occurrence through.
    applyStylesToRuns(wordRuns(text, 0, int(text.size())), text, {0, int(text.size())}, batch);
}

void EditorTextView::applyAllStylesToRange(Range range, const QString& text, EditorFormatBatch& batch) const
{
    // An empty range or one reaching outside the text is ignored, since wordRuns indexes the text
    // without checking its bounds.
    if (range.first < 0 || range.second <= 0 || range.first + range.second > text.size())
        return;
    // Word runs that overlap the range are whole words of the text.
    applyStylesToRuns(wordRuns(text, range.first, range.first + range.second), text, range, batch);
}

// Finds the style's words again in the current text and clears only the attributes for which the
// style has a colour, putting the default colour back in the foreground. Words shared with other
// styles lose those colours too, so removeStyleWithName applies the remaining styles afterwards.
void EditorTextView::removeStyleAttributes(const EditorTextStyle& style)
{
    const QString& text = text_;
    EditorFormatBatch batch(document());
    for (const QString& word : style.words()) {
        for (const Range& r : rangesForWord(word, text)) {
            if (style.foregroundColor().isValid()) {
                batch.remove(r.first, r.second, EditorFormatBatch::Foreground);
                if (defaultTextColor_.isValid())
                    batch.setColor(r.first, r.second, EditorFormatBatch::Foreground, defaultTextColor_);
            }
            if (style.backgroundColor().isValid())
                batch.remove(r.first, r.second, EditorFormatBatch::Background);
        }
    }
    commit(batch);
}

// Only queues the changes, so that callers can add the new colours to the same batch and commit
// once.
void EditorTextView::removeAllStyleAttributes(int length, EditorFormatBatch& batch) const
{
    batch.remove(0, length, EditorFormatBatch::Foreground);
    batch.remove(0, length, EditorFormatBatch::Background);
    if (defaultTextColor_.isValid())
        batch.setColor(0, length, EditorFormatBatch::Foreground, defaultTextColor_);
}

void EditorTextView::commit(EditorFormatBatch& batch)
{
    // The earlier value is restored rather than false, so a commit made while the flag is already
    // raised does not lower it for the outer caller.
    const bool was = isApplyingStyles_;
    isApplyingStyles_ = true;
    batch.commit();
    isApplyingStyles_ = was;
}

void EditorTextView::setStyles(const QList<StylePtr>& styles)
{
    const QString& text = text_;
    EditorFormatBatch batch(document());
    // The removal is queued ahead of the new colours and committed together with them.
    removeAllStyleAttributes(int(text.size()), batch);
    activeStyles_.clear();
    // Null and unnamed styles are skipped, so loops over activeStyles_ may dereference its
    // entries. Of two styles with the same name the later one replaces the earlier.
    for (const StylePtr& style : styles)
        if (style && !style->name().isEmpty())
            activeStyles_.insert(style->name(), style);
    styleWords_.reset();
    applyAllStyles(text, batch);
    commit(batch);
}

void EditorTextView::addStyle(const StylePtr& style)
{
    if (!style || style->name().isEmpty())
        return;
    // The old style has to be uncoloured before it is replaced, because its word list is what
    // tells where its colours are. The local pointer keeps it alive meanwhile.
    if (const StylePtr old = activeStyles_.value(style->name()))
        removeStyleAttributes(*old);
    activeStyles_.insert(style->name(), style);
    styleWords_.reset();
    EditorFormatBatch batch(document());
    applyStyle(*style, text_, batch);
    commit(batch);
}

void EditorTextView::removeStyleWithName(const QString& name)
{
    const StylePtr style = activeStyles_.value(name);
    if (!style)
        return;
    // The style leaves the table and the cache is dropped before applyAllStyles runs, or its
    // colours would come straight back. The local pointer keeps the style alive for
    // removeStyleAttributes.
    activeStyles_.remove(name);
    styleWords_.reset();
    removeStyleAttributes(*style);
    EditorFormatBatch batch(document());
    applyAllStyles(text_, batch);
    commit(batch);
}

void EditorTextView::clearStyles()
{
    EditorFormatBatch batch(document());
    removeAllStyleAttributes(int(text_.size()), batch);
    commit(batch);
    activeStyles_.clear();
    styleWords_.reset();
}

// Rebuilds the colouring from nothing: clears all four attributes, then queues the default colour,
// the styles and the errors, in that order, in one batch.
void EditorTextView::reapplyStyles()
{
    const QString& text = text_;
    if (text.isEmpty())
        return;
    const int n = int(text.size());
    EditorFormatBatch batch(document());
    for (auto a : {EditorFormatBatch::Foreground, EditorFormatBatch::Background, EditorFormatBatch::Underline,
                   EditorFormatBatch::UnderlineColor})
        batch.remove(0, n, a);
    if (defaultTextColor_.isValid())
        batch.setColor(0, n, EditorFormatBatch::Foreground, defaultTextColor_);
    applyAllStyles(text, batch);
    applyAllErrors(text, batch);
    commit(batch);
    viewport()->update();
}

void EditorTextView::setDefaultTextColor(const QColor& color)
{
    if (color == defaultTextColor_)
        return;
    defaultTextColor_ = color;
    applyDefaultTextColor();
}

void EditorTextView::applyDefaultTextColor()
{
    const QString& text = text_;
    const bool was = isApplyingStyles_;
    // Changing the typing format is no edit of the text, so the hooks are kept quiet here as they
    // are in commit.
    isApplyingStyles_ = true;
    // The colour of what is typed next (a selection would take it itself).
    if (!textCursor().hasSelection()) {
        QTextCharFormat typing = currentCharFormat();
        if (defaultTextColor_.isValid())
            typing.setForeground(defaultTextColor_);
        else
            typing.clearForeground();
        setCurrentCharFormat(typing);
    }
    isApplyingStyles_ = was;
    if (text.isEmpty())
        return;
    EditorFormatBatch batch(document());
    if (defaultTextColor_.isValid())
        batch.setColor(0, int(text.size()), EditorFormatBatch::Foreground, defaultTextColor_);
    // The default colour was queued over the whole text, words of the styles included, so the
    // styles have to follow it.
    applyAllStyles(text, batch);
    commit(batch);
}

void EditorTextView::setGutterBGColor(const QColor& color)
{
    gutterBGColor_ = color;
    if (lineNumberView_)
        lineNumberView_->update();
}

void EditorTextView::setGutterTextColor(const QColor& color)
{
    gutterTextColor_ = color;
    if (lineNumberView_)
        lineNumberView_->update();
}

// ---- the edit hook

void EditorTextView::_trackText(int position, int charsRemoved, bool* charactersChanged)
{
    // The document counts its closing separator in changes at its end; the copy has none.
    const int oldLength = int(text_.size());
    // characterCount includes the closing separator: a document showing "abc" counts 4, which
    // gives 3.
    const int newLength = std::max(0, document()->characterCount() - 1);
    // Cuts the removed count to what text_ really had. If "ab" becomes "abc" and Qt reports 3
    // characters removed at 0, separator included, removed is 2.
    const int removed = std::max(0, std::min(position + charsRemoved, oldLength) - position);
    // Derived from the two lengths instead of Qt's own count, which may include the separator. In
    // the same example it is 3 - (2 - 2) = 3.
    const int added = newLength - (oldLength - removed);
    *charactersChanged = true;
    // Falls back to reading the whole document when the numbers do not fit together or the
    // insertion is long; fetching more than 4096 characters one by one is not attempted. A format
    // change over a long stretch can land here too, hence the comparison.
    if (position < 0 || position > oldLength || added < 0 || added > 4096) {
        QString now = toPlainText();
        *charactersChanged = now != text_;
        text_ = std::move(now);
        return;
    }
    QString inserted(added, Qt::Uninitialized);
    for (int i = 0; i < added; ++i) {
        const QChar c = document()->characterAt(position + i);
        // As toPlainText has them.
        inserted[i] = c == QChar::ParagraphSeparator || c == QChar::LineSeparator ? QChar(QLatin1Char('\n'))
                      : c == QChar::Nbsp                                          ? QChar(QLatin1Char(' '))
                                                                                  : c;
    }
    // Qt reports a change of formats alone (an undo of a recolouring) as characters replaced.
    if (removed == added && QStringView(text_).mid(position, removed) == inserted) {
        *charactersChanged = false;
        return;
    }
    // Patching in place spares a full copy of the document on ordinary typing. If the length still
    // differs afterwards, the copy is read afresh, since styles and errors use its offsets as
    // document positions.
    text_.replace(position, removed, inserted);
    if (text_.size() != newLength)
        text_ = toPlainText();
}

void EditorTextView::_contentsChange(int position, int charsRemoved, int charsAdded)
{
    if (charsRemoved == 0 && charsAdded == 0)
        return;
    // commit changes formats alone, so text_ stays correct and no range needs recolouring.
    if (isApplyingStyles_)
        return;   // formats only
    bool changed = false;
    _trackText(position, charsRemoved, &changed);
    if (!changed)
        return;
    if (lineNumberView_)
        lineNumberView_->invalidateLineNumbers();
    if (charsAdded <= 0)
        return;   // a pure deletion recolours nothing
    // Joins the changes reported before the next contentsChanged into one range, with -1 meaning
    // none: 3 characters added at 10 and then 1 at 4 give [4, 13).
    editedFrom_ = editedFrom_ < 0 ? position : std::min(editedFrom_, position);
    editedTo_ = std::max(editedTo_, position + charsAdded);
}

void EditorTextView::textStorageDidProcessEditing()
{
    if (editedFrom_ < 0 || isApplyingStyles_)
        return;
    const QString& text = text_;
    int from = editedFrom_, to = editedTo_;
    // The range is taken and cleared before any early return or commit, so it cannot be mixed with
    // the next edit.
    editedFrom_ = editedTo_ = -1;
    if (activeStyles_.isEmpty())
        return;
    const int n = int(text.size());
    // The document's closing separator is counted in insertions at its end.
    to = std::min(to, n);
    if (from < 0 || to <= from || n == 0)
        return;
    // Widens the range to the surrounding white space. A space typed into "foobar" at 3 gives [3,
    // 4), which grows to [0, 7), so both "foo" and "bar" are coloured anew. Listed words with
    // punctuation in them profit as well, being wider than a word run.
    while (from > 0 && !text.at(from - 1).isSpace())
        --from;
    while (to < n && !text.at(to).isSpace())
        ++to;
    EditorFormatBatch batch(document());
    // Letters that no longer form a listed word must lose its colour, so the default goes over the
    // range ahead of the styles.
    if (defaultTextColor_.isValid())
        batch.setColor(from, to - from, EditorFormatBatch::Foreground, defaultTextColor_);
    // An edit can move the lines and characters the errors refer to, so their marks are redone
    // over the whole text. Removing them clears every background, including those of styles, which
    // is why the styles are applied to the whole text here and not just to the range.
    if (!activeErrors_.isEmpty()) {
        removeAllErrorAttributes(n, batch);
        applyAllStyles(text, batch);
        applyAllErrors(text, batch);
    } else {
        applyAllStylesToRange({from, to - from}, text, batch);
    }
    commit(batch);
}

// ---- errors

std::optional<Range> EditorTextView::rangeForError(const EditorTextError* error, const QString& text)
{
    if (!error || text.isEmpty())
        return std::nullopt;
    const std::optional<int> start = lineStart(text, error->lineNumber());
    if (!start)
        return std::nullopt;
    // Added in 64 bits, so that a characterIndex too large for int is compared before it is
    // narrowed.
    const std::int64_t position = std::int64_t(*start) + error->characterIndex();
    // The symbol must begin before the line's end; an index at the line feed itself is refused.
    if (position >= text.size() || position >= lineEnd(text, *start))
        return std::nullopt;
    const int at = int(position);
    if (!QStringView(text).mid(at).startsWith(error->symbol()))
        return std::nullopt;
    return Range{at, int(error->symbol().size())};
}

std::optional<Range> EditorTextView::lineRangeForError(const EditorTextError* error, const QString& text)
{
    if (!error)
        return std::nullopt;
    const std::optional<int> start = lineStart(text, error->lineNumber());
    if (!start)
        return std::nullopt;
    // The line feed is left out, so an empty line gives a range of length 0.
    return Range{*start, lineEnd(text, *start) - *start};
}

void EditorTextView::applyError(const EditorTextError& error, const QString& text, EditorFormatBatch& batch) const
{
    const auto symbol = rangeForError(&error, text);
    const auto line = lineRangeForError(&error, text);
    // Once an edit has removed the symbol or the line, the error is no longer marked in the text,
    // but it stays in activeErrors_ and is marked again when the symbol is back in place. Its
    // octagon and label depend on the line alone.
    if (!symbol || !line)
        return;
    batch.setSingleUnderline(symbol->first, symbol->second);
    batch.setColor(symbol->first, symbol->second, EditorFormatBatch::UnderlineColor, Qt::red);
    batch.setColor(line->first, line->second, EditorFormatBatch::Background, QColor::fromRgbF(1, 0, 0, 0.2f));
}

void EditorTextView::applyAllErrors(const QString& text, EditorFormatBatch& batch) const
{
    for (const ErrorPtr& error : activeErrors_)
        applyError(*error, text, batch);
}

void EditorTextView::removeErrorAttributes(const EditorTextError& error)
{
    const QString& text = text_;
    EditorFormatBatch batch(document());
    // Symbol and line are looked up separately, so the line's background is cleared even if the
    // symbol is no longer there.
    if (const auto symbol = rangeForError(&error, text)) {
        batch.remove(symbol->first, symbol->second, EditorFormatBatch::Underline);
        batch.remove(symbol->first, symbol->second, EditorFormatBatch::UnderlineColor);
    }
    if (const auto line = lineRangeForError(&error, text))
        batch.remove(line->first, line->second, EditorFormatBatch::Background);
    commit(batch);
    viewport()->update();
}

// Clears backgrounds whoever set them, so callers queue the styles again after it.
void EditorTextView::removeAllErrorAttributes(int length, EditorFormatBatch& batch) const
{
    batch.remove(0, length, EditorFormatBatch::Underline);
    batch.remove(0, length, EditorFormatBatch::UnderlineColor);
    batch.remove(0, length, EditorFormatBatch::Background);
}

void EditorTextView::setErrors(const QList<ErrorPtr>& errors)
{
    const QString& text = text_;
    EditorFormatBatch batch(document());
    // The order matters: the removal takes the styles' backgrounds along, the styles bring them
    // back, and the new errors come last.
    removeAllErrorAttributes(int(text.size()), batch);
    applyAllStyles(text, batch);
    activeErrors_.clear();
    // Null entries are dropped here and in addError, so the loops over activeErrors_ can
    // dereference without a test.
    for (const ErrorPtr& error : errors)
        if (error)
            activeErrors_.append(error);
    applyAllErrors(text, batch);
    commit(batch);
    viewport()->update();
    updateErrorTrackingAreas();
}

void EditorTextView::addError(const ErrorPtr& error)
{
    if (!error)
        return;
    activeErrors_.append(error);
    EditorFormatBatch batch(document());
    applyError(*error, text_, batch);
    commit(batch);
    viewport()->update();
    updateErrorTrackingAreas();
}

void EditorTextView::removeError(const ErrorPtr& error)
{
    if (!error)
        return;
    // Compares by value, so an equal error built anew by the caller will do. Only the first match
    // goes; an error added twice needs two calls.
    const auto it = std::find_if(activeErrors_.begin(), activeErrors_.end(),
                                 [&](const ErrorPtr& e) { return e->isEqual(*error); });
    if (it == activeErrors_.end())
        return;
    const ErrorPtr found = *it;
    removeErrorAttributes(*found);
    activeErrors_.erase(it);
    updateErrorTrackingAreas();
}

void EditorTextView::clearErrors()
{
    const QString& text = text_;
    EditorFormatBatch batch(document());
    removeAllErrorAttributes(int(text.size()), batch);
    // Brings back the style backgrounds that the removal cleared together with those of the
    // errors.
    applyAllStyles(text, batch);
    commit(batch);
    viewport()->update();
    activeErrors_.clear();
    updateErrorTrackingAreas();
}

// ---- annotations and tool tips

std::optional<std::pair<QRectF, QRectF>> EditorTextView::lastLineRectsForError(const EditorTextError& error,
                                                                               const QString& text) const
{
    const auto line = lineRangeForError(&error, text);
    // An empty line has no last character to place a marker behind, so it gets no octagon, label
    // or tip.
    if (!line || line->second <= 0)
        return std::nullopt;
    // A wrapped line fills several rows; its last character picks the lowest one. For a line {6,
    // 5} that is position 10.
    const int last = line->first + line->second - 1;
    const QTextBlock block = document()->findBlock(last);
    const QTextLayout* layout = block.isValid() ? block.layout() : nullptr;
    if (!layout || layout->lineCount() == 0)
        return std::nullopt;
    // QTextLayout counts positions from the start of its block, not of the document.
    const QTextLine row = layout->lineForTextPosition(last - block.position());
    if (!row.isValid())
        return std::nullopt;
    // Turns layout coordinates into viewport coordinates by taking off the scroll offsets, so the
    // results hold only until the next scroll or layout change.
    const QPointF origin = layout->position() - QPointF(horizontalScrollBar()->value(), verticalScrollBar()->value());
    const QRectF r = row.rect().translated(origin);
    if (r.isEmpty())
        return std::nullopt;
    // First the whole row, which gives the height and the area to test, then the part its text
    // really fills, whose right edge is where the marker starts.
    return std::pair{r, row.naturalTextRect().translated(origin)};
}

// Returns the text unchanged if it fits, otherwise its longest fitting beginning with "..." added.
// An empty text, or room for not even one character, gives just "...", which may itself be wider
// than the room.
QString EditorTextView::truncatedLabel(const QString& text, qreal room, const QFontMetricsF& metrics)
{
    if (!text.isEmpty() && metrics.horizontalAdvance(text) <= room)
        return text;
    const QString ellipsis = QStringLiteral("...");
    const qreal textRoom = room - metrics.horizontalAdvance(ellipsis);
    qsizetype low = 0, high = text.size();
    // Binary search in which `low` characters are known to fit, or are 0. With ten characters 7
    // wide, a room of 50 and an ellipsis of 21, 29 is left: 5 is too wide, then 2, 3 and 4 fit,
    // giving four characters and "...".
    while (low < high) {
        // Rounding up is needed for the loop to end: with low 3 and high 4, rounding down would
        // probe 3 again and again.
        const qsizetype probe = (low + high + 1) / 2;
        if (metrics.horizontalAdvance(text.left(probe)) <= textRoom)
            low = probe;
        else
            high = probe - 1;
    }
    return low > 0 ? text.left(low) + ellipsis : ellipsis;
}

// Computes octagon and label for the errors whose row meets the rectangle, in viewport
// coordinates, without drawing anything.
QList<EditorTextView::ErrorAnnotation> EditorTextView::errorAnnotationsInRect(const QRectF& rect) const
{
    QList<ErrorAnnotation> annotations;
    const QString& text = text_;
    if (activeErrors_.isEmpty() || text.isEmpty())
        return annotations;
    const QFontMetricsF metrics(labelFontFor(font()));
    const qreal inset = document()->documentMargin();
    for (const ErrorPtr& error : activeErrors_) {
        const auto rects = lastLineRectsForError(*error, text);
        if (!rects || !rects->first.intersects(rect))
            continue;
        const auto& [r, used] = *rects;
        ErrorAnnotation a;
        a.error = error;
        const qreal x0 = used.right() + 8, yt = r.top(), h = r.height();
        // The octagon is 2 less than the row's height, held between 8 and 14: a row of 12 gives
        // 10, one of 30 gives 14 and one of 9 gives 8.
        const qreal d = std::max<qreal>(8, std::min<qreal>(h - 2, 14));
        const QPointF centre(x0 + d / 2, yt + h / 2);
        for (int k = 0; k < 8; ++k) {
            // Starting half a step back, at -22.5 degrees, gives the octagon flat sides at the
            // top, bottom, left and right instead of corners.
            const double angle = (k * 45.0 - 22.5) * std::numbers::pi / 180.0;
            a.marker << centre + QPointF(std::cos(angle), std::sin(angle)) * (d / 2);
        }
        const qreal xt = x0 + d + 4;
        // With a viewport 400 wide, text ending at 200, an octagon of 14 and a margin of 4, the
        // label starts at 226 and has 400 - 226 - 8 - 4 = 162. Below 50 there is no label;
        // labelRect stays empty and only the octagon is drawn.
        const qreal room = viewport()->width() - xt - 8 - inset;
        if (room >= 50) {
            a.label = truncatedLabel(error->errorDescription(), room, metrics);
            const qreal tw = metrics.horizontalAdvance(a.label), th = metrics.height();
            const qreal y = yt + (h - th) / 2;
            // The box is 8 wider and 2 higher than the text; drawErrorDescriptionsInRect takes the
            // same 4 and 1 off each side again, so the two must change together.
            a.labelRect = QRectF(xt, y - 1, tw + 8, th + 2);
        }
        annotations.append(a);
    }
    return annotations;
}

void EditorTextView::drawErrorDescriptionsInRect(const QRectF& rect)
{
    const QList<ErrorAnnotation> annotations = errorAnnotationsInRect(rect);
    if (annotations.isEmpty())
        return;
    // A painter on the viewport works only during its paint event, so this must be called from
    // paintEvent.
    QPainter painter(viewport());
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setFont(labelFontFor(font()));
    for (const ErrorAnnotation& a : annotations) {
        painter.setPen(QPen(Qt::white, 1));
        painter.setBrush(Qt::red);
        painter.drawPolygon(a.marker);
        if (a.labelRect.isEmpty())
            continue;
        QPainterPath path;
        path.addRoundedRect(a.labelRect, 3, 3);
        painter.fillPath(path, QColor::fromRgbF(1, 0, 0, 0.8f));
        painter.setPen(Qt::white);
        const QRectF textRect = a.labelRect.adjusted(4, 1, -4, -1);
        painter.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, a.label);
    }
}

QList<std::pair<QRectF, EditorTextView::ErrorPtr>> EditorTextView::errorToolTipRects() const
{
    QList<std::pair<QRectF, ErrorPtr>> tips;
    const QString& text = text_;
    if (activeErrors_.isEmpty() || text.isEmpty())
        return tips;
    const qreal inset = document()->documentMargin();
    for (const ErrorPtr& error : activeErrors_) {
        const auto rects = lastLineRectsForError(*error, text);
        if (!rects)
            continue;
        // The tip area starts at the octagon and runs to the right margin, so it covers the label
        // too and exists even where there was no room for one. It uses the same gap of 8 as
        // errorAnnotationsInRect.
        const qreal x = rects->second.right() + 8;
        const QRectF tip(x, rects->first.top(), viewport()->width() - x - inset, rects->first.height());
        if (tip.width() > 0 && tip.height() > 0)
            tips.append({tip, error});
    }
    return tips;
}

QString EditorTextView::stringForToolTip(const EditorTextError* error)
{
    return error ? error->errorDescription() : QString();
}

void EditorTextView::updateErrorTrackingAreas()
{
    // The tip areas follow the text and are found when a tip is asked for; the one on show may be stale.
    if (tipShown_ && QToolTip::isVisible())
        QToolTip::hideText();
    tipShown_ = false;
}

bool EditorTextView::viewportEvent(QEvent* event)
{
    if (event->type() == QEvent::ToolTip) {
        const auto* help = static_cast<QHelpEvent*>(event);
        // Areas are computed from the present layout, so scrolling and edits need no bookkeeping.
        // When areas coincide, as for two errors on one line, the error listed first gives the
        // tip.
        for (const auto& [rect, error] : errorToolTipRects()) {
            if (rect.contains(help->pos())) {
                // Qt hides the tip once the mouse leaves the given rectangle. The text is the full
                // description, even where the label was shortened.
                QToolTip::showText(help->globalPos(), stringForToolTip(error.get()), viewport(), rect.toAlignedRect());
                tipShown_ = true;
                return true;
            }
        }
        // The mouse rests outside the error areas: the editor's own tip goes, and the event is
        // passed on to QTextEdit.
        if (tipShown_) {
            QToolTip::hideText();
            tipShown_ = false;
        }
    }
    return QTextEdit::viewportEvent(event);
}

void EditorTextView::paintEvent(QPaintEvent* event)
{
    // The text is painted first, so that octagons and labels lie on top of it.
    QTextEdit::paintEvent(event);
    drawErrorDescriptionsInRect(event->rect());
}
