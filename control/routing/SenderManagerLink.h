#pragma once
// The input manager a sender sends through: the one it was made with, or else the application's,
// taken at the first need (making it may start it, so that runs outside the lock). Dropped at the
// sender's teardown; afterwards it answers null. Held weakly.
//
// Threads: any thread. lock_ is a leaf.
#include <memory>
#include <mutex>

template <class Manager>
class SenderManagerLink {
public:
    SenderManagerLink() = default;
    explicit SenderManagerLink(const std::shared_ptr<Manager>& given) : manager_(given), taken_(true) {}

    // The manager. Until one is taken, a live sender takes what takeMain() answers.
    template <class TakeMain>
    std::shared_ptr<Manager> get(bool senderDeleted, const TakeMain& takeMain)
    {
        {
            std::lock_guard g(lock_);
            if (taken_)
                return manager_.lock();
        }
        if (senderDeleted)
            return nullptr;
        std::shared_ptr<Manager> main = takeMain();
        std::lock_guard g(lock_);
        if (!taken_) {
            manager_ = main;
            taken_ = true;
        }
        return manager_.lock();
    }

    // Whether a notification came from this manager; false while none is taken (no output was
    // ever looked up).
    bool isPoster(const void* poster) const
    {
        std::lock_guard g(lock_);
        if (!taken_)
            return false;
        const auto m = manager_.lock();
        return m && static_cast<const void*>(m.get()) == poster;
    }

    void drop()
    {
        std::lock_guard g(lock_);
        manager_.reset();
        taken_ = true;
    }

private:
    mutable std::mutex lock_;
    std::weak_ptr<Manager> manager_;
    bool taken_ = false;
};
