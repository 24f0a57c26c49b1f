// The "Layers" and "Plugins" folders following the taps that layers and plugins publish.
#include "media/library/PLReceiverFiles.h"

#include "control/routing/PLTapSend.h"
#include "media/library/PLFileManager.h"
#include "platform/testing/PLWaitFor.h"
#include "ui/workspace/models/PLMenuItemRep.h"
#include "ui/workspace/models/PLMenuRep.h"

#include <gtest/gtest.h>

#include <atomic>

namespace {

// A layer playing an item: keeps it loaded and counts what it is told.
struct Holder : PLFileDelegateProtocol {
    std::atomic<int> changes{0};
    void fileDidChange(PLFile* file) override { (void)file; ++changes; }
    qint64 statusForFile(PLFile* file) override { (void)file; return PLFile::statusLoaded; }
};

// The folder's children of this case (other cases' taps left out), as "path=name/type".
QStringList listed(const QString& folderPath)
{
    QStringList out;
    const auto folder = PLFileManager::defaultManager()->fileAtPath(folderPath);
    for (const auto& f : folder ? folder->contents() : PLFileArray())
        if (f->filePath().startsWith(QLatin1String("LF ")))
            out << f->filePath() + QLatin1Char('=') + f->fileName() + QLatin1Char('/') + QString::number(f->type());
    return out;
}

bool listsSoon(const QString& folderPath, const QStringList& want)
{
    return PLWaitFor([&] { return listed(folderPath) == want; });
}

} // namespace

TEST(PLReceiverFolders, LayerFolderFollowsTapsAddedRenamedAndRemoved)
{
    auto manager = PLFileManager::defaultManager();
    PLReceiverFolders::observeTaps();
    const auto layers = manager->fileAtPath(QStringLiteral("/Layers"));
    ASSERT_TRUE(layers);
    EXPECT_EQ(layers->type(), PLFile::typeReceiverManager);
    EXPECT_EQ(layers->fileName(), QStringLiteral("Layers"));

    // Canvas, layer and pre-effects taps are listed in the tap list's order; a composition's
    // image output, a plugin's image and received video are not.
    auto main = PLTapSend::create(QStringLiteral("LF Main"), 1);
    auto layer = PLTapSend::create(QStringLiteral("LF Layer"), 2);
    auto pre = PLTapSend::create(QStringLiteral("LF Layer (Pre-FX)"), 4);
    auto group = PLTapSend::create(QStringLiteral("LF Group"), 8);
    auto comp = PLTapSend::create(QStringLiteral("LF Comp"), 1024);
    auto plugin = PLTapSend::create(QStringLiteral("LF Plug"), 2048);
    auto syphon = PLTapSend::create(QStringLiteral("LF Shared"), 32);
    QStringList want;
    for (const QString& n : PLTapSend::tapNamesMatchingType(31))
        if (n.startsWith(QLatin1String("LF ")))
            want << n + QLatin1Char('=') + n + QStringLiteral("/7");
    ASSERT_EQ(want.size(), 4);
    ASSERT_TRUE(listsSoon(QStringLiteral("/Layers"), want)) << listed(QStringLiteral("/Layers")).join(u' ').toStdString();
    EXPECT_TRUE(layers->extendedFileDescription().startsWith(QStringLiteral(
        "Format: Video Receiver Manager\nDescription: Shows active Mirx video layers and other video feeds\nContents: ")));

    // What a layer's source pop-up shows: the folder's submenu lists the feeds by name, and the
    // feed's item is what its path finds.
    const auto menu = PLFileManager::menuRepForFiles({layers}, 3);
    ASSERT_EQ(menu->numberOfItems(), 1);
    const auto submenu = menu->itemAtIndex(0)->submenu();
    ASSERT_TRUE(submenu);
    const QStringList titles = submenu->allItemNames();
    EXPECT_TRUE(titles.contains(QStringLiteral("LF Layer"))) << titles.join(u',').toStdString();
    EXPECT_FALSE(titles.contains(QStringLiteral("LF Comp")));
    const auto item = manager->fileAtPath(QStringLiteral("LF Layer"));
    ASSERT_TRUE(item);
    EXPECT_EQ(item->type(), PLFile::typeReceiver);
    EXPECT_NE(item->status(), PLFile::statusMissing);

    // A layer plays the item; the layer is renamed: the same item takes the new name as name and
    // path, and the layer is told.
    auto holder = std::make_shared<Holder>();
    ASSERT_TRUE(item->addDelegate(holder));
    const int before = holder->changes.load();
    layer->setName(QStringLiteral("LF Renamed"));
    want.replaceInStrings(QStringLiteral("LF Layer=LF Layer/"), QStringLiteral("LF Renamed=LF Renamed/"));
    ASSERT_TRUE(listsSoon(QStringLiteral("/Layers"), want)) << listed(QStringLiteral("/Layers")).join(u' ').toStdString();
    EXPECT_EQ(item->filePath(), QStringLiteral("LF Renamed"));
    EXPECT_EQ(manager->fileAtPath(QStringLiteral("LF Renamed")), item);
    EXPECT_FALSE(manager->fileExistsAtPath(QStringLiteral("LF Layer")));
    EXPECT_GT(holder->changes.load(), before);

    // The layer goes: its item leaves the folder, stays registered while the holder has it and
    // shows missing; a layer of that name again brings the same item back.
    const int beforeGone = holder->changes.load();
    layer->prepareToBeDeleted();
    layer.reset();
    want.removeIf([](const QString& s) { return s.startsWith(QLatin1String("LF Renamed=")); });
    ASSERT_TRUE(listsSoon(QStringLiteral("/Layers"), want)) << listed(QStringLiteral("/Layers")).join(u' ').toStdString();
    EXPECT_EQ(manager->fileAtPath(QStringLiteral("LF Renamed")), item);
    EXPECT_EQ(item->status(), PLFile::statusMissing);
    EXPECT_GT(holder->changes.load(), beforeGone);
    const int beforeBack = holder->changes.load();
    layer = PLTapSend::create(QStringLiteral("LF Renamed"), 2);
    ASSERT_TRUE(PLWaitFor([&] { return layers->contents().contains(item); }));
    EXPECT_NE(item->status(), PLFile::statusMissing);
    EXPECT_GT(holder->changes.load(), beforeBack);

    // One nobody holds is purged when its tap goes.
    const auto groupItem = manager->fileAtPath(QStringLiteral("LF Group"));
    group->prepareToBeDeleted();
    ASSERT_TRUE(PLWaitFor([&] { return !layers->contents().contains(groupItem); }));
    EXPECT_FALSE(manager->fileExistsAtPath(QStringLiteral("LF Group")));

    item->removeDelegate(holder.get());
    for (const auto& t : {main, layer, pre, comp, plugin, syphon})
        t->prepareToBeDeleted();
    EXPECT_TRUE(listsSoon(QStringLiteral("/Layers"), {}));
}

