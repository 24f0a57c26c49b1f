/*
 * Keeps observers in one bucket per name, plus one for observers of every name, and delivers posts
 * to them. A post collects the matching slots under the center's lock, releases it, then calls
 * each observer directly or through runOnMain. Each slot has its own lock and a list of the
 * threads now calling it, which lets a removal stop later calls and wait for those on other
 * threads. The center's lock and a slot's lock are never held together.
 */
#include "platform/foundation/NotificationCenter.h"

#include "platform/foundation/MainThread.h"
#include "platform/foundation/PLLog.h"

#include <algorithm>
#include <condition_variable>
#include <exception>
#include <thread>

// Shared by the center's entry and every call in flight or queued, so a queued main-thread call
// never reaches back into the center (which a test may already have destroyed).
struct NotificationCenter::Slot {
    explicit Slot(Observer f, bool main) : onMain(main), fn(std::make_shared<Observer>(std::move(f))) {}

    const bool onMain;
    std::mutex lock;                          // fn and running
    std::condition_variable callEnded;
    // Shared so that a call can hold its own copy: an observer that removes itself keeps its
    // function alive until it returns.
    std::shared_ptr<Observer> fn;             // null once removed
    std::vector<std::thread::id> running;     // one per call in flight (nested calls repeat a thread)
};

NotificationCenter& NotificationCenter::defaultCenter()
{
    // Never destroyed: objects held by other statics leave it as the process exits.
    static NotificationCenter* center = new NotificationCenter;
    return *center;
}

NotificationCenter::Token NotificationCenter::add(const QString& name, const void* object, Observer observer, bool onMain)
{
    // An empty function is not registered; the 0 returned is ignored by removeObserver.
    if (!observer)
        return 0;
    auto slot = std::make_shared<Slot>(std::move(observer), onMain);
    std::lock_guard<std::mutex> g(lock_);
    const Token t = next_++;
    Bucket& bucket = name.isEmpty() ? everyName_ : named_[name];
    bucket.entries.push_back(Entry{t, object, std::move(slot)});   // tokens rise: the bucket stays sorted
    nameOf_.emplace(t, name);
    changes_.fetch_add(1, std::memory_order_acq_rel);
    return t;
}

NotificationCenter::Token NotificationCenter::addObserver(const QString& name, const void* object, Observer observer)
{
    return add(name, object, std::move(observer), false);
}

NotificationCenter::Token NotificationCenter::addMainThreadObserver(const QString& name, const void* object,
                                                                    Observer observer)
{
    return add(name, object, std::move(observer), true);
}

void NotificationCenter::removeObserver(Token token)
{
    if (token == 0)
        return;
    std::shared_ptr<Slot> slot;
    {
        std::lock_guard<std::mutex> g(lock_);
        const auto named = nameOf_.find(token);
        if (named == nameOf_.end())
            return;
        // The stored name leads straight to the right bucket. The lookup in named_ finds it,
        // because a bucket is erased only when no live entry is left in it, and nameOf_ holds live
        // tokens only.
        Bucket* bucket = &everyName_;
        QHash<QString, Bucket>::iterator at;
        if (!named->second.isEmpty()) {
            at = named_.find(named->second);
            bucket = &at.value();
        }
        nameOf_.erase(named);
        auto it = std::lower_bound(bucket->entries.begin(), bucket->entries.end(), token,
                                   [](const Entry& e, Token t) { return e.token < t; });
        if (it == bucket->entries.end() || it->token != token || !it->slot)
            return;
        slot = std::move(it->slot);
        // Emptied entries are swept out in bulk, so removing many costs little for each. With 64
        // entries the 33rd removal sweeps (33 > 32 and 66 > 64), leaving 31 and no gaps.
        if (++bucket->gaps > 32 && bucket->gaps * 2 > bucket->entries.size()) {
            std::erase_if(bucket->entries, [](const Entry& e) { return !e.slot; });
            bucket->gaps = 0;
        }
        // Drops a name with no live observers, so names once used do not pile up. `at` is still
        // valid, as nothing was inserted since the lookup.
        if (bucket != &everyName_ && bucket->gaps == bucket->entries.size())
            named_.erase(at);
        changes_.fetch_add(1, std::memory_order_acq_rel);
    }
    // Released after the locks, in case what it owns posts or removes in its destructor.
    std::shared_ptr<Observer> dropped;
    {
        std::unique_lock<std::mutex> g(slot->lock);
        // Leaves the slot's function null, which is what makes deliver turn away queued calls and
        // the rest of a post under way.
        dropped = std::move(slot->fn);
        const std::thread::id self = std::this_thread::get_id();
        // Calls on this thread are left out, since waiting for one's own caller would never end.
        slot->callEnded.wait(g, [&] {
            return std::all_of(slot->running.begin(), slot->running.end(), [&](std::thread::id t) { return t == self; });
        });
    }
}

