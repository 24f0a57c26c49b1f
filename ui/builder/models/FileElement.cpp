/*
 * Steps through a text piece by piece and sends the current piece out. New text comes from
 * setContentsFromString(), the text view or the string controller and reaches the parser through
 * _giveTextToParser(); bang() then publishes the piece to the controller's senders, the delegate
 * and the view. Button and pop-up actions hop to main, change the parser there and call bang()
 * too. stateLock_ guards the shown text, the on-deck range, the visible rectangle and the view
 * pointer, while the flags beside them are atomic. An object is ready only after create() has run
 * generalInit().
 */
#include "ui/builder/models/FileElement.h"

#include "platform/foundation/MainThread.h"
#include "ui/builder/models/ElementParts.h"
#include "ui/items/button/ButtonUIObject.h"
#include "ui/items/popup/PopUpButtonUIObject.h"

#include <limits>

namespace {
const QString kBackKey = QStringLiteral("bck");
const QString kForwardKey = QStringLiteral("fwd");
const QString kLoopModeKey = QStringLiteral("LMde");
const QString kParseModeKey = QStringLiteral("ParsMdeB");
const QString kTextIOKey = QStringLiteral("TextIO");

std::shared_ptr<ButtonUIObject> makeButton(const QString& title)
{
    auto b = ButtonUIObject::create();
    b->setButtonType(0);
    b->setTitle(title);
    b->setTitle2(title);
    return b;
}

std::shared_ptr<PopUpButtonUIObject> makePopUp(const QStringList& titles)
{
    auto p = PopUpButtonUIObject::create();
    for (const QString& t : titles)
        p->addItemWithTitle(t);
    return p;
}
} // namespace

std::shared_ptr<FileElement> FileElement::create(const QRectF& frame)
{
    // generalInit() needs weak_from_this() and shared_from_this(), which work only once a
    // shared_ptr owns the object, so it cannot run in the constructor.
    std::shared_ptr<FileElement> e(new FileElement(frame));
    e->generalInit();
    return e;
}

FileElement::FileElement(const QRectF& frame)
    : ElementBox(frame)
    , stringParser_(std::make_unique<PLStringParser>())
{
}

FileElement::~FileElement()
{
    // Names this class's version outright, since a destructor does not dispatch to a more derived
    // one. After an earlier prepareToBeDeleted() there is nothing left to do.
    if (!deleted())
        FileElement::prepareToBeDeleted();
}

void FileElement::generalInit()
{
    ElementBox::generalInit();
    stringParser_->setParseMode(PLStringParser::ParseByWord);

    // The element owns the buttons and pop-ups that hold these actions, so a strong pointer here
    // would form a cycle and keep it alive.
    std::weak_ptr<ElementBox> weak = weak_from_this();
    const auto action = [weak](void (FileElement::*used)()) {
        return [weak, used](const std::shared_ptr<MirxObject>&, const PLUISender&) {
            if (auto b = weak.lock())
                (static_cast<FileElement*>(b.get())->*used)();
        };
    };
    parseBackButton_ = makeButton(QStringLiteral("prev"));
    parseBackButton_->setAction(action(&FileElement::parseBackButtonUsed));
    parseFwdButton_ = makeButton(QStringLiteral("next"));
    parseFwdButton_->setAction(action(&FileElement::parseFwdButtonUsed));
    // Titles stand in the order of the parser's mode values, because the selected index is passed
    // on as the mode and the mode picks the index. The first selection comes before setAction(),
    // so it cannot run the action.
    loopModePopUpButton_ = makePopUp({QStringLiteral("no loop"), QStringLiteral("loop")});
    loopModePopUpButton_->selectItemAtIndex(stringParser_->loopMode(), false);
    loopModePopUpButton_->setAction(action(&FileElement::loopModePopUpButtonUsed));
    parseModePopUpButton_ = makePopUp({QStringLiteral("character"), QStringLiteral("word"), QStringLiteral("sentence"),
                                       QStringLiteral("line end")});
    parseModePopUpButton_->selectItemAtIndex(stringParser_->parseMode(), false);
    parseModePopUpButton_->setAction(action(&FileElement::parseModePopUpButtonUsed));

    stringIOController_ = FileElementIOController::create();
    stringIOController_->setUIItemDescription(QStringLiteral("Text Input"));
    stringIOController_->setDelegate(std::static_pointer_cast<FileElement>(shared_from_this()));

    // Comes last, since the bang() it leads to outputs through the controller made above.
    setContentsFromString(QString::fromLatin1(kDefaultText));
}

