/*
 * Tests the chain's running, failure handling, result storing and editing with small filters whose
 * results can be worked out by hand.
 */
#include "libs/dsp/DSPSignalFilterChain.h"
#include "libs/dsp/DSPAddScalarFilter.h"
#include "libs/dsp/DSPMultiplyByScalarFilter.h"
#include "libs/dsp/tests/DSPTestSupport.h"

#include <gtest/gtest.h>

using dsptest::samples;

namespace {

class RefusingFilter : public DSPSignalFilter {};   // the base gives no buffer

std::shared_ptr<DSPAddScalarFilter> adder(float x)
{
    auto f = std::make_shared<DSPAddScalarFilter>();
    f->setX(x);
    return f;
}

} // namespace

TEST(DSPSignalFilterChain, TapChainMapsSamplesToByteRange)
{
    DSPSignalFilterChain chain;
    auto add = adder(1.0f);
    add->setAlwaysCopy(true);
    auto multiply = std::make_shared<DSPMultiplyByScalarFilter>();
    multiply->setFactor(127.5f);
    chain.addFilter(add);
    chain.addFilter(multiply);
    auto input = dsptest::buffer({{-1, 0, 1}});
    for (int block = 0; block < 3; ++block) {   // the reused outputs give the same answer each time
        auto result = chain.processSignalBuffer(input);
        // -1 becomes 0 and stays 0; 0 becomes 1, then 127.5; 1 becomes 2, then 255.
        EXPECT_EQ(samples(result, 0), (std::vector<float>{0, 127.5f, 255}));
    }
    EXPECT_EQ(samples(input, 0), (std::vector<float>{-1, 0, 1}));
}

TEST(DSPSignalFilterChain, FailingFilterStopsTheRunWithTheLastGoodResult)
{
    DSPSignalFilterChain chain;
    auto first = adder(1.0f);
    auto refusing = std::make_shared<RefusingFilter>();
    auto never = adder(100.0f);
    chain.addFilter(first);
    chain.addFilter(refusing);
    chain.addFilter(never);
    chain.setFiltersStoreLastResults(true);
    // Plants an old result of 7, so that the null found after the run proves a failing filter's
    // stored result is cleared.
    refusing->setLastResults(dsptest::buffer({{7}}));
    testing::internal::CaptureStderr();
    auto result = chain.processSignalBuffer(dsptest::buffer({{1, 2}}));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "err: filter returned nil\n");
    // Only the first adder counts: 1, 2 become 2, 3, and the filter adding 100 is not reached.
    EXPECT_EQ(samples(result, 0), (std::vector<float>{2, 3}));
    EXPECT_EQ(refusing->lastResults(), nullptr);
    EXPECT_EQ(never->lastResults(), nullptr);
    EXPECT_EQ(chain.processSignalBuffer(nullptr), nullptr);
}

TEST(DSPSignalFilterChain, StoredResultsAreCopies)
{
    DSPSignalFilterChain chain;
    auto add = adder(1.0f);
    chain.addFilter(add);
    chain.setFiltersStoreLastResults(true);
    auto input = dsptest::buffer({{1, 2}});
    for (int block = 0; block < 2; ++block) {
        auto result = chain.processSignalBuffer(input);
        // If the stored results shared samples with the returned buffer, this 99 would show up in
        // them in place of the 2.
        result->channelAtIndex(0)->data()[0] = 99;
        EXPECT_EQ(samples(add->lastResults(), 0), (std::vector<float>{2, 3}));
    }
    chain.clearStoredResults();
    EXPECT_EQ(add->lastResults(), nullptr);
}

TEST(DSPSignalFilterChain, Editing)
{
    DSPSignalFilterChain chain;
    auto a = adder(1), b = adder(2), c = adder(3);
    // An empty chain hands back its input, so the 5 comes through unchanged.
    EXPECT_EQ(chain.processSignalBuffer(dsptest::buffer({{5}}))->channelAtIndex(0)->data()[0], 5.0f);
    chain.addFilter(a);
    chain.addFilter(nullptr);
    chain.insertFilter(b, 1);   // index equal to the count: nothing
    EXPECT_EQ(chain.filters().size(), 1);
    chain.insertFilter(b, 0);
    // The same filter may sit in the list twice; removeFilter below has to take out both entries.
    chain.addFilter(b);
    chain.addFilter(c);
    EXPECT_EQ(chain.filters(), (DSPSignalFilterChain::Filters{b, a, b, c}));
    chain.removeFilter(b);
    EXPECT_EQ(chain.filters(), (DSPSignalFilterChain::Filters{a, c}));
    // The list holds a and c here: index 5 is out of range and changes nothing, then index 0
    // removes a.
    chain.removeFilterAtIndex(5);
    chain.removeFilterAtIndex(0);
    EXPECT_EQ(chain.filters(), (DSPSignalFilterChain::Filters{c}));
}
