#pragma once
// The code editor: a rich-text view for short programs that colours whole words from named word
// lists (styles), marks errors (the symbol underlined in red, its line tinted red, an annotation
// drawn after the line, the message as a tool tip over it) and shows line numbers in a gutter on
// its left. The colours live in the text's own character formats: a token that stops matching a
// style keeps its colour unless a default text colour is set.
//
// Positions are UTF-16 code units of the plain text, line feed the only line break. An error whose
// line, position or symbol does not match the text marks nothing and stays listed; the empty line
// after a final line feed counts as no line.
//
// Main thread only.
#include "ui/controls/editor/EditorTextError.h"
#include "ui/controls/editor/EditorTextStyle.h"

#include <QColor>
#include <QList>
#include <QMap>
#include <QPolygonF>
#include <QTextEdit>

#include <memory>
#include <optional>
#include <utility>
#include <vector>

class EditorFormatBatch;
class EditorLineNumberView;
class QFontMetricsF;

class EditorTextView : public QTextEdit {
    Q_OBJECT

public:
    using StylePtr = std::shared_ptr<EditorTextStyle>;
    using ErrorPtr = std::shared_ptr<EditorTextError>;
    // (location, length) in the plain text.
    using Range = std::pair<int, int>;

    explicit EditorTextView(QWidget* parent = nullptr);
    ~EditorTextView() override;

    // ---- styles
    // Clears, then enters the non-null styles under their names (a later one of a name wins), then
    // applies them all.
    void setStyles(const QList<StylePtr>& styles);
    void addStyle(const StylePtr& style);
    void removeStyleWithName(const QString& name);
    void clearStyles();
    StylePtr styleForName(const QString& name) const { return activeStyles_.value(name); }
    bool hasStyleWithName(const QString& name) const { return !name.isNull() && activeStyles_.contains(name); }
    QStringList allStyleNames() const { return activeStyles_.keys(); }
    // Strips every colour and underline and applies the default colour, the styles and the errors again.
    void reapplyStyles();

    // ---- errors
    void setErrors(const QList<ErrorPtr>& errors);
    void addError(const ErrorPtr& error);
    void removeError(const ErrorPtr& error);   // the first equal one
    void clearErrors();
    const QList<ErrorPtr>& activeErrors() const { return activeErrors_; }

    // ---- colours
    QColor defaultTextColor() const { return defaultTextColor_; }
    void setDefaultTextColor(const QColor& color);   // invalid: none
    QColor gutterBGColor() const { return gutterBGColor_; }
    void setGutterBGColor(const QColor& color);
    QColor gutterTextColor() const { return gutterTextColor_; }
    void setGutterTextColor(const QColor& color);

    bool isApplyingStyles() const { return isApplyingStyles_; }
    EditorLineNumberView* lineNumberView() const { return lineNumberView_; }

    // ---- text rules, as the editor applies them
    // Whole-word occurrences, in text order, never overlapping: word characters are Unicode letters,
    // marks and digits and "_"; the search is exact.
    static QList<Range> rangesForWord(const QString& word, const QString& text);
    static bool isWordCharacter(QChar c);
    // The error's symbol and line in `text`; nothing when they do not match it.
    static std::optional<Range> rangeForError(const EditorTextError* error, const QString& text);
    static std::optional<Range> lineRangeForError(const EditorTextError* error, const QString& text);
    // The longest prefix of `text` that fits `room` with "..." after it; "..." when none does.
    static QString truncatedLabel(const QString& text, qreal room, const QFontMetricsF& metrics);

    // What drawErrorDescriptionsInRect draws for one error, in viewport coordinates.
    struct ErrorAnnotation {
        ErrorPtr error;
        QPolygonF marker;     // the octagon
        QRectF labelRect;     // the rounded rectangle; empty when there is no room for a label
        QString label;
    };
    QList<ErrorAnnotation> errorAnnotationsInRect(const QRectF& rect) const;
    // Where each error's tool tip answers, in viewport coordinates.
    QList<std::pair<QRectF, ErrorPtr>> errorToolTipRects() const;
    // The tool tip's text: the error's description.
    static QString stringForToolTip(const EditorTextError* error);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    friend class EditorLineNumberView;
    struct StyleWords;

    void setupTextView();
    void setupLineNumberView();
    void layoutLineNumberView();
    void _contentsChange(int position, int charsRemoved, int charsAdded);
    // Keeps text_ up with a change of the document; answers whether characters changed.
    void _trackText(int position, int charsRemoved, bool* charactersChanged);
    void textStorageDidProcessEditing();

    const StyleWords& styleWords() const;
    void applyStyle(const EditorTextStyle& style, const QString& text, EditorFormatBatch& batch) const;
    void removeStyleAttributes(const EditorTextStyle& style);
    void applyAllStyles(const QString& text, EditorFormatBatch& batch) const;
    // The styles over the given word runs and the occurrences of other words that overlap `within`.
    void applyStylesToRuns(const std::vector<Range>& runs, const QString& text, Range within, EditorFormatBatch& batch) const;
    void applyAllStylesToRange(Range range, const QString& text, EditorFormatBatch& batch) const;
    void removeAllStyleAttributes(int length, EditorFormatBatch& batch) const;
    void applyDefaultTextColor();
    void applyError(const EditorTextError& error, const QString& text, EditorFormatBatch& batch) const;
    void removeErrorAttributes(const EditorTextError& error);
    void applyAllErrors(const QString& text, EditorFormatBatch& batch) const;
    void removeAllErrorAttributes(int length, EditorFormatBatch& batch) const;
    void updateErrorTrackingAreas();
    void drawErrorDescriptionsInRect(const QRectF& rect);
    // The last layout line of the error's line, as (line rect, used rect) in viewport coordinates.
    std::optional<std::pair<QRectF, QRectF>> lastLineRectsForError(const EditorTextError& error, const QString& text) const;
    // Writes a batch with the edit hook held off.
    void commit(EditorFormatBatch& batch);

    QMap<QString, StylePtr> activeStyles_;
    QList<ErrorPtr> activeErrors_;
    mutable std::unique_ptr<StyleWords> styleWords_;   // built from activeStyles_ when needed
    bool isApplyingStyles_ = false;
    bool tipShown_ = false;
    QColor defaultTextColor_;
    QColor gutterBGColor_ = Qt::white;
    QColor gutterTextColor_ = Qt::black;
    EditorLineNumberView* lineNumberView_ = nullptr;   // child
    // The characters inserted since the last edit was handled, as [from, to).
    int editedFrom_ = -1, editedTo_ = -1;
    QString text_;   // the plain text, kept up with every change
};
