/*
 * Runs the same checks on the two themed text views: which keys and clicks reach the delegate, and
 * when fonts and colours are taken from the format supplier above them. A table of factories lets
 * the tests loop over both kinds through QTextEdit, with the kind's name in the failure messages.
 * Events are sent straight to the widgets and drawing is forced with grab, so results can be read
 * at once without running an event loop.
 */
#include "ui/controls/editor/PLEditorTextView.h"
#include "ui/controls/editor/PLNSTextView.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/testing/PLLogCapture.h"
#include "tests/EditorTestSupport.h"
#include "ui/controls/models/RedrawNotifications.h"
#include "ui/controls/theme/FormatSupplier.h"
#include "ui/controls/theme/WinFormatSupplierView.h"

#include <QVBoxLayout>
#include <gtest/gtest.h>

#include <functional>

namespace {

// Notes each call as a word in order of arrival, so a test can compare the whole list and catch an
// extra call as well as a missing one.
class RecordingDelegate : public PLTextViewDelegate {
public:
    void textViewEnterKeyPressed(QTextEdit*) override { calls.append("enter"); }
    void textViewClicked(QTextEdit*) override { calls.append("click"); }
    void textViewDoubleClicked(QTextEdit*) override { calls.append("double"); }
    QStringList calls;
};

// Both views, each in a themed window with a field to hold the focus elsewhere.
struct Kind {
    // Also compared in the theme test to choose the type to cast to.
    const char* name;
    // The parent owns the view that is returned; the delegate may be null.
    std::function<QTextEdit*(QWidget*, const std::shared_ptr<PLTextViewDelegate>&)> make;
};

// setDelegate is called on the concrete type, before the view is handed on as a plain QTextEdit.
const Kind kKinds[] = {
    {"PLNSTextView",
     [](QWidget* parent, const std::shared_ptr<PLTextViewDelegate>& d) {
         auto* v = new PLNSTextView(parent);
         v->setDelegate(d);
         return static_cast<QTextEdit*>(v);
     }},
    {"PLEditorTextView",
     [](QWidget* parent, const std::shared_ptr<PLTextViewDelegate>& d) {
         auto* v = new PLEditorTextView(parent);
         v->setDelegate(d);
         return static_cast<QTextEdit*>(v);
     }},
};

// One view with a recording delegate in a themed window on screen.
struct Shown {
    // Members are initialised in the order of their declaration, so view has to stay last: making
    // it uses both the window and the delegate. The window deletes the view as its child.
    explicit Shown(const Kind& kind) : view(kind.make(&window, delegate))
    {
        window.resize(300, 200);
        view->resize(280, 150);
        window.show();
    }
    WinFormatSupplierView window;
    std::shared_ptr<RecordingDelegate> delegate = std::make_shared<RecordingDelegate>();
    QTextEdit* view;
};

// Sends one mouse event and returns when it has been handled. The viewport is the receiver because
// a QTextEdit, being a scroll area, gets its mouse input there.
void click(QWidget* viewport, QEvent::Type type)
{
    const QPointF at(20, 10);
    // The second button argument is the state after the event: none is held once the left one is
    // released.
    QMouseEvent e(type, at, viewport->mapToGlobal(at), Qt::LeftButton,
                  type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &e);
}

} // namespace

TEST(PLThemedTextViews, KeypadEnterGoesToTheDelegateShiftEndsEditingReturnBreaksTheLine)
{
    for (const Kind& kind : kKinds) {
        Shown shown(kind);
        QTextEdit* view = shown.view;
        auto& delegate = shown.delegate;
        shown.window.activateWindow();
        view->setFocus();
        view->setPlainText("ab");
        // Between the two letters, so that a line break gives "a\nb" and a key that does nothing
        // leaves "ab".
        placeCursor(*view, 1);

        // Qt reports the keypad's key as Key_Enter and the main one as Key_Return.
        pressKey(view, Qt::Key_Enter, Qt::KeypadModifier);
        EXPECT_EQ(delegate->calls, QStringList{"enter"}) << kind.name;
        EXPECT_EQ(view->toPlainText(), "ab") << kind.name;

        pressKey(view, Qt::Key_Return);
        EXPECT_EQ(view->toPlainText(), "a\nb") << kind.name;
        EXPECT_EQ(delegate->calls.size(), 1) << kind.name;

        // With Shift the key neither reaches the delegate nor breaks the line; the view gives up
        // the focus instead.
        pressKey(view, Qt::Key_Enter, Qt::KeypadModifier | Qt::ShiftModifier);
        EXPECT_EQ(delegate->calls.size(), 1) << kind.name;
        EXPECT_EQ(view->toPlainText(), "a\nb") << kind.name;
        EXPECT_FALSE(view->hasFocus()) << kind.name;
        EXPECT_FALSE(hierarchyContainsFirstResponder(view)) << kind.name;

        // The delegate is held weakly: gone, nothing is called.
        delegate.reset();
        pressKey(view, Qt::Key_Enter, Qt::KeypadModifier);
        EXPECT_EQ(view->toPlainText(), "a\nb") << kind.name;
    }
}

