#pragma once
// Readers for scope snapshots, which come from disk: a value of the wrong type, a size outside
// what a texture can be, or a non-finite number gives the caller's default.
#include <QByteArray>
#include <QColor>
#include <QSizeF>
#include <QString>
#include <QVariantMap>

#include <optional>

namespace ScopeSnapshotValues {
// The platform's size notation, "{1024, 1024}".
QString stringFromSize(const QSizeF& size);
// Sides must be finite and within 1 … 16384; anything else is refused.
std::optional<QSizeF> sizeFromString(const QString& text);

QByteArray archiveColor(const QColor& color);
std::optional<QColor> unarchiveColor(const QByteArray& data);
QColor defaultGratColor();   // white at alpha 0.4

bool readBool(const QVariantMap& map, const QString& key, bool fallback);
double readDouble(const QVariantMap& map, const QString& key, double fallback);
qint64 readInt(const QVariantMap& map, const QString& key, qint64 fallback, qint64 lo, qint64 hi);
QSizeF readSize(const QVariantMap& map, const QString& key, const QSizeF& fallback);
QColor readColor(const QVariantMap& map, const QString& key);
QString readString(const QVariantMap& map, const QString& key);
}
