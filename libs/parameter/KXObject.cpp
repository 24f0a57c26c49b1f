/*
 * Defines the root's virtual destructor and an address-only default description.
 */
#include "libs/parameter/KXObject.h"

KXObject::~KXObject() = default;

QString KXObject::description() const
{
    return QString::asprintf("<KXObject: %p>", static_cast<const void*>(this));
}
