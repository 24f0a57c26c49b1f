#pragma once
// Notifications by literal name ("CanvasLayersChangedNotification"). Thread-safe; no lock is held
// while an observer runs.
//
// Where an observer runs: one added with addObserver, synchronously on the posting thread, in the
// order observers were added. One added with addMainThreadObserver, on the main thread: at once
// (in that order) when the post is made there, otherwise queued through runOnMain, so that queued
// calls keep the order of their posts (without an application object runOnMain runs it at once on
// the poster). Widgets may only be touched from the latter. A queued call may run after the poster
// is gone: its `object` is an identity to compare, never to dereference.
//
// Removal is final: when removeObserver (or a token's reset) returns, the observer is not running
// on any other thread and never starts again, neither from a post under way nor from a queued
// main-thread call. For that, removal waits for the observer's calls in flight on other threads.
// It never waits for a call on its own thread, so an observer may remove itself, or one that an
// outer call on the same thread is running (that call, the caller's own stack, finishes; nothing
// else of the observer runs). A removed observer is skipped by the rest of a post under way.
//
// The rule that follows: never remove an observer from a thread that one of its calls may be
// waiting on — the main thread while the observer calls runOnMainSync, a thread holding a lock
// the observer takes, or a thread a main-thread observer waits for. Two threads that each remove,
// from inside a call, the observer the other is running wait for each other: don't.
#include "platform/foundation/NotificationCenterTypes.h"
#include "platform/foundation/PLObserverToken.h"

#include <QHash>
#include <QString>
#include <QVariantMap>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <type_traits>
#include <unordered_map>
#include <vector>

class MirxObject;

struct PLNotification {
    QString name;
    const void* object = nullptr;   // non-owning: the poster, valid for a synchronous call only
    QVariantMap userInfo;
};

class NotificationCenter {
public:
    using Observer = std::function<void(const PLNotification&)>;
    using Token = PLNotificationToken;   // 0 is never a valid token

    static NotificationCenter& defaultCenter();

    // Called for posts of `name` (every name when empty) from `object` (any object when null),
    // on the posting thread.
    Token addObserver(const QString& name, const void* object, Observer observer);
    // The same, called on the main thread (see above).
    Token addMainThreadObserver(const QString& name, const void* object, Observer observer);
    // Any thread; waits for the observer's calls running on other threads (see above).
    void removeObserver(Token token);
    void post(const QString& name, const void* object = nullptr, const QVariantMap& userInfo = {});

    // Whether a post of `name` would reach an observer now (from any object). A poster that
    // builds its user info per post may skip it when none listens, asking again only when
    // observersChanged() has moved since it asked.
    bool hasObservers(const QString& name);
    std::uint64_t observersChanged() const { return changes_.load(std::memory_order_acquire); }

private:
    struct Slot;   // one observer: its function and the calls of it in flight
    struct Entry {
        Token token;
        const void* object;
        std::shared_ptr<Slot> slot;
    };
    // The observers of one name, in token order. A removed entry keeps its token with no slot
    // until gaps are half the list: tearing down a project removes thousands at once.
    struct Bucket {
        std::vector<Entry> entries;
        std::size_t gaps = 0;   // entries without a slot
    };
    Token add(const QString& name, const void* object, Observer observer, bool onMain);
    static void deliver(const std::shared_ptr<Slot>& slot, const PLNotification& note);

    // Guards what follows; released before any slot's lock is taken. A post looks only at its
    // name's observers and those of every name: a scan of all of them per post made a project's
    // teardown and rebuild, which post per item, quadratic.
    std::mutex lock_;
    QHash<QString, Bucket> named_;
    Bucket everyName_;
    std::unordered_map<Token, QString> nameOf_;   // of each observer not removed
    Token next_ = 1;
    std::atomic<std::uint64_t> changes_{0};   // counts additions and removals
};

static_assert(std::is_same_v<decltype(PLObserverToken().token()), NotificationCenter::Token>);