TEST(PLThemedTextViews, SingleAndDoubleClicksAreReportedTriplesAreNot)
{
    for (const Kind& kind : kKinds) {
        Shown shown(kind);
        QTextEdit* view = shown.view;
        const auto& delegate = shown.delegate;
        view->setPlainText("some words here");
        QWidget* vp = view->viewport();

        click(vp, QEvent::MouseButtonPress);
        EXPECT_TRUE(delegate->calls.isEmpty()) << "reported before the click ended";
        click(vp, QEvent::MouseButtonRelease);
        EXPECT_EQ(delegate->calls, QStringList{"click"}) << kind.name;

        delegate->calls.clear();
        // The click above stands for the first half of the pair: Qt delivers the second press as a
        // double-click event in place of a press.
        click(vp, QEvent::MouseButtonDblClick);
        click(vp, QEvent::MouseButtonRelease);
        EXPECT_EQ(delegate->calls, QStringList{"double"}) << kind.name;
        // The selected word comes from QTextEdit's own double-click handling, which must still
        // run.
        EXPECT_TRUE(view->textCursor().hasSelection()) << "the view's own handling went first";

        delegate->calls.clear();
        click(vp, QEvent::MouseButtonPress);   // the third press of a quick series
        click(vp, QEvent::MouseButtonRelease);
        EXPECT_TRUE(delegate->calls.isEmpty()) << kind.name;
    }
}

TEST(PLThemedTextViews, TheThemeComesFromTheSupplierAndIsFetchedAgainLazily)
{
    for (const Kind& kind : kKinds) {
        WinFormatSupplierView window;
        // A plain widget between the view and the window, so the supplier is not the view's direct
        // parent.
        QWidget* holder = new QWidget(&window);
        auto* layout = new QVBoxLayout(holder);
        QTextEdit* view = kind.make(holder, nullptr);
        layout->addWidget(view);
        window.resize(300, 200);
        holder->resize(300, 200);
        const QVariantMap attribs = window.textLabelAttribs();
        ASSERT_FALSE(attribs.isEmpty());
        const QFont themeFont = attribs.value(ThemeKeys::kFont).value<QFont>();
        const QColor themeText = attribs.value(ThemeKeys::kColor).value<QColor>();

        window.show();
        // Renders the view at once, which is when a pending theme is fetched.
        view->grab();
        // QTextEdit has no needsColors, so the view is cast back to its kind. Comparing with a
        // QString compares the text, not the pointers.
        const auto themed = [&] {
            if (kind.name == QString("PLNSTextView"))
                return !static_cast<PLNSTextView*>(view)->needsColors();
            return !static_cast<PLEditorTextView*>(view)->needsColors();
        };
        EXPECT_TRUE(themed()) << kind.name;
        EXPECT_EQ(view->font(), themeFont) << kind.name;
        EXPECT_EQ(view->palette().color(QPalette::Text), themeText) << kind.name;

        // Changed while hidden: applied at the next drawing.
        view->hide();
        // Seven points larger than the theme's font, so getting the theme font back proves a new
        // fetch.
        QFont other = view->font();
        other.setPointSizeF(other.pointSizeF() + 7);
        view->setFont(other);
        formatSupplierMayHaveChanged(&window);
        // The hidden view is only marked; its font is replaced when it is drawn.
        EXPECT_FALSE(themed()) << kind.name;
        view->show();
        view->grab();
        EXPECT_TRUE(themed()) << kind.name;
        EXPECT_EQ(view->font(), themeFont) << kind.name;

        // The label notification applies at once.
        view->setFont(other);
        NotificationCenter::defaultCenter().post(QString::fromLatin1(RedrawNotifications::kLabels));
        // No drawing happens between the post and this check.
        EXPECT_EQ(view->font(), themeFont) << kind.name;
    }
}

TEST(PLThemedTextViews, WithoutASupplierTheyLogOnceAndKeepTrying)
{
    PLLogCapture log;
    PLNSTextView loose;
    loose.redrawNotification();
    loose.redrawNotification();
    loose.grab();
    // Two calls and one drawing have failed by now, yet only one line is logged.
    EXPECT_EQ(log.count("ERR: PLNSTextView::redrawNotification, no format supplier, parent window is (null)"), 1);
    // Still marked, so the next drawing tries again.
    EXPECT_TRUE(loose.needsColors());
    PLEditorTextView editor;
    editor.redrawNotification();
    // The other class logs its own line although the first has already logged.
    EXPECT_EQ(log.count("ERR: PLEditorTextView::redrawNotification, no format supplier, parent window is (null)"), 1);
    // Put in a themed window, it is themed at its next drawing.
    WinFormatSupplierView window;
    // setParent hides a widget, so it has to be shown again below.
    loose.setParent(&window);
    window.show();
    loose.show();
    loose.grab();
    EXPECT_FALSE(loose.needsColors());
    // The window is declared later and so destroyed first, and it would delete its children. This
    // view lives on the stack and must be detached before that.
    loose.setParent(nullptr);
}

TEST(PLThemedTextViews, TheTitleIsTheOwners)
{
    PLEditorTextView view;
    EXPECT_TRUE(view.title().isNull());
    view.setTitle("Expression");
    EXPECT_EQ(view.title(), "Expression");
}
