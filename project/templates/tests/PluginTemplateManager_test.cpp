#include "project/templates/PluginTemplateManager.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/PLPropertyList.h"
#include "platform/testing/PLLogCapture.h"
#include "platform/testing/PLWaitFor.h"
#include "ui/workspace/models/PLMenuRep.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <sys/stat.h>

namespace {

void writeTemplate(const QString& path, const QVariantMap& snap)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    ASSERT_TRUE(PLPropertyList::writeFile(path, snap, PLPropertyListFormat::XML)) << qPrintable(path);
}

QStringList names(const QList<TemplateObject::Ptr>& nodes)
{
    QStringList out;
    for (const auto& n : nodes)
        out << n->name();
    return out;
}

QStringList titles(const std::shared_ptr<PLMenuRep>& menu)
{
    QStringList out;
    for (qint64 i = 0; i < menu->numberOfItems(); ++i) {
        const auto item = menu->itemAtIndex(i);
        out << (item->isSeparatorItem() ? QStringLiteral("-") : item->title());
    }
    return out;
}

// The singleton knows two kinds for every test here.
std::shared_ptr<PluginTemplateManager> manager()
{
    static const bool once = [] {
        PluginTemplateManager::setPluginKinds({{"ClockPlugin", "Clock Plugin"}, {"LFOPlugin", "LFO"}});
        return true;
    }();
    (void)once;
    return PluginTemplateManager::global();
}

QString userKindFolder(const char* asset)
{
    return PluginTemplateManager::userLibraryPluginTemplatesURL().toLocalFile() + "/" + asset;
}

} // namespace

TEST(TemplateDir, MergesFoldersSortsAndSkipsOtherEntries)
{
    QTemporaryDir a, b;
    writeTemplate(a.filePath("Zed.plist"), {{"kind", "LFOPlugin"}});
    writeTemplate(a.filePath("Sub/Inner.plist"), {{"kind", "LFOPlugin"}});
    writeTemplate(b.filePath("Alpha.plist"), {{"kind", "LFOPlugin"}});
    writeTemplate(b.filePath("Zed.plist"), {{"kind", "other"}});   // the first folder's copy wins
    writeTemplate(b.filePath("Sub/Second.plist"), {{"kind", "LFOPlugin"}});
    QFile notes(a.filePath("notes.txt"));
    ASSERT_TRUE(notes.open(QIODevice::WriteOnly));
    ASSERT_TRUE(QFile::link(b.filePath("Alpha.plist"), a.filePath("Linked.plist")));
    ASSERT_TRUE(QFile::link(a.path(), a.filePath("Sub/Loop")));

    const auto dir = std::make_shared<TemplateDir>("LFO", a.path(), QStringList{b.path()});
    EXPECT_TRUE(dir->isTemplateDir());
    EXPECT_EQ(names(dir->contents()), (QStringList{"Sub", "Alpha", "Linked", "Zed"}));
    EXPECT_EQ(names(dir->contents().first()->contents()), (QStringList{"Inner", "Second"}));

    const auto zed = dir->findTemplateWithURL(QUrl::fromLocalFile(a.filePath("Zed.plist")));
    ASSERT_TRUE(zed);
    EXPECT_TRUE(zed->isPluginTemplateFile());
    EXPECT_EQ(zed->snapshot().value("kind"), "LFOPlugin");
    EXPECT_EQ(dir->findTemplateWithURL(QUrl::fromLocalFile(a.path() + "//Sub/Inner.plist"))->name(), "Inner");
    EXPECT_EQ(dir->findTemplateWithURL(QUrl::fromLocalFile(a.path())), dir);
    EXPECT_FALSE(dir->findTemplateWithURL(QUrl::fromLocalFile(a.filePath("Missing.plist"))));
    EXPECT_FALSE(dir->findTemplateWithURL(QUrl()));
}

TEST(TemplateDir, MenuItemsHoldURLsAndNestFolders)
{
    QTemporaryDir a;
    writeTemplate(a.filePath("Sub/Inner.plist"), {{"kind", "LFOPlugin"}});
    QDir().mkpath(a.filePath("Empty"));
    const auto dir = std::make_shared<TemplateDir>("LFO", a.path());

    const auto item = dir->createPLMenuItemFromMe();
    EXPECT_EQ(item->title(), "LFO");
    ASSERT_TRUE(item->hasSubmenu());
    EXPECT_EQ(titles(item->submenu()), (QStringList{"Empty", "Sub"}));
    EXPECT_FALSE(item->submenu()->itemAtIndex(0)->hasSubmenu());
    const auto inner = item->submenu()->itemAtIndex(1)->submenu()->itemAtIndex(0);
    EXPECT_EQ(inner->title(), "Inner");
    EXPECT_EQ(inner->representedObject().toUrl(), QUrl::fromLocalFile(a.filePath("Sub/Inner.plist")));
}

