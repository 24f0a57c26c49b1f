#include "platform/basics/PLCursor.h"

#include <QCursor>
#include <QGuiApplication>

#include <gtest/gtest.h>

#include <thread>

namespace {

// The override cursor stack from the top down, emptied and put back as it was.
QList<Qt::CursorShape> overrideStack()
{
    QList<QCursor> taken;
    while (const QCursor* c = QGuiApplication::overrideCursor()) {
        taken.append(*c);
        QGuiApplication::restoreOverrideCursor();
    }
    QList<Qt::CursorShape> shapes;
    for (const QCursor& c : taken)
        shapes.append(c.shape());
    for (auto it = taken.crbegin(); it != taken.crend(); ++it)
        QGuiApplication::setOverrideCursor(*it);
    return shapes;
}

} // namespace

TEST(PLCursor, HideAndUnhideNeverUnbalance)
{
    ASSERT_TRUE(overrideStack().isEmpty());
    PLCursor::safeUnhide();   // nothing to show yet
    EXPECT_TRUE(overrideStack().isEmpty());

    PLCursor::safeHide();
    PLCursor::safeHide();
    EXPECT_TRUE(PLCursor::isSafelyHidden());
    EXPECT_EQ(overrideStack(), (QList<Qt::CursorShape>{Qt::BlankCursor}));

    // Someone pushes a cursor of their own on top; unhiding removes only ours.
    QGuiApplication::setOverrideCursor(QCursor(Qt::SizeAllCursor));
    PLCursor::safeUnhide();
    PLCursor::safeUnhide();
    EXPECT_FALSE(PLCursor::isSafelyHidden());
    EXPECT_EQ(overrideStack(), (QList<Qt::CursorShape>{Qt::SizeAllCursor}));

    // Pushed below another's cursor, ours comes off from under it.
    PLCursor::safeHide();
    QGuiApplication::setOverrideCursor(QCursor(Qt::CrossCursor));
    PLCursor::safeUnhide();
    EXPECT_EQ(overrideStack(), (QList<Qt::CursorShape>{Qt::CrossCursor, Qt::SizeAllCursor}));
    QGuiApplication::restoreOverrideCursor();
    QGuiApplication::restoreOverrideCursor();
    EXPECT_TRUE(overrideStack().isEmpty());

    // From a worker the change lands on the main thread.
    std::thread([] { PLCursor::safeHide(); }).join();
    EXPECT_TRUE(PLCursor::isSafelyHidden());
    for (int i = 0; i < 200 && overrideStack().isEmpty(); ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    EXPECT_EQ(overrideStack(), (QList<Qt::CursorShape>{Qt::BlankCursor}));
    PLCursor::safeUnhide();
    EXPECT_TRUE(overrideStack().isEmpty());
}
