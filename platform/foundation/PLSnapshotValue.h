#pragma once
// The one tolerant reading of values from snapshots, property lists and the user's defaults:
// each returns nothing (nullopt) for a value of the wrong kind, so a caller falls back to its
// default. Any thread.
//
// - A number is an integer or real of any width, or a bool (true is 1: older files hold YES
//   where a 1 is read). NaN and infinities are refused. Strings are not numbers, however they
//   read: nothing stores numbers as text.
// - An integer is such a number within [min, max]; reals are cut toward zero, after their range
//   is checked.
// - A bool is a bool, or a number (nonzero is true).
// - A string is a string, nothing else.
// - A size or rect is a QSizeF/QSize or QRectF/QRect, or the text form that snapshots and the
//   defaults store: "{w, h}" and "{{x, y}, {w, h}}" (finite numbers; at most 256 characters).
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QVariant>

#include <limits>
#include <optional>

class PLSnapshotValue {
public:
    static std::optional<double> number(const QVariant& v);
    static std::optional<qint64> integer(const QVariant& v, qint64 min = std::numeric_limits<qint64>::min(),
                                         qint64 max = std::numeric_limits<qint64>::max());
    static std::optional<bool> boolean(const QVariant& v);
    static std::optional<QString> string(const QVariant& v);
    static std::optional<QSizeF> size(const QVariant& v);
    static std::optional<QRectF> rect(const QVariant& v);

    PLSnapshotValue() = delete;
};
