#include "ui/controls/UIItemKeyRouter.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/PLLog.h"
#include "platform/osc/OSCAddressSpace.h"
#include "platform/osc/OSCMessage.h"
#include "platform/osc/OSCStringAdditions.h"
#include "ui/controls/UIItemViewSeams.h"

#include <QKeyEvent>
#include <QString>
#include <QVariant>

QString UIItemKeyRouter::keyAddress(int qtKey, Qt::KeyboardModifiers modifiers, const QString& text)
{
    QString name;
    switch (qtKey) {
    case Qt::Key_Return: name = QStringLiteral("Return"); break;
    case Qt::Key_Slash:
        name = (modifiers & (Qt::ShiftModifier | Qt::AltModifier)) ? text : QStringLiteral("Slash");
        break;
    case Qt::Key_Backspace: name = QStringLiteral("Delete"); break;
    case Qt::Key_Escape: name = QStringLiteral("Esc"); break;
    case Qt::Key_Left: name = QStringLiteral("Left"); break;
    case Qt::Key_Right: name = QStringLiteral("Right"); break;
    case Qt::Key_Down: name = QStringLiteral("Down"); break;
    case Qt::Key_Up: name = QStringLiteral("Up"); break;
    default: name = text; break;
    }
    // A modifier pressed alone types nothing: it has no key address.
    if (name.isEmpty())
        return {};
    return stringBySanitizingForOSCPath(QStringLiteral("/Key/") + name);
}

void UIItemKeyRouter::keyPressed(QKeyEvent* event)
{
    // A held key repeats as release-press pairs: the key stays down until it is really let go.
    if (!event || event->isAutoRepeat())
        return;
    const QString address = keyAddress(event->key(), event->modifiers(), event->text());
    if (address.isEmpty())
        return;
    const auto msg = OSCMessage::createWithAddress(address);
    if (!msg) {
        PLLog("\t\terr: msg was nil for address %s, %s", qPrintable(address), __func__);
        return;
    }
    msg->addValue(OSCValue::createWithBool(event->type() == QEvent::KeyPress));
    const auto& space = OSCAddressSpace::mainAddressSpace();
    if (!space)
        return;
    // The key's node is made on the way, as the MIDI and OSC inputs make theirs: a receiver that
    // is learning gets a key nothing listens to yet.
    const auto node = space->findNodeForAddress(address, true);
    space->dispatchMessage(msg);
    if (node)
        NotificationCenter::defaultCenter().post(QStringLiteral("PLKeyDetectNotification"), nullptr,
                                                 {{QStringLiteral("node"), QVariant::fromValue(node)}});
    if (event->key() == Qt::Key_Escape)
        UIItemViewSeams::killFullscreenOnMainScreen();
}
