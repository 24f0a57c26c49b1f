// A layer's file player with a file whose runtime does not exist here: its stored snapshot goes
// in and comes out again unchanged, byte for byte through a property list, and it renders nothing.
#include "media/players/FilePlayer.h"

#include "media/library/PLFile.h"
#include "media/players/MediaPlayerInertGenerator.h"
#include "platform/foundation/PLPropertyList.h"
#include "platform/testing/PLWaitFor.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

bool settled(const std::shared_ptr<FilePlayer>& player, const QString& path)
{
    return PLWaitFor([&] {
        const auto f = player->settledFile();
        return f && f->filePath() == path && !player->busy() && player->sourceLoadingCount() == 0;
    });
}

} // namespace

TEST(FilePlayerInertGenerators, AStoredLayerSourceComesBackByteForByte)
{
    PLFile::initialize();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    struct Row {
        const char* file;
        qint64 type;
        qint64 sourceType;
    };
    // Quartz Composer files are refused while that content is disabled (the default), so the
    // two whose kinds always reach their player.
    const Row rows[] = {{"waves.vuo", 37, MediaSourceType::vuo}, {"noise.tox", 45, MediaSourceType::touchDesigner}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.file);
        const QString path = dir.filePath(r.file);
        {
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write("not for running");
        }
        const QVariantMap source = {
            {"uiBuilder", QVariantMap{{"speed", QVariantMap{{"val", 0.5}}}, {"PLGridSize", "{8, 8}"}}},
            {"builtInUIItems", QVariantMap{{"txtFile", QVariantMap{{"fileString", "x"}}}}},
            {"lclPrsts", QVariantMap{{"presetType", "FPVu"}, {"newer", QVariantList{1, true}}}},
            {"zzLaterKey", QByteArray("\x01\x02", 2)},
        };
        const auto first = FilePlayer::create();
        first->loadSnapshot({{"path", path}, {"type", r.type}, {"currentSource", source}});
        ASSERT_TRUE(settled(first, path));
        ASSERT_EQ(first->sourceType(), r.sourceType);
        EXPECT_EQ(first->createSnapshot().value("currentSource").toMap(), source);
        EXPECT_EQ(first->currentSource()->allocAndRenderFrameInCommandBuffer(nullptr), nullptr);

        const QByteArray bytes = PLPropertyList::write(first->createSnapshot(), PLPropertyListFormat::Binary);
        const auto second = FilePlayer::create();
        second->loadSnapshot(PLPropertyList::read(bytes).toMap());
        ASSERT_TRUE(settled(second, path));
        EXPECT_EQ(PLPropertyList::write(second->createSnapshot(), PLPropertyListFormat::Binary), bytes);
        first->prepareToBeDeleted();
        second->prepareToBeDeleted();
    }
}
