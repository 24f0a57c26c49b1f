/*
 * Exercises plain and named seams through setting, calling, clearing and listing, on one thread
 * and on several. The seams are shared by all the tests, so the fixture clears them after each
 * one. The threaded tests run callers against a thread that keeps publishing, and stop and join
 * them before the final checks. Several tests change a seam from inside its own call, which works
 * because a replaced value is kept until a publish finds no call of that seam running.
 */
#include "platform/foundation/PLSeam.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <thread>
#include <vector>

namespace {

// Made once for the process, so they stay in the registry throughout; what a test sets on them
// would reach the next one without the reset in TearDown.
const PLSeam<void()> ping{"test.ping"};
const PLSeam<int(int)> twice{"test.twice"};
const PLSeam<int(int)> other{"test.other"};
const PLNamedSeam<void(QStringList*)> perClass{"test.perClass"};

class PLSeamTest : public ::testing::Test {
protected:
    void TearDown() override { PLSeams::resetAll(); }
};

} // namespace

TEST_F(PLSeamTest, AnUnsetSeamDoesNothing)
{
    EXPECT_FALSE(ping.isSet());
    EXPECT_FALSE(ping());
    // A seam with a result answers an empty optional, which differs from a function that returned
    // 0.
    EXPECT_EQ(twice(3), std::nullopt);

    int pings = 0;
    ping.set([&] { ++pings; });
    twice.set([](int x) { return 2 * x; });
    EXPECT_TRUE(ping());
    EXPECT_EQ(pings, 1);
    EXPECT_EQ(twice(3), 6);
    EXPECT_EQ(other(3), std::nullopt) << "seams of one signature are apart";

    // A null pointer makes an empty std::function, so this clears the seam just as reset() does.
    ping.set(nullptr);
    EXPECT_FALSE(ping());
    twice.reset();
    EXPECT_FALSE(twice.isSet());
}

TEST_F(PLSeamTest, NamedFunctionsRunInTheCallersOrder)
{
    for (const char* n : {"Slider", "Button", "PopUp"})
        perClass.set(n, [n = QString(n)](QStringList* ran) { ran->append(n); });
    perClass.set(QString(), [](QStringList* ran) { ran->append("null"); });   // not a name
    perClass.set("PopUp", nullptr);

    QStringList ran;
    // The order comes from this list and not from the order of setting: Slider was set first but
    // runs second. Missing has no function, PopUp was removed, and the null name is passed over.
    perClass.runEach({"Button", "Missing", "Slider", "PopUp", QString()}, &ran);
    EXPECT_EQ(ran, (QStringList{"Button", "Slider"}));
    EXPECT_TRUE(perClass.isSet("Slider"));
    EXPECT_FALSE(perClass.isSet("PopUp"));
}

TEST_F(PLSeamTest, AFunctionThatClearsItsSeamFinishesItsCall)
{
    auto token = std::make_shared<int>(7);
    int seen = 0;
    ping.set([&, token] {
        ping.reset();          // drops the only stored copy of this function
        seen = *token;         // its captures are still alive
    });
    // Drops the test's own reference, so the captured copy alone keeps the 7 alive. During the
    // call the running count is 1, so the reset inside it retires the function and leaves freeing
    // it to a later publish.
    token.reset();
    EXPECT_TRUE(ping());
    EXPECT_EQ(seen, 7);
    EXPECT_FALSE(ping.isSet());
}

TEST_F(PLSeamTest, ResetAllClearsEverySeam)
{
    ping.set([] {});
    perClass.set("Slider", [](QStringList*) {});
    PLSeams::resetAll();
    EXPECT_FALSE(ping.isSet());
    EXPECT_FALSE(perClass.isSet("Slider"));
}

TEST_F(PLSeamTest, CallsAndSetsFromManyThreads)
{
    std::atomic<int> calls{0};
    std::atomic<bool> stop{false};
    std::vector<std::thread> callers;
    for (int t = 0; t < 4; ++t)
        callers.emplace_back([&] {
            // An unset seam gives 0 here and a set one 2 * 1 = 2, so only calls that found the
            // function are counted.
            while (!stop.load())
                if (twice(1).value_or(0) == 2)
                    ++calls;
        });
    // Even rounds clear and odd rounds set, so callers meet both states and the changes between
    // them.
    for (int i = 0; i < 2000; ++i) {
        if (i % 2)
            twice.set([](int x) { return 2 * x; });
        else
            twice.reset();
    }
    twice.set([](int x) { return 2 * x; });
    // The callers may not have met a set seam during the loop, so the function stays set until one
    // call has counted; stopping earlier could leave the count at 0.
    while (calls.load() == 0)
        std::this_thread::yield();
    stop = true;
    for (auto& t : callers)
        t.join();
    EXPECT_GT(calls.load(), 0);
}

