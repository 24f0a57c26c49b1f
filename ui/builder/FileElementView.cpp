/*
 * Shows an element's text in an editable text view under a row of buttons and pop-ups, and passes
 * what the user does back to the element. Text flows in through fileElementTextChanged and edits
 * flow out when the text view loses focus. Highlights take a longer way: a request schedules a
 * paint, the paint finds the element's pending update, and a zero-delay timer then applies the
 * formats outside the paint. settingText_ spans the view's own changes to the document, so that
 * they are not mistaken for typing. Most entry points first check that the element still exists
 * and is not deleted.
 */
#include "ui/builder/FileElementView.h"

#include "platform/foundation/PLLog.h"
#include "ui/builder/ElementViewParts.h"
#include "ui/builder/FileElementInsp.h"
#include "ui/controls/PLButton.h"
#include "ui/controls/PLPopUpButton.h"
#include "ui/controls/editor/PLNSTextView.h"
#include "ui/controls/theme/FormatSupplier.h"
#include "ui/items/button/ButtonUIObject.h"
#include "ui/items/popup/PopUpButtonUIObject.h"

#include <QFontDatabase>
#include <QPainter>
#include <QPointer>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTimer>

#include <algorithm>

// The text view's reports, forwarded to the element.
class FileElementView::TextEvents : public PLTextViewDelegate {
public:
    explicit TextEvents(FileElementView* view) : view_(view) {}
    void textViewEnterKeyPressed(QTextEdit* text) override
    {
        if (auto e = element())
            e->textViewEnterKeyPressed(text->toPlainText());
    }
    void textViewClicked(QTextEdit*) override
    {
        if (auto e = element())
            e->textViewClicked();
    }
    void textViewDoubleClicked(QTextEdit* text) override
    {
        // Passes the start of the selection, not the caret: with characters 4 to 9 selected, the
        // element gets 4.
        if (auto e = element())
            e->textViewDoubleClicked(text->textCursor().selectionStart());
    }

private:
    // Null once the view is gone or its element is deleted, so late reports from the text view are
    // dropped.
    std::shared_ptr<FileElement> element() const
    {
        const auto e = view_ ? view_->element() : nullptr;
        return e && !e->deleted() ? e : nullptr;
    }
    QPointer<FileElementView> view_;
};

namespace {
// A themed control bound to the element's item: the element, not the control, gets the action.
template <class Control, class Item>
Control* boundControl(const std::shared_ptr<Item>& item, QWidget* parent)
{
    auto* c = new Control(parent);
    c->setMinimumHeight(0);   // the element's row is 15 points high
    // Each control type has only its own delete method, so the choice must be made at compile
    // time. The control's local item goes before the element's item is attached.
    if constexpr (std::is_same_v<Control, PLButton>)
        c->deleteLocalButtonUIObject();
    else
        c->deleteLocalPopUpButtonUIObject();
    if (item) {
        item->addView(c);
        item->setObjToPassWithTarget(nullptr);
    }
    return c;
}

// For location 5 and length 3 the anchor is set at 5 and the cursor moves to 8, which formats
// characters 5, 6 and 7. setCharFormat replaces the old format instead of merging, so callers pass
// a complete one.
void applyFormat(QTextDocument* doc, PLStringRange range, const QTextCharFormat& format)
{
    if (range.length <= 0)
        return;
    QTextCursor cursor(doc);
    cursor.setPosition(int(range.location));
    cursor.setPosition(int(range.location + range.length), QTextCursor::KeepAnchor);
    cursor.setCharFormat(format);
}
} // namespace

FileElementView::FileElementView(const std::shared_ptr<FileElement>& element, QWidget* parent)
    : ElementBoxView(element, parent)
    , element_(element)
    , handle_(static_cast<FileElementViewProtocol*>(this), [](FileElementViewProtocol*) {})
    , textEvents_(std::make_shared<TextEvents>(this))
{
    QWidget* content = contentView();
    if (!content) {
        // Leaves the controls null and the element without this view; the later methods check for
        // the missing text view.
        PLLog("\t\terr: contentView nil in %s", __func__);
        return;
    }
    back_ = boundControl<PLButton>(element_ ? element_->parseBackButton() : nullptr, content);
    forward_ = boundControl<PLButton>(element_ ? element_->parseFwdButton() : nullptr, content);
    loopMode_ = boundControl<PLPopUpButton>(element_ ? element_->loopModePopUpButton() : nullptr, content);
    parseMode_ = boundControl<PLPopUpButton>(element_ ? element_->parseModePopUpButton() : nullptr, content);

    textView_ = new PLNSTextView(content);
    textView_->setAcceptRichText(false);
    textView_->setLineWrapMode(QTextEdit::WidgetWidth);
    textView_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    textView_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    textView_->verticalScrollBar()->setAttribute(Qt::WA_MacSmallSize);
    textView_->setToolTip(QString::fromLatin1(FileElement::kTextViewToolTip));
    textView_->setDelegate(textEvents_);
    // Brings the text view's focus-out events to eventFilter, where an edit ends.
    textView_->installEventFilter(this);
    QObject::connect(textView_, &QTextEdit::textChanged, this, [this] {
        // The first change the user makes starts an edit; our own changes do not.
        if (settingText_ || !element_ || element_->deleted() || element_->isBeingEdited())
            return;
        // Without focus the change did not come from typing. Once the edit has begun,
        // isBeingEdited turns further changes away above.
        if (textView_->hasFocus())
            element_->textDidBeginEditing();
    });
    if (element_) {
        // The text is filled in before the element learns of the view.
        fileElementTextChanged(element_.get());
        element_->setTextView(handle_);
    }
    repositionElements();
}

