#include "project/templates/WorkspaceTemplateManager.h"

#include "platform/files/PLKQueueCenter.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/PLPropertyList.h"
#include "platform/testing/PLWaitFor.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <thread>

namespace {

void writePlist(const QString& path, const QVariantMap& dict)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    ASSERT_TRUE(PLPropertyList::writeFile(path, dict, PLPropertyListFormat::XML)) << qPrintable(path);
}

// A manager over folders of the test's own; the change handler is called by hand, so that the
// rules are checked without the watcher's timing, unless it watches (through `center` when given).
class Manager : public TemplateManager {
public:
    Manager(const QString& system, const QString& user, TemplateLeafKind kind, bool filesInRoot = true, bool watches = false,
            PLKQueueCenter* center = nullptr)
        : TemplateManager(QUrl::fromLocalFile(system), QUrl::fromLocalFile(user), kind, "TestTemplatesChanged",
                          "-[Manager init]"),
          filesInRoot_(filesInRoot), watches_(watches), center_(center)
    {
    }
    void begin() { start(); }

protected:
    bool keepsFilesInRoot() const override { return filesInRoot_; }
    bool watchesFolders() const override { return watches_; }
    PLKQueueCenter* watchCenter() const override { return center_ ? center_ : TemplateManager::watchCenter(); }

private:
    bool filesInRoot_;
    bool watches_;
    PLKQueueCenter* center_;
};

QStringList tree(const TemplateObject::Ptr& node, const QString& at = QString())
{
    QStringList out;
    if (!node)
        return out;
    for (const auto& c : node->contents()) {
        out << at + c->name();
        out += tree(c, at + c->name() + "/");
    }
    return out;
}

struct Fixture {
    QTemporaryDir dir;
    QString system = dir.filePath("system");
    QString user = dir.filePath("deep/user");
};

} // namespace

TEST(TemplateManager, StartMakesTheUserFolder0755AndPostsOnce)
{
    Fixture f;
    writePlist(f.system + "/Intro.plist", {{"tvn", 1}});
    int posts = 0;
    PLObserverToken token(NotificationCenter::defaultCenter().addObserver("TestTemplatesChanged", nullptr,
                                                                          [&](const PLNotification&) { ++posts; }));
    const mode_t old = ::umask(077);
    auto* m = new Manager(f.system, f.user, TemplateLeafKind::Workspace);   // lives on: the watcher may still call it
    m->begin();
    ::umask(old);
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(f.user).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0755u);
    EXPECT_EQ(tree(m->publicTree()), QStringList{"Intro"});
    EXPECT_EQ(m->publicTree()->url(), QUrl::fromLocalFile(f.user));
    EXPECT_TRUE(PLWaitFor([&] { return posts >= 1; }));
    EXPECT_EQ(posts, 1);
}

TEST(TemplateManager, ChangedPathsFollowTheMergeRules)
{
    Fixture f;
    writePlist(f.system + "/Shows/intro.plist", {{"tvn", 1}});
    writePlist(f.system + "/Shows/Finale.plist", {{"tvn", 1}});
    auto* m = new Manager(f.system, f.user, TemplateLeafKind::Workspace);
    m->begin();
    EXPECT_EQ(tree(m->publicTree()), (QStringList{"Shows", "Shows/Finale", "Shows/intro"}));

    // A user file of the same name ignoring case hides the system one; its folder merges.
    const QString userIntro = f.user + "/shows/Intro.plist";
    writePlist(userIntro, {{"tvn", 1}});
    EXPECT_TRUE(m->templatePathsChanged({f.user + "/shows"}));
    EXPECT_EQ(tree(m->publicTree()), (QStringList{"shows", "shows/Finale", "shows/Intro"}));
    EXPECT_EQ(m->publicTree()->findTemplateWithURL(QUrl::fromLocalFile(userIntro))->name(), "Intro");

    // Deleting it brings the system one back, and the emptied user folder goes, never the root.
    QFile::remove(userIntro);
    EXPECT_TRUE(m->templatePathsChanged({userIntro}));
    EXPECT_EQ(tree(m->publicTree()), (QStringList{"Shows", "Shows/Finale", "Shows/intro"}));
    EXPECT_TRUE(m->userTree()->contents().isEmpty());
    EXPECT_EQ(m->userTree()->path(), QDir::cleanPath(f.user));

    // A branch copied below a folder the tree did not hold comes in as one change.
    QDir().mkpath(f.user + "/Kit/Empty");
    writePlist(f.user + "/Kit/Empty/Branch/Deep/A.plist", {{"tvn", 1}});
    EXPECT_TRUE(m->templatePathsChanged({f.user + "/Kit/Empty/Branch"}));
    EXPECT_EQ(tree(m->userTree()), (QStringList{"Kit", "Kit/Empty", "Kit/Empty/Branch", "Kit/Empty/Branch/Deep",
                                                "Kit/Empty/Branch/Deep/A"}));

    // Deleting the last template prunes every emptied folder up to the root.
    QFile::remove(f.user + "/Kit/Empty/Branch/Deep/A.plist");
    EXPECT_TRUE(m->templatePathsChanged({f.user + "/Kit/Empty/Branch/Deep/A.plist"}));
    EXPECT_TRUE(tree(m->userTree()).isEmpty());

    // Paths outside both folders, and empty lists, change nothing.
    EXPECT_FALSE(m->templatePathsChanged({f.dir.filePath("elsewhere.plist")}));
    EXPECT_FALSE(m->templatePathsChanged({}));
}