void NotificationCenter::post(const QString& name, const void* object, const QVariantMap& userInfo)
{
    std::vector<std::shared_ptr<Slot>> called;
    bool anyOnMain = false;
    {
        std::lock_guard<std::mutex> g(lock_);
        // The name's observers and those of every name, merged back into the order added.
        static const std::vector<Entry> none;
        const auto found = named_.constFind(name);
        const std::vector<Entry>& mine = found == named_.cend() ? none : found->entries;
        const std::vector<Entry>& every = everyName_.entries;
        auto a = mine.begin(), b = every.begin();
        while (a != mine.end() || b != every.end()) {
            // Takes the lower token of the two lists: with 1 and 4 under the name and 2 under
            // every name, the order is 1, 2, 4.
            const Entry& e = b == every.end() || (a != mine.end() && a->token < b->token) ? *a++ : *b++;
            if (e.slot && (!e.object || e.object == object)) {
                // The slot is shared, not borrowed, so it outlives the lock even if its entry is
                // removed before the call.
                called.push_back(e.slot);
                anyOnMain = anyOnMain || e.slot->onMain;
            }
        }
    }
    if (called.empty())
        return;
    const PLNotification note{name, object, userInfo};
    // On the main thread nothing is queued and the order added holds for all. Elsewhere the queued
    // calls may run after later direct ones.
    const bool queueMain = anyOnMain && !isMainThread();
    for (const std::shared_ptr<Slot>& slot : called) {
        if (slot->onMain && queueMain)
            runOnMain([slot, note] { deliver(slot, note); });
        else
            deliver(slot, note);
    }
}

bool NotificationCenter::hasObservers(const QString& name)
{
    std::lock_guard<std::mutex> g(lock_);
    // A bucket can hold nothing but gaps, so its size alone does not tell whether anyone listens.
    const auto live = [](const Bucket& b) { return b.gaps < b.entries.size(); };
    const auto found = named_.constFind(name);
    return live(everyName_) || (found != named_.cend() && live(*found));
}

void NotificationCenter::deliver(const std::shared_ptr<Slot>& slot, const PLNotification& note)
{
    const std::thread::id self = std::this_thread::get_id();
    std::shared_ptr<Observer> fn;
    {
        // Checked and marked under one lock, so a removal either sees this call or stops it.
        std::lock_guard<std::mutex> g(slot->lock);
        if (!slot->fn)
            return;
        fn = slot->fn;
        // One entry per call: an observer that posts to itself appears twice, and each call takes
        // out just one on its way out.
        slot->running.push_back(self);
    }
    // Caught here so that one failing observer neither stops the others nor skips the bookkeeping
    // below, without which a removal would wait forever.
    try {
        (*fn)(note);
    } catch (const std::exception& ex) {
        PLLog("ERR: observer of %s threw: %s", qPrintable(note.name), ex.what());
    } catch (...) {
        PLLog("ERR: observer of %s threw", qPrintable(note.name));
    }
    fn.reset();   // after a removal the function dies before the removal returns
    {
        std::lock_guard<std::mutex> g(slot->lock);
        slot->running.erase(std::find(slot->running.begin(), slot->running.end(), self));
    }
    // Wakes every waiting removal; each checks again whether calls on other threads remain.
    slot->callEnded.notify_all();
}

PLObserverToken& PLObserverToken::operator=(PLObserverToken&& o) noexcept
{
    if (this != &o) {
        // The observer held so far is removed before the new token is taken over, and this may
        // wait for its running calls. Zeroing the source leaves one owner per token.
        reset();
        token_ = o.token_;
        o.token_ = 0;
    }
    return *this;
}

void PLObserverToken::reset()
{
    if (token_) {
        // Goes to the default center, so the token must have come from there; tokens of another
        // center are numbered separately.
        NotificationCenter::defaultCenter().removeObserver(token_);
        token_ = 0;
    }
}

void PLPostNotification(const QString& name, const void* object, const QVariantMap& userInfo)
{
    NotificationCenter::defaultCenter().post(name, object, userInfo);
}
