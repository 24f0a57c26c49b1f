#include "platform/foundation/NotificationCenter.h"

#include "platform/foundation/PLLog.h"

#include <exception>

NotificationCenter& NotificationCenter::defaultCenter()
{
    static NotificationCenter center;
    return center;
}

NotificationCenter::Token NotificationCenter::addObserver(const QString& name, const void* object, Observer observer)
{
    if (!observer)
        return 0;
    std::lock_guard<std::mutex> g(lock_);
    const Token t = next_++;
    entries_.push_back(Entry{t, name, object, std::make_shared<Observer>(std::move(observer)),
                             std::make_shared<bool>(true)});
    return t;
}

void NotificationCenter::removeObserver(Token token)
{
    if (token == 0)
        return;
    std::shared_ptr<Observer> dropped;   // released after the lock, in case it owns something that posts
    {
        std::lock_guard<std::mutex> g(lock_);
        for (auto it = entries_.begin(); it != entries_.end(); ++it) {
            if (it->token == token) {
                *it->alive = false;
                dropped = std::move(it->fn);
                entries_.erase(it);
                break;
            }
        }
    }
}

void NotificationCenter::post(const QString& name, const void* object, const QVariantMap& userInfo)
{
    struct Call {
        std::shared_ptr<Observer> fn;
        std::shared_ptr<bool> alive;
    };
    std::vector<Call> calls;
    {
        std::lock_guard<std::mutex> g(lock_);
        for (const Entry& e : entries_) {
            if ((e.name.isEmpty() || e.name == name) && (!e.object || e.object == object))
                calls.push_back(Call{e.fn, e.alive});
        }
    }
    if (calls.empty())
        return;
    const PLNotification note{name, object, userInfo};
    for (const Call& c : calls) {
        {
            // An observer removed by an earlier one in this post is skipped.
            std::lock_guard<std::mutex> g(lock_);
            if (!*c.alive)
                continue;
        }
        try {
            (*c.fn)(note);
        } catch (const std::exception& ex) {
            PLLog("ERR: observer of %s threw: %s", qPrintable(name), ex.what());
        } catch (...) {
            PLLog("ERR: observer of %s threw", qPrintable(name));
        }
    }
}

PLObserverToken& PLObserverToken::operator=(PLObserverToken&& o) noexcept
{
    if (this != &o) {
        reset();
        token_ = o.token_;
        o.token_ = 0;
    }
    return *this;
}

void PLObserverToken::reset()
{
    if (token_) {
        NotificationCenter::defaultCenter().removeObserver(token_);
        token_ = 0;
    }
}
