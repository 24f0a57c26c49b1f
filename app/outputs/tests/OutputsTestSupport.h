#pragma once
// What the output tests share: a recorder of what the display-link ticks ran and on which
// thread, a window configuration that records its draws instead of drawing, and a fixture that
// installs the recorder as the canvas pass and restores everything afterwards.
#include "app/outputs/CanvasDisplayPtr.h"
#include "app/outputs/CanvasOutputs.h"
#include "app/outputs/OutputSeams.h"
#include "app/outputs/CanvasScreens.h"
#include "app/outputs/CanvasWindowPtr.h"
#include "platform/testing/PLWaitFor.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace outputstest {

struct Event {
    std::string what;   // "pass", "upkeep", "draw:<tag>"
    std::thread::id thread;
};

class Recorder {
public:
    void add(std::string what)
    {
        std::lock_guard g(lock_);
        events_.push_back({std::move(what), std::this_thread::get_id()});
    }
    std::vector<Event> events() const
    {
        std::lock_guard g(lock_);
        return events_;
    }
    int count(const std::string& what) const
    {
        std::lock_guard g(lock_);
        int n = 0;
        for (const auto& e : events_)
            n += e.what == what;
        return n;
    }
    void clear()
    {
        std::lock_guard g(lock_);
        events_.clear();
    }

private:
    mutable std::mutex lock_;
    std::vector<Event> events_;
};

// Records its draws; opening only marks it open (no window is made).
class RecordingWindow : public CanvasWindowPtr {
public:
    RecordingWindow(Recorder& recorder, std::string tag) : recorder_(recorder), tag_(std::move(tag)) {}
    void openWindow() override { open_.store(true); }
    void closeWindow() override { open_.store(false); }
    bool displayLinkCallback() override
    {
        if (deleted() || !open_.load())
            return false;
        recorder_.add("draw:" + tag_);
        return true;
    }
    bool isOpen() const { return open_.load(); }

private:
    Recorder& recorder_;
    const std::string tag_;
    std::atomic<bool> open_{false};
};

// Takes the main outputs down and waits until their links have stopped and the displays are gone,
// so that no canvas pass runs while the test program tears the GUI down.
inline void unloadOutputs()
{
    QList<std::weak_ptr<CanvasDisplayPtr>> gone;
    for (const auto& d : CanvasOutputs::mainOutputs().displayArray().lockCreateArrayCopy())
        gone.append(d);
    CanvasOutputs::mainOutputs().loadDisplayArray({});
    // A display is released on the main thread once its link has stopped.
    for (const auto& d : gone)
        PLWaitFor([&] { return d.expired(); });
}

class OutputsFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        CanvasScreens::setRefreshRates(&rates);
        auto render = std::make_shared<CanvasDisplayPtr::CanvasRender>();
        render->renderCallback = [this] {
            if (pass)
                pass();
            recorder.add("pass");
        };
        render->renderUpkeep = [this] { recorder.add("upkeep"); };
        CanvasDisplayPtr::setCanvasRender(render);
    }
    void TearDown() override
    {
        CanvasOutputs::mainOutputs().loadDisplayArray({});
        for (const auto& d : started)
            d->stopDisplayLink();
        started.clear();
        releaseGate();
        // Links stop in the background, and a display goes only once its link thread has ended:
        // when every display made here is gone, no tick can touch this fixture any more.
        EXPECT_TRUE(PLWaitFor([this] {
            for (const auto& w : made)
                if (!w.expired())
                    return false;
            return true;
        }));
        CanvasDisplayPtr::setCanvasRender(nullptr);
        CanvasScreens::setRefreshRates(nullptr);
    }

    std::shared_ptr<CanvasDisplayPtr> display(qint32 screen, bool drives)
    {
        auto d = CanvasDisplayPtr::create();
        d->setScreenNumber(screen);
        d->setDrivesCanvasRender(drives);
        made.push_back(d);
        return d;
    }

    // A pass that blocks (once, or every time) until the test releases the gate.
    void blockPasses(int times)
    {
        blocksLeft.store(times);
        pass = [this] {
            if (blocksLeft.fetch_sub(1) <= 0)
                return;
            std::unique_lock g(gateLock);
            gateBlocked = true;
            gateCv.notify_all();
            gateCv.wait_for(g, std::chrono::seconds(10), [this] { return gateReleased; });
        };
    }
    bool waitUntilBlocked()
    {
        std::unique_lock g(gateLock);
        return gateCv.wait_for(g, std::chrono::seconds(10), [this] { return gateBlocked; });
    }
    bool gateWasReleased()
    {
        std::lock_guard g(gateLock);
        return gateReleased;
    }
    void releaseGate()
    {
        {
            std::lock_guard g(gateLock);
            gateReleased = true;
        }
        gateCv.notify_all();
    }
    std::shared_ptr<RecordingWindow> addRecordingWindow(const std::shared_ptr<CanvasDisplayPtr>& d, std::string tag)
    {
        auto w = std::make_shared<RecordingWindow>(recorder, std::move(tag));
        w->setParentDisplay(d);
        d->addWindow(w);
        return w;
    }
    // Started directly (not through the outputs); stopped at the end of the test.
    void start(const std::shared_ptr<CanvasDisplayPtr>& d)
    {
        d->startDisplayLink();
        started.push_back(d);
    }

    Recorder recorder;
    std::function<void()> pass;   // extra work inside each canvas pass; set before links start
    std::mutex gateLock;
    std::condition_variable gateCv;
    bool gateBlocked = false, gateReleased = false;
    std::atomic<int> blocksLeft{0};
    std::atomic<int> inPass{0}, overlaps{0}, passes{0};
    std::vector<std::weak_ptr<CanvasDisplayPtr>> made;
    std::atomic<double> refreshRate{60.0};
    // Every screen at refreshRate, read by the display links' threads.
    struct Rates : CanvasScreens::RefreshRates {
        const std::atomic<double>& rate;
        explicit Rates(const std::atomic<double>& r) : rate(r) {}
        double refreshRate(qint32) const override { return rate.load(); }
    } rates{refreshRate};
    std::vector<std::shared_ptr<CanvasDisplayPtr>> started;
};

} // namespace outputstest
