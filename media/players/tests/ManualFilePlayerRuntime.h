#pragma once
// A FilePlayerRuntime that runs nothing by itself: the test thread plays the main thread, the
// trigger queue and the work queue in turn (run), and moves a manual clock that fires the
// trigger queue's timers (advance). Fake players report when the test says so. The media library's
// own threads may still queue work here (change reports), so the queues are locked.
#include "app/canvas/PLFrame.h"
#include "media/players/FilePlayer.h"
#include "platform/gpu/PLMTLTextureImage.h"

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>

class ManualFilePlayerRuntime : public FilePlayerRuntime {
public:
    enum Place { mainThread, triggerQueue, workQueue };

    void trigger(std::function<void()> fn) override { push(triggerItems, std::move(fn)); }
    void triggerSync(const std::function<void()>& fn) override { at(triggerQueue, fn); }
    void triggerAfter(double seconds, std::function<void()> fn) override
    {
        std::lock_guard g(lock);
        timers.emplace(std::make_pair(clock + seconds, seq++), std::move(fn));
    }
    bool onTriggerQueue() const override { return isTestThread() && place == triggerQueue; }
    void work(std::function<void()> fn) override { push(workItems, std::move(fn)); }
    void main(std::function<void()> fn) override { push(mainItems, std::move(fn)); }
    bool onMainThread() const override { return isTestThread() && place == mainThread; }
    double now() const override { return clock; }
    void sleep(double seconds) override { clock += seconds; }

    // Runs queued work until every queue is empty (timers wait for advance).
    void run()
    {
        while (runOne()) {
        }
    }
    // Runs the next queued item (the trigger queue's first, then the work queue's, then the main
    // thread's); false when none is queued.
    bool runOne()
    {
        Place where;
        std::function<void()> fn;
        {
            std::lock_guard g(lock);
            if (!triggerItems.empty())
                where = triggerQueue, fn = pop(triggerItems);
            else if (!workItems.empty())
                where = workQueue, fn = pop(workItems);
            else if (!mainItems.empty())
                where = mainThread, fn = pop(mainItems);
            else
                return false;
        }
        at(where, fn);
        return true;
    }
    // Moves the clock, firing due timers in order, each followed by what it queued.
    void advance(double seconds)
    {
        const double until = clock + seconds;
        run();
        for (;;) {
            std::function<void()> fn;
            {
                std::lock_guard g(lock);
                if (timers.empty() || timers.begin()->first.first > until)
                    break;
                auto it = timers.begin();
                clock = it->first.first;
                fn = std::move(it->second);
                timers.erase(it);
            }
            at(triggerQueue, fn);
            run();
        }
        clock = until;
    }

    double clock = 0;

private:
    bool isTestThread() const { return std::this_thread::get_id() == testThread; }
    void push(std::deque<std::function<void()>>& q, std::function<void()> fn)
    {
        std::lock_guard g(lock);
        q.push_back(std::move(fn));
    }
    static std::function<void()> pop(std::deque<std::function<void()>>& q)
    {
        auto fn = std::move(q.front());
        q.pop_front();
        return fn;
    }
    void at(Place p, const std::function<void()>& fn)
    {
        const Place was = place;
        place = p;
        fn();
        place = was;
    }

    Place place = mainThread;   // where the test thread plays now
    const std::thread::id testThread = std::this_thread::get_id();
    std::mutex lock;   // the queues and timers
    std::deque<std::function<void()>> triggerItems, workItems, mainItems;
    std::map<std::pair<double, unsigned>, std::function<void()>> timers;
    unsigned seq = 0;
};

// A player that keeps its loads until the test ends them (or ends them at once with `autoOutcome`)
// and renders a frame with a placeholder texture while it has a file.
class FakeMediaPlayer : public MediaPlayer {
public:
    explicit FakeMediaPlayer(qint64 type) { setSourceType(type); }
    QString className() const override { return QStringLiteral("FakeMediaPlayer"); }

    void loadFile(const std::shared_ptr<PLFile>& file, const std::optional<QVariantMap>& attributes) override
    {
        loads.push_back(file);
        lastAttributes = attributes;
        current = file;
        if (autoOutcome)
            reportLoadOutcome(autoOutcome);
    }
    void eject() override
    {
        ++ejects;
        current.reset();
    }
    void setPlayerSize(const QSizeF& size) override { sizes.push_back(size); }
    std::shared_ptr<PLFrame> allocAndRenderFrameInCommandBuffer(const std::shared_ptr<PLMTLCommandBuffer>&) override
    {
        ++renders;
        if (!current || !newFrames)
            return nullptr;
        return PLFrame::createWithTexture(std::make_shared<PLMTLTextureImage>(nullptr));
    }
    bool isLoading() const override { return loading; }

    qint64 autoOutcome = LoadOutcome::loaded;
    bool newFrames = true;
    bool loading = false;
    std::vector<std::shared_ptr<PLFile>> loads;
    std::optional<QVariantMap> lastAttributes;
    std::shared_ptr<PLFile> current;
    std::vector<QSizeF> sizes;
    int ejects = 0;
    int renders = 0;
};
