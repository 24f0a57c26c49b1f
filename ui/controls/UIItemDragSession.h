#pragma once
// The item a UI-item view's running data-source drag holds as its source. The item acts as a drag
// source only while the session runs, so its own views refuse its drag; it is released when the
// session ends, when none could start, and when the view is torn down during the drag, even when
// the view was unbound from it meanwhile.
// Main thread; running() from any thread.
#include <QVariantMap>

#include <atomic>
#include <memory>
#include <optional>

class PLUIObjectProtocol;

class UIItemDragSession {
public:
    bool running() const { return running_.load(); }
    // The payload to drag, with the item marked as acting as the source and held; nothing when a
    // session runs already, without an item, when it is a source already or has nothing to drag.
    std::optional<QVariantMap> begin(const std::shared_ptr<PLUIObjectProtocol>& item);
    // Ends the session: the held item stops acting as the source. Idempotent.
    void release();

private:
    std::atomic<bool> running_{false};
    std::weak_ptr<PLUIObjectProtocol> item_;   // main thread
};
