/*
 * Describes an object by its runtime type name and hexadecimal address.
 */
#include "platform/foundation/MirxObject.h"

#include <typeinfo>

QString MirxObject::description() const
{
    return QStringLiteral("<%1 %2>")
        .arg(QString::fromLatin1(typeid(*this).name()))
        .arg(quintptr(this), 0, 16);
}
