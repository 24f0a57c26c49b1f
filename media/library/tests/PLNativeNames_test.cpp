// A file whose name is no UTF-8 is listed, indexed and loaded under a path that opens it.
#include "media/library/PLFileManager.h"
#include "media/library/PLFileWatches.h"
#include "media/library/PLFolder.h"
#include "media/library/PLGIFPlayerItem.h"
#include "media/library/PLGuardedMovieOpen.h"
#include "media/library/PLImageFile.h"
#include "media/library/PLPathProbe.h"
#include "media/library/PLQCFile.h"
#include "media/library/PLTextFile.h"
#include "platform/files/PLNativeFileName.h"
#include "platform/metadata/PLMetadataIndex.h"
#include "platform/foundation/PLPropertyList.h"
#include "tests/PLFakeFileKinds.h"
#include "media/library/tests/PLLoadedFile.h"
#include "ui/controls/models/CIQCWarning.h"

#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

TEST(PLNativeNamesTest, NamesThatAreNoUtf8AreListedIndexedAndLoaded)
{
    // With the queues held, the loading checked here is what the test does itself through
    // loadIfNeeded().
    PLQueuesHeld held;
    QTemporaryDir dir, store;
    ASSERT_TRUE(dir.isValid() && store.isValid());
    // The bytes 0xff 0xfe alone (typed by its first bytes), and a Latin-1 name with an extension.
    const QByteArray folderBytes = QFile::encodeName(dir.path());
    // Neither name can be read as UTF-8: 0xff and 0xfe don't occur in it, and 0xe9 starts a
    // three-byte sequence that the dot breaks off. The dot also ends the hex escape, as it is no
    // hex digit.
    const QList<QByteArray> names{"\xff\xfe", "caf\xe9.png"};
    QImage picture(6, 4, QImage::Format_RGB32);
    picture.fill(Qt::red);
    QList<QByteArray> real;
    for (const QByteArray& name : names) {
        const QString plain = dir.filePath("plain.png");
        ASSERT_TRUE(picture.save(plain));
        real << folderBytes + "/" + name;
        // Qt writes the picture under a plain name and rename() gives it the raw bytes. The plain
        // name is free again for the next round, so the folder ends up with exactly two files.
        ASSERT_EQ(std::rename(QFile::encodeName(plain).constData(), real.last().constData()), 0);
    }

    auto folder = std::dynamic_pointer_cast<PLFolder>(PLFileManager::defaultManager()->fileAtPath(dir.path()));
    ASSERT_TRUE(folder);
    ASSERT_TRUE(folder->loadIfNeeded());
    ASSERT_EQ(folder->contentsCount(), 2);
    // The database lives in a folder of its own; inside the listed one it would be a further file
    // there and could upset the counts of two.
    auto index = PLMetadataIndex::create(store.filePath("index.sqlite"), PLMetadataIndex::Options{nullptr, false});
    ASSERT_TRUE(index);
    EXPECT_EQ(index->indexFolder(dir.path()), 2);
    for (const PLFilePtr& item : folder->contents()) {
        const auto image = std::dynamic_pointer_cast<PLImageFile>(item);
        ASSERT_TRUE(image) << "typed as an image";
        // Compared as bytes, because only the bytes tell whether the path still names the file on
        // disk.
        const QByteArray bytes = PLNativeFileName::encode(image->filePath());
        SCOPED_TRACE(bytes.toHex().constData());
        EXPECT_TRUE(real.contains(bytes)) << "listed under a path that names the file";
        EXPECT_TRUE(image->isDiskBased());
        // The status comes before loadIfNeeded(), the same order as in loadedFile().
        image->setStatus(PLFile::statusLoadQueued);
        ASSERT_TRUE(image->loadIfNeeded());
        EXPECT_EQ(image->size(), QSizeF(6, 4));
        EXPECT_EQ(PLImageFile::imageRepForPath(image->filePath(), 100).size(), QSize(6, 4));
        const auto record = index->recordForPath(image->filePath());
        ASSERT_TRUE(record) << "indexed under the path the node has";
        EXPECT_EQ(PLNativeFileName::encode(record->value("kMDItemPath").toString()), bytes);
        // Holds for the name without an extension too, so the index has to tell the type from the
        // content there.
        EXPECT_EQ(record->value("kMDItemContentType").toString(), QStringLiteral("public.png"));
        struct stat st {};
        // Asks the system with the raw bytes, which gives a size that doesn't depend on the path
        // conversion under test.
        ASSERT_EQ(::stat(bytes.constData(), &st), 0);
        EXPECT_EQ(record->value("kMDItemFSSize").toLongLong(), qint64(st.st_size));
    }
    index->prepareToBeDeleted();
    for (const QByteArray& r : real)
        ::unlink(r.constData());   // Qt could not remove them, not knowing their names
}

