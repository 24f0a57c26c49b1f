/*
 * Drives the timecode field and the table cell with key events in a shown window and checks text,
 * caret, selection and the resulting seconds. FieldWindow gives the typing tests a focused field
 * at 30 fps showing 00:01:02:03. The key helpers send to whichever widget has the focus, so the
 * focus must have settled before a test types. The cell test finds its editor through the focus
 * too.
 */
#include "ui/controls/views/PLTimecodeField.h"
#include "ui/controls/views/PLNSTableView.h"
#include "ui/controls/views/PLTimecodeFieldCell.h"
#include "ui/controls/views/TextFieldsTestSupport.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QStandardItemModel>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include <cmath>

namespace {

// One key as the keyboard delivers it: press and release to the focused widget.
void key(int qtKey, const QString& text = QString(), Qt::KeyboardModifiers mods = Qt::NoModifier)
{
    QWidget* to = QApplication::focusWidget();
    // A failed assertion here leaves only this helper; the calling test records the failure and
    // runs on.
    ASSERT_NE(to, nullptr);
    QKeyEvent down(QEvent::KeyPress, qtKey, mods, text);
    QApplication::sendEvent(to, &down);
    QKeyEvent up(QEvent::KeyRelease, qtKey, mods, text);
    QApplication::sendEvent(to, &up);
}

void type(const char* text)
{
    for (const char* c = text; *c; ++c) {
        const QChar ch = QLatin1Char(*c);
        // Qt's codes for digits and Latin letters equal their upper-case character codes, so 'x'
        // is sent as Key_X, while the event's text keeps the character as written.
        const int qtKey = ch.isDigit() ? Qt::Key_0 + (*c - '0') : ch.toUpper().unicode();
        key(qtKey, QString(ch));
    }
}

struct FieldWindow {
    FieldWindow()
    {
        supplier.setTheme(QColor(200, 210, 220), QColor(120, 230, 120), QColor(255, 0, 255));
        supplier.resize(300, 80);
        auto* layout = new QVBoxLayout(&supplier);
        field = new PLTimecodeField(&supplier);
        other = new QLineEdit(&supplier);
        layout->addWidget(field);
        layout->addWidget(other);
        field->setFps(30);
        field->setTimeInSeconds(62.1);   // 00:01:02:03
        EXPECT_TRUE(showActive(supplier));
        field->setFocus();
        EXPECT_TRUE(waitUntil([&] { return QApplication::focusWidget() == field; }));
        // The field selects its whole text shortly after it takes the focus.
        waitUntil([&] { return field->hasSelectedText(); }, 500);
        // The condition is never true, so this waits the full 30 ms; a late select-all would
        // otherwise undo the caret position a test sets first.
        waitUntil([] { return false; }, 30);
    }
    // Parent of both widgets below, so it deletes them and the raw pointers need no cleanup.
    TestSupplier supplier;
    PLTimecodeField* field = nullptr;
    QLineEdit* other = nullptr;
};

} // namespace

TEST(PLTimecodeField, TypedDigitsOverwriteAndGroupsFillFromTheRight)
{
    FieldWindow w;
    PLTimecodeField* f = w.field;
    ASSERT_EQ(f->text(), "00:01:02:03");
    f->setCursorPosition(0);
    // The 5 overwrites the first hour digit instead of being inserted, so the length stays at 11
    // and the caret moves on by one.
    type("5");
    EXPECT_EQ(f->text(), "50:01:02:03");
    EXPECT_EQ(f->cursorPosition(), 1);
    type("x");   // refused
    EXPECT_EQ(f->text(), "50:01:02:03");
    // Backspace puts a 0 where the 5 was and steps back; it does not shorten the text.
    key(Qt::Key_Backspace);
    EXPECT_EQ(f->text(), "00:01:02:03");
    EXPECT_EQ(f->cursorPosition(), 0);

    f->setCursorPosition(4);
    type(":");
    EXPECT_EQ(f->cursorPosition(), 6);   // the start of the seconds
    f->setSelection(6, 2);
    // In a selected group the first digit enters from the right, giving "04", still selected. The
    // 7 then shifts it to "47", which fills the group and moves the caret past the separator to 9.
    type("4");
    EXPECT_EQ(f->text(), "00:01:04:03");
    EXPECT_EQ(f->selectedText(), "04");
    type("7");
    EXPECT_EQ(f->text(), "00:01:47:03");
    EXPECT_EQ(f->cursorPosition(), 9);

    double changed = -1;
    int actions = 0;
    QObject::connect(f, &PLTimecodeField::timeInSecondsChanged, [&](double s) { changed = s; });
    f->setAction([&](PLNSTextField*) { ++actions; });
    // Return commits 00:01:47:03, which is 60 + 47 + 3/30 = 107.1 seconds.
    key(Qt::Key_Return);
    EXPECT_NEAR(changed, 107.1, 1e-9);
    EXPECT_NEAR(f->timeInSeconds(), 107.1, 1e-9);
    EXPECT_EQ(actions, 1);
}

