#pragma once
// Where a UI item sits in its panel's grid, in grid cells (zero: unset), and its text form in the
// item's snapshot under "grdFrm" ("{{x, y}, {w, h}}", as stored files have it). Any thread.
#include <QRectF>
#include <QVariantMap>

#include <mutex>

class UIItemGridFrame {
public:
    QRectF frame() const;
    void setFrame(const QRectF& frame);
    // Adds "grdFrm" to `snapshot` unless the frame is zero.
    void writeTo(QVariantMap& snapshot) const;
    // Takes "grdFrm" from `snapshot`: absent or not text gives zero; unreadable numbers are 0.
    void readFrom(const QVariantMap& snapshot);

private:
    mutable std::mutex lock_;   // a leaf
    QRectF frame_;
};
