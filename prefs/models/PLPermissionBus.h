#pragma once
// The D-Bus questions the permission modules ask, each bounded by a short timeout so that a bus
// that is missing or stuck answers "no bus" instead of hanging. Blocking: call them off the main
// thread.
#include <QString>
#include <QVariant>

enum class PLBusAnswer { NoBus, Absent, Present };

// Whether a name has an owner on the system (or session) bus.
PLBusAnswer PLPermissionBusHasName(bool systemBus, const QString& name, int timeoutMs = 2000);
// A property of an object; invalid when the bus, the object or the property does not answer.
QVariant PLPermissionBusProperty(bool systemBus, const QString& service, const QString& path, const QString& interface,
                                 const QString& property, int timeoutMs = 2000);