TEST(PLTimecodeField, ArrowsNudgeTheGroupUnderTheCaret)
{
    FieldWindow w;
    PLTimecodeField* f = w.field;
    f->setCursorPosition(4);
    // Caret 4 lies within the minutes, so Up adds one minute and selects that group, which starts
    // at 3.
    key(Qt::Key_Up);
    EXPECT_EQ(f->text(), "00:02:02:03");
    EXPECT_EQ(f->selectedText(), "02");
    EXPECT_EQ(f->selectionStart(), 3);
    key(Qt::Key_Up, QString(), Qt::ShiftModifier);
    EXPECT_EQ(f->text(), "00:12:02:03");
    // Alt steps the frames wherever the caret is: the minutes were selected, yet 03 becomes 04 and
    // the selection jumps to 9.
    key(Qt::Key_Up, QString(), Qt::AltModifier);
    EXPECT_EQ(f->text(), "00:12:02:04");
    EXPECT_EQ(f->selectionStart(), 9);
    f->setTimeInSeconds(0);
    f->setCursorPosition(10);
    key(Qt::Key_Down);
    EXPECT_EQ(f->text(), "00:00:00:00");   // no signs: not below 0
    f->setShowsSign(true);
    // The leading sign shifts the text by one, so the frames now start at 10 and caret 11 lies
    // between their two digits.
    f->setCursorPosition(11);
    key(Qt::Key_Down);
    EXPECT_EQ(f->text(), "-00:00:00:01");
    w.other->setFocus();   // leaving the field ends the edit
    EXPECT_TRUE(waitUntil([&] { return !f->hasFocus(); }));
    EXPECT_NEAR(f->timeInSeconds(), -1.0 / 30, 1e-9);
}

TEST(PLTimecodeField, UnreadableTextPutsTheLastValueBackAndSaysWhy)
{
    FieldWindow w;
    PLTimecodeField* f = w.field;
    QString error;
    QObject::connect(f, &PLTimecodeField::timecodeError, [&](const QString& e) { error = e; });
    f->selectAll();
    type("::");   // the whole text replaced: no digit left
    EXPECT_EQ(f->text(), "::");
    key(Qt::Key_Return);
    EXPECT_EQ(error, "Not a timecode");
    EXPECT_EQ(f->text(), "00:01:02:03");
    EXPECT_NEAR(f->timeInSeconds(), 62.1, 1e-9);

    // A run of digits is read in pairs from the right: 1 min 23 s and 45 frames.
    f->selectAll();
    type("12345");
    key(Qt::Key_Return);
    // 45 frames at 30 fps are more than a second: 83 + 1.5 = 84.5, so the text comes back as 1 min
    // 24 s and 15 frames.
    EXPECT_DOUBLE_EQ(f->timeInSeconds(), 83 + 45.0 / 30);
    EXPECT_EQ(f->text(), "00:01:24:15");
}