QString FileElement::description() const
{
    return QStringLiteral("<FileElement %1>").arg(key());
}

void FileElement::prepareToBeDeleted()
{
    if (deleted())
        return;
    for (const auto& b : {parseBackButton_, parseFwdButton_})
        if (b)
            b->prepareToBeDeleted();
    for (const auto& p : {loopModePopUpButton_, parseModePopUpButton_})
        if (p)
            p->prepareToBeDeleted();
    if (stringIOController_)
        stringIOController_->prepareToBeDeleted();
    {
        std::lock_guard<std::mutex> lock(stateLock_);
        textView_.reset();
    }
    ElementBox::prepareToBeDeleted();
}

void FileElement::_onMain(std::function<void(FileElement&)> fn)
{
    std::weak_ptr<ElementBox> weak = weak_from_this();
    runOnMain(
        [weak, fn = std::move(fn)] {
            // The element may go away or be marked deleted between the call and its turn on main,
            // so both are checked here and such work is dropped.
            const auto b = weak.lock();
            if (b && !b->deleted())
                fn(static_cast<FileElement&>(*b));
        },
        true);
}

void FileElement::_tellView(bool textChanged)
{
    std::shared_ptr<FileElementViewProtocol> view;
    {
        // Only the copy is taken under the lock. A view may call back into shownText() or
        // onDeckRange(), which lock the same non-recursive mutex and would deadlock if it were
        // still held.
        std::lock_guard<std::mutex> lock(stateLock_);
        view = textView_.lock();
    }
    if (!view)
        return;
    if (textChanged)
        view->fileElementTextChanged(this);
    view->fileElementNeedsHighlightUpdate(this);
}

void FileElement::_tellDelegate()
{
    if (auto d = delegateAs<FileElementDelegate>())
        d->fileElementUsed(this);
}

// ---- text

void FileElement::setContentsFromString(const QString& string)
{
    if (deleted())
        return;
    const QString text = string.isNull() ? QStringLiteral("") : string;
    // The view hears of the new text before bang() asks it to update highlights that belong to
    // that text.
    _onMain([text](FileElement& e) {
        e._giveTextToParser(text);
        e._tellView(true);
        e.bang();
    });
}

void FileElement::_giveTextToParser(const QString& text)
{
    {
        std::lock_guard<std::mutex> lock(stateLock_);
        shownText_ = text;
    }
    stringParser_->setOriginalString(text);
    // The parser keeps its last piece for an empty text; nothing of a text that is gone may be
    // published.
    if (text.isEmpty())
        stringParser_->setCurrentString(QStringLiteral(""));
}

QString FileElement::fileString() const
{
    if (deleted())
        return QString();
    // The shown text is set with the parser's every time, and readable off main.
    return shownText();
}

QString FileElement::currentString() const
{
    if (deleted())
        return QString();
    return stringParser_->currentString();
}

QString FileElement::shownText() const
{
    std::lock_guard<std::mutex> lock(stateLock_);
    return shownText_;
}

// Sends the current piece on the caller's thread, then tells the delegate, and leaves the view to
// main through _onMain(). It does not move the parser, so calling it again repeats the same piece.
void FileElement::bang()
{
    if (deleted())
        return;
    const QString piece = stringParser_->currentString();
    if (stringIOController_)
        stringIOController_->outputStringToSenders(piece);
    _tellDelegate();
    needsTextHighlightUpdate_.store(true);
    _onMain([](FileElement& e) { e._tellView(false); });
}

