/*
 * Runs the sanitiser over a table of inputs and expected outputs, then checks null against empty
 * results and that a second pass changes nothing.
 */
#include "platform/osc/OSCStringAdditions.h"

#include <gtest/gtest.h>

namespace {

TEST(OSCStringAdditions, SanitizingForOSCPath)
{
    struct Case {
        QString in;
        QString out;
    } cases[] = {
        {"/a/b", "/a/b"},                                   // valid paths stay as they are
        {"/MIDI/ch. 1/ctrl [7]", "/MIDI/ch. 1/ctrl [7]"},   // blanks and brackets are part of names
        {"/OSCQ Client/synth/cutoff_0", "/OSCQ Client/synth/cutoff_0"},
        {"a/b", "/a/b"},
        {"//a///b//", "/a/b"},
        {"/Key/*", "/Key/_"},
        {"/x?y,z#w{v}", "/x_y_z_w_v_"},
        {"/line\nbreak\t/\x01x", "/linebreak/x"},
        {"/Layers/Caf\u00e9", "/Layers/Caf\u00e9"},
        {"///", "/"},
        {"/", "/"},
        {"", ""},
        {"\n", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(stringBySanitizingForOSCPath(c.in), c.out) << qPrintable(c.in);
    // QString's == treats null and empty as equal, so the table cannot tell them apart and
    // isNull() has to be asked.
    EXPECT_TRUE(stringBySanitizingForOSCPath(QString()).isNull());
    EXPECT_FALSE(stringBySanitizingForOSCPath("").isNull());
    // Sanitising twice changes nothing more.
    const QString once = stringBySanitizingForOSCPath("/a b/*c//d/");
    // The first pass gives "/a b/_c/d", and "_" is not itself replaced.
    EXPECT_EQ(stringBySanitizingForOSCPath(once), once);
}

} // namespace
