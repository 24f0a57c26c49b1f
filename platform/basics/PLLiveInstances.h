#pragma once
// The live instances of one kind that a periodic tick runs (the cue lists, the timecode plugins):
// weak references under a reader/writer lock, made once and never destroyed (the tick may run
// while the program exits). runEach runs a step on a copy of the list, each instance inside its
// own error guard, so one failing instance never skips the others; an instance torn down while
// the tick held it is let go on main, where its owner lives.
// Any thread: join and leave from main, runEach from the tick's queue.
#include "platform/basics/MutLockArray.h"
#include "platform/foundation/MainThread.h"
#include "platform/foundation/PLLog.h"

#include <exception>
#include <memory>

template <class T>
class PLLiveInstances {
public:
    using Ptr = std::shared_ptr<T>;

    void join(const std::weak_ptr<T>& instance) { list_.lockAddObject(instance); }
    // Takes that instance out, and the entries of instances already gone.
    void leave(const T* instance)
    {
        auto w = list_.writeGuard();
        list_.array().removeIf([instance](const std::weak_ptr<T>& p) {
            const auto e = p.lock();
            return !e || e.get() == instance;
        });
    }
    bool isEmpty() const { return list_.lockCount() == 0; }
    QList<Ptr> live() const
    {
        QList<Ptr> out;
        auto r = list_.readGuard();
        for (const auto& w : list_.array())
            if (auto e = w.lock())
                out.append(std::move(e));
        return out;
    }
    // step(instance) for each live one; a failure is logged as "\t\terr in <label>, caught
    // exception <what>". `deleted(instance)` tells which were torn down meanwhile.
    template <class Step, class Deleted>
    void runEach(const char* label, Step step, Deleted deleted) const
    {
        if (isEmpty())
            return;
        QList<Ptr> instances = live();
        for (const Ptr& i : instances) {
            try {
                step(*i);
            } catch (const std::exception& e) {
                PLLog("\t\terr in %s, caught exception %s", label, e.what());
            } catch (...) {
                PLLog("\t\terr in %s, caught exception %s", label, "(unknown)");
            }
        }
        QList<Ptr> tornDown;
        for (Ptr& i : instances)
            if (deleted(*i))
                tornDown.append(std::move(i));
        instances.clear();
        if (!tornDown.isEmpty())
            runOnMain([held = std::move(tornDown)] {});
    }

private:
    mutable MutLockArray<std::weak_ptr<T>> list_;
};
