/*
 * Checks LaunchOptions::parse from the outside, with no application object made here. A table of
 * command lines covers the exit status and the texts, while the second test covers the values that
 * reach the options. A new option or refusal usually needs a row in the first and, if it carries a
 * value, a check in the second.
 */
#include "shell/LaunchOptions.h"

#include "MirxVersion.h"

#include <gtest/gtest.h>

TEST(LaunchOptions, TheCommandLine)
{
    struct Case {
        QStringList args;        // after the program
        std::optional<int> exit; // unset: launches
        const char* outHas;      // on standard output
        const char* errHas;      // on standard error
    };
    // The --quit-after rows each fail a different way: no number, below zero, not finite, above
    // the week, or a leading blank. "--quit-after=0" shows that zero is a valid time and not the
    // same as unset.
    const Case cases[] = {
        {{}, std::nullopt, "", ""},
        {{"--help"}, 0, "--quit-after <SECONDS>", ""},
        {{"-h"}, 0, "--play <FILE>", ""},
        {{"--demo-layers", "--help"}, 0, "Usage: Mirx6", ""},
        {{"--version"}, 0, "Mirx " MIRX_VERSION_STRING "\n", ""},
        {{"-v"}, 0, "Mirx " MIRX_VERSION_STRING "\n", ""},
        {{"--bogus"}, 2, "", "Unknown option 'bogus'"},
        {{"-x"}, 2, "", "Usage: Mirx6"},
        {{"--play"}, 2, "", "Missing value after '--play'"},
        {{"--quit-after"}, 2, "", "Missing value"},
        {{"--quit-after", "soon"}, 2, "", "--quit-after takes seconds"},
        {{"--quit-after", "-1"}, 2, "", "--quit-after takes seconds"},
        {{"--quit-after", "nan"}, 2, "", "--quit-after takes seconds"},
        {{"--quit-after", "inf"}, 2, "", "--quit-after takes seconds"},
        {{"--quit-after", "1e9"}, 2, "", "--quit-after takes seconds"},
        {{"--quit-after", " 3"}, 2, "", "--quit-after takes seconds"},
        {{"--play", ""}, 2, "", "--play needs a file"},
        {{""}, 2, "", "an empty file name"},
        {{"show.mirx"}, std::nullopt, "", ""},
        {{"--quit-after", "2.5", "--demo-layers"}, std::nullopt, "", ""},
        {{"--quit-after=0"}, std::nullopt, "", ""},
        {{"--play", "a.mov", "--play", "b.mov"}, std::nullopt, "", ""},
    };
    for (const Case& c : cases) {
        // parse skips element 0 as the program, so without this the first argument of each row
        // would go unread.
        const QStringList args = QStringList{QStringLiteral("/usr/bin/Mirx6")} + c.args;
        // Names the command line of a failing row, as all rows share the same expectations below.
        SCOPED_TRACE(qPrintable(args.join(' ')));
        const LaunchOptions::Parsed p = LaunchOptions::parse(args);
        // Compares optionals: an unset status equals only another unset one, so a launch is never
        // mistaken for exit 0.
        EXPECT_EQ(p.exitCode, c.exit);
        EXPECT_TRUE(p.out.contains(QString::fromUtf8(c.outHas))) << qPrintable(p.out);
        EXPECT_TRUE(p.err.contains(QString::fromUtf8(c.errHas))) << qPrintable(p.err);
        // The rows name just the reason, so the usage that must follow it is checked here for
        // every refusal.
        if (c.exit == 2) {
            EXPECT_TRUE(p.err.contains(QStringLiteral("Usage: Mirx6"))) << "a refusal shows the usage";
        }
        // The searches above only look for a part of the text; a launch must leave both texts
        // empty.
        if (!c.exit) {
            EXPECT_TRUE(p.out.isEmpty() && p.err.isEmpty());
        }
    }
}

TEST(LaunchOptions, ValuesReachTheLaunch)
{
    // Another option stands between the two --play values, to show that they are still collected
    // in order.
    const auto p = LaunchOptions::parse({QStringLiteral("Mirx6"), QStringLiteral("--play"), QStringLiteral("top.mov"),
                                         QStringLiteral("--quit-after"), QStringLiteral("2.5"),
                                         QStringLiteral("--play"), QStringLiteral("bottom.mov")});
    // Stops the test on a refusal, whose options would mean nothing to the checks below.
    ASSERT_FALSE(p.exitCode);
    EXPECT_EQ(p.options.playFiles, (QStringList{QStringLiteral("top.mov"), QStringLiteral("bottom.mov")}));
    // 2.5 is exact in binary, so plain equality holds.
    EXPECT_EQ(p.options.quitAfter, 2.5);
    EXPECT_FALSE(p.options.demoLayers);
    const auto none = LaunchOptions::parse({QStringLiteral("Mirx6")});
    EXPECT_FALSE(none.options.quitAfter);
    EXPECT_TRUE(none.options.openFiles.isEmpty());
    EXPECT_FALSE(none.options.givesLaunchContent());
    // Projects and media come back in one list, in order and with their case kept; parse does not
    // sort them by kind.
    const auto files = LaunchOptions::parse({QStringLiteral("Mirx6"), QStringLiteral("a.mov"), QStringLiteral("show.MIRX6")});
    EXPECT_EQ(files.options.openFiles, (QStringList{QStringLiteral("a.mov"), QStringLiteral("show.MIRX6")}));
    EXPECT_TRUE(p.options.givesLaunchContent());
    EXPECT_TRUE(LaunchOptions::parse({QStringLiteral("Mirx6"), QStringLiteral("--demo-layers")}).options.demoLayers);
    // The limit itself is accepted: 7 * 24 * 3600 = 604800, and only a larger value is refused.
    EXPECT_EQ(LaunchOptions::parse({QStringLiteral("Mirx6"), QStringLiteral("--quit-after"), QStringLiteral("604800")})
                  .options.quitAfter,
              LaunchOptions::kMaxQuitAfterSeconds);
}
