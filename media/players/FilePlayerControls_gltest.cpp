// The file player's panel controls are UI items: their items, set with output, drive the player.
#include "media/players/FilePlayer.h"

#include "app/canvas/Canvas.h"
#include "media/library/PLFile.h"
#include "media/players/MediaPlayerIMG.h"
#include "platform/testing/PLWaitFor.h"
#include "ui/items/UIItemsSetUp.h"
#include "ui/workspace/models/PLMenuItemRep.h"
#include "ui/workspace/models/PLMenuRep.h"

#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>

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
        ASSERT_NE(player->uiView(), nullptr);
        ASSERT_NE(player->sourcesPopUpButton(), nullptr);
        ASSERT_NE(player->ejectButton(), nullptr);
    }
    void TearDown() override { player->prepareToBeDeleted(); }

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
    std::shared_ptr<EjectCounter> delegate = std::make_shared<EjectCounter>();
};

} // namespace

TEST_F(PanelControls, TheSourcePopUpsItemLoadsItsPathAndTheEjectButtonsItemEjects)
{
    const QString paths[] = {still("a.png", Qt::red), still("b.png", Qt::blue)};
    auto menu = PLMenuRep::create();
    menu->addItem(PLMenuItemRep::createWithTitle(QStringLiteral("a"), paths[0]));
    menu->addItem(PLMenuItemRep::createWithTitle(QStringLiteral("b"), paths[1]));
    PLPopUpButton* popUp = player->sourcesPopUpButton();
    const auto item = popUp->myObject();
    ASSERT_TRUE(item);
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

    const auto eject = player->ejectButton()->myObject();
    ASSERT_TRUE(eject);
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
    PLPopUpButton* popUp = element->popUpButton();
    ASSERT_NE(popUp, nullptr);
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