TEST(PLNativeNamesTest, AMovieWhoseNameIsNoUtf8Opens)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString plain = dir.filePath("plain.mov");
    // The command passes through a QString and a shell, so the movie is made under a plain name
    // and renamed afterwards. Input comes from /dev/null to keep ffmpeg from reading the terminal.
    const QString make = QStringLiteral("ffmpeg -v error -y -f lavfi -i testsrc=size=32x16:rate=30:duration=0.2 "
                                        "-c:v mpeg4 '%1' </dev/null").arg(plain);
    ASSERT_EQ(std::system(make.toLocal8Bit().constData()), 0) << "the ffmpeg tool could not make the movie";
    const QByteArray real = QFile::encodeName(dir.path()) + "/\xff\xfe.mov";
    ASSERT_EQ(std::rename(QFile::encodeName(plain).constData(), real.constData()), 0);

    PLGuardedMovieOpen::Guard guard;
    QString message;
    const auto ctx = PLGuardedMovieOpen::open(PLNativeFileName::decode(real), guard, 5, &message);
    // An EXPECT, so that the file is still unlinked below when the movie doesn't open; the message
    // then says why.
    EXPECT_TRUE(ctx) << message.toStdString();
    ::unlink(real.constData());
}

// Such a node has its date and is watched, and a GIF and a text of such names are read.
TEST(PLNativeNamesTest, ANodeWhoseNameIsNoUtf8IsDatedWatchedAndRead)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QByteArray folder = QFile::encodeName(dir.path());
    // Creates the file through the system calls, which take the name as bytes. It answers true
    // only when the whole content was written, and closes the descriptor in either case.
    const auto writeBytes = [](const QByteArray& real, const QByteArray& bytes, int flags) {
        const int fd = ::open(real.constData(), O_WRONLY | O_CREAT | flags, 0644);
        const bool written = fd >= 0 && ::write(fd, bytes.constData(), size_t(bytes.size())) == bytes.size();
        if (fd >= 0)
            ::close(fd);
        return written;
    };
    const QByteArray real = folder + "/caf\xe9.fake";
    ASSERT_TRUE(writeBytes(real, "one", O_TRUNC));
    const PLFilePtr node = PLFakeFile::fileClass().createWithPath(PLNativeFileName::decode(real));
    ASSERT_TRUE(node);
    ASSERT_TRUE(node->isDiskBased());
    EXPECT_TRUE(node->modificationDate().toDateTime().isValid());

    // Its canonical path resolves, so it is watched (the watcher's own test hears such a file's writes).
    PLFileWatches watches;
    // The callback does nothing, as only the registration is checked here.
    watches.watchFile(node, [](const QString&, qint64) {});
    EXPECT_TRUE(watches.isWatchingFile(node.get()));
    watches.stopWatchingFile(node.get());

    // One 1 x 1 frame, 2 x 2 screen.
    QByteArray gif("GIF89a\x02\x00\x02\x00\x80\x00\x00\x00\x00\x00\xff\xff\xff", 19);
    // Both pieces give their length because they contain zero bytes. Without it the first would
    // end at its first zero, after seven bytes instead of 19.
    gif += QByteArray("\x2c\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x02\x44\x01\x00\x3b", 16);
    const QByteArray gifReal = folder + "/caf\xe9.gif";
    ASSERT_TRUE(writeBytes(gifReal, gif, O_TRUNC));
    const auto item = PLGIFPlayerItem::playerItemWithURL(PLNativeFileName::decode(gifReal));
    ASSERT_TRUE(item);
    // The item must hold the file's bytes unchanged, from first to last.
    EXPECT_EQ(item->mediaData(), gif);

    const QByteArray textReal = folder + "/caf\xe9.txt";
    ASSERT_TRUE(writeBytes(textReal, "hello", O_TRUNC));
    const auto text = std::dynamic_pointer_cast<PLTextFile>(
        PLTextFile::fileClass().createWithPath(PLNativeFileName::decode(textReal)));
    ASSERT_TRUE(text);
    // The test asks for no load beforehand, so the text must be there for a node that was only
    // created.
    EXPECT_EQ(text->stringValue(), "hello");
    for (const QByteArray& r : {real, gifReal, textReal})
        ::unlink(r.constData());
}

