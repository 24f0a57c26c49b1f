// File names whose bytes are not UTF-8 read as text that names the same file again.
#include "platform/files/PLNativeFileName.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QUrl>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

TEST(PLNativeFileNameTest, EveryNameRoundTripsAndValidTextReadsAsItself)
{
    struct Case {
        const char* what;
        QByteArray bytes;
        bool readsAsUtf8;
    };
    const Case cases[] = {
        {"plain", "clip 01.mov", true},
        {"accented", "caf\xc3\xa9.png", true},
        {"four-byte character", "\xf0\x9f\x8e\xac.mp4", true},
        {"two bytes that are no UTF-8", "\xff\xfe", false},
        {"cut short", "a\xc3", false},
        {"cut short before a letter", "\xe2\x82z", false},
        {"overlong slash", "\xc0\xaf", false},
        {"a surrogate", "\xed\xa0\x80", false},
        {"past U+10FFFF", "\xf4\x90\x80\x80", false},
        {"a character of the escape range", "\xef\x9f\xbf", false},
        {"latin-1", "M\xfcller.wav", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString text = PLNativeFileName::decode(c.bytes);
        EXPECT_EQ(PLNativeFileName::encode(text), c.bytes);
        EXPECT_EQ(PLNativeFileName::hasEscapedBytes(text), !c.readsAsUtf8);
        if (c.readsAsUtf8) {
            EXPECT_EQ(text, QString::fromUtf8(c.bytes));
        }
        // The stored form survives UTF-8 (the index, property lists) unchanged.
        EXPECT_EQ(QString::fromUtf8(text.toUtf8()), text);
    }
}

TEST(PLNativeFileNameTest, AFileNamedWithInvalidBytesOpensThroughItsText)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QByteArray real = QFile::encodeName(dir.path()) + "/\xff\xfe.txt";
    const int fd = ::open(real.constData(), O_WRONLY | O_CREAT | O_EXCL, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, "bytes", 5), 5);
    ::close(fd);
    const QString path = PLNativeFileName::decode(real);
    EXPECT_FALSE(QFile::exists(path));   // what Qt alone would have to say
    EXPECT_TRUE(PLNativeFileName::exists(path));
    EXPECT_TRUE(PLNativeFileName::isFile(path));
    EXPECT_FALSE(PLNativeFileName::isFile(dir.path()));
    QFile f;
    ASSERT_TRUE(PLNativeFileName::openForReading(f, path));
    EXPECT_EQ(f.readAll(), "bytes");
    QFile missing;
    EXPECT_FALSE(PLNativeFileName::openForReading(missing, path + "x"));

    // Its date, and a link named with such bytes resolving to it.
    struct stat st {};
    ASSERT_EQ(::stat(real.constData(), &st), 0);
    EXPECT_EQ(PLNativeFileName::lastModified(path).toMSecsSinceEpoch(),
              qint64(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1000000);
    EXPECT_FALSE(QFileInfo(path).lastModified().isValid());   // what Qt alone would have to say
    EXPECT_FALSE(PLNativeFileName::lastModified(path + "x").isValid());
    const QByteArray link = QFile::encodeName(dir.path()) + "/link \xe9";
    ASSERT_EQ(::symlink(real.constData(), link.constData()), 0);
    const QString resolved = PLNativeFileName::canonicalPath(PLNativeFileName::decode(link));
    EXPECT_TRUE(PLNativeFileName::encode(resolved).endsWith("/\xff\xfe.txt")) << resolved.toStdString();
    EXPECT_EQ(resolved, PLNativeFileName::canonicalPath(path));
    EXPECT_TRUE(PLNativeFileName::canonicalPath(path + "x").isNull());
    ::unlink(link.constData());
    ::unlink(real.constData());   // Qt could not remove it, not knowing its name
}

// What a folder, a drop or a file dialog hands over names such a file again.
TEST(PLNativeFileNameTest, ListingsUrlsAndDialogNamesReachAFileNamedWithInvalidBytes)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QByteArray folder = QFile::encodeName(dir.path());
    const QByteArray sub = folder + "/d\xe9";
    ASSERT_EQ(::mkdir(sub.constData(), 0755), 0);
    const QByteArray real = sub + "/caf\xe9.fs";
    const int fd = ::open(real.constData(), O_WRONLY | O_CREAT | O_EXCL, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, "12345", 5), 5);
    ::close(fd);
    const QString path = PLNativeFileName::decode(real), subPath = PLNativeFileName::decode(sub);
    const QByteArray link = folder + "/link\xe9";
    ASSERT_EQ(::symlink(real.constData(), link.constData()), 0);
    const QString linkPath = PLNativeFileName::decode(link);

    struct Kind {
        const char* what;
        QString path;
        bool dir, symLink;
        qint64 size;
    };
    for (const Kind& k : {Kind{"file", path, false, false, 5}, Kind{"folder", subPath, true, false, -2},
                          Kind{"link to the file", linkPath, false, true, 5}, Kind{"nothing", path + "x", false, false, -1}}) {
        SCOPED_TRACE(k.what);
        EXPECT_EQ(PLNativeFileName::isDirectory(k.path), k.dir);
        EXPECT_EQ(PLNativeFileName::isSymLink(k.path), k.symLink);
        if (k.size != -2)
            EXPECT_EQ(PLNativeFileName::fileSize(k.path), k.size);
    }
    EXPECT_FALSE(QFileInfo(subPath).isDir());   // what Qt alone would have to say
    EXPECT_EQ(PLNativeFileName::entryNames(subPath), QStringList{path.mid(subPath.size() + 1)});
    EXPECT_TRUE(PLNativeFileName::entryNames(path + "x").isEmpty());

    // A URL carries the real bytes, as other programs write and read them.
    const QUrl url = PLNativeFileName::fileURL(path);
    EXPECT_TRUE(url.toEncoded().endsWith("/d%E9/caf%E9.fs")) << url.toEncoded().constData();
    struct Drop {
        const char* what;
        QUrl url;
        QString path;
    };
    for (const Drop& d : {Drop{"ours", url, path}, Drop{"a file manager's", QUrl::fromEncoded("file://" + real.toPercentEncoding("/")), path},
                          Drop{"plain", QUrl::fromLocalFile(dir.path() + "/b c.mov"), dir.path() + "/b c.mov"},
                          Drop{"no local file", QUrl(QStringLiteral("https://example.org/a")), QString()}}) {
        SCOPED_TRACE(d.what);
        EXPECT_EQ(PLNativeFileName::pathFromURL(d.url), d.path);
    }

    // A dialog's name (Qt's decoding) comes back to the real one; one that cannot is left as it is.
    const QString fromDialog = QFile::decodeName(real);
    ASSERT_TRUE(fromDialog.contains(QChar(0xFFFD)));
    EXPECT_EQ(PLNativeFileName::pathFromQtName(fromDialog), path);
    const QByteArray twin = sub + "/caf\xe8.fs";   // decodes as Qt would decode the first
    EXPECT_EQ(PLNativeFileName::pathFromQtName(dir.path() + "/plain"), dir.path() + "/plain");
    ASSERT_EQ(::symlink(real.constData(), twin.constData()), 0);
    EXPECT_EQ(PLNativeFileName::pathFromQtName(fromDialog), fromDialog) << "two names match";
    ::unlink(twin.constData());
    ::unlink(link.constData());
    ::unlink(real.constData());
    ::rmdir(sub.constData());
}