TEST(PLTimecodeField, SettingsRerenderAndTheTooltipNamesTheRate)
{
    PLTimecodeField f;
    // No rate has been set, so the field works at 30 fps and the tooltip says so.
    EXPECT_EQ(f.toolTip(), "Timecode at 30 fps (rate not known)");
    f.setTimeInSeconds(3661.5);
    EXPECT_EQ(f.text(), "01:01:01:15");
    f.setFps(25);
    EXPECT_EQ(f.toolTip(), "Timecode at 25 fps");
    EXPECT_EQ(f.text(), "01:01:01:13");   // 12.5 frames round away from zero
    f.setShowsSign(true);
    EXPECT_EQ(f.text(), "+01:01:01:13");
    f.setOneBasedFrames(true);
    f.setRounding(1);
    EXPECT_EQ(f.text(), "+01:01:01:13");   // truncated 12, shown one-based
    // Not-a-number is shown as time zero, whose first frame reads 01 because frames are one-based
    // here.
    f.setTimeInSeconds(std::nan(""));
    EXPECT_EQ(f.text(), "+00:00:00:01");
    f.setTimecodeEnabled(false);
    EXPECT_EQ(f.toolTip(), "");
    EXPECT_EQ(f.timeInSeconds(), 0);
    // Timecode is off by now, yet timeInSeconds still reads a string value by the timecode rules;
    // text it can't read counts as 0.
    f.setStringValue(QStringLiteral("00:00:02:00"));
    EXPECT_EQ(f.timeInSeconds(), 2);
    f.setStringValue(QStringLiteral("free text"));
    EXPECT_EQ(f.timeInSeconds(), 0);
}

TEST(PLTimecodeFieldCell, TheCellDrawsAndEditsTimecode)
{
    TestSupplier supplier;
    supplier.setTheme(QColor(200, 210, 220), QColor(120, 230, 120), QColor(255, 0, 255));
    supplier.resize(400, 200);
    auto* layout = new QVBoxLayout(&supplier);
    auto* table = new PLNSTableView(&supplier);
    layout->addWidget(table);
    QStandardItemModel model(2, 1);
    model.setData(model.index(0, 0), 61.5);
    model.setData(model.index(1, 0), 10.0);
    table->setModel(&model);
    auto* cell = new PLTimecodeFieldCell(table);
    table->setItemDelegateForColumn(0, cell);
    EXPECT_EQ(cell->timecodeFormatter(), nullptr);
    // Set before there is a formatter, so the check after enabling shows that the stored rate
    // reaches the new one.
    cell->setFps(25);
    cell->setTimecodeEnabled(true);
    ASSERT_NE(cell->timecodeFormatter(), nullptr);
    EXPECT_EQ(cell->timecodeFormatter()->fps(), 25);
    ASSERT_TRUE(showActive(supplier));

    table->setFocus();
    table->QAbstractItemView::edit(model.index(0, 0));
    auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    // The condition assigns as it tests, so editor is read again from the focus until a line edit
    // has it.
    ASSERT_TRUE(waitUntil([&] { return (editor = qobject_cast<QLineEdit*>(QApplication::focusWidget())); }));
    // 61.5 s at 25 fps leaves 12.5 frames, shown as 13.
    EXPECT_EQ(editor->text(), "00:01:01:13");
    editor->setCursorPosition(0);
    type("1");
    EXPECT_EQ(editor->text(), "10:01:01:13");
    editor->setCursorPosition(7);
    key(Qt::Key_Up);   // the seconds
    EXPECT_EQ(editor->text(), "10:01:02:13");
    key(Qt::Key_Return);
    // Closing the editor may need the event loop, so the model is read only once the focus has
    // left the line edit.
    EXPECT_TRUE(waitUntil([&] { return !qobject_cast<QLineEdit*>(QApplication::focusWidget()); }));
    EXPECT_DOUBLE_EQ(model.data(model.index(0, 0)).toDouble(), 36000 + 62 + 13.0 / 25);

    // Escape ends the edit and keeps nothing.
    table->QAbstractItemView::edit(model.index(1, 0));
    ASSERT_TRUE(waitUntil([&] { return (editor = qobject_cast<QLineEdit*>(QApplication::focusWidget())); }));
    editor->setCursorPosition(0);
    type("9");
    EXPECT_EQ(editor->text(), "90:00:10:00");
    key(Qt::Key_Escape);
    EXPECT_TRUE(waitUntil([&] { return !qobject_cast<QLineEdit*>(QApplication::focusWidget()); }));
    EXPECT_DOUBLE_EQ(model.data(model.index(1, 0)).toDouble(), 10.0);

    cell->setTimecodeEnabled(false);
    EXPECT_EQ(cell->timecodeFormatter(), nullptr);
}
