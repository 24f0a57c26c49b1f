#pragma once
// The view of a FileElement: the "prev" and "next" buttons and the two pop-ups along the top of
// the content view, bound to the element's items, and below them a scrolling text view that
// shows the element's text with the current piece (white on dark grey, underlined) and the piece
// on deck (black on yellow, underlined) highlighted in the theme's table text attributes. It
// reports clicks, double-clicks, the keypad Enter key and the start and end of editing to the
// element, keeps the element's visibility cache up to date, and lays the parts out by
// FileElement::layoutForContentSize whenever the content size changes.
// Made by whoever shows the element (registerFileElementViews gives the builder its maker) and
// owned by its parent; the element holds it only weakly. Main thread only.
#include "ui/builder/ElementBoxView.h"
#include "ui/builder/models/FileElement.h"

#include <QSizeF>

#include <memory>

class PLButton;
class PLNSTextView;
class PLPopUpButton;
class QScrollBar;

class FileElementView : public ElementBoxView, public FileElementViewProtocol {
public:
    FileElementView(const std::shared_ptr<FileElement>& element, QWidget* parent = nullptr);
    ~FileElementView() override;

    std::shared_ptr<FileElement> element() const { return element_; }
    PLButton* backButton() const { return back_; }
    PLButton* forwardButton() const { return forward_; }
    PLPopUpButton* loopModePopUp() const { return loopMode_; }
    PLPopUpButton* parseModePopUp() const { return parseMode_; }
    PLNSTextView* textView() const { return textView_; }

    void fileElementTextChanged(FileElement* element) override;
    void fileElementNeedsHighlightUpdate(FileElement* element) override;
    void elementBoxNeedsDisplay(ElementBox* box) override;

    // Applies the element's highlights to the text view now (the nearest format supplier's
    // table text attributes; missing ones skip it with a log line).
    void updateTextHighlights();
    // Scrolls the text view to the current piece.
    void scrollToCurrentLine();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    class TextEvents;
    void repositionElements();
    void refreshVisibilityCache();

    std::shared_ptr<FileElement> element_;
    std::shared_ptr<FileElementViewProtocol> handle_;   // the element's weak view; expires with this
    std::shared_ptr<TextEvents> textEvents_;
    PLButton* back_ = nullptr;
    PLButton* forward_ = nullptr;
    PLPopUpButton* loopMode_ = nullptr;
    PLPopUpButton* parseMode_ = nullptr;
    PLNSTextView* textView_ = nullptr;
    QSizeF lastRenderedSize_;
    bool settingText_ = false;   // our own text and format changes are no edit
};

// Gives the element view registry the maker of FileElement views, and registers the inspector of
// their text inputs (registerFileElementInspector). Main thread, at set-up.
void registerFileElementViews();
