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
    // The class's own folder first; its templates kept elsewhere after a separator; other
    // classes' templates not at all.
    writeTemplate(PluginTemplateManager::userLibraryPluginTemplatesURL().toLocalFile() + "/Show Kit/Wobble.plist",
                  {{"kind", "LFOPlugin"}});
    m->reloadTemplates();
    // The folder watch may still be handing over the writes above (a new folder first seen
    // empty): the tree settles once it has.
    std::shared_ptr<PLMenuRep> menu;
    EXPECT_TRUE(PLWaitFor([&] {
        menu = m->menuRepForAllTemplatesWithClassName("LFOPlugin", target, action);
        return titles(menu) == QStringList{"Slow", "-", "Show Kit"};
    }));
    ASSERT_EQ(titles(menu), (QStringList{"Slow", "-", "Show Kit"}));
    EXPECT_EQ(menu->itemAtIndex(0)->representedObject().toUrl(), slow);
    const auto wobble = menu->itemAtIndex(2)->submenu()->itemAtIndex(0);
    EXPECT_EQ(wobble->title(), "Wobble");
    EXPECT_EQ(wobble->target(), target);
    wobble->NSMenuItemChosen();
    menu->itemAtIndex(0)->NSMenuItemChosen();
    EXPECT_EQ(chosen.load(), 2);
    EXPECT_EQ(titles(m->menuRepForAllTemplatesWithClassName("ClockPlugin", target, action)), QStringList{"Fast"});

    EXPECT_EQ(m->menuRepForAllTemplatesWithClassName("Nope", target, action)->numberOfItems(), 0);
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
    // The change is posted on the main thread, after the watcher's thread changed the tree.
    EXPECT_TRUE(PLWaitFor([&] { return posts.load() >= 1; }));
}
