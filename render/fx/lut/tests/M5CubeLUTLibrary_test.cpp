/*
 * Exercises the library of .cube files against temporary folders: what it lists without any, which
 * files it takes and in what order, and how it follows changes on disk. The first two tests call
 * _loadLUTsFromDisk and look at the list straight afterwards. The last one loads once, then
 * changes files and waits for the library to rebuild by itself, using the reload posts and the
 * queue center's entries as evidence.
 */
#include "render/fx/lut/M5CubeLUTLibrary.h"

#include "platform/files/PLKQueueCenter.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/testing/PLLogCapture.h"
#include "platform/testing/PLWaitFor.h"
#include "tests/CubeText.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>

namespace {

const QByteArray kIdentity2 = cubetext::table(2, cubetext::identity);
const QByteArray kInvert2 = cubetext::table(2, cubetext::invert);

// A failed ASSERT here leaves only this helper; the calling test is marked as failed but runs on.
// Truncating rewrites an existing file in place, which the "change" step below depends on.
void writeFile(const QString& path, const QByteArray& text)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    ASSERT_EQ(f.write(text), text.size());
}

QStringList titles(const QList<std::shared_ptr<M5CubeLUT>>& list)
{
    QStringList out;
    for (const auto& e : list)
        out << e->title();
    return out;
}

// The identity entry has an empty URL, so its path comes out as an empty string.
QStringList paths(const QList<std::shared_ptr<M5CubeLUT>>& list)
{
    QStringList out;
    for (const auto& e : list)
        out << e->url().toLocalFile();
    return out;
}

// Counts the reload posts while it lives.
struct ReloadCounter {
    ReloadCounter()
    {
        token = NotificationCenter::defaultCenter().addObserver(kCubeLUTReloadNotification, nullptr,
                                                                [this](const PLNotification& n) {
                                                                    EXPECT_EQ(n.object, nullptr);
                                                                    ++posts;
                                                                });
    }
    // The observer captures this, so it must be gone before the counter is.
    ~ReloadCounter() { NotificationCenter::defaultCenter().removeObserver(token); }
    std::atomic<int> posts{0};
    NotificationCenter::Token token = 0;
};

// The main center is shared, so a matching path is not enough: the entry must also have this
// library as its delegate. The read guard stays held for the whole scan.
bool watched(const M5CubeLUTLibrary* library, const QString& path)
{
    const auto& entries = PLKQueueCenter::mainCenter()->entries();
    const auto g = entries.readGuard();
    bool found = false;
    for (const auto& e : entries.array())
        found = found || (e->path() == path && e->delegate().get() == library);
    return found;
}

} // namespace

TEST(M5CubeLUTLibrary, WithoutFoldersTheListIsIdentityAlone)
{
    QTemporaryDir dir;
    auto library = M5CubeLUTLibrary::create({dir.filePath(QStringLiteral("none")), dir.filePath(QStringLiteral("also-none"))});
    ReloadCounter reloads;
    library->_loadLUTsFromDisk();
    const auto list = library->luts();
    ASSERT_EQ(list.size(), 1);
    EXPECT_EQ(list[0], M5CubeLUT::identity());
    EXPECT_EQ(list[0]->title(), QStringLiteral("Identity"));
    // A load that finds no files still posts, and posts once.
    EXPECT_EQ(reloads.posts.load(), 1);

    // The shared library reads the program's folders, none of which this test run has.
    const QStringList folders = M5CubeLUT::lutFolders();
    EXPECT_EQ(folders.size(), 4);
    for (const QString& f : folders)
        EXPECT_TRUE(f.endsWith(QLatin1String("/LUTs"))) << f.toStdString();
    EXPECT_EQ(M5CubeLUT::luts(), QList<std::shared_ptr<M5CubeLUT>>{M5CubeLUT::identity()});
}

