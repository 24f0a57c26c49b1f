/*
 * Checks KXPState through its public interface: which writes reach the block, what the block may
 * do while it runs, and what copying and comparing take into account. Blocks record into locals of
 * the test, so those locals must outlive the last write. Many expectations compare shared
 * pointers, which tells a kept instance from an equal replacement.
 */
#include "libs/parameter/KXPState.h"
#include "libs/parameter/KXParameter.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

// An empty payload: image values need some KXObject to hold, and its content plays no part.
struct Blob : KXObject {};

// Records every call of a state's block.
struct Recorder {
    // Holding both values by shared_ptr keeps them alive for pointer checks after the state has
    // dropped them.
    struct Call {
        KXPState* state;
        std::shared_ptr<KXPVal> previous, current;
    };
    std::vector<Call> calls;

    KXPState::ValChangeBlock block()
    {
        // Captures the recorder by address, so the recorder must neither move nor die while the
        // block can still be called.
        return [this](KXPState* s, const std::shared_ptr<KXPVal>& p, const std::shared_ptr<KXPVal>& c) {
            calls.push_back({ s, p, c });
        };
    }
};

TEST(KXPState, FreshStateDefaults)
{
    const auto s = KXPState::create();
    EXPECT_TRUE(s->enabled());
    EXPECT_FALSE(s->hidden());
    EXPECT_EQ(s->val(), nullptr);
    EXPECT_EQ(s->defaultVal(), nullptr);
    EXPECT_EQ(s->minVal(), nullptr);
    EXPECT_EQ(s->maxVal(), nullptr);
    EXPECT_TRUE(s->listVals().isEmpty());
    EXPECT_TRUE(s->listValLabels().isEmpty());
    // With no block set the getter returns an empty std::function, which tests false.
    EXPECT_FALSE(s->valChangeBlock());
    EXPECT_EQ(s->param(), nullptr);
    EXPECT_TRUE(s->isKXPState());
}

TEST(KXPState, SetValFiresOncePerRealChange)
{
    const auto s = KXPState::create();
    Recorder r;
    s->setValChangeBlock(r.block());

    s->setVal(nullptr); // nothing stored, nothing to change
    EXPECT_TRUE(r.calls.empty());

    const auto five = KXPVal::createWithInt(5);
    s->setVal(five);
    ASSERT_EQ(r.calls.size(), 1u);
    EXPECT_EQ(r.calls[0].state, s.get());
    EXPECT_EQ(r.calls[0].previous, nullptr);
    EXPECT_EQ(r.calls[0].current, five);

    s->setVal(five);                       // the very instance
    s->setVal(KXPVal::createWithInt(5));   // an equal one: the stored instance stays
    EXPECT_EQ(r.calls.size(), 1u);
    EXPECT_EQ(s->val(), five);

    // Clearing a stored value is a change like any other, so it makes the second call.
    s->setVal(nullptr);
    ASSERT_EQ(r.calls.size(), 2u);
    EXPECT_EQ(r.calls[1].previous, five);
    EXPECT_EQ(r.calls[1].current, nullptr);
    EXPECT_EQ(s->val(), nullptr);

    // Object-holding values are never equal, so each new instance is a change.
    const auto tex = std::make_shared<Blob>();
    // The state was just cleared, so the first image is a change from null. The second wraps the
    // same object in a new value and still counts: 2 + 2 = 4 calls.
    s->setVal(KXPVal::createWithImage(tex));
    s->setVal(KXPVal::createWithImage(tex));
    EXPECT_EQ(r.calls.size(), 4u);
    // NaN is never equal either.
    s->setVal(KXPVal::createWithFloat(std::nan("")));
    // The first NaN replaces an image and the second replaces a NaN, which gives 4 + 2 = 6.
    s->setVal(KXPVal::createWithFloat(std::nan("")));
    EXPECT_EQ(r.calls.size(), 6u);
}

