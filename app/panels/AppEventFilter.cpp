/*
 * Sorts input events into verdicts and carries out the editing ones. classify() decides from the
 * event type, key, modifiers and lock state alone and touches no widget. An edit verdict can then
 * go to sendEditAction(), which searches from the focused widget upwards for a matching slot and
 * calls it. A false result tells the caller that no slot was run.
 */
#include "app/panels/AppEventFilter.h"

#include <QApplication>
#include <QMetaMethod>
#include <QMetaObject>
#include <QWidget>

namespace {

// Other modifier bits, such as the keypad flag, are masked off so that they cannot upset the exact
// comparisons in classify().
constexpr Qt::KeyboardModifiers kCompared = Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier
                                            | Qt::MetaModifier;

bool isPointerEvent(QEvent::Type type)
{
    switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Enter:
    case QEvent::Leave:
    case QEvent::Wheel:
        return true;
    default:
        return false;
    }
}

const char* slotFor(AppEventFilter::Verdict v)
{
    switch (v) {
    case AppEventFilter::Verdict::Cut: return "cut";
    case AppEventFilter::Verdict::Copy: return "copy";
    case AppEventFilter::Verdict::Paste: return "paste";
    case AppEventFilter::Verdict::Undo: return "undo";
    case AppEventFilter::Verdict::Redo: return "redo";
    case AppEventFilter::Verdict::SelectAll: return "selectAll";
    default: return nullptr;
    }
}

} // namespace

AppEventFilter::Verdict AppEventFilter::classify(QEvent::Type type, int key,
                                                 Qt::KeyboardModifiers modifiers, bool lockScreenActive)
{
    if (isPointerEvent(type))
        return lockScreenActive ? Verdict::Drop : Verdict::Dispatch;
    if (type != QEvent::KeyPress)
        return Verdict::Dispatch;

    const Qt::KeyboardModifiers mods = modifiers & kCompared;
    if (mods == Qt::ControlModifier) {
        if (lockScreenActive)
            return Verdict::Drop;
        switch (key) {
        case Qt::Key_X: return Verdict::Cut;
        case Qt::Key_C: return Verdict::Copy;
        case Qt::Key_V: return Verdict::Paste;
        case Qt::Key_Z: return Verdict::Undo;
        case Qt::Key_A: return Verdict::SelectAll;
        default: return Verdict::Dispatch;
        }
    }
    if (mods == (Qt::ControlModifier | Qt::ShiftModifier)) {
        // Tested before the lock state, so this shortcut gets through while the lock screen is
        // active.
        if (key == Qt::Key_L)
            return Verdict::LockScreenMenu;
        if (lockScreenActive)
            return Verdict::Drop;
        return key == Qt::Key_Z ? Verdict::Redo : Verdict::Dispatch;
    }
    // Ctrl together with Alt or Meta matches no shortcut here, but is still held back by the lock
    // screen.
    if (mods & Qt::ControlModifier)
        return lockScreenActive ? Verdict::Drop : Verdict::Dispatch;
    return Verdict::Dispatch;
}

bool AppEventFilter::sendEditAction(Verdict verdict)
{
    const char* slot = slotFor(verdict);
    if (!slot)
        return false;
    // indexOfMethod() needs the full signature, such as "cut()", while invokeMethod() takes the
    // bare name. Inherited slots are found too, and a signal of that name is passed over.
    const QByteArray signature = QByteArray(slot) + "()";
    for (QWidget* w = QApplication::focusWidget(); w; w = w->parentWidget()) {
        const int i = w->metaObject()->indexOfMethod(signature.constData());
        if (i >= 0 && w->metaObject()->method(i).methodType() != QMetaMethod::Signal)
            return QMetaObject::invokeMethod(w, slot, Qt::DirectConnection);
    }
    return false;
}
