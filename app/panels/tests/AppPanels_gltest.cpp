// The application's windows: background notices, the shader warm-up's window and the edit keys
// sent to the focused widget.
#include "app/panels/AppEventFilter.h"
#include "app/panels/AppPanelsSetUp.h"
#include "app/canvas/CanvasSeams.h"
#include "app/canvas/ShaderWarmUp.h"
#include "app/services/PLBackgroundNotice.h"
#include "platform/basics/PLModalProgressSheet.h"
#include "platform/testing/PLWaitFor.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QScreen>

#include <gtest/gtest.h>

namespace {

QMessageBox* noticeWindow(const QString& title)
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible() && box->text() == title)
            return box;
    return nullptr;
}

} // namespace

TEST(PLBackgroundNoticeWindow, ANoticeIsANonModalWindowThatForgetsItselfWhenClosed)
{
    setUpAppPanels();
    PLBackgroundNotice::showNoticeWithTitle("Warning!", "Check the cables", "");
    QMessageBox* box = noticeWindow("Warning!");
    ASSERT_TRUE(box);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);   // the show goes on
    EXPECT_EQ(box->informativeText(), QStringLiteral("Check the cables"));
    ASSERT_EQ(box->buttons().size(), 1);   // an empty title gives the standard button
    EXPECT_EQ(PLBackgroundNotice::noticeCount(), 1);

    box->buttons().first()->click();
    EXPECT_TRUE(PLWaitFor([] { return PLBackgroundNotice::noticeCount() == 0; }));
    EXPECT_TRUE(PLWaitFor([] { return noticeWindow("Warning!") == nullptr; }));

    PLBackgroundNotice::showNoticeWithTitle("Warning!", "Check the cables", "Okay");
    box = noticeWindow("Warning!");
    ASSERT_TRUE(box);
    ASSERT_EQ(box->buttons().size(), 1);
    EXPECT_EQ(box->buttons().first()->text(), QStringLiteral("Okay"));
    box->close();
    EXPECT_TRUE(PLWaitFor([] { return PLBackgroundNotice::noticeCount() == 0; }));
}

TEST(ShaderWarmUpWindow, TheSheetSitsOnAClickThroughWindowThatGoesWithIt)
{
    setUpAppPanels();
    const QWidgetList shown = QApplication::topLevelWidgets();   // one list: begin and end of the same
    const QSet<QWidget*> before(shown.begin(), shown.end());
    const auto sheet = std::dynamic_pointer_cast<PLModalProgressSheet>(
        CanvasSeams::beginShaderWarmUpSheet(QStringLiteral("Compiling")).value_or(nullptr));
    ASSERT_TRUE(sheet);
    EXPECT_TRUE(sheet->isShowing());
    EXPECT_EQ(sheet->titleLabel(), QStringLiteral("Compiling"));
    QPointer<QWidget> window;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (!before.contains(w) && (w->windowFlags() & Qt::WindowTransparentForInput) && w->isVisible())
            window = w;
    ASSERT_TRUE(window);
    EXPECT_TRUE(window->windowFlags() & Qt::FramelessWindowHint);
    const QScreen* screen = QGuiApplication::primaryScreen();
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(window->geometry(), ShaderWarmUp::progressWindowFrame(QRectF(screen->geometry())).toRect());

    sheet->closeWithReturnCode(-1002);
    EXPECT_FALSE(sheet->isShowing());
    ASSERT_TRUE(window);
    EXPECT_FALSE(window->isVisible());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);   // no event loop runs here
    EXPECT_TRUE(window.isNull());
}

TEST(AppEventFilterWidgets, EditKeysReachTheFocusedFieldOrFallThrough)
{
    QWidget window;
    auto* field = new QLineEdit(QStringLiteral("copy me"), &window);
    window.show();
    // The X server's keyboard focus is shared with the other test programs running at the
    // same time, so the window is made active inside this process only; a focus change
    // arriving from the server in between is met by setting it again.
    bool focused = false;
    for (int attempt = 0; attempt < 50 && !focused; ++attempt) {
        QApplication::setActiveWindow(&window);
        field->setFocus();
        QApplication::processEvents();
        focused = QApplication::focusWidget() == field;
    }
    ASSERT_TRUE(focused) << "the test window never got the keyboard focus";
    // The clipboard is shared with the other programs too, so the edits are seen in the field.
    field->deselect();
    EXPECT_TRUE(AppEventFilter::sendEditAction(AppEventFilter::Verdict::SelectAll));
    EXPECT_EQ(field->selectedText(), QStringLiteral("copy me"));
    EXPECT_TRUE(AppEventFilter::sendEditAction(AppEventFilter::Verdict::Cut));
    EXPECT_EQ(field->text(), QString());
    EXPECT_TRUE(AppEventFilter::sendEditAction(AppEventFilter::Verdict::Undo));
    EXPECT_EQ(field->text(), QStringLiteral("copy me"));

    // Nothing focused that can copy: the key goes on as a normal key.
    field->clearFocus();
    window.setFocus();
    EXPECT_FALSE(AppEventFilter::sendEditAction(AppEventFilter::Verdict::Copy));
    EXPECT_FALSE(AppEventFilter::sendEditAction(AppEventFilter::Verdict::Dispatch));
}