TEST(KXPState, SetValAndOutputReplacesEqualValues)
{
    const auto s = KXPState::create();
    Recorder r;
    s->setValChangeBlock(r.block());
    const auto first = KXPVal::createWithFloat(0.5);
    s->setVal(first, false);
    EXPECT_TRUE(r.calls.empty());

    const auto second = KXPVal::createWithFloat(0.5);
    s->setVal(second, false);
    // Both hold 0.5, so only the pointer shows that the stored instance was replaced.
    EXPECT_EQ(s->val(), second);
    EXPECT_TRUE(r.calls.empty());

    const auto third = KXPVal::createWithFloat(0.5);
    s->setVal(third, true);
    ASSERT_EQ(r.calls.size(), 1u);
    // The previous value is the second one, because the silent write had already replaced the
    // first.
    EXPECT_EQ(r.calls[0].previous, second);
    EXPECT_EQ(r.calls[0].current, third);

    s->setVal(third, true); // the very instance does nothing
    EXPECT_EQ(r.calls.size(), 1u);
}

TEST(KXPState, BlockMayReadSetAndRemoveItself)
{
    const auto s = KXPState::create();
    int calls = 0;
    std::shared_ptr<KXPVal> seen;
    s->setValChangeBlock([&](KXPState* state, const std::shared_ptr<KXPVal>&, const std::shared_ptr<KXPVal>&) {
        ++calls;
        seen = state->val();
        state->setValChangeBlock(nullptr);           // destroys the stored block while it runs
        // The block is already removed, so this nested write stores 99 without a further call.
        state->setVal(KXPVal::createWithInt(99));  // reenters without the lock held
        // Reaches the captured variables after the block was removed from the state; they are
        // still there because the running setVal() holds its own reference to the block.
        seen = state->val();
    });
    s->setVal(KXPVal::createWithInt(1));
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(seen->intVal(), 99);
    EXPECT_FALSE(s->valChangeBlock());
    s->setVal(KXPVal::createWithInt(2));
    EXPECT_EQ(calls, 1);
}

TEST(KXPState, ConcurrentWritersEachReachTheBlock)
{
    const auto s = KXPState::create();
    // Atomic because the block runs on each writer's thread, possibly on several at once.
    std::atomic<int> calls { 0 };
    s->setValChangeBlock([&](KXPState* state, const std::shared_ptr<KXPVal>&, const std::shared_ptr<KXPVal>& v) {
        // The stored value may already be newer than the one passed in, but it cannot be null,
        // since no thread writes null.
        if (state->val() && v) // reading the state from inside must not deadlock
            ++calls;
    });
    constexpr int kThreads = 4;
    constexpr int kWrites = 2000;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // Thread t writes t * 2000 up to t * 2000 + 1999, so thread 3 covers 6000 to 7999. The
        // ranges do not overlap, so no write is dropped as equal to the stored value.
        threads.emplace_back([s, t] {
            for (int i = 0; i < kWrites; ++i)
                s->setVal(KXPVal::createWithInt(int64_t(t) * kWrites + i)); // every value distinct
        });
    }
    // Joining first makes the total final and keeps the counter alive until the last block has
    // returned.
    for (auto& th : threads)
        th.join();
    // 4 threads times 2000 writes is 8000 calls.
    EXPECT_EQ(calls.load(), kThreads * kWrites);
}

TEST(KXPState, CopyIsShallowOwnerlessAndSilent)
{
    const auto param = KXParameter::create();
    const auto s = KXPState::create();
    // Attaching the state makes the parameter its owner, which the copy must not inherit.
    param->setState(s);
    int calls = 0;
    s->setValChangeBlock([&](KXPState*, const std::shared_ptr<KXPVal>&, const std::shared_ptr<KXPVal>&) { ++calls; });
    s->setVal(KXPVal::createWithFloat(0.25));
    s->setEnabled(false);
    s->setHidden(true);
    s->setMinVal(KXPVal::createWithFloat(0));
    s->setMaxVal(KXPVal::createWithFloat(1));
    s->setDefaultVal(KXPVal::createWithFloat(0.5));
    s->setListVals({ QVariant::fromValue(KXPVal::createWithInt(0)), QStringLiteral("one") });
    s->setListValLabels({ QStringLiteral("zero"), QStringLiteral("one") });
    // Forgets the call made by writing 0.25 above, so that only calls caused by copying would
    // show.
    calls = 0;

    const auto c = s->copy();
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(s->param(), param);
    EXPECT_EQ(c->param(), nullptr);
    // Pointer equality proves that the copy shares the value instances and does not clone them.
    EXPECT_EQ(c->val(), s->val());
    EXPECT_EQ(c->minVal(), s->minVal());
    EXPECT_EQ(c->maxVal(), s->maxVal());
    EXPECT_EQ(c->defaultVal(), s->defaultVal());
    EXPECT_FALSE(c->enabled());
    EXPECT_TRUE(c->hidden());
    // Holds although only one of the two has an owner, since ownership is not compared.
    EXPECT_TRUE(c->isEqual(s.get()));

    // Going from 0.25 to 0.75 is a real change in the copy, and it reaches the counter through the
    // shared block.
    c->setVal(KXPVal::createWithFloat(0.75)); // the same block
    EXPECT_EQ(calls, 1);
}

