/*
 * Checks AppEventFilter::classify against a table of events. Each row runs twice with only the
 * lock flag changed, so its two verdicts show what locking does to that event.
 */
#include "app/panels/AppEventFilter.h"

#include <gtest/gtest.h>

namespace {
using V = AppEventFilter::Verdict;

// The pointer, wheel and paint rows leave key at 0 and mods empty, the same values
// TheApplicationObject::notify passes for them.
struct Case {
    QEvent::Type type;
    int key;
    Qt::KeyboardModifiers mods;
    V unlocked;
    V locked;
};
} // namespace

TEST(AppEventFilter, EditKeysAndTheLockScreen)
{
    const Qt::KeyboardModifiers ctrl = Qt::ControlModifier;
    const Qt::KeyboardModifiers ctrlShift = Qt::ControlModifier | Qt::ShiftModifier;
    // Unlocked, only key presses with the exact modifiers become actions: Ctrl+Z is Undo,
    // Ctrl+Shift+Z is Redo. Locked, the Ctrl presses are dropped except Ctrl+Shift+L, which has to
    // keep working there, and pointer events are dropped too. Plain keys, key releases and
    // painting get through in both states.
    const Case cases[] = {
        {QEvent::KeyPress, Qt::Key_X, ctrl, V::Cut, V::Drop},
        {QEvent::KeyPress, Qt::Key_C, ctrl, V::Copy, V::Drop},
        {QEvent::KeyPress, Qt::Key_V, ctrl, V::Paste, V::Drop},
        {QEvent::KeyPress, Qt::Key_Z, ctrl, V::Undo, V::Drop},
        {QEvent::KeyPress, Qt::Key_A, ctrl, V::SelectAll, V::Drop},
        {QEvent::KeyPress, Qt::Key_C, ctrl | Qt::KeypadModifier, V::Copy, V::Drop},   // keypad bit ignored
        {QEvent::KeyPress, Qt::Key_Q, ctrl, V::Dispatch, V::Drop},
        {QEvent::KeyPress, Qt::Key_Z, ctrlShift, V::Redo, V::Drop},
        {QEvent::KeyPress, Qt::Key_L, ctrlShift, V::LockScreenMenu, V::LockScreenMenu},
        {QEvent::KeyPress, Qt::Key_S, ctrlShift, V::Dispatch, V::Drop},
        {QEvent::KeyPress, Qt::Key_C, ctrl | Qt::AltModifier, V::Dispatch, V::Drop},   // not exactly Ctrl
        {QEvent::KeyPress, Qt::Key_C, Qt::NoModifier, V::Dispatch, V::Dispatch},       // plain keys arrive
        {QEvent::KeyPress, Qt::Key_Z, Qt::ShiftModifier, V::Dispatch, V::Dispatch},
        {QEvent::KeyRelease, Qt::Key_C, ctrl, V::Dispatch, V::Dispatch},
        {QEvent::MouseButtonPress, 0, {}, V::Dispatch, V::Drop},
        {QEvent::MouseMove, 0, {}, V::Dispatch, V::Drop},
        {QEvent::Wheel, 0, {}, V::Dispatch, V::Drop},
        {QEvent::Leave, 0, {}, V::Dispatch, V::Drop},
        {QEvent::Paint, 0, {}, V::Dispatch, V::Dispatch},
    };
    for (const Case& c : cases) {
        // All rows share the same two expectations, so this trace is what identifies a failing
        // row; type and modifiers print as raw numbers.
        SCOPED_TRACE(testing::Message() << "event " << int(c.type) << " key " << c.key << " mods " << int(c.mods));
        EXPECT_EQ(AppEventFilter::classify(c.type, c.key, c.mods, false), c.unlocked);
        EXPECT_EQ(AppEventFilter::classify(c.type, c.key, c.mods, true), c.locked);
    }
}
