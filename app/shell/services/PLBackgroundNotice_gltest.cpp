/*
 * Drives real widgets through the event loop: first a background notice from appearing to being
 * forgotten, then the edit keys with and without a focused text field. Closing and focus changes
 * take effect through events, so the tests poll with waitFor instead of checking at once.
 */
#include "app/shell/services/PLBackgroundNotice.h"

#include "app/shell/services/AppEventFilter.h"

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QDeadlineTimer>
#include <QLineEdit>
#include <QMessageBox>

#include <gtest/gtest.h>

namespace {

// Hidden boxes are skipped, because a closed notice may stay among the top-level widgets until it
// is deleted.
QMessageBox* noticeWindow(const QString& title)
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible() && box->text() == title)
            return box;
    return nullptr;
}

// Handles events in slices of up to 50 ms for about ten seconds at most. The last call to pred
// decides, so a change made by the final slice still counts.
template <typename Pred>
bool waitFor(Pred pred)
{
    const QDeadlineTimer deadline(10000);
    while (!pred() && !deadline.hasExpired())
        QApplication::processEvents(QEventLoop::AllEvents, 50);
    return pred();
}

} // namespace

TEST(PLBackgroundNoticeWindow, ANoticeIsANonModalWindowThatForgetsItselfWhenClosed)
{
    PLBackgroundNotice::showNoticeWithTitle("Warning!", "Check the cables", "");
    QMessageBox* box = noticeWindow("Warning!");
    ASSERT_TRUE(box);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);   // the show goes on
    EXPECT_EQ(box->informativeText(), QStringLiteral("Check the cables"));
    ASSERT_EQ(box->buttons().size(), 1);   // an empty title gives the standard button
    EXPECT_EQ(PLBackgroundNotice::noticeCount(), 1);

    box->buttons().first()->click();
    EXPECT_TRUE(waitFor([] { return PLBackgroundNotice::noticeCount() == 0; }));
    EXPECT_TRUE(waitFor([] { return noticeWindow("Warning!") == nullptr; }));

    PLBackgroundNotice::showNoticeWithTitle("Warning!", "Check the cables", "Okay");
    box = noticeWindow("Warning!");
    ASSERT_TRUE(box);
    ASSERT_EQ(box->buttons().size(), 1);
    EXPECT_EQ(box->buttons().first()->text(), QStringLiteral("Okay"));
    // Closing the window without its button must drop the notice too.
    box->close();
    EXPECT_TRUE(waitFor([] { return PLBackgroundNotice::noticeCount() == 0; }));
}

TEST(AppEventFilterWidgets, EditKeysReachTheFocusedFieldOrFallThrough)
{
    QWidget window;
    auto* field = new QLineEdit(QStringLiteral("copy me"), &window);
    window.show();
    window.activateWindow();
    field->setFocus();
    ASSERT_TRUE(waitFor([&] { return QApplication::focusWidget() == field; }))
        << "the test window never got the keyboard focus";
    field->selectAll();
    // Emptied first, so the text found below must come from this copy.
    QGuiApplication::clipboard()->clear();
    EXPECT_TRUE(AppEventFilter::sendEditAction(AppEventFilter::Verdict::Copy));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("copy me"));

    // Nothing focused that can copy: the key goes on as a normal key.
    field->clearFocus();
    window.setFocus();
    EXPECT_FALSE(AppEventFilter::sendEditAction(AppEventFilter::Verdict::Copy));
    // Dispatch stands for no edit action, so there is nothing to send.
    EXPECT_FALSE(AppEventFilter::sendEditAction(AppEventFilter::Verdict::Dispatch));
}
