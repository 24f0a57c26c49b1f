#pragma once
// Notifications by literal name ("CanvasLayersChangedNotification"). Delivered synchronously on
// the posting thread, in the order observers were added. An observer may remove itself or any
// other observer while a post is running: a removed observer is not called again, even later in
// the same post. Thread-safe; no lock is held while an observer runs.
#include <QString>
#include <QVariantMap>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

class MirxObject;

struct PLNotification {
    QString name;
    const void* object = nullptr;   // non-owning: the poster, valid for the call only
    QVariantMap userInfo;
};

class NotificationCenter {
public:
    using Observer = std::function<void(const PLNotification&)>;
    using Token = std::uint64_t;   // 0 is never a valid token

    static NotificationCenter& defaultCenter();

    // Called for posts of `name` (every name when empty) from `object` (any object when null).
    Token addObserver(const QString& name, const void* object, Observer observer);
    void removeObserver(Token token);
    void post(const QString& name, const void* object = nullptr, const QVariantMap& userInfo = {});

private:
    struct Entry {
        Token token;
        QString name;
        const void* object;
        std::shared_ptr<Observer> fn;
        std::shared_ptr<bool> alive;   // cleared under the lock on removal
    };
    std::mutex lock_;
    std::vector<Entry> entries_;
    Token next_ = 1;
};

// Removes its observer when destroyed; for members of objects that observe.
class PLObserverToken {
public:
    PLObserverToken() = default;
    explicit PLObserverToken(NotificationCenter::Token t) : token_(t) {}
    PLObserverToken(PLObserverToken&& o) noexcept : token_(o.token_) { o.token_ = 0; }
    PLObserverToken& operator=(PLObserverToken&& o) noexcept;
    PLObserverToken(const PLObserverToken&) = delete;
    PLObserverToken& operator=(const PLObserverToken&) = delete;
    ~PLObserverToken() { reset(); }
    void reset();
    NotificationCenter::Token token() const { return token_; }

private:
    NotificationCenter::Token token_ = 0;
};