TEST(TemplateManager, APluginTemplateThatStopsBeingOneLeaves)
{
    Fixture f;
    const QString slow = f.user + "/LFO/Slow.plist";
    writePlist(slow, {{"kind", "LFOPlugin"}});
    writePlist(f.user + "/Loose.plist", {{"kind", "LFOPlugin"}});   // files in the root are no templates
    auto* m = new Manager(f.system, f.user, TemplateLeafKind::Plugin, false);
    m->begin();
    EXPECT_EQ(tree(m->publicTree()), (QStringList{"LFO", "LFO/Slow"}));
    // Nor does the watcher's report of one bring it in.
    EXPECT_FALSE(m->templatePathsChanged({f.user + "/Loose.plist"}));
    EXPECT_EQ(tree(m->publicTree()), (QStringList{"LFO", "LFO/Slow"}));

    writePlist(slow, {{"name", "no kind now"}});
    EXPECT_TRUE(m->templatePathsChanged({slow}));
    EXPECT_TRUE(tree(m->publicTree()).isEmpty());
}

// A template picked while the watcher reports its file changed (another saved beside it, the file
// rewritten) is found all along: the changed node is replaced, never missing in between.
TEST(TemplateManager, ATemplateStaysFoundWhileItsChangeIsTakenIn)
{
    Fixture f;
    const QString slow = f.user + "/LFO/Slow.plist";
    writePlist(slow, {{"kind", "LFOPlugin"}, {"value", 1}});
    auto* m = new Manager(f.system, f.user, TemplateLeafKind::Plugin, false);
    m->begin();
    const QUrl url = QUrl::fromLocalFile(slow);
    ASSERT_TRUE(m->publicTree()->findTemplateWithURL(url));

    std::atomic<bool> done{false};
    std::atomic<int> lookups{0}, misses{0};
    std::thread reader([&] {
        while (!done.load()) {
            if (!m->publicTree()->findTemplateWithURL(url))
                misses.fetch_add(1);
            lookups.fetch_add(1);
        }
    });
    // Changes go on until the reader has looked up often while they ran (a busy machine may
    // start it late).
    while (lookups.load() == 0)
        std::this_thread::yield();
    const int before = lookups.load();
    for (int i = 0; i < 300 || lookups.load() - before < 1000; ++i)
        m->templatePathsChanged({slow});
    done.store(true);
    reader.join();
    EXPECT_EQ(misses.load(), 0);
}

TEST(TemplateManager, TheWatcherSeesFilesAndNewFolders)
{
    Fixture f;
    auto* m = new Manager(f.system, f.user, TemplateLeafKind::Workspace, true, true);
    m->begin();
    std::atomic<int> posts{0};
    PLObserverToken token(NotificationCenter::defaultCenter().addObserver("TestTemplatesChanged", nullptr,
                                                                          [&](const PLNotification&) { ++posts; }));
    // Written once, at once: a new folder's watch goes in later, on the watcher's thread.
    const auto appears = [&](const QString& path) {
        writePlist(path, {{"tvn", 1}});
        return PLWaitFor([&] { return m->publicTree()->findTemplateWithURL(QUrl::fromLocalFile(path)) != nullptr; });
    };
    EXPECT_TRUE(appears(f.user + "/Added.plist"));
    EXPECT_TRUE(appears(f.user + "/New/Deeper/Inner.plist"));
    EXPECT_TRUE(PLWaitFor([&] { return posts.load() >= 1; }));
    QFile::remove(f.user + "/New/Deeper/Inner.plist");
    EXPECT_TRUE(PLWaitFor([&] { return !m->publicTree()->childTemplateWithName("New"); }));
}