TEST(PLReceiverFolders, PluginFolderListsPublishedImagesOnly)
{
    auto manager = PLFileManager::defaultManager();
    PLReceiverFolders::observeTaps();
    const auto plugins = manager->fileAtPath(QStringLiteral("/Plugins"));
    ASSERT_TRUE(plugins);
    EXPECT_EQ(plugins->fileName(), QStringLiteral("Plugins"));
    EXPECT_EQ(plugins->emptyDirectoryString(),
              QStringLiteral("No Image Plugins Active - See Plugins Section of Workspace Inspector"));

    auto layer = PLTapSend::create(QStringLiteral("LF Layer B"), 2);
    auto scopes = PLTapSend::create(QStringLiteral("LF Scopes-root"), 2048);
    ASSERT_TRUE(listsSoon(QStringLiteral("/Plugins"), {QStringLiteral("LF Scopes-root=LF Scopes-root/25")}))
        << listed(QStringLiteral("/Plugins")).join(u' ').toStdString();
    EXPECT_TRUE(plugins->extendedFileDescription().contains(QStringLiteral("Plugin Image Generators\n")));

    scopes->setName(QStringLiteral("LF Scopes 2-root"));
    ASSERT_TRUE(listsSoon(QStringLiteral("/Plugins"), {QStringLiteral("LF Scopes 2-root=LF Scopes 2-root/25")}));
    scopes->prepareToBeDeleted();
    ASSERT_TRUE(listsSoon(QStringLiteral("/Plugins"), {}));
    EXPECT_FALSE(manager->fileExistsAtPath(QStringLiteral("LF Scopes 2-root")));
    layer->prepareToBeDeleted();
}
