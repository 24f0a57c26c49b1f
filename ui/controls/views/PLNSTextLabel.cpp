#include "ui/controls/views/PLNSTextLabel.h"

#include "ui/controls/PLUIObjectControl.h"

#include <QKeyEvent>

PLNSTextLabel::PLNSTextLabel(QWidget* parent) : PLNSTextField(parent)
{
    setReadOnly(true);
    setFrame(false);
    setAttribute(Qt::WA_TranslucentBackground);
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
    PLUIObjectControl::keyPressed(event);
}

void PLNSTextLabel::keyReleaseEvent(QKeyEvent* event)
{
    PLUIObjectControl::keyPressed(event);
}