// ---- parts

std::shared_ptr<ButtonUIObject> FileElement::parseBackButton() const
{
    // Null once deleted, as for the other three parts, so a caller must check before use.
    return deleted() ? nullptr : parseBackButton_;
}

std::shared_ptr<ButtonUIObject> FileElement::parseFwdButton() const
{
    return deleted() ? nullptr : parseFwdButton_;
}

std::shared_ptr<PopUpButtonUIObject> FileElement::loopModePopUpButton() const
{
    return deleted() ? nullptr : loopModePopUpButton_;
}

std::shared_ptr<PopUpButtonUIObject> FileElement::parseModePopUpButton() const
{
    return deleted() ? nullptr : parseModePopUpButton_;
}

// ---- control actions: hosts press the buttons from their own threads, and the parser changes
// on main only.

void FileElement::parseFwdButtonUsed()
{
    if (deleted())
        return;
    _onMain([](FileElement& e) {
        // The exchange uses up a double-clicked range: the first press makes it current, say {12,
        // 1}, and the next press steps on from there by one piece.
        if (e.textOnDeckFlag_.exchange(false))
            e.stringParser_->setCurrentRange(e.onDeckRange());
        else
            e.stringParser_->parseBy(1);
        e.bang();
    });
}

void FileElement::parseBackButtonUsed()
{
    if (deleted())
        return;
    _onMain([](FileElement& e) {
        // An on-deck range stays waiting here; the forward button is what takes it.
        e.stringParser_->parseBy(-1);
        e.bang();
    });
}

void FileElement::parseModePopUpButtonUsed()
{
    if (deleted())
        return;
    _onMain([](FileElement& e) {
        // A cleared selection (-1) is no mode: the parser keeps its own.
        const qint64 index = e.parseModePopUpButton_->indexOfSelectedItem();
        if (index >= PLStringParser::ParseByCharacter && index <= PLStringParser::ParseByLine)
            e.stringParser_->setParseMode(index);
        // Runs for a rejected index too. The delegate is told twice, once from bang() and once
        // from paramSnapUpdated().
        e.bang();
        e.paramSnapUpdated();
    });
}

void FileElement::loopModePopUpButtonUsed()
{
    if (deleted())
        return;
    _onMain([](FileElement& e) {
        const qint64 index = e.loopModePopUpButton_->indexOfSelectedItem();
        if (index == PLStringParser::NoLoop || index == PLStringParser::Loop)
            e.stringParser_->setLoopMode(index);
        e.bang();
        e.paramSnapUpdated();
    });
}

// ---- text view events

void FileElement::textViewClicked()
{
    inspectUnderlyingItem();
}

void FileElement::textViewDoubleClicked(qint64 selectionLocation)
{
    if (deleted())
        return;
    const PLStringParser& p = *stringParser_;
    // Character mode keeps this one-character range; the other modes widen it to the word,
    // sentence or line around the click. Nothing is output yet: the range waits for
    // parseFwdButtonUsed().
    PLStringRange picked{selectionLocation, 1};
    switch (p.parseMode()) {
    case PLStringParser::ParseByWord: picked = p.findWordAround(selectionLocation); break;
    case PLStringParser::ParseBySentence: picked = p.findSentenceAround(selectionLocation); break;
    case PLStringParser::ParseByLine: picked = p.findLineAround(selectionLocation); break;
    default: break;
    }
    {
        std::lock_guard<std::mutex> lock(stateLock_);
        onDeckRange_ = picked;
    }
    // Raised after the range is stored, so a thread that sees the flag also finds the new range.
    textOnDeckFlag_.store(true);
    needsTextHighlightUpdate_.store(true);
    _tellView(false);
}

void FileElement::textViewEnterKeyPressed(const QString& text)
{
    if (deleted())
        return;
    _giveTextToParser(text);
    bang();
}

void FileElement::textDidBeginEditing()
{
    isBeingEdited_.store(true);
}

