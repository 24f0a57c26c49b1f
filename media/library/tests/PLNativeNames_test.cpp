// A file whose name is no UTF-8 is listed, indexed and loaded under a path that opens it.
#include "media/library/PLFileManager.h"
#include "media/library/PLFolder.h"
#include "media/library/PLImageFile.h"
#include "platform/files/PLNativeFileName.h"
#include "platform/metadata/PLMetadataIndex.h"
#include "tests/PLFakeFileKinds.h"

#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstdio>
#include <sys/stat.h>
#include <unistd.h>

TEST(PLNativeNamesTest, ANameThatIsNoUtf8IsListedIndexedAndLoaded)
{
    PLQueuesHeld held;
    QTemporaryDir dir, store;
    ASSERT_TRUE(dir.isValid() && store.isValid());
    const QString plain = dir.filePath("plain.png");
    QImage picture(6, 4, QImage::Format_RGB32);
    picture.fill(Qt::red);
    ASSERT_TRUE(picture.save(plain));
    const QByteArray real = QFile::encodeName(dir.path()) + "/\xff\xfe.png";
    ASSERT_EQ(std::rename(QFile::encodeName(plain).constData(), real.constData()), 0);

    auto folder = std::dynamic_pointer_cast<PLFolder>(PLFileManager::defaultManager()->fileAtPath(dir.path()));
    ASSERT_TRUE(folder);
    ASSERT_TRUE(folder->loadIfNeeded());
    ASSERT_EQ(folder->contentsCount(), 1);
    const auto image = std::dynamic_pointer_cast<PLImageFile>(folder->contents().first());
    ASSERT_TRUE(image) << "typed as an image";
    EXPECT_EQ(PLNativeFileName::encode(image->filePath()), real);
    EXPECT_TRUE(image->isDiskBased());
    image->setStatus(PLFile::statusLoadQueued);
    ASSERT_TRUE(image->loadIfNeeded());
    EXPECT_EQ(image->size(), QSizeF(6, 4));
    EXPECT_EQ(PLImageFile::imageRepForPath(image->filePath(), 100).size(), QSize(6, 4));

    // Without an extension, its first bytes name its type.
    const QByteArray bare = QFile::encodeName(dir.path()) + "/\xfe\xff";
    ASSERT_EQ(std::rename(real.constData(), bare.constData()), 0);
    ASSERT_TRUE(picture.save(plain));
    ASSERT_EQ(std::rename(QFile::encodeName(plain).constData(), real.constData()), 0);

    auto index = PLMetadataIndex::create(store.filePath("index.sqlite"), PLMetadataIndex::Options{nullptr, false});
    ASSERT_TRUE(index);
    EXPECT_EQ(index->indexFolder(dir.path()), 2);
    const auto record = index->recordForPath(image->filePath());
    ASSERT_TRUE(record) << "indexed under the path the node has";
    EXPECT_EQ(PLNativeFileName::encode(record->value("kMDItemPath").toString()), real);
    struct stat st {};
    ASSERT_EQ(::stat(real.constData(), &st), 0);
    EXPECT_EQ(record->value("kMDItemFSSize").toLongLong(), qint64(st.st_size));
    const auto bareRecord = index->recordForPath(PLNativeFileName::decode(bare));
    ASSERT_TRUE(bareRecord);
    EXPECT_EQ(bareRecord->value("kMDItemContentType").toString(), QStringLiteral("public.png"));
    index->prepareToBeDeleted();
    // Qt could not remove them, not knowing their names.
    ::unlink(real.constData());
    ::unlink(bare.constData());
}
