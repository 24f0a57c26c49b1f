// The panels of the players whose runtime does not exist here: the notice, what the layer holds,
// and teardown in either order.
#include "media/players/panels/MediaPlayerInertGeneratorPanel.h"

#include "media/library/PLFile.h"
#include "media/players/MediaPlayerQC.h"
#include "media/players/MediaPlayerTD.h"
#include "media/players/MediaPlayerVuo.h"
#include "media/players/panels/FilePlayerPanel.h"
#include "ui/builder/UIBuilderView.h"
#include "media/players/panels/MediaPlayerGeneratorPanel.h"
#include "ui/items/UIItemsSetUp.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

// Takes three players that cannot run their files through the same steps: build the panel, read
// its notice, load a file and a snapshot, lay the panel out and tear both down. What the player
// was given must still be listed in the panel's text, even keys that nothing here understands. The
// text is read again after an explicit refresh, and the order of teardown depends on the player's
// type.
TEST(MediaPlayerInertGeneratorPanel, SaysItCannotRunAndShowsWhatItHolds)
{
    UIItemsSetUp::classSetUp();
    PLFile::initialize();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    struct Row {
        std::shared_ptr<MediaPlayer> player;
        const char* file;
        const char* notice;
    };
    const Row rows[] = {
        {std::make_shared<MediaPlayerQC>(), "plasma.qtz", "Quartz Composer compositions cannot run on this system"},
        {std::make_shared<MediaPlayerVuo>(), "waves.vuo", "Vuo compositions cannot run on this system"},
        {std::make_shared<MediaPlayerTD>(), "noise.tox", "TouchDesigner components cannot run on this system"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.file);
        const QString path = dir.filePath(r.file);
        {
            // The inner scope closes the file, so its content is on disk before the player loads
            // it. One byte is enough, as the content is not run.
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write("x");
        }
        // The panel comes back as a raw pointer without a parent, so each branch at the end
        // deletes it.
        QWidget* made = FilePlayerPanel::createPanelForPlayer(r.player);
        auto* panel = dynamic_cast<MediaPlayerInertGeneratorPanel*>(made);
        ASSERT_TRUE(panel);
        EXPECT_TRUE(panel->noticeText().startsWith(r.notice)) << panel->noticeText().toStdString();
        EXPECT_EQ(panel->heldText(), "No file.");
        ASSERT_TRUE(panel->generatorPanel());
        EXPECT_TRUE(panel->generatorPanel()->builderView()) << "the holder's builder is shown";
        EXPECT_TRUE(panel->generatorPanel()->inspectButton());
        EXPECT_EQ(panel->generatorPanel()->presetButtons().size(), 4);

        // One unknown key goes in with the load's attributes and another with the snapshot, so
        // both ways in are covered by the check on the held text.
        r.player->loadFile(PLFile::classForFileAtPath(path)->createWithPath(path), QVariantMap{{"zzKept", 1}});
        r.player->loadSnapshot({{"lclPrsts", QVariantMap{{"a", 1}}}, {"laterKey", true}});
        panel->refresh();
        EXPECT_TRUE(panel->heldText().startsWith(QStringLiteral("File: %1").arg(r.file))) << panel->heldText().toStdString();
        EXPECT_TRUE(panel->heldText().contains("laterKey") && panel->heldText().contains("zzKept"));
        // Shown and resized as a tab shows it: the builder view sizes itself inside the scroll area.
        panel->resize(420, 320);
        panel->show();
        QCoreApplication::processEvents();
        panel->resize(300, 500);
        QCoreApplication::processEvents();

        // Either order of teardown is safe.
        if (r.player->sourceType() == MediaSourceType::vuo) {
            // Only the Vuo row deletes the panel first.
            delete panel;
            r.player->prepareToBeDeleted();
        } else {
            // For the other two rows the panel outlives the player's shutdown, and must still
            // survive a refresh and any events left in the queue.
            r.player->prepareToBeDeleted();
            panel->refresh();
            QCoreApplication::processEvents();
            delete panel;
        }
    }
}
