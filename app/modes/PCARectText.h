#pragma once
// The text form of a rectangle in the advanced output table, "(x, y) : w x h" with every value
// cut toward zero, and the reading of what a user types there: four runs of digits, points and
// minus signs separated by anything else, e.g. "(-10, 20.4) : 640.5 x 480" or "1 2 3 4". A run
// is taken whole however long it is, so no digit is ever dropped. Pure functions; any thread.
#include <QRectF>
#include <QString>

#include <optional>

class PCARectText {
public:
    static QString textForRect(const QRectF& rect);
    // The four numbers as typed (unrounded); null unless the text holds four finite numbers.
    static std::optional<QRectF> rectForText(const QString& text);
    // Each value to the nearest whole number, halves away from zero.
    static QRectF roundedRect(const QRectF& rect);
    // "%d" of a value cut toward zero, clamped to the 32-bit range (NaN shows 0).
    static int cutToInt(double value);

    PCARectText() = delete;
};
