// The file player's panel shows the player's control items: those items, set with output, drive
// the player; the panel follows the current kind and may go while the player keeps working.
#include "media/players/panels/FilePlayerPanel.h"

#include "app/canvas/Canvas.h"
#include "app/canvas/PLFrame.h"
#include "media/library/PLFile.h"
#include "media/library/PLFileManager.h"
#include "media/players/FilePlayer.h"
#include "media/players/MediaPlayerIMG.h"
#include "media/players/panels/MediaPlayerIMGPanel.h"
#include "platform/testing/PLWaitFor.h"
#include "ui/controls/PLButton.h"
#include "ui/controls/PLPopUpButton.h"
#include "ui/items/UIItemsSetUp.h"
#include "ui/workspace/PLMenuItemSearch.h"
#include "ui/workspace/PLSystemMenus.h"
#include "ui/workspace/models/PLMenuItemRep.h"
#include "ui/workspace/models/PLMenuRep.h"

#include <QCoreApplication>
#include <QImage>
#include <QMenu>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

namespace {

class EjectCounter : public FilePlayerDelegate {
public:
    void filePlayerUserEjectedFile(FilePlayer*, const std::shared_ptr<PLFile>&) override { ++userEjects; }
    std::atomic<int> userEjects{0};
};

struct PanelControls : ::testing::Test {
    void SetUp() override
    {
        UIItemsSetUp::classSetUp();
        Canvas::initialize();
        ASSERT_TRUE(dir.isValid());
        player = FilePlayer::create();
        player->setDelegate(delegate);
        panel.reset(FilePlayerPanel::create(player));
        ASSERT_NE(panel, nullptr);
        ASSERT_NE(panel->sourcesPopUpButton(), nullptr);
        ASSERT_NE(panel->ejectButton(), nullptr);
    }
    void TearDown() override
    {
        panel.reset();
        player->prepareToBeDeleted();
    }

    QString still(const char* name, Qt::GlobalColor colour)
    {
        QImage image(8, 8, QImage::Format_ARGB32);
        image.fill(colour);
        const QString path = dir.filePath(QLatin1String(name));
        EXPECT_TRUE(image.save(path, "PNG"));
        return path;
    }
    bool settled() const { return !player->busy() && player->sourceLoadingCount() == 0; }
    bool settledOn(const QString& path) const
    {
        const auto file = player->settledFile();
        return settled() && (path.isEmpty() ? !file : file && file->filePath() == path);
    }

    QTemporaryDir dir;
    std::shared_ptr<FilePlayer> player;
    std::unique_ptr<FilePlayerPanel> panel;
    std::shared_ptr<EjectCounter> delegate = std::make_shared<EjectCounter>();
};

} // namespace

TEST_F(PanelControls, TheSourcePopUpsItemLoadsItsPathAndTheEjectButtonsItemEjects)
{
    const QString paths[] = {still("a.png", Qt::red), still("b.png", Qt::blue)};
    auto menu = PLMenuRep::create();
    menu->addItem(PLMenuItemRep::createWithTitle(QStringLiteral("a"), paths[0]));
    menu->addItem(PLMenuItemRep::createWithTitle(QStringLiteral("b"), paths[1]));
    PLPopUpButton* popUp = panel->sourcesPopUpButton();
    const auto item = popUp->myObject();
    ASSERT_EQ(item, player->sourcesPopUpButton()) << "the pop-up shows the player's own item";
    // Each choice loads its own entry's path, and that path is the one remembered once loaded.
    struct Choice {
        qint64 index;
        int path;
    } choices[] = {{1, 1}, {0, 0}};
    for (const Choice& c : choices) {
        SCOPED_TRACE(c.index);
        // The player's own rebuild may have replaced the menu meanwhile; set it again as a rebuild would.
        popUp->updateButtonMenuRepWithContentsOfMenuRep(menu);
        ASSERT_EQ(popUp->numberOfItems(), 2);
        item->selectItemAtIndex(c.index, true);
        ASSERT_TRUE(PLWaitFor([&] { return settledOn(paths[c.path]) && player->selectedMenuPath() == paths[c.path]; }));
        EXPECT_EQ(player->currentMediaSourceType(), MediaSourceType::image);
    }

    const auto eject = panel->ejectButton()->myObject();
    ASSERT_EQ(eject, player->ejectButton());
    EXPECT_EQ(eject->buttonType(), 0);
    eject->toggle();
    ASSERT_TRUE(PLWaitFor([&] { return settledOn(QString()) && !player->currentSource(); }));
    EXPECT_EQ(delegate->userEjects.load(), 1) << "the button's eject is the user's";
    EXPECT_EQ(player->selectedMenuPath(), QString()) << "ejecting to nothing clears the choice";
    EXPECT_EQ(popUp->indexOfSelectedItem(), -1);
    EXPECT_FALSE(player->createSnapshot().contains(QStringLiteral("ejectButton"))) << "a momentary button stays default";
}

