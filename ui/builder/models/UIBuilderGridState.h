#pragma once
// A builder's grid fields: grid mode, the edit flag, the grid size ((-1, -1) until first set), the
// rotation state (0..3) and the size last pushed to the view's frame. Plain values; the builder
// says what a change means for the items and the view.
//
// Threads: any. lock_ is a leaf.
#include <QSizeF>

#include <cstdint>
#include <mutex>
#include <optional>
#include <utility>

class UIBuilderGridState {
public:
    bool mode() const;
    bool editFlag() const;
    QSizeF size() const;
    std::int32_t rotate() const;
    std::pair<bool, QSizeF> modeAndSize() const;
    QSizeF lastPushedSize() const;
    void setLastPushedSize(const QSizeF& size);
    std::int32_t advanceRotate();
    // False when the mode already was that.
    bool setMode(bool mode);
    // The flag before.
    bool exchangeEditFlag(bool edit);
    // The mode, or nothing when the size already was that.
    std::optional<bool> setSize(const QSizeF& size);

private:
    mutable std::mutex lock_;
    bool mode_ = false;
    bool editFlag_ = false;
    QSizeF size_{-1, -1};
    std::int32_t rotate_ = 0;
    QSizeF lastPushedSize_;
};
