/*
 * Events pass through notify, which forwards most kinds at once and has AppEventFilter judge the
 * input ones. The verdict then decides whether the event is delivered, swallowed, or turned into
 * an edit action or the lock-screen shortcut. The constructor sets up TheApplication, whose lock
 * state and about image are read later.
 */
#include "app/panels/TheApplicationObject.h"

#include "MirxVersion.h"
#include "app/panels/AppEventFilter.h"
#include "app/services/LockScreenController.h"
#include "app/services/TheApplication.h"
#include "platform/foundation/PLLog.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPixmap>

TheApplicationObject::TheApplicationObject(int& argc, char** argv) : QApplication(argc, argv)
{
    TheApplication::load();
    TheApplication::initialize();
    PLLog("%s", "-[TheApplication init]");
}

TheApplicationObject::~TheApplicationObject() = default;

bool TheApplicationObject::notify(QObject* receiver, QEvent* event)
{
    // Input arrives on the main thread only; everything else passes untouched (and may be
    // delivered on other threads, where the lock-screen hooks must not be read).
    const QEvent::Type type = event->type();
    // Leave is a plain QEvent, so isInputEvent() alone would let it past the lock-screen rules.
    if (!event->isInputEvent() && type != QEvent::Enter && type != QEvent::Leave)
        return QApplication::notify(receiver, event);
    // Both stay zero unless this is a key press, so a release of Ctrl+C is classified without its
    // key.
    int key = 0;
    Qt::KeyboardModifiers mods;
    if (type == QEvent::KeyPress) {
        const auto* ke = static_cast<QKeyEvent*>(event);
        key = ke->key();
        mods = ke->modifiers();
    }
    const AppEventFilter::Verdict verdict = AppEventFilter::classify(type, key, mods, TheApplication::isLockScreenActive());
    switch (verdict) {
    case AppEventFilter::Verdict::Dispatch:
        break;
    case AppEventFilter::Verdict::Drop:
        // True tells Qt the event was handled, though the receiver never saw it.
        return true;
    case AppEventFilter::Verdict::LockScreenMenu:
        // The shortcut is consumed even when this fails; the failure is only logged.
        if (!LockScreenController::lockScreenShortcutUsed())
            PLLog("\t\tERR: windowsMenu nil in %s", __func__);
        return true;
    default:
        // If nothing takes the action, as with Ctrl+C and no focused field that can copy, the
        // press goes on to its receiver as a normal key.
        if (AppEventFilter::sendEditAction(verdict))
            return true;
        break;
    }
    return QApplication::notify(receiver, event);
}

void TheApplicationObject::orderFrontStandardAboutPanel()
{
    const QString text = QStringLiteral("Mirx %1").arg(QStringLiteral(MIRX_VERSION_STRING));
    const QImage image = TheApplication::aboutImage();
    // A null image gives the plain panel even with Alt held. Scaling keeps the proportions: a 512
    // x 256 image becomes 128 x 64.
    if ((QGuiApplication::queryKeyboardModifiers() & Qt::AltModifier) && !image.isNull()) {
        QMessageBox box(QMessageBox::NoIcon, QStringLiteral("About Mirx"), text);
        box.setIconPixmap(QPixmap::fromImage(image).scaled(128, 128, Qt::KeepAspectRatio, Qt::SmoothTransformation));
        box.exec();
        return;
    }
    QMessageBox::about(nullptr, QStringLiteral("About Mirx"), text);
}
