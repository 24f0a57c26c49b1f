#include "platform/basics/PLCursor.h"

#include "platform/foundation/MainThread.h"

#include <QCursor>
#include <QGuiApplication>
#include <QList>
#include <atomic>

namespace {

std::atomic<bool> wanted{false};   // as last requested, for isSafelyHidden
bool pushed = false;                // main thread only: our blank cursor is on the stack

QGuiApplication* guiApp() { return qobject_cast<QGuiApplication*>(QCoreApplication::instance()); }

// Main thread: brings the override stack in line with `wanted`.
void apply()
{
    const bool hide = wanted.load();
    if (hide == pushed || !guiApp())
        return;
    if (hide) {
        QGuiApplication::setOverrideCursor(QCursor(Qt::BlankCursor));
        pushed = true;
        return;
    }
    // Take off what others pushed above ours, then ours, then put theirs back in order.
    QList<QCursor> above;
    while (const QCursor* top = QGuiApplication::overrideCursor()) {
        const bool ours = top->shape() == Qt::BlankCursor;
        if (!ours)
            above.prepend(*top);
        QGuiApplication::restoreOverrideCursor();
        if (ours)
            break;
    }
    for (const QCursor& c : above)
        QGuiApplication::setOverrideCursor(c);
    pushed = false;
}

void request(bool hide)
{
    wanted.store(hide);
    runOnMain(apply, true);
}

} // namespace

void PLCursor::safeHide() { request(true); }

void PLCursor::safeUnhide() { request(false); }

bool PLCursor::isSafelyHidden() { return wanted.load(); }