TEST_F(PanelControls, TheStillPlayersPlaybackPopUpAndItsElementFollowEachOther)
{
    auto img = std::dynamic_pointer_cast<MediaPlayerIMG>(player->srcIMG());
    ASSERT_TRUE(img);
    const auto& element = img->imgSrcElement();
    auto* imgPanel = dynamic_cast<MediaPlayerIMGPanel*>(panel->panelForSourceType(MediaSourceType::image));
    ASSERT_NE(imgPanel, nullptr);
    PLPopUpButton* popUp = imgPanel->popUpButton();
    ASSERT_NE(popUp, nullptr);
    ASSERT_EQ(popUp->myObject(), element->popUpButton());
    EXPECT_EQ(popUp->titleOfSelectedItem(), QStringLiteral("Plain"));
    popUp->addItemWithTitle(QStringLiteral("Styled"));

    // The pop-up's item is set quietly, then sends its value on (as a receiver or a click does).
    struct Case {
        const char* what;
        qint64 index;     // chosen in the pop-up's item
        int elementIndex; // what the element and the pop-up then hold
    } cases[] = {{"a second method", 1, 1}, {"plain again", 0, 0}, {"none: plain", -1, 0}};
    const auto item = popUp->myObject();
    ASSERT_TRUE(item);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        element->selectIndex(c.elementIndex == 0 ? 1 : 0);
        item->selectItemAtIndex(c.index, false);
        item->bang();   // its action runs on main, queued
        EXPECT_TRUE(PLWaitFor([&] { return element->selectedIndex() == c.elementIndex; }));
        EXPECT_EQ(popUp->indexOfSelectedItem(), c.elementIndex);
    }
    // A restored attribute shows in the pop-up without output.
    element->loadAttributeSnapshot(QVariantMap{{QStringLiteral("PUB"), QVariantMap{{QStringLiteral("selectedIndex"), 1}}}});
    EXPECT_EQ(popUp->indexOfSelectedItem(), 1);
    EXPECT_EQ(element->attributeSnapshot().toMap().value(QStringLiteral("PUB")).toMap().value(QStringLiteral("selectedIndex")), 1);
}

TEST_F(PanelControls, TheShownKindPanelFollowsTheCurrentSource)
{
    EXPECT_EQ(panel->shownPlayerPanel(), nullptr);
    player->loadFile(PLFileManager::defaultManager()->fileAtPath(still("a.png", Qt::red)));
    ASSERT_TRUE(PLWaitFor([&] { return settled() && player->currentMediaSourceType() == MediaSourceType::image; }));
    ASSERT_TRUE(PLWaitFor([&] { return panel->shownPlayerPanel() != nullptr; }));
    EXPECT_EQ(panel->shownPlayerPanel(), panel->panelForSourceType(MediaSourceType::image));
    player->eject();
    ASSERT_TRUE(PLWaitFor([&] { return settledOn(QString()) && panel->shownPlayerPanel() == nullptr; }));
}

// Panels come and go on main while another thread keeps loading, rendering and changing the
// controls' values: nothing the player does afterwards reaches a panel that is gone.
TEST_F(PanelControls, APanelTornDownWhileThePlayerWorksLeavesNothingBehind)
{
    const QString paths[] = {still("a.png", Qt::red), still("b.png", Qt::blue)};
    auto manager = PLFileManager::defaultManager();
    std::atomic<bool> stop{false};
    std::thread worker([&] {
        for (int i = 0; !stop.load(); ++i) {
            player->loadFile(manager->fileAtPath(paths[i % 2]));
            player->allocAndRenderFrameInCommandBuffer(nullptr);
            player->sourcesPopUpButton()->selectItemAtIndex(-1, false);
            player->setUIItemDescription(QStringLiteral("Layer %1").arg(i));
            std::this_thread::yield();
        }
    });
    for (int round = 0; round < 20; ++round) {
        panel.reset(FilePlayerPanel::create(player));
        QCoreApplication::processEvents();
        panel.reset();
        QCoreApplication::processEvents();
    }
    stop.store(true);
    worker.join();
    EXPECT_EQ(player->viewDelegate(), nullptr) << "the player still points at a panel that is gone";
    // Kind changes and the menu's search still run, with nobody to tell.
    player->eject();
    ASSERT_TRUE(PLWaitFor([&] { return settledOn(QString()); }));
    player->updateMediaPlayerMenu();
    QCoreApplication::processEvents();
    EXPECT_EQ(player->ejectButton()->uiItemDescription().isEmpty(), false);
}

// Text typed into the source menu's search field rebuilds the open menu through the panel: the
// field and the separators stay, the entries that were there go; without a panel nothing changes.
TEST_F(PanelControls, TheSourceMenusSearchRefillsTheOpenMenuWhileThereIsAPanel)
{
    const auto model = player->mediaPlayerMenu();
    ASSERT_TRUE(model);
    std::unique_ptr<QMenu> open(PLSystemMenus::createNSMenuFromMe(*model));
    ASSERT_TRUE(open);
    PLMenuItemSearch* search = nullptr;
    for (QAction* a : open->actions())
        if (auto* s = qobject_cast<PLMenuItemSearch*>(a))
            search = s;
    ASSERT_NE(search, nullptr);
    ASSERT_TRUE(search->searchHandler());
    const auto staleCount = [&] {
        int n = 0;
        for (QAction* a : open->actions())
            n += a->text() == QStringLiteral("stale") ? 1 : 0;
        return n;
    };

    panel.reset();
    open->addAction(QStringLiteral("stale"));
    search->searchHandler()(search, QStringLiteral("no such source"));
    EXPECT_EQ(staleCount(), 1) << "no panel, nobody rebuilds the menu";

    panel.reset(FilePlayerPanel::create(player));
    search->searchHandler()(search, QStringLiteral("no such source"));
    EXPECT_EQ(staleCount(), 0);
    EXPECT_TRUE(open->actions().contains(search));
}
