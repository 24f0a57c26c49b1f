#pragma once
// The element for a text input: it holds a text (typed, handed over by its host or received),
// steps through it a piece at a time (a character, word, sentence or line; PLStringParser does
// the splitting) and publishes the current piece: to its senders (FileElementIOController) and
// to its delegate (fileElementUsed). A "prev" and a "next" button step back and forward, one
// pop-up picks what a piece is, another whether stepping stops or wraps at the ends. A piece
// picked in the text view by double-click waits on deck until the next forward step.
// Hosts set the text, read currentString on their render threads, and bang the buttons to step.
// Snapshot (beside the box's keys): "bck" / "fwd" (the buttons, only when not in their default
// state; an absent key resets the button), "LMde" / "ParsMdeB" (the pop-ups) and "TextIO" (the
// controller). The text is not in it: the host restores it with setContentsFromString.
//
// Threads: any thread may set the text, bang, step, snapshot and read; the text, the parser's
// modes and range change on main (work from elsewhere is queued there, holding the element
// weakly). currentString is safe from any thread (the parser's lock). Received text arrives on
// the receiver's thread: only the visibility cache is read there. The view hears of changes on
// main only; the delegate is called with no lock held. The small state fields are atomics or
// under stateLock_ (a leaf).
#include "ui/builder/models/ElementBox.h"
#include "ui/builder/models/FileElementIOController.h"
#include "ui/builder/models/PLStringParser.h"

#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QVariantMap>

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>

class ButtonUIObject;
class FileElement;
class PopUpButtonUIObject;

class FileElementDelegate : public ElementBoxDelegate {
public:
    virtual void fileElementUsed(FileElement* element) = 0;
};

// What the element asks of the view that shows its text. Called on main only.
class FileElementViewProtocol {
public:
    virtual ~FileElementViewProtocol() = default;
    // The text to show changed (shownText).
    virtual void fileElementTextChanged(FileElement* element) = 0;
    // The highlights must be drawn again (textHighlights).
    virtual void fileElementNeedsHighlightUpdate(FileElement* element) = 0;
};

class FileElement : public ElementBox, public FileElementStringReceiverControllerDelegate {
public:
    static constexpr const char* kDefaultText = "Default text and words. What fun!";
    static constexpr const char* kTextViewToolTip = "Press Enter to update text or shift+Enter to update and stop editing";

    static std::shared_ptr<FileElement> create(const QRectF& frame = QRectF());
    ~FileElement() override;

    QString description() const override;
    void prepareToBeDeleted() override;

    // ---- text
    // Replaces the text (null as empty) on main: the view shows it, the parser takes it (keeping
    // the current location when it still lies inside), then the element publishes.
    void setContentsFromString(const QString& string);
    void setFileString(const QString& string) { setContentsFromString(string); }
    // Any object answering stringValue() (a text file of the media library); null is ignored.
    template <class TextSource>
    void loadFile(const std::shared_ptr<TextSource>& file)
    {
        if (file)
            setContentsFromString(file->stringValue());
    }
    QString fileString() const;      // the parser's text; null once deleted
    QString currentString() const;   // a copy of the current piece; null once deleted
    // What the text view shows (set by setContentsFromString; the user's edits reach the model
    // through the text view events below).
    QString shownText() const;
    // Publishes the current piece: senders, then the delegate, then a highlight redraw.
    void bang();

    // ---- parts
    std::shared_ptr<ButtonUIObject> parseBackButton() const;   // "prev"; null once deleted
    std::shared_ptr<ButtonUIObject> parseFwdButton() const;    // "next"; null once deleted
    std::shared_ptr<PopUpButtonUIObject> loopModePopUpButton() const;    // "no loop", "loop"
    std::shared_ptr<PopUpButtonUIObject> parseModePopUpButton() const;   // "character" ... "line end"
    // Text, modes and range may change only on main (PLStringParser).
    PLStringParser* stringParser() const { return stringParser_.get(); }
    std::shared_ptr<FileElementIOController> stringIOController() const { return stringIOController_; }

    // ---- control actions (the parts' actions; nothing once deleted)
    void parseBackButtonUsed();
    void parseFwdButtonUsed();
    void parseModePopUpButtonUsed();
    void loopModePopUpButtonUsed();