TEST(M5CubeLUTLibrary, WhichFilesAreTakenAndInWhatOrder)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The names sort opposite to the order in which the folders are passed to create, so the
    // expected list below can tell the two orders apart.
    const QString a = dir.filePath(QStringLiteral("b-machine")), b = dir.filePath(QStringLiteral("a-user"));
    QDir().mkpath(a);
    QDir().mkpath(b);
    writeFile(a + QStringLiteral("/Look.CUBE"), kIdentity2);
    writeFile(a + QStringLiteral("/.look.cube"), kIdentity2);
    writeFile(a + QStringLiteral("/look.cube.txt"), kIdentity2);
    // One row is given where size 2 needs 2³ = 8, so seven are lacking.
    writeFile(a + QStringLiteral("/broken.cube"), "LUT_3D_SIZE 2\n0 0 0\n");
    writeFile(a + QStringLiteral("/Same.cube"), kIdentity2);
    writeFile(b + QStringLiteral("/Same.cube"), kInvert2);
    writeFile(b + QStringLiteral("/Zed.cube"), kIdentity2);
    // A folder with a matching name is not skipped silently; it accounts for the second refusal
    // counted below.
    QDir().mkpath(b + QStringLiteral("/Folder.cube"));
    writeFile(dir.filePath(QStringLiteral("plain-file")), kIdentity2);

    // The same folder twice (once with a doubled slash), a file and a missing path add nothing more.
    auto library = M5CubeLUTLibrary::create({a, b, a + QStringLiteral("//"), dir.filePath(QStringLiteral("plain-file")),
                                             dir.filePath(QStringLiteral("missing"))});
    PLLogCapture log;
    library->_loadLUTsFromDisk();
    const auto list = library->luts();
    // The identity entry leads, then a-user's files come before b-machine's. Look.CUBE shows that
    // the extension's case does not matter, and both files titled Same stay, since equal titles
    // are not merged.
    EXPECT_EQ(titles(list), (QStringList{QStringLiteral("Identity"), QStringLiteral("Same"), QStringLiteral("Zed"),
                                         QStringLiteral("Look"), QStringLiteral("Same")}));
    EXPECT_EQ(paths(list), (QStringList{QString(), b + QStringLiteral("/Same.cube"), b + QStringLiteral("/Zed.cube"),
                                        a + QStringLiteral("/Look.CUBE"), a + QStringLiteral("/Same.cube")}));
    // The two refusals (a short table, a folder) log one line each.
    EXPECT_EQ(log.count("ERR: cube LUT refused"), 2);
    EXPECT_TRUE(log.has("broken.cube: 7 of the 8 rows"));

    // A rebuild makes new entries for the files and keeps the identity entry.
    library->_loadLUTsFromDisk();
    const auto again = library->luts();
    ASSERT_EQ(again.size(), list.size());
    EXPECT_EQ(again[0], list[0]);
    // These compare pointers: a file's entry is a new object after each load, even when nothing on
    // disk has changed, so only its URL can be matched across loads.
    EXPECT_NE(again[1], list[1]);
    EXPECT_EQ(again[1]->url(), list[1]->url());
}

TEST(M5CubeLUTLibrary, FolderChangesRebuildTheList)
{
    ASSERT_NE(PLKQueueCenter::mainCenter(), nullptr) << "inotify is not available";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // watched() compares path strings exactly, so the folder is put in its clean form first.
    const QString folder = QDir::cleanPath(dir.path());
    auto library = M5CubeLUTLibrary::create({folder});
    ReloadCounter reloads;
    library->_loadLUTsFromDisk();
    // Changes made before the watch is in place could go unnoticed, and the steps below would then
    // time out.
    ASSERT_TRUE(PLWaitFor([&] { return watched(library.get(), folder); }));

    auto firstRed = [&] {
        const auto list = library->luts();
        // Two entries mean the identity and the one file. The tables used here hold only 0 and 1,
        // so -1 cannot be mistaken for a red value.
        return list.size() == 2 ? list[1]->lut()->entry(0, 0, 0)[0] : -1.0f;
    };
    const QString file = folder + QStringLiteral("/grade.cube");
    struct Step {
        const char* what;
        std::function<void()> change;
        int count;
        float red;   // red of the table's first entry, -1 when absent
    } steps[] = {
        {"add", [&] { writeFile(file, kIdentity2); }, 2, 0.0f},
        {"change", [&] { writeFile(file, kInvert2); }, 2, 1.0f},
        {"remove", [&] { QFile::remove(file); }, 1, -1.0f},
    };
    for (const auto& s : steps) {
        // Read before the change, so that a quick reload is not missed.
        const int before = reloads.posts.load();
        s.change();
        // One change may cause several posts, and an early one may find the file half written. The
        // wait therefore asks for at least one new post together with the final list and colour.
        EXPECT_TRUE(PLWaitFor([&] {
            return reloads.posts.load() > before && library->luts().size() == s.count && firstRed() == s.red;
        })) << s.what;
        // The rebuild watches the folder and each listed file (a file rewritten in place).
        EXPECT_TRUE(PLWaitFor([&] {
            return watched(library.get(), folder) && watched(library.get(), file) == (s.count == 2);
        })) << s.what;
    }
}