TEST_F(PLSeamTest, TheRegistryListsEverySeamWithWhetherItIsSet)
{
    // Tells three states apart: set, unset, and not in the registry at all (empty).
    const auto stateOf = [](const char* name) -> std::optional<bool> {
        for (const PLSeams::Entry& e : PLSeams::all())
            if (e.name == QLatin1String(name))
                return e.isSet;
        return std::nullopt;
    };
    ping.set([] {});
    perClass.set("Slider", [](QStringList*) {});
    EXPECT_EQ(stateOf("test.ping"), true);
    EXPECT_EQ(stateOf("test.twice"), false);
    EXPECT_EQ(stateOf("test.perClass"), true);
    // Removing the last name publishes null in place of an empty table, which is why the entry
    // reads as unset.
    perClass.set("Slider", nullptr);
    EXPECT_EQ(stateOf("test.perClass"), false) << "a named seam without names is unset";

    {
        const PLSeam<void()> local{"test.local"};
        local.set([] {});
        EXPECT_EQ(stateOf("test.local"), true);
    }
    EXPECT_EQ(stateOf("test.local"), std::nullopt) << "a destroyed seam leaves the list";
    EXPECT_EQ(std::string(twice.name()), "test.twice");
}

namespace {
// Marks its slot when the function holding it is destroyed.
struct Marker {
    std::atomic<bool>* destroyed;
    explicit Marker(std::atomic<bool>* d) : destroyed(d) {}
    ~Marker() { destroyed->store(true); }
};
} // namespace

TEST_F(PLSeamTest, AReplacedFunctionLivesUntilItsCallsEndAndIsFreedAfter)
{
    constexpr int kFunctions = 300;
    // One flag per function, plus a last one for the function set after the callers have stopped.
    std::array<std::atomic<bool>, kFunctions + 1> destroyed{};
    std::atomic<int> freedWhileRunning{0};
    std::atomic<int> calls{0};
    const auto functionNumber = [&](int i) {
        // Shared, because std::function needs a copyable callable: copies hold the same marker,
        // and the flag is set when the last of them goes.
        auto marker = std::make_shared<Marker>(&destroyed[i]);
        return [&, marker, i](int x) {
            for (int spin = 0; spin < 50; ++spin)   // widens the window a replace can hit
                if (marker->destroyed->load())
                    ++freedWhileRunning;
            ++calls;
            return x + i;
        };
    };
    std::atomic<bool> stop{false};
    std::vector<std::thread> callers;
    for (int t = 0; t < 4; ++t)
        callers.emplace_back([&] {
            while (!stop.load())
                (void)twice(1);
        });
    // Functions 0, 50, 100, 150, 200 and 250 are followed by a reset, so both replacing and
    // clearing happen under running calls.
    for (int i = 0; i < kFunctions; ++i) {
        twice.set(functionNumber(i));
        if (i % 50 == 0)
            twice.reset();
    }
    // Function 299 is still set (299 % 50 is 49), so the count keeps growing until it reaches
    // 1000.
    while (calls.load() < 1000)
        std::this_thread::yield();
    stop = true;
    for (auto& t : callers)
        t.join();
    EXPECT_EQ(freedWhileRunning.load(), 0);

    // With no call running, the next set frees everything replaced before.
    twice.set(functionNumber(kFunctions));
    // The set above retired function 299 beside any still waiting, found no call running, and
    // freed them all before it returned, so the flags can be read at once.
    for (int i = 0; i < kFunctions; ++i)
        EXPECT_TRUE(destroyed[i].load()) << "function " << i << " was never freed";
    EXPECT_FALSE(destroyed[kFunctions].load());
    // The newest function adds its own number: 1 + 300 = 301.
    EXPECT_EQ(twice(1), 1 + kFunctions);
}

TEST_F(PLSeamTest, NamedFunctionsSetWhileTheyRunFinishTheirRound)
{
    QStringList ran;
    perClass.set("Button", [](QStringList* r) {
        r->append("Button");
        perClass.set("Slider", nullptr);   // already looked up for this round
        perClass.set("Button", nullptr);   // itself
    });
    perClass.set("Slider", [](QStringList* r) { r->append("Slider"); });
    // Both functions are looked up before Button runs, and the table they came from is kept while
    // this call lasts, so Slider still runs after its removal.
    perClass.runEach({"Button", "Slider"}, &ran);
    // Both names are gone by now, so this round adds nothing and the list stays at two entries.
    perClass.runEach({"Button", "Slider"}, &ran);
    EXPECT_EQ(ran, (QStringList{"Button", "Slider"}));
}