    // ---- text view events (main thread, from the view)
    void textViewClicked();
    // The selection's location picks the on-deck piece by the parse mode; nothing is published.
    void textViewDoubleClicked(qint64 selectionLocation);
    // The view's text goes to the parser and the element publishes, changed or not.
    void textViewEnterKeyPressed(const QString& text);
    void textDidBeginEditing();
    // Publishes only when the view's text differs from the parser's.
    void textDidEndEditing(const QString& text);
    bool isBeingEdited() const { return isBeingEdited_.load(); }
    bool textOnDeck() const { return textOnDeckFlag_.load(); }
    PLStringRange onDeckRange() const;

    // ---- highlights
    struct TextHighlights {
        PLStringRange current;                // clamped; length 0: nothing to highlight
        std::optional<PLStringRange> onDeck;  // clamped, while a piece waits
    };
    // Against a text of `textLength` units.
    TextHighlights textHighlights(qsizetype textLength) const;
    // A location equal to the largest 64-bit value becomes 0 keeping its length; one at or past
    // the length gets length 0; a range running past the length is cut to end there.
    static PLStringRange clampRange(PLStringRange range, qsizetype textLength);
    // Set by bang; the view takes it when it draws.
    bool takeNeedsTextHighlightUpdate() { return needsTextHighlightUpdate_.exchange(false); }

    // ---- layout of the parts in the content area (origin bottom left, y up)
    struct Layout {
        QRectF back, forward, loopMode, parseMode, scroll;
    };
    static Layout layoutForContentSize(const QSizeF& size);

    // ---- visibility cache (the view refreshes it on main; any thread reads it)
    void setVisibilityCache(bool inWindow, bool hidden, const QRectF& visibleRect);
    bool localHidden() const { return localHidden_.load(); }
    QRectF localVisibleRect() const;
    // In a window with a visible rectangle wider and higher than 0.
    bool hasVisibleView() const;

    // ---- host interface
    void inspectUnderlyingItem();
    void uninspectUnderlyingItem() override;
    // The parts' settings changed: the delegate hears fileElementUsed.
    void paramSnapUpdated();
    // Properties 1 and 2 only.
    void sliderPropertyDidChange(int property);

    // ---- element box
    void setDelegate(const std::shared_ptr<ElementBoxDelegate>& delegate) override;
    void setUIItemDescription(const QString& description) override;   // "%1 -> File UI '%2'"
    QSizeF minGridSize() const override { return QSizeF(12, 4); }
    QSizeF initialGridSize() const override { return QSizeF(12, 5); }
    // The buttons' row above a text of a few lines.
    double defaultStackedHeight() const override { return 100; }
    void setFrameSize(const QSizeF& size) override;
    QVariantMap createSnapshot() const override;
    void loadSnapshot(const QVariantMap& snapshot) override;
    // Held weakly.
    void setTextView(const std::weak_ptr<FileElementViewProtocol>& view);

    // ---- the controller's delegate
    void stringIOControllerReceivedString(FileElementIOController* controller, const QString& string) override;
    bool isReceiverPathSafeForStringIOController(StringNodeReceiver* receiver, const QString& path,
                                                 FileElementIOController* controller) override;

protected:
    explicit FileElement(const QRectF& frame);
    void generalInit() override;

private:
    // Runs fn on main with the element, at once when already there; skipped once it is gone.
    void _onMain(std::function<void(FileElement&)> fn);
    void _tellView(bool textChanged);
    // The shown text and the parser's, together.
    void _giveTextToParser(const QString& text);
    void _tellDelegate();

    std::unique_ptr<PLStringParser> stringParser_;
    std::shared_ptr<ButtonUIObject> parseBackButton_;
    std::shared_ptr<ButtonUIObject> parseFwdButton_;
    std::shared_ptr<PopUpButtonUIObject> loopModePopUpButton_;
    std::shared_ptr<PopUpButtonUIObject> parseModePopUpButton_;
    std::shared_ptr<FileElementIOController> stringIOController_;
    std::atomic<bool> textOnDeckFlag_{false};
    std::atomic<bool> isBeingEdited_{false};
    std::atomic<bool> needsTextHighlightUpdate_{true};
    std::atomic<bool> localHidden_{false};
    std::atomic<bool> localInWindow_{false};
    mutable std::mutex stateLock_;   // a leaf: the fields below
    PLStringRange onDeckRange_;
    QString shownText_;
    QRectF localVisibleRect_;
    std::weak_ptr<FileElementViewProtocol> textView_;
};
