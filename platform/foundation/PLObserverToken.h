#pragma once
// An observer of NotificationCenter held by the object that observes. Apart from the center, so
// that the many headers holding one do not bring the center (and rebuild with it) into their users.
#include <cstdint>

// Removes its observer when destroyed; for members of objects that observe.
class PLObserverToken {
public:
    PLObserverToken() = default;
    explicit PLObserverToken(std::uint64_t t) : token_(t) {}
    PLObserverToken(PLObserverToken&& o) noexcept : token_(o.token_) { o.token_ = 0; }
    PLObserverToken& operator=(PLObserverToken&& o) noexcept;
    PLObserverToken(const PLObserverToken&) = delete;
    PLObserverToken& operator=(const PLObserverToken&) = delete;
    ~PLObserverToken() { reset(); }
    void reset();   // removal from the default center, with its waiting rule
    std::uint64_t token() const { return token_; }

private:
    std::uint64_t token_ = 0;
};