FileElementView::~FileElementView()
{
    // The text view is still alive at this point, so the filter is taken off before this object
    // goes.
    if (textView_)
        textView_->removeEventFilter(this);
}

// ---- the element's requests

void FileElementView::fileElementTextChanged(FileElement* element)
{
    (void)element;
    if (!element_ || element_->deleted() || !textView_)
        return;
    const QString text = element_->shownText();
    // setPlainText resets the caret and the undo history, so equal text is left alone.
    if (textView_->toPlainText() != text) {
        settingText_ = true;
        textView_->setPlainText(text);
        settingText_ = false;
    }
    update();
}

void FileElementView::fileElementNeedsHighlightUpdate(FileElement* element)
{
    (void)element;
    update();
}

void FileElementView::elementBoxNeedsDisplay(ElementBox* box)
{
    ElementBoxView::elementBoxNeedsDisplay(box);
    repositionElements();
    refreshVisibilityCache();
}

// ---- layout

void FileElementView::repositionElements()
{
    if (!element_ || element_->deleted() || !contentView() || !textView_)
        return;
    const QSizeF size = contentView()->size();
    // Remembered so that resizeEvent and paintEvent can tell whether the layout still fits the
    // content.
    lastRenderedSize_ = size;
    const FileElement::Layout l = FileElement::layoutForContentSize(size);
    const double h = size.height();
    ElementViewParts::place(back_, l.back, h);
    ElementViewParts::place(forward_, l.forward, h);
    ElementViewParts::place(loopMode_, l.loopMode, h);
    ElementViewParts::place(parseMode_, l.parseMode, h);
    ElementViewParts::place(textView_, l.scroll, h);
}

void FileElementView::resizeEvent(QResizeEvent* event)
{
    ElementBoxView::resizeEvent(event);
    if (contentView() && QSizeF(contentView()->size()) != lastRenderedSize_)
        repositionElements();
    refreshVisibilityCache();
}

// ---- drawing and highlights

void FileElementView::paintEvent(QPaintEvent* event)
{
    ElementBoxView::paintEvent(event);
    if (!element_ || element_->deleted() || !contentView())
        return;
    FormatSupplier* supplier = nearestFormatSupplier(this);
    // The nearest supplier gives the background colour; without one the base class's drawing stays
    // as it is.
    if (supplier) {
        QPainter painter(this);
        painter.fillRect(contentView()->geometry(), supplier->bgColor());
    }
    if (QSizeF(contentView()->size()) != lastRenderedSize_)
        repositionElements();
    refreshVisibilityCache();
    // The supplier is tested first, so the pending update is not taken while there is no theme to
    // apply it with.
    if (supplier && element_->takeNeedsTextHighlightUpdate()) {
        // Not from inside a paint: the formats change the text view.
        QPointer<FileElementView> self(this);
        QTimer::singleShot(0, this, [self] {
            if (self)
                self->updateTextHighlights();
        });
    }
}

