/*
 * Exercises the view helpers on real widgets: tab selection, scroll positions, a cell edit and a
 * file dialog. Each test builds its own widgets and depends on no other test, but a QApplication
 * must exist before they run. Pages and documents passed to a tab or scroll view belong to it from
 * then on.
 */
#include "ui/controls/ViewAdditions.h"

#include <QFileDialog>
#include <QLineEdit>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QTabWidget>
#include <QTableView>

#include <gtest/gtest.h>

TEST(ViewAdditions, TabViewSelection)
{
    QTabWidget tabs;
    EXPECT_EQ(indexOfSelectedTabViewItem(&tabs), -1);
    EXPECT_EQ(selectedTabViewIndex(&tabs), 0);
    tabs.addTab(new QWidget, "a");
    tabs.addTab(new QWidget, "b");
    tabs.setCurrentIndex(1);
    EXPECT_EQ(indexOfSelectedTabViewItem(&tabs), 1);
    EXPECT_EQ(selectedTabViewIndex(&tabs), 1);
}

TEST(ViewAdditions, ScrollViews)
{
    QScrollArea scroll;
    scroll.resize(100, 100);
    auto* doc = new QWidget;
    // 400 against a scroll area of 100 leaves room well beyond 30 and 40, so the later requests
    // are not cut short by the scroll bar range.
    doc->resize(400, 400);
    scroll.show();
    scrollToPoint(&scroll, {30, 40});   // nothing to scroll yet
    EXPECT_EQ(scrollOrigin(&scroll), QPointF(0, 0));
    setDocViewAndScrollToTop(&scroll, doc);
    EXPECT_EQ(scroll.widget(), doc);
    EXPECT_EQ(scrollOrigin(&scroll), QPointF(0, 0));
    scrollToPoint(&scroll, {30, 40});
    EXPECT_EQ(scrollOrigin(&scroll), QPointF(30, 40));
    scrollToNSValuePoint(&scroll, std::nullopt);
    EXPECT_EQ(scrollOrigin(&scroll), QPointF(30, 40));
    scrollToNSValuePoint(&scroll, QPointF(5, 6));
    EXPECT_EQ(scrollOrigin(&scroll), QPointF(5, 6));
    // Replacing the document deletes the old one, so doc dangles from here on.
    setDocViewAndScrollToTop(&scroll, new QWidget);
    EXPECT_EQ(scroll.verticalScrollBar()->value(), 0);
    EXPECT_EQ(scrollOrigin(nullptr), QPointF(0, 0));
}

TEST(ViewAdditions, SettleOpenCellEditCommits)
{
    // Declared before the table so that it is destroyed after the view using it.
    QStandardItemModel model(2, 1);
    model.setItem(0, 0, new QStandardItem("old"));
    QTableView table;
    table.setModel(&model);
    table.show();
    settleOpenCellEdit(&table);   // not editing: nothing happens
    EXPECT_EQ(model.item(0, 0)->text(), "old");

    table.setCurrentIndex(model.index(0, 0));
    table.edit(model.index(0, 0));
    // A QPointer, because closing the edit may delete the editor; the check below accepts either a
    // deleted or a hidden one.
    QPointer<QLineEdit> editor = table.findChild<QLineEdit*>();
    ASSERT_NE(editor, nullptr);
    editor->setText("typed");
    editor->setFocus();
    settleOpenCellEdit(&table);
    EXPECT_TRUE(!editor || !editor->isVisible());   // closed
    EXPECT_EQ(model.item(0, 0)->text(), "typed");
}

TEST(ViewAdditions, SheetAndBlock)
{
    QFileDialog panel;
    int response = -1, calls = 0;
    beginModalSheetWithCompletionHandler(&panel, [&](int r) { response = r, ++calls; });
    EXPECT_TRUE(panel.isVisible());
    panel.reject();
    // Emits finished a second time with the opposite result: a handler still connected would turn
    // response into 1 and calls into 2.
    static_cast<QDialog&>(panel).done(QDialog::Accepted);   // the handler runs once
    EXPECT_EQ(response, 0);
    EXPECT_EQ(calls, 1);

    bool ran = false;
    performBlock([&] { ran = true; });
    EXPECT_TRUE(ran);
    // Calling an empty std::function would throw, so this passes only because performBlock tests
    // it first.
    performBlock({});
}