// A template that reaches its folder while nobody listens yet (after the folder was read, before
// its watch went in) or that is filled in place after its folder's change was read: the watcher
// never reports either as a change of the folder. The watch of the path named is where the
// file is written, right before the kernel's watch is made.
TEST(TemplateManager, TemplatesWrittenWhileTheWatchGoesInAreFound)
{
    const struct {
        const char* name;
        bool emptyFirst;   // the file is made empty in the gap and filled in place afterwards
    } cases[] = {
        {"written whole before its folder's watch is live", false},
        {"made empty in the gap, filled in place later", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        const QString lfo = f.user + "/LFO", slow = lfo + "/Slow.plist";
        ASSERT_TRUE(QDir().mkpath(lfo));
        const QByteArray gap = QFile::encodeName(lfo);
        std::atomic<bool> inGap{false};
        auto center = PLKQueueCenter::create([&](int fd, const char* path, uint32_t mask) {
            if (gap == path && !inGap.exchange(true)) {
                if (c.emptyFirst) {
                    QFile made(slow);
                    EXPECT_TRUE(made.open(QIODevice::WriteOnly));
                } else {
                    writePlist(slow, {{"kind", "LFOPlugin"}});
                }
            }
            return inotify_add_watch(fd, path, mask);
        });
        ASSERT_TRUE(center);
        auto* m = new Manager(f.system, f.user, TemplateLeafKind::Plugin, false, true, center.get());
        m->begin();
        const auto found = [&] { return m->publicTree()->findTemplateWithURL(QUrl::fromLocalFile(slow)) != nullptr; };
        ASSERT_TRUE(PLWaitFor([&] { return inGap.load(); }));
        if (c.emptyFirst) {
            // Once the empty file's reading is done, it is filled where it lies (no new entry).
            writePlist(lfo + "/Marker.plist", {{"kind", "LFOPlugin"}});
            ASSERT_TRUE(PLWaitFor([&] { return m->publicTree()->findTemplateWithURL(QUrl::fromLocalFile(lfo + "/Marker.plist")); }));
            EXPECT_FALSE(found());
            QFile in(slow);
            ASSERT_TRUE(in.open(QIODevice::WriteOnly | QIODevice::Truncate));
            in.write(PLPropertyList::write(QVariantMap{{"kind", "LFOPlugin"}}, PLPropertyListFormat::XML));
            in.close();
        }
        EXPECT_TRUE(PLWaitFor(found));
        center.reset();   // its thread ends: the manager is never called again
    }
}

// Torn down while the watcher's thread is inside one of its calls, a manager waits for the call to
// return: the thread never goes on into a freed manager (at exit, static destruction frees one
// while the shared watcher still runs).
TEST(TemplateManager, TeardownWaitsForTheWatchersCallInFlight)
{
    struct Hold {
        std::atomic<bool> armed{false}, inside{false}, released{false};
    } hold;
    // The next call of the override after arming (only the watcher's thread calls it then)
    // stays inside until released.
    class HeldManager : public Manager {
    public:
        HeldManager(const QString& system, const QString& user, PLKQueueCenter* center, Hold& hold)
            : Manager(system, user, TemplateLeafKind::Workspace, true, true, center), hold_(hold)
        {
        }
        ~HeldManager() override { stopWatching(); }

    protected:
        bool keepsFilesInRoot() const override
        {
            if (hold_.armed.exchange(false)) {
                hold_.inside = true;
                while (!hold_.released.load())
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            return true;
        }

    private:
        Hold& hold_;
    };

    Fixture f;
    auto center = PLKQueueCenter::create();
    ASSERT_TRUE(center);
    auto* m = new HeldManager(f.system, f.user, center.get(), hold);
    m->begin();
    hold.armed = true;
    writePlist(f.user + "/Added.plist", {{"tvn", 1}});
    ASSERT_TRUE(PLWaitFor([&] { return hold.inside.load(); }));
    std::atomic<bool> gone{false};
    std::thread teardown([&] {
        delete m;
        gone = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_FALSE(gone.load()) << "the manager went while its watcher was calling it";
    hold.released = true;
    teardown.join();
    EXPECT_TRUE(gone.load());
    center.reset();
}

TEST(WorkspaceTemplateManager, FoldersAreTheSupportFolders)
{
    EXPECT_TRUE(WorkspaceTemplateManager::userLibraryWorkspaceTemplatesURL().toLocalFile().endsWith("/Mirx6 templates"));
    EXPECT_TRUE(WorkspaceTemplateManager::systemLibraryWorkspaceTemplatesURL().toLocalFile().endsWith("/mirx/Mirx6 templates"));
    const QString user = WorkspaceTemplateManager::userLibraryWorkspaceTemplatesURL().toLocalFile();
    writePlist(user + "/Show.plist", {{"tvn", 1}});
    const auto m = WorkspaceTemplateManager::global();
    ASSERT_TRUE(m->workspaceTemplates());
    EXPECT_TRUE(m->workspaceTemplates()->childTemplateWithName("Show"));
}
