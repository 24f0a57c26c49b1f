/*
 * Guards a few grid values with one mutex, held in each method for a single short read or write.
 * setMode and setSize compare and store under the same lock, so of two threads asking for the same
 * change only one is told that it made it. Mode and size can be read as a pair, since two separate
 * calls could straddle a change.
 */
#include "ui/builder/models/UIBuilderGridState.h"

bool UIBuilderGridState::mode() const
{
    std::lock_guard<std::mutex> lock(lock_);
    return mode_;
}

bool UIBuilderGridState::editFlag() const
{
    std::lock_guard<std::mutex> lock(lock_);
    return editFlag_;
}

QSizeF UIBuilderGridState::size() const
{
    std::lock_guard<std::mutex> lock(lock_);
    return size_;
}

std::int32_t UIBuilderGridState::rotate() const
{
    std::lock_guard<std::mutex> lock(lock_);
    return rotate_;
}

std::pair<bool, QSizeF> UIBuilderGridState::modeAndSize() const
{
    std::lock_guard<std::mutex> lock(lock_);
    return {mode_, size_};
}

QSizeF UIBuilderGridState::lastPushedSize() const
{
    std::lock_guard<std::mutex> lock(lock_);
    return lastPushedSize_;
}

void UIBuilderGridState::setLastPushedSize(const QSizeF& size)
{
    std::lock_guard<std::mutex> lock(lock_);
    lastPushedSize_ = size;
}

std::int32_t UIBuilderGridState::advanceRotate()
{
    std::lock_guard<std::mutex> lock(lock_);
    rotate_ = (rotate_ + 1) % 4;
    return rotate_;
}

bool UIBuilderGridState::setMode(bool mode)
{
    std::lock_guard<std::mutex> lock(lock_);
    if (mode_ == mode)
        return false;
    mode_ = mode;
    return true;
}

bool UIBuilderGridState::exchangeEditFlag(bool edit)
{
    std::lock_guard<std::mutex> lock(lock_);
    const bool was = editFlag_;
    editFlag_ = edit;
    return was;
}

std::optional<bool> UIBuilderGridState::setSize(const QSizeF& size)
{
    std::lock_guard<std::mutex> lock(lock_);
    // QSizeF compares approximately, so a difference within rounding error counts as unchanged.
    if (size_ == size)
        return std::nullopt;
    size_ = size;
    return mode_;
}