void FileElement::textDidEndEditing(const QString& text)
{
    // Cleared ahead of the return below, so editing ends for a deleted element or unchanged text
    // as well. The comparison avoids a second output when editing ends after Enter has already
    // passed on the same text.
    isBeingEdited_.store(false);
    if (deleted() || text == stringParser_->originalString())
        return;
    _giveTextToParser(text);
    bang();
}

PLStringRange FileElement::onDeckRange() const
{
    std::lock_guard<std::mutex> lock(stateLock_);
    return onDeckRange_;
}

// ---- highlights

PLStringRange FileElement::clampRange(PLStringRange range, qsizetype textLength)
{
    // The largest possible location moves to the start and keeps its length: in 10 characters
    // {max, 3} becomes {0, 3}.
    if (range.location == std::numeric_limits<qsizetype>::max())
        range.location = 0;
    if (range.location < 0)
        range.location = 0;
    if (range.length < 0)
        range.length = 0;
    // A range starting at or past the end keeps its location and loses its length: {12, 3} in 10
    // characters becomes {12, 0}.
    if (range.location >= textLength)
        return {range.location, 0};
    // Comparing with the room left avoids adding location and length, which could overflow; {8, 5}
    // in 10 characters becomes {8, 2}.
    if (range.length > textLength - range.location)
        range.length = textLength - range.location;
    return range;
}

FileElement::TextHighlights FileElement::textHighlights(qsizetype textLength) const
{
    TextHighlights h;
    h.current = clampRange(stringParser_->currentRange(), textLength);
    if (textOnDeckFlag_.load())
        h.onDeck = clampRange(onDeckRange(), textLength);
    return h;
}

// ---- layout

FileElement::Layout FileElement::layoutForContentSize(const QSizeF& size)
{
    // The controls share one row 15 high at y h - 16, and the scroll area ends 2 short of it. For
    // 200 by 100 the row is at y 84, parseMode is 90 wide and the scroll area 82 high.
    const double w = size.width();
    const double h = size.height();
    Layout l;
    l.back = QRectF(0, h - 16, 26, 15);
    l.forward = QRectF(27, h - 16, 26, 15);
    l.loopMode = QRectF(56, h - 16, 52, 15);
    l.parseMode = QRectF(110, h - 16, std::max(0.0, w - 110), 15);
    l.scroll = QRectF(0, 0, w, std::max(0.0, h - 18));
    return l;
}

void FileElement::setFrameSize(const QSizeF& size)
{
    ElementBox::setFrameSize(size);
}

// ---- visibility cache

void FileElement::setVisibilityCache(bool inWindow, bool hidden, const QRectF& visibleRect)
{
    // Copies of the view's state let hasVisibleView() answer from another thread without touching
    // the view.
    localInWindow_.store(inWindow);
    localHidden_.store(hidden);
    std::lock_guard<std::mutex> lock(stateLock_);
    localVisibleRect_ = visibleRect;
}

QRectF FileElement::localVisibleRect() const
{
    std::lock_guard<std::mutex> lock(stateLock_);
    return localVisibleRect_;
}

bool FileElement::hasVisibleView() const
{
    if (!localInWindow_.load())
        return false;
    const QRectF r = localVisibleRect();
    return r.width() > 0 && r.height() > 0;
}

// ---- host interface

void FileElement::inspectUnderlyingItem()
{
    if (deleted() || !stringIOController_ || stringIOController_->inspected())
        return;
    FileElementIOController::inspectThisObject(stringIOController_);
}

void FileElement::uninspectUnderlyingItem()
{
    if (deleted() || !stringIOController_ || !stringIOController_->inspected())
        return;
    FileElementIOController::uninspectThisObject(stringIOController_);
}

void FileElement::paramSnapUpdated()
{
    if (deleted())
        return;
    // Uses the same delegate call as bang(), so the call itself does not tell a changed setting
    // from an output piece.
    _tellDelegate();
}

void FileElement::sliderPropertyDidChange(int property)
{
    if (property == 1 || property == 2)
        paramSnapUpdated();
}

