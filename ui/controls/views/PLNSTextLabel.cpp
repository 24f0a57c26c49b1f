/*
 * Strips a text field down to bare text on its parent's background, and picks the route of a key
 * by the read-only state at the moment the event arrives.
 */
#include "ui/controls/views/PLNSTextLabel.h"

#include "ui/controls/UIItemKeyRouter.h"

#include <QKeyEvent>

PLNSTextLabel::PLNSTextLabel(QWidget* parent) : PLNSTextField(parent)
{
    setReadOnly(true);
    setFrame(false);
    setAttribute(Qt::WA_TranslucentBackground);
    QPalette pal = palette();
    // Base is the role Qt text-entry widgets fill their background with; at alpha 0 the parent
    // shows through.
    pal.setColor(QPalette::Base, Qt::transparent);
    setPalette(pal);
}

PLNSTextLabel::PLNSTextLabel(const QString& text, QWidget* parent) : PLNSTextLabel(parent)
{
    setStringValue(text);
}

QString PLNSTextLabel::description() const
{
    return QStringLiteral("<PLNSTextLabel \"%1\">").arg(stringValue());
}

void PLNSTextLabel::keyPressEvent(QKeyEvent* event)
{
    if (isReadOnly())
        UIItemKeyRouter::keyPressed(event);
    else
        PLNSTextField::keyPressEvent(event);
}

void PLNSTextLabel::keyReleaseEvent(QKeyEvent* event)
{
    if (isReadOnly())
        UIItemKeyRouter::keyPressed(event);
    else
        PLNSTextField::keyReleaseEvent(event);
}