TEST(KXPState, Equality)
{
    // Each call builds new value instances, so states can only match by content and not by
    // pointer.
    auto makeState = [] {
        auto s = KXPState::create();
        s->setMinVal(KXPVal::createWithInt(0));
        s->setListVals({ QVariant::fromValue(KXPVal::createWithInt(1)), QVariant::fromValue(KXPVal::createWithInt(2)) });
        s->setListValLabels({ QStringLiteral("a"), QStringLiteral("b") });
        return s;
    };
    const auto base = makeState();
    const auto image = KXPVal::createWithImage(std::make_shared<Blob>());

    // Each row changes one aspect of a fresh state and says whether it should still equal the
    // untouched base.
    const struct {
        const char* label;
        std::function<void(KXPState&)> change;
        bool equal;
    } cases[] = {
        { "same fields, both values null", [](KXPState&) {}, true },
        { "enabled", [](KXPState& s) { s.setEnabled(false); }, false },
        { "hidden", [](KXPState& s) { s.setHidden(true); }, false },
        { "value", [](KXPState& s) { s.setVal(KXPVal::createWithInt(1)); }, false },
        { "minimum by value", [](KXPState& s) { s.setMinVal(KXPVal::createWithInt(0)); }, true },
        { "other minimum", [](KXPState& s) { s.setMinVal(KXPVal::createWithInt(1)); }, false },
        { "maximum", [](KXPState& s) { s.setMaxVal(KXPVal::createWithInt(1)); }, false },
        { "default", [](KXPState& s) { s.setDefaultVal(KXPVal::createWithInt(1)); }, false },
        { "label", [](KXPState& s) { s.setListValLabels({ QStringLiteral("a"), QStringLiteral("c") }); }, false },
        { "string entry for a value", [](KXPState& s) {
              // The second entry is an Int on one side and text on the other, so it differs
              // without any conversion between 2 and "2".
              s.setListVals({ QVariant::fromValue(KXPVal::createWithInt(1)), QStringLiteral("2") }); }, false },
        { "no menu", [](KXPState& s) { s.setListVals({}); }, false },
        { "block and owner are not compared", [](KXPState& s) {
              s.setValChangeBlock([](KXPState*, const std::shared_ptr<KXPVal>&, const std::shared_ptr<KXPVal>&) {});
          }, true },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const auto other = makeState();
        c.change(*other);
        EXPECT_EQ(base->isEqual(other.get()), c.equal);
        // Asks in the other direction too, since equality must be symmetric.
        EXPECT_EQ(other->isEqualTo(base.get()), c.equal);
    }

    // An image never equals itself, so neither do two states holding the same instance.
    const auto a = makeState();
    const auto b = makeState();
    a->setVal(image);
    b->setVal(image);
    EXPECT_FALSE(a->isEqual(b.get()));

    // Empty stands for "no menu" on both sides.
    EXPECT_TRUE(KXPState::create()->isEqual(KXPState::create().get()));
    // An object of another class is turned away by its type flag before any cast.
    EXPECT_FALSE(base->isEqual(KXPVal::createWithInt(0).get()));
    EXPECT_FALSE(base->isEqual(nullptr));
}

TEST(KXPState, OwnerIsWeak)
{
    const auto s = KXPState::create();
    {
        // This local is the only strong reference the test keeps to the parameter, so the
        // parameter goes away with the scope.
        auto p = KXParameter::create();
        p->setState(s);
        EXPECT_EQ(s->param(), p);
        // Attaching links both ways: the parameter returns the state, and the state finds its
        // parameter.
        EXPECT_EQ(p->state(), s);
    }
    EXPECT_EQ(s->param(), nullptr);
}

} // namespace
