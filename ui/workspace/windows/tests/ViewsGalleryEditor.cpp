/*
 * Adds a code editor and a plain text view and prints what happens in them. Each view gets a
 * PrintingDelegate for enter and clicks, a FocusPrinter that watches its events, and a connection
 * to its text changes. The editor answers a change with the word before the cursor and its colour,
 * so that highlighting can be read from outside; the plain view answers with its whole text.
 */
#include "tests/ViewsGallery.h"

#include "ui/controls/editor/PLEditorTextView.h"
#include "ui/controls/editor/PLNSTextView.h"

#include <QEvent>
#include <QTextBlock>

#include <memory>

namespace {

// Prints what the text views tell their delegate: "event NAME enter|click|double".
class PrintingDelegate : public PLTextViewDelegate {
public:
    explicit PrintingDelegate(QString name) : name_(std::move(name)) {}
    void textViewEnterKeyPressed(QTextEdit*) override { ViewsGallery::event(name_, QStringLiteral("enter")); }
    void textViewClicked(QTextEdit*) override { ViewsGallery::event(name_, QStringLiteral("click")); }
    void textViewDoubleClicked(QTextEdit*) override { ViewsGallery::event(name_, QStringLiteral("double")); }

private:
    QString name_;
};

// "event NAME focus 1|0" as the view gains or loses the keyboard.
class FocusPrinter : public QObject {
public:
    // The view owns the printer, so callers create it and drop the pointer.
    FocusPrinter(QWidget* view, QString name) : QObject(view), name_(std::move(name)) { view->installEventFilter(this); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)
            ViewsGallery::event(name_, QStringLiteral("focus %1").arg(event->type() == QEvent::FocusIn ? 1 : 0));
        // The base class returns false, so the view still handles its own focus event.
        return QObject::eventFilter(watched, event);
    }

private:
    QString name_;
};

// The word that ends at the cursor and the colour of its first character.
QString tokenBeforeCursor(const QTextEdit& view)
{
    const QString text = view.toPlainText();
    // Walks back from the cursor over word characters. In the sample text, a cursor at 10, right
    // behind "if", moves start to 8, where the newline at 7 ends the word. Positions in the plain
    // text and in the document agree, so start also serves to find the block.
    int end = view.textCursor().position(), start = end;
    while (start > 0 && EditorTextView::isWordCharacter(text.at(start - 1)))
        --start;
    if (start == end)
        return {};
    QColor color;
    const QTextBlock block = view.document()->findBlock(start);
    for (auto it = block.begin(); !it.atEnd(); ++it) {
        const QTextFragment f = it.fragment();
        // Fragment positions count from the start of the document, like start. The property test
        // matters because an unset foreground still yields a valid black, which would be printed
        // as a colour instead of "none". Only formats stored in the document are seen here, not
        // those a QSyntaxHighlighter lays over it.
        if (start >= f.position() && start < f.position() + f.length() && f.charFormat().hasProperty(QTextFormat::ForegroundBrush))
            color = f.charFormat().foreground().color();
    }
    // A word in the first style's colour gives "if #ff8c00".
    return QStringLiteral("%1 %2").arg(text.mid(start, end - start), color.isValid() ? color.name() : QStringLiteral("none"));
}

// Keeps an event on one line when the text has several. The text is taken by value because
// replace() changes it in place.
QString escaped(QString text)
{
    return text.replace(QLatin1Char('\n'), QLatin1String("\\n"));
}

} // namespace

void addEditorViews(ViewsGallery& gallery)
{
    // Static, so the delegates live until the program ends, well after this function returns.
    static std::vector<std::shared_ptr<PrintingDelegate>> delegates;

    auto* editor = new PLEditorTextView;
    editor->setMinimumSize(340, 120);
    editor->setDefaultTextColor(QColor(230, 230, 230));
    editor->setGutterBGColor(QColor(40, 40, 40));
    editor->setGutterTextColor(QColor(160, 160, 160));
    editor->setStyles({EditorTextStyle::createWithName(QStringLiteral("ControlStructures"),
                                                       QStringList{"if", "else", "return"}, QColor(255, 140, 0), QColor()),
                       EditorTextStyle::createWithName(QStringLiteral("LoopStructures"), QStringList{"while", "for"},
                                                       QColor(80, 200, 255), QColor())});
    editor->setPlainText(QStringLiteral("x := 1;\nif (x) y := zz;"));
    editor->setErrors({EditorTextError::createWithLineNumber(1, 12, QStringLiteral("zz"), QStringLiteral("undefined symbol"))});
    delegates.push_back(std::make_shared<PrintingDelegate>(QStringLiteral("editor")));
    editor->setDelegate(delegates.back());
    new FocusPrinter(editor, QStringLiteral("editor"));
    // Queued: the editor recolours after the text's own change signal.
    QObject::connect(editor, &QTextEdit::textChanged, editor, [editor] {
        const QString token = tokenBeforeCursor(*editor);
        if (!token.isEmpty())
            ViewsGallery::event(QStringLiteral("editor"), QStringLiteral("token ") + token);
    }, Qt::QueuedConnection);
    gallery.add(QStringLiteral("Editor"), QStringLiteral("editor"), editor);

    auto* plain = new PLNSTextView;
    plain->setMinimumSize(340, 80);
    delegates.push_back(std::make_shared<PrintingDelegate>(QStringLiteral("plaintext")));
    plain->setDelegate(delegates.back());
    new FocusPrinter(plain, QStringLiteral("plaintext"));
    // Connected directly, unlike the editor, since only the text is read and no colour has to
    // settle first.
    QObject::connect(plain, &QTextEdit::textChanged, plain,
                     [plain] { ViewsGallery::event(QStringLiteral("plaintext"), QStringLiteral("text ") + escaped(plain->toPlainText())); });
    gallery.add(QStringLiteral("Editor"), QStringLiteral("plaintext"), plain);
}