void FileElementView::updateTextHighlights()
{
    if (!element_ || element_->deleted() || !textView_)
        return;
    FormatSupplier* supplier = nearestFormatSupplier(this);
    const QVariantMap tableAttribs = supplier ? supplier->tableAttribs() : QVariantMap();
    const QVariant textAttribsValue = tableAttribs.value(QString::fromLatin1(ThemeKeys::kTextAttribs));
    // This and the later checks come before the document is touched, so missing theme values leave
    // the existing formats in place. Only the font has a fallback, the system font at 11 points.
    if (textAttribsValue.typeId() != QMetaType::QVariantMap) {
        PLLog("err: updateTextHighlights: textAttribs was NIL");
        return;
    }
    const QVariantMap textAttribs = textAttribsValue.toMap();
    QFont font;
    const QVariant fontValue = textAttribs.value(QString::fromLatin1(ThemeKeys::kFont));
    if (fontValue.typeId() == QMetaType::QFont) {
        font = fontValue.value<QFont>();
    } else {
        PLLog("err: updateTextHighlights: theFont was NIL");
        font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
        font.setPointSizeF(11);
    }
    QTextDocument* doc = textView_->document();
    // Counted in UTF-16 units, the same units that QTextCursor positions use.
    const qsizetype length = textView_->toPlainText().size();
    if (length == 0)
        return;
    const QVariant fg = textAttribs.value(QString::fromLatin1(ThemeKeys::kColor));
    const QVariant bg = tableAttribs.value(QString::fromLatin1(ThemeKeys::kFill));
    if (fg.typeId() != QMetaType::QColor || bg.typeId() != QMetaType::QColor) {
        PLLog("err: updateTextHighlights: tmpArray count wrong");
        return;
    }
    QTextCharFormat base;
    base.setForeground(fg.value<QColor>());
    base.setBackground(bg.value<QColor>());
    base.setFontUnderline(false);
    base.setFont(font);

    // Qt emits textChanged for format changes too, so without this flag highlighting a focused
    // text view would start an edit.
    settingText_ = true;
    textView_->setCurrentCharFormat(base);
    // Resets the whole text first, which wipes the previous highlights. The piece on deck follows
    // and the current piece comes last, so the current one wins where the two overlap.
    applyFormat(doc, {0, length}, base);
    const FileElement::TextHighlights h = element_->textHighlights(length);
    if (h.onDeck) {
        QTextCharFormat deck = base;
        deck.setForeground(Qt::black);
        deck.setBackground(QColor::fromRgbF(0.75f, 0.75f, 0.0f, 1.0f));
        deck.setFontUnderline(true);
        applyFormat(doc, *h.onDeck, deck);
    }
    QTextCharFormat current = base;
    current.setForeground(Qt::white);
    current.setBackground(Qt::darkGray);
    current.setFontUnderline(true);
    applyFormat(doc, h.current, current);
    settingText_ = false;

    // While the user types, the view must not jump away from the caret.
    if (!element_->isBeingEdited())
        scrollToCurrentLine();
}

void FileElementView::scrollToCurrentLine()
{
    if (!element_ || element_->deleted() || !textView_)
        return;
    const qsizetype length = textView_->toPlainText().size();
    // The parser's range may not fit the text shown now, so it is clamped to that length before a
    // cursor is placed.
    const PLStringRange r = FileElement::clampRange(element_->stringParser()->currentRange(), length);
    if (r.length <= 0)
        return;
    // Moves only the view, not the user's selection.
    QTextCursor cursor(textView_->document());
    cursor.setPosition(int(r.location));
    // cursorRect is relative to the viewport, so adding the bar's value gives the place in the
    // document. With a viewport 100 high, the bar at 40 and the line at 150, the document place is
    // 190 and the bar moves to 190 - 50 = 140, putting the line's top in the middle.
    const QRect place = textView_->cursorRect(cursor);
    QScrollBar* bar = textView_->verticalScrollBar();
    const int top = place.top() + bar->value();
    const int visible = textView_->viewport()->height();
    if (place.top() < 0 || place.bottom() > visible)
        bar->setValue(std::max(0, top - visible / 2));
}

// ---- editing

bool FileElementView::eventFilter(QObject* watched, QEvent* event)
{
    // The edit ends with the text as it stands. The event itself goes on to the base class, so
    // normal focus handling still happens.
    if (watched == textView_ && event->type() == QEvent::FocusOut && element_ && !element_->deleted()
        && element_->isBeingEdited())
        element_->textDidEndEditing(textView_->toPlainText());
    return ElementBoxView::eventFilter(watched, event);
}

// ---- visibility cache

void FileElementView::refreshVisibilityCache()
{
    if (!element_ || element_->deleted())
        return;
    QWidget* w = window();
    const bool inWindow = w && w->isVisible();
    // isVisible is also false when a parent is hidden. A hidden view in a visible window is thus
    // reported as in a window, hidden, and with an empty rectangle.
    element_->setVisibilityCache(inWindow, !isVisible(), isVisible() ? QRectF(visibleRegion().boundingRect()) : QRectF());
}

void FileElementView::showEvent(QShowEvent* event)
{
    ElementBoxView::showEvent(event);
    refreshVisibilityCache();
}

void FileElementView::hideEvent(QHideEvent* event)
{
    ElementBoxView::hideEvent(event);
    refreshVisibilityCache();
}

void FileElementView::moveEvent(QMoveEvent* event)
{
    ElementBoxView::moveEvent(event);
    refreshVisibilityCache();
}

void registerFileElementViews()
{
    // The inspector is registered before the views, so it exists by the time a view made through
    // the registry can report a click.
    registerFileElementInspector();
    ElementViewParts::registerView<FileElement, FileElementView>();
}
