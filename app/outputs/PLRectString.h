#pragma once
// Rectangles as text in the system's rectangle-string form, "{{x, y}, {w, h}}", as snapshots and
// user defaults store them. Any thread.
#include <QRectF>
#include <QString>
#include <optional>

class PLRectString {
public:
    static QString fromRect(const QRectF& rect);
    // Null unless the text holds four finite numbers (at most 256 characters are read).
    static std::optional<QRectF> toRect(const QString& text);

    PLRectString() = delete;
};