// ---- element box

void FileElement::setDelegate(const std::shared_ptr<ElementBoxDelegate>& delegate)
{
    storeDelegateIfAnswers<FileElementDelegate>(delegate);
}

void FileElement::setUIItemDescription(const QString& description)
{
    if (deleted())
        return;
    // With description "Main" and key "f1" the base and each part get "Main -> File UI 'f1'".
    const QString d = ElementParts::itemDescription(description, key(), QStringLiteral("File UI"));
    ElementBox::setUIItemDescription(d);
    for (const auto& b : {parseBackButton_, parseFwdButton_})
        b->setUIItemDescription(d);
    for (const auto& p : {loopModePopUpButton_, parseModePopUpButton_})
        p->setUIItemDescription(d);
    stringIOController_->setUIItemDescription(d);
}

QVariantMap FileElement::createSnapshot() const
{
    if (deleted())
        return QVariantMap();
    QVariantMap snap = ElementBox::createSnapshot();
    // A button in its default state is left out, and loadSnapshot() resets a button whose key is
    // missing, so the two must change together.
    if (!parseBackButton_->defaultState())
        snap.insert(kBackKey, parseBackButton_->createSnapshot());
    if (!parseFwdButton_->defaultState())
        snap.insert(kForwardKey, parseFwdButton_->createSnapshot());
    snap.insert(kLoopModeKey, loopModePopUpButton_->createSnapshot());
    snap.insert(kParseModeKey, parseModePopUpButton_->createSnapshot());
    snap.insert(kTextIOKey, stringIOController_->createSnapshot());
    return snap;
}

void FileElement::loadSnapshot(const QVariantMap& snapshot)
{
    if (deleted())
        return;
    ElementBox::loadSnapshot(snapshot);
    const auto dict = [&snapshot](const QString& key) -> std::optional<QVariantMap> {
        const QVariant v = snapshot.value(key);
        if (v.typeId() != QMetaType::QVariantMap)
            return std::nullopt;
        return v.toMap();
    };
    // Missing entries differ by part: buttons return to their default, while the pop-ups and the
    // controller are left as they are.
    for (const auto& [key, button] : {std::pair{kBackKey, parseBackButton_}, std::pair{kForwardKey, parseFwdButton_}}) {
        if (const auto s = dict(key))
            button->loadSnapshot(*s, false);
        else
            button->resetToDefault(false);
    }
    // A changed choice runs the pop-up's action, which sets the parser's mode.
    if (const auto s = dict(kLoopModeKey))
        loopModePopUpButton_->loadSnapshot(*s);
    if (const auto s = dict(kParseModeKey))
        parseModePopUpButton_->loadSnapshot(*s);
    if (const auto s = dict(kTextIOKey))
        stringIOController_->loadSnapshot(*s);
}

void FileElement::setTextView(const std::weak_ptr<FileElementViewProtocol>& view)
{
    std::lock_guard<std::mutex> lock(stateLock_);
    // Held weakly, so the element does not keep its view alive; _tellView() does nothing once the
    // view is gone.
    textView_ = view;
}

// ---- the controller's delegate

void FileElement::stringIOControllerReceivedString(FileElementIOController* controller, const QString& string)
{
    (void)controller;
    if (deleted())
        return;
    if (stringIOController_->ignoreReceiversIfNotVisible() && !hasVisibleView())
        return;
    const QString text = string.isNull() ? QStringLiteral("") : string;
    _onMain([text](FileElement& e) {
        // Tested on main, where the parser changes, and against the current piece instead of the
        // whole text: with "one two" loaded and "one" current, receiving "one" changes and outputs
        // nothing.
        if (text != e.currentString())
            e.setContentsFromString(text);
    });
}

bool FileElement::isReceiverPathSafeForStringIOController(StringNodeReceiver* receiver, const QString& path,
                                                          FileElementIOController* controller)
{
    (void)controller;
    // A null path is refused, but an empty one that is not null passes.
    return receiver && !path.isNull() && !deleted();
}
