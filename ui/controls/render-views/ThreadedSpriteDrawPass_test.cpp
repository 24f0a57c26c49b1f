/*
 * Checks the shared draw pass with targets that record their calls instead of drawing. The first
 * test covers visiting order, weak membership, leaving and the class-wide rate; the second runs
 * passes while views join and disappear. Both queue a last block on the draw thread and wait for
 * it, which shows that the earlier passes have finished. The registries belong to the process, so
 * each test has to leave them empty.
 */
#include "platform/basics/PLRunLoop.h"
#include "platform/testing/PLWaitFor.h"
#include "ui/controls/render-views/ThreadedSpriteDrawPass.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <atomic>
#include <future>
#include <mutex>
#include <thread>

namespace {

// Appends its name under the test's lock, since drawNow runs on the draw thread. An fps of -1
// means that no rate was ever set.
class Recorder : public ThreadedSpriteDrawTarget {
public:
    Recorder(QString name, QStringList* log, std::mutex* lock) : name(std::move(name)), log(log), lock(lock) {}
    void drawNow() override
    {
        std::lock_guard g(*lock);
        *log << name;
    }
    void setMaxDrawFPS(double f) override { fps.store(f); }
    QString name;
    QStringList* log;
    std::mutex* lock;
    std::atomic<double> fps{-1};
};

using T = ThreadedSpriteDrawTarget;

} // namespace

TEST(ThreadedSpriteDrawPass, VisitsRegistriesInOrderAndSkipsViewsThatLeft)
{
    QStringList log;
    std::mutex lock;
    // Joined in the reverse of the expected visiting order, so the log can't come out right merely
    // by following the order of joining.
    const std::pair<T::Registry, const char*> order[] = {
        {T::MainThreadSpriteViews, "main"}, {T::GLSpriteViews, "gl"}, {T::MTLSpriteViews, "mtl"},
        {T::DrawObjectViews, "drawObject"}, {T::ISFPreviewViews, "isf"}};
    // Holds the strong references; without them the registries' weak entries would be empty before
    // the pass.
    QList<std::shared_ptr<Recorder>> views;
    for (auto [which, name] : order) {
        auto r = std::make_shared<Recorder>(QString::fromLatin1(name), &log, &lock);
        ThreadedSpriteDrawPass::join(which, r);
        views << r;
    }
    auto gone = std::make_shared<Recorder>(QStringLiteral("gone"), &log, &lock);
    ThreadedSpriteDrawPass::join(T::GLSpriteViews, gone);
    gone.reset();   // the registry held it weakly
    auto left = std::make_shared<Recorder>(QStringLiteral("left"), &log, &lock);
    ThreadedSpriteDrawPass::join(T::GLSpriteViews, left);
    ThreadedSpriteDrawPass::leave(T::GLSpriteViews, left.get());

    // Through the draw thread, as the canvas upkeep queues it.
    ASSERT_TRUE(PLWaitFor([] { return ThreadedSpriteDrawPass::drawThreadRunLoop() != nullptr; }));
    ThreadedSpriteDrawPass::performDrawOnDedicatedThread();
    std::promise<void> done;
    // Blocks run in the order queued, so once this one has run the pass is over and the log can be
    // read without the lock.
    ThreadedSpriteDrawPass::drawThreadRunLoop()->performBlock([&] { done.set_value(); });
    done.get_future().wait();
    EXPECT_EQ(log, (QStringList{"isf", "drawObject", "mtl", "gl", "main"}));

    ThreadedSpriteDrawPass::setMaxDrawFPS(12);
    // The rate reaches four of the five views; the draw-object view keeps its initial -1.
    for (const auto& v : views)
        EXPECT_EQ(v->fps.load(), v->name == "drawObject" ? -1 : 12) << v->name.toStdString();
    // Takes every view out of every registry, including those it never joined, where leaving
    // changes nothing.
    for (auto [which, name] : order)
        for (const auto& v : views)
            ThreadedSpriteDrawPass::leave(which, v.get());
}

// Run under ThreadSanitizer: passes on the draw thread while this thread joins and leaves views.
TEST(ThreadedSpriteDrawPass, PassesWhileViewsComeAndGo)
{
    QStringList log;
    std::mutex lock;
    ASSERT_TRUE(PLWaitFor([] { return ThreadedSpriteDrawPass::drawThreadRunLoop() != nullptr; }));
    for (int i = 0; i < 300; ++i) {
        auto v = std::make_shared<Recorder>(QStringLiteral("v"), &log, &lock);
        const auto which = T::Registry(i % T::RegistryCount);
        ThreadedSpriteDrawPass::join(which, v);
        ThreadedSpriteDrawPass::performDrawOnDedicatedThread();
        // Odd rounds leave explicitly. Even rounds just drop the pointer at the end of the round,
        // perhaps while a pass still holds the view, so the draw thread may be the one to destroy
        // it.
        if (i % 2)
            ThreadedSpriteDrawPass::leave(which, v.get());
    }
    std::promise<void> done;
    ThreadedSpriteDrawPass::drawThreadRunLoop()->performBlock([&] { done.set_value(); });
    // After this wait no queued pass can still use log or lock, which are locals of this test.
    done.get_future().wait();
    for (int r = 0; r < T::RegistryCount; ++r) {
        auto& reg = ThreadedSpriteDrawPass::registry(T::Registry(r));
        auto g = reg.writeGuard();
        // Views dropped without leaving may still have empty holders, which would otherwise be
        // counted.
        reg.purgeEmptyHolders();
        EXPECT_EQ(reg.count(), 0);
    }
}
