#include "platform/foundation/PLPublishedSweeps.h"

#include "platform/foundation/MainThread.h"

#include <QCoreApplication>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <mutex>

namespace {

using Clock = std::chrono::steady_clock;
constexpr std::chrono::milliseconds kFirstLook{20};
constexpr int kLooks = 12;

struct Entry {
    std::weak_ptr<PLPublishedKept> holder;
    int looks;
    Clock::time_point due;
    unsigned round = 0;   // counts the keeps that started a fresh round of looks
};

bool same(const std::weak_ptr<PLPublishedKept>& a, const std::weak_ptr<PLPublishedKept>& b)
{
    return !a.owner_before(b) && !b.owner_before(a);   // the same control block, gone or not
}

// Never destroyed: holders that are statics may go after any other static.
struct State {
    std::mutex lock;
    std::vector<Entry> kept;                  // under lock
    bool armQueued = false;                   // under lock: an arm() is on its way to main
    bool armed = false;                       // under lock: the timer runs, for armedFor
    Clock::time_point armedFor;               // under lock
    QCoreApplication* hookedApp = nullptr;    // under lock: the app whose end resets the above
};

State& state()
{
    static auto* s = new State;
    return *s;
}

} // namespace

// Main thread only: the timer and its looks.
class PLPublishedLooks {
public:
    static void arm()
    {
        QCoreApplication* app = QCoreApplication::instance();
        if (!app)
            return;
        State& s = state();
        bool any = false;
        Clock::time_point earliest;
        {
            std::lock_guard g(s.lock);
            s.armQueued = false;
            for (const Entry& e : s.kept)
                if (!any || e.due < earliest) {
                    earliest = e.due;
                    any = true;
                }
            s.armed = any;
            s.armedFor = earliest;
        }
        static QPointer<QTimer> timer;   // a child of the app: it goes with it
        if (!any) {
            if (timer)
                timer->stop();
            return;
        }
        if (!timer) {
            timer = new QTimer(app);
            timer->setSingleShot(true);
            timer->setTimerType(Qt::PreciseTimer);
            QObject::connect(timer, &QTimer::timeout, [] { look(); });
        }
        const auto wait = std::chrono::ceil<std::chrono::milliseconds>(earliest - Clock::now());
        timer->start(std::max<std::chrono::milliseconds>(wait, std::chrono::milliseconds(0)));
    }

    static void look()
    {
        State& s = state();
        // The holders due, taken under the lock and swept outside it: a sweep may try a few
        // times for a busy reader, and no publish elsewhere waits for that.
        struct Due {
            std::shared_ptr<PLPublishedKept> holder;
            unsigned round;
            bool still = false;
        };
        std::vector<Due> due;
        {
            std::lock_guard g(s.lock);
            const auto now = Clock::now();
            // Only a holder due is taken, straight into `due`: a copy dropped here could be its
            // last and end it, with what it kept, under this lock.
            std::erase_if(s.kept, [&](Entry& e) {
                if (e.holder.expired())
                    return true;
                if (e.due > now)
                    return false;
                auto holder = e.holder.lock();
                if (!holder)
                    return true;
                due.push_back({std::move(holder), e.round});
                return false;
            });
            s.armed = false;
        }
        // Let go after every lock: a value may own holders, and a state whose holder has gone
        // since it was taken goes here, with what it kept.
        PLPublishedKept::Released released;
        for (Due& d : due)
            d.still = d.holder->sweepInto(released);
        {
            std::lock_guard g(s.lock);
            const auto now = Clock::now();
            for (const Due& d : due) {
                const std::weak_ptr<PLPublishedKept> weak = d.holder;
                auto it = std::find_if(s.kept.begin(), s.kept.end(), [&](const Entry& e) { return same(e.holder, weak); });
                if (it == s.kept.end() || it->round != d.round)
                    continue;   // kept again meanwhile: that keep's round goes on
                if (d.still && ++it->looks < kLooks)
                    it->due = now + kFirstLook * (1 << it->looks);
                else
                    s.kept.erase(it);
            }
        }
        released.clear();
        due.clear();
        arm();
    }
};

void PLPublishedSweeps::keep(const std::weak_ptr<PLPublishedKept>& holder)
{
    State& s = state();
    QCoreApplication* app = QCoreApplication::instance();
    bool hook = false, post = false;
    {
        std::lock_guard g(s.lock);
        const auto due = Clock::now() + kFirstLook;
        // The same holder whether or not it has gone since (the same control block).
        auto it = std::find_if(s.kept.begin(), s.kept.end(), [&](const Entry& e) { return same(e.holder, holder); });
        if (it == s.kept.end()) {
            s.kept.push_back({holder, 0, due});
        } else {
            // Something new was kept: looked at soon again, with a fresh round of looks.
            it->looks = 0;
            it->due = std::min(it->due, due);
            ++it->round;
        }
        // Without an application object: the owner's next publish or sweep, or its end.
        if (!app)
            return;
        if (s.hookedApp != app) {
            s.hookedApp = app;
            hook = true;
        }
        if (!s.armQueued && (!s.armed || due < s.armedFor)) {
            s.armQueued = true;
            post = true;
        }
    }
    if (hook)
        // Its timer and any arm() queued for it go with it: the next app starts afresh.
        QObject::connect(app, &QObject::destroyed, [] {
            State& st = state();
            std::lock_guard g(st.lock);
            st.armQueued = false;
            st.armed = false;
            st.hookedApp = nullptr;
        });
    if (post)
        runOnMain([] { PLPublishedLooks::arm(); });
}