// A composition of such a name loads its description, and a link of such a name is followed to it,
// asked alone or in a probed listing.
TEST(PLNativeNamesTest, ACompositionAndALinkWhoseNamesAreNoUtf8AreReadAndFollowed)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString plain = dir.filePath("plain.qtz");
    ASSERT_TRUE(PLPropertyList::writeFile(plain, QVariantMap{{"description", "Swirls"}, {"rootPatch", QVariantMap{}}},
                                          PLPropertyListFormat::Binary));
    const QByteArray folder = QFile::encodeName(dir.path());
    // The link and its target both have such names, so following the link means converting a path
    // on the way in and another on the way out.
    const QByteArray real = folder + "/caf\xe9.qtz", link = folder + "/caf\xe9 link.qtz";
    ASSERT_EQ(std::rename(QFile::encodeName(plain).constData(), real.constData()), 0);
    ASSERT_EQ(::symlink(real.constData(), link.constData()), 0);
    const QString path = PLNativeFileName::decode(real), linkPath = PLNativeFileName::decode(link);

    CIQCWarning::setWarningType(1);   // compositions load, with a warning
    const auto composition = loadedFile<PLQCFile>(path);
    // Set before the ASSERT, which may leave the test: the setting is static and would otherwise
    // stay at 1 for later tests.
    CIQCWarning::setWarningType(2);
    ASSERT_TRUE(composition);
    EXPECT_EQ(composition->fileDescription(), "Swirls");

    // Both rounds open a scope, but only the second fills it with probeAll(), so the first asks
    // about each path on its own. The answers have to agree.
    for (const bool probed : {false, true}) {
        SCOPED_TRACE(probed ? "probed listing" : "alone");
        PLPathProbe::Scope scope;
        if (probed)
            PLPathProbe::probeAll({linkPath, path});
        // Starts as true, so the false expected below proves that the call wrote it.
        bool isDirectory = true;
        EXPECT_TRUE(PLPathProbe::fileExists(linkPath, &isDirectory));
        EXPECT_FALSE(isDirectory);
        EXPECT_FALSE(PLPathProbe::isSpecialFile(linkPath));
        // The expected side is canonical because the temporary folder may itself be reached
        // through a link. A path that is no link comes back as it was given, as the next check
        // shows.
        EXPECT_EQ(PLPathProbe::resolveAlias(linkPath), PLNativeFileName::canonicalPath(path));
        EXPECT_EQ(PLPathProbe::resolveAlias(path), path);
    }
    ::unlink(link.constData());
    ::unlink(real.constData());
}