TEST(PluginTemplateFile, UnreadableOrNonDictionaryFilesGiveNothingAndLog)
{
    QTemporaryDir a;
    QFile bad(a.filePath("Bad.plist"));
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    bad.write("not a property list");
    bad.close();
    ASSERT_TRUE(PLPropertyList::writeFile(a.filePath("List.plist"), QVariantList{1, 2}, PLPropertyListFormat::XML));

    for (const char* file : {"Bad.plist", "List.plist", "Gone.plist"}) {
        PLLogCapture log;
        EXPECT_TRUE(PluginTemplateFile(a.filePath(file)).snapshot().isEmpty()) << file;
        EXPECT_TRUE(log.has("ERR: snapshot, URL is ")) << file;
    }
}

TEST(PluginTemplateManager, UserFoldersAreMade0755PerKind)
{
    const mode_t old = ::umask(077);
    const auto m = manager();
    m->reloadTemplates();
    ::umask(old);
    for (const QString& path : {PluginTemplateManager::userLibraryPluginTemplatesURL().toLocalFile(),
                                userKindFolder("Clock Plugin"), userKindFolder("LFO")}) {
        struct stat st {};
        ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0) << qPrintable(path);
        EXPECT_EQ(st.st_mode & 0777, 0755u) << qPrintable(path);
    }
    EXPECT_TRUE(PluginTemplateManager::userLibraryPluginTemplatesURL().toLocalFile().endsWith("/Plugin Templates"));
}

TEST(PluginTemplateManager, KindFoldersAndTheTemplateMenu)
{
    const auto m = manager();
    writeTemplate(userKindFolder("LFO") + "/Slow.plist", {{"kind", "LFOPlugin"}});
    writeTemplate(userKindFolder("Clock Plugin") + "/Fast.plist", {{"kind", "ClockPlugin"}});
    m->reloadTemplates();

    const auto lfo = m->templateDirForPluginClassName("LFOPlugin");
    ASSERT_TRUE(lfo);
    EXPECT_EQ(lfo->url(), QUrl::fromLocalFile(userKindFolder("LFO")));
    EXPECT_FALSE(m->templateDirForPluginClassName("Performance"));
    EXPECT_FALSE(m->templateDirForPluginClassName(QString()));

    const QUrl slow = QUrl::fromLocalFile(userKindFolder("LFO") + "/Slow.plist");
    EXPECT_TRUE(m->pluginTemplates()->findTemplateWithURL(slow));

    std::atomic<int> chosen{0};
    const auto target = std::make_shared<MirxObject>();
    const PLMenuAction action = [&](const std::shared_ptr<MirxObject>&, const PLMenuSender&) { ++chosen; };
    const auto menu = m->menuRepForAllTemplatesWithClassName("LFOPlugin", target, action);
    EXPECT_EQ(titles(menu), (QStringList{"Slow", "-", "Clock Plugin"}));
    EXPECT_EQ(menu->itemAtIndex(0)->representedObject().toUrl(), slow);
    const auto fast = menu->itemAtIndex(2)->submenu()->itemAtIndex(0);
    EXPECT_EQ(fast->title(), "Fast");
    EXPECT_EQ(fast->target(), target);
    fast->NSMenuItemChosen();
    menu->itemAtIndex(0)->NSMenuItemChosen();
    EXPECT_EQ(chosen.load(), 2);

    EXPECT_EQ(titles(m->menuRepForAllTemplatesWithClassName("Nope", target, action)),
              (QStringList{"-", "Clock Plugin", "LFO"}));
}

TEST(PluginTemplateManager, AFolderChangeRebuildsTheTreeAndPosts)
{
    const auto m = manager();
    std::atomic<int> posts{0};
    PLObserverToken token(NotificationCenter::defaultCenter().addObserver(
        PluginTemplateManager::kPluginTemplatesChangedNotificationName, nullptr, [&](const PLNotification&) { ++posts; }));
    const QUrl added = QUrl::fromLocalFile(userKindFolder("Clock Plugin") + "/Added.plist");
    // The watcher adds its watches on its own thread, so a write made before they are in place
    // goes unseen: the file is written again now and then until a change reaches the tree.
    auto lastWrite = std::chrono::steady_clock::time_point{};
    EXPECT_TRUE(PLWaitFor([&] {
        if (std::chrono::steady_clock::now() - lastWrite > std::chrono::milliseconds(300)) {
            writeTemplate(added.toLocalFile(), {{"kind", "ClockPlugin"}});
            lastWrite = std::chrono::steady_clock::now();
        }
        return m->pluginTemplates()->findTemplateWithURL(added) != nullptr;
    }));
    EXPECT_GE(posts.load(), 1);
}
