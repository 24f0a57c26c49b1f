/*
 * Checks name matching on plain strings and the folder walk on real files and links. Each walk
 * test gets its own temporary directory, removed along with the fixture, so no files carry over
 * between tests. A test builds its tree from relative paths, searches by absolute ones, and
 * compares either the number of results or the paths made relative again.
 */
#include "platform/metadata/PLFolderNameSearch.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <unistd.h>

namespace {

class FolderNameSearch : public ::testing::Test {
protected:
    // A fatal failure here keeps the test body from running without a directory.
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }

    QString path(const QString& relative) const { return dir.path() + QLatin1Char('/') + relative; }
    void write(const QString& relative)
    {
        // QFile does not create missing parent folders, so they are made first.
        QDir().mkpath(QFileInfo(path(relative)).absolutePath());
        QFile f(path(relative));
        // ASSERT_TRUE returns from this helper only; the calling test is marked failed but goes
        // on.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("x");
    }
    QStringList relative(const QStringList& paths) const
    {
        // Cuts the directory and the slash after it: with "/tmp/x", "/tmp/x/r/a.mov" becomes
        // "r/a.mov". Every path must lie below the directory.
        QStringList out;
        for (const QString& p : paths)
            out << p.mid(dir.path().size() + 1);
        return out;
    }

    QTemporaryDir dir;
};

} // namespace

TEST(FolderNameSearchNames, WholeNamesAndBaseNamesIgnoreCase)
{
    struct Case {
        const char* file;
        bool matches;
    };
    const Case cases[] = {
        {"clip.mov", true},  {"CLIP.MOV", true},   {"clip.mp4", true},   // the base name, any extension
        {"clip", true},      {"clip.mov.bak", false}, {"clip2.mov", false},
        {"other.mov", false}, {"take.png", true},
    };
    // "take.png" is wanted as a whole name and "clip" as a base name, so "clip.mov.bak" fails: its
    // base is "clip.mov".
    for (const Case& c : cases)
        EXPECT_EQ(PLFolderNameSearch::nameMatches(c.file, {"take.png"}, {"clip"}), c.matches) << c.file;
    EXPECT_FALSE(PLFolderNameSearch::nameMatches("clip.mov", {}, {}));
}

// A moved folder deep under home is found; hidden folders, links to folders and other files are
// not looked into or answered, and a folder inside an earlier root is walked once.
TEST_F(FolderNameSearch, FindsMovedFilesBreadthFirstOnce)
{
    write("home/Archive/2024/Footage/a.mov");
    write("home/Archive/2024/Footage/b.MOV");
    write("home/Archive/2024/Footage/notes.txt");
    write("home/.cache/a.mov");
    write("home/Videos/a.mov");
    ASSERT_TRUE(QDir().mkpath(path("elsewhere")));
    write("elsewhere/a.mov");
    // The target lies outside home, so following this link would show up as an extra
    // home/link/a.mov.
    ASSERT_EQ(::symlink(qPrintable(path("elsewhere")), qPrintable(path("home/link"))), 0);
    ASSERT_EQ(::symlink(qPrintable(path("elsewhere/a.mov")), qPrintable(path("home/Archive/a.mov"))), 0);
    // The target is never created, so this link is broken and must not be answered although its
    // name matches.
    ASSERT_EQ(::symlink(qPrintable(path("nowhere.mov")), qPrintable(path("home/Archive/b.mov"))), 0);

    const QStringList found = PLFolderNameSearch::find({"a.mov", "b.mov"}, {}, {path("home/Videos"), path("home"), path("home/Videos")},
                                                       PLFolderNameSearch::Limits{});
    // Videos comes first as the first root. Under home, Archive (level 1) precedes Footage (level
    // 3), and the linked file is answered under the link's own path.
    EXPECT_EQ(relative(found), QStringList({"home/Videos/a.mov", "home/Archive/a.mov", "home/Archive/2024/Footage/a.mov",
                                            "home/Archive/2024/Footage/b.MOV"}));
}

TEST_F(FolderNameSearch, EndsAtEachBound)
{
    write("r/1/2/3/deep.mov");
    for (int i = 0; i < 5; ++i)
        write(QStringLiteral("r/many%1/deep.mov").arg(i));
    const QStringList names{"deep.mov"};
    // Starts from the defaults, so each check below tightens a single bound.
    auto with = [](auto change) {
        PLFolderNameSearch::Limits l;
        change(l);
        return l;
    };
    EXPECT_EQ(PLFolderNameSearch::find(names, {}, {path("r")}, PLFolderNameSearch::Limits{}).size(), 6);
    // Depth: r is level 0, r/1/2/3 level 3.
    EXPECT_EQ(PLFolderNameSearch::find(names, {}, {path("r")}, with([](auto& l) { l.maxDepth = 2; })).size(), 5);
    // Below r, "1" sorts first and holds no file itself; many0 and many1 then supply the two
    // results.
    EXPECT_EQ(PLFolderNameSearch::find(names, {}, {path("r")}, with([](auto& l) { l.maxResults = 2; })).size(), 2);
    // The one folder allowed is r, which has no matching file directly in it.
    EXPECT_EQ(PLFolderNameSearch::find(names, {}, {path("r")}, with([](auto& l) { l.maxFolders = 1; })).size(), 0);
    EXPECT_EQ(PLFolderNameSearch::find(names, {}, {path("r")}, with([](auto& l) { l.seconds = 0; })).size(), 0);
    int asked = 0;
    // The third question ends the walk, after r and r/1 have been listed.
    EXPECT_TRUE(PLFolderNameSearch::find(names, {}, {path("r")}, {}, [&] { return ++asked > 2; }).size() < 6);
    // Nothing to look for, or nowhere to look: nothing, at once.
    EXPECT_TRUE(PLFolderNameSearch::find({}, {}, {path("r")}, {}).isEmpty());
    // The missing folder fails to open; the empty and relative paths are skipped before the disk
    // is touched.
    EXPECT_TRUE(PLFolderNameSearch::find(names, {}, {path("gone"), QString(), "relative/r"}, {}).isEmpty());
}
