#pragma once
// The center's names for headers that only hold a token, declare an observer's function or post
// from an inline body: they include this rather than the center, so that their users do not
// rebuild with it.
#include <QString>
#include <QVariantMap>

#include <cstdint>

class NotificationCenter;
struct PLNotification;

using PLNotificationToken = std::uint64_t;   // NotificationCenter::Token; 0 is never valid

// NotificationCenter::defaultCenter().post(...), for header-only code.
void PLPostNotification(const QString& name, const void* object = nullptr, const QVariantMap& userInfo = {});
