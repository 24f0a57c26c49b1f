/*
 * Runs read over a table of payloads, each with its envelope and expected result, then checks that
 * written rows come back sorted and without duplicates in both envelopes.
 */
#include "platform/foundation/PLDragRows.h"

#include <gtest/gtest.h>

namespace {

using PLDragRows::Envelope;

struct Case {
    const char* json;
    Envelope envelope;
    // No value means the payload must be refused; an empty list is a successful reading of no
    // rows.
    std::optional<QList<int>> rows;
};

TEST(PLDragRows, WholeRowNumbersOrNothing)
{
    const std::nullopt_t refused = std::nullopt;
    const Case cases[] = {
        {"[2,0,2,1]", Envelope::Array, QList<int>{0, 1, 2}},   // sorted, each once
        {"{\"rows\":[5,3]}", Envelope::RowsKey, QList<int>{3, 5}},
        {"[]", Envelope::Array, QList<int>{}},
        {"[2147483647, 0]", Envelope::Array, QList<int>{0, 2147483647}},
        {"[0, 2147483648]", Envelope::Array, refused},   // past int
        {"[1e300]", Envelope::Array, refused},
        {"{\"rows\":[1,-1]}", Envelope::RowsKey, refused},   // one bad entry refuses the rest too
        {"{\"rows\":[1.5]}", Envelope::RowsKey, refused},
        {"{\"rows\":[\"1\"]}", Envelope::RowsKey, refused},
        {"{\"rows\":[null]}", Envelope::RowsKey, refused},
        {"{\"rows\":\"x\"}", Envelope::RowsKey, refused},
        {"{\"rows\":[1]}", Envelope::Array, refused},   // the other envelope
        {"[1]", Envelope::RowsKey, refused},
        {"[1,2", Envelope::Array, refused},
        {"[1] trailing", Envelope::Array, refused},
        {"", Envelope::Array, refused},
    };
    // The limit of 16 is above the entry count of every case, so no refusal in the table comes
    // from it.
    for (const Case& c : cases)
        EXPECT_EQ(PLDragRows::read(QByteArray(c.json), c.envelope, 16), c.rows) << c.json;
}

TEST(PLDragRows, WhatIsWrittenReadsBackAndTheLimitCountsEntries)
{
    // Four entries but three different rows: a limit of 4 accepts them and 3 does not, which shows
    // that entries are counted before duplicates go.
    const QList<int> rows{7, 0, 3, 3};
    for (Envelope e : {Envelope::Array, Envelope::RowsKey}) {
        EXPECT_EQ(PLDragRows::read(PLDragRows::write(rows, e), e, 4), (QList<int>{0, 3, 7}));
        EXPECT_EQ(PLDragRows::read(PLDragRows::write(rows, e), e, 3), std::nullopt);
    }
}

} // namespace
