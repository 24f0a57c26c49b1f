/*
 * Checks how document bytes become text, when a disk text is read and dropped, and what the
 * built-in text folder offers. The decoding tests call static functions on bytes in memory, while
 * the disk test rewrites and deletes a real file in a temporary folder. The folder test goes
 * through the default PLFileManager and sets the queued status by hand before each loadIfNeeded.
 */
#include "media/library/PLTextFile.h"
#include "media/library/PLTextFileManager.h"

#include "media/library/PLFileManager.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using S = PLFile::Status;

TEST(TextFile, KindAndPlaceholder)
{
    const PLFileClass& c = PLTextFile::fileClass();
    EXPECT_TRUE(c.canInitWithPath("/n/notes.TXT"));
    EXPECT_TRUE(c.canInitWithPath("/n/letter.rtf"));
    // The extension check ignores case but does not accept ".text".
    EXPECT_FALSE(c.canInitWithPath("/n/notes.text"));
    EXPECT_EQ(c.mdSearchKindString, "((kMDItemContentType = \"public.plain-text\"cd)||(kMDItemContentType = \"public.rtf\"cd))");
    const QString& lorem = PLTextFile::loremIpsum();
    EXPECT_EQ(lorem.size(), 1123);
    EXPECT_TRUE(lorem.startsWith("Lorem ipsum dolor sit amet, consectetur adipiscing elit. Aliquam et nisl sapien."));
    EXPECT_TRUE(lorem.endsWith("Vestibulum ante ipsum primis in faucibus orci luctus et ultrices posuere cubilia Curae;"));
}

TEST(TextFile, DocumentsAreReadAsTheirEncodingOrAsRTF)
{
    struct Case {
        const char* name;
        QByteArray bytes;
        QString text;
    };
    // The lengths are given because the data holds zero bytes; without them QByteArray would stop
    // at the first one.
    const QByteArray utf16 = QByteArray("\xff\xfe", 2) + QByteArray("h\0\xe9\0", 4);
    const Case cases[] = {
        {"utf-8", "caf\xc3\xa9\n", QString::fromUtf8("caf\xc3\xa9\n")},
        {"utf-16 with its mark", utf16, QString::fromUtf8("h\xc3\xa9")},
        {"not utf-8 is latin-1", "caf\xe9", QString::fromUtf8("caf\xc3\xa9")},
        {"empty", "", ""},
        {"rtf", "{\\rtf1\\ansi{\\fonttbl\\f0\\fswiss Helvetica;}{\\colortbl;\\red0\\green0\\blue0;}"
                "{\\*\\generator Writer;}\\f0\\pard Caf\\'e9 \\{x\\}\\par\nNext\\tab line\\line end}",
         QString::fromUtf8("Caf\xc3\xa9 {x}\nNext\tline\nend")},
        {"rtf unicode with its fallback", "{\\rtf1\\uc1 A\\u8364?B\\u-3913 ?}", QString::fromUtf8("A\xe2\x82\xac" "B") + QChar(0xF0B7)},
        {"rtf unbalanced", "{\\rtf1 one}}}two{{", "onetwo"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PLTextFile::plainTextOfDocument(c.bytes), c.text) << c.name;
}

// A reader that recursed once per brace could exhaust the stack at 100000 levels; the text at the
// innermost level must still come out.
TEST(TextFile, DeeplyNestedRTFStaysBounded)
{
    QByteArray rtf = "{\\rtf1 ";
    rtf += QByteArray(100000, '{');
    rtf += "deep";
    rtf += QByteArray(100000, '}');
    rtf += "}";
    EXPECT_EQ(PLTextFile::plainTextFromRTF(rtf), "deep");
}

TEST(TextFile, ADiskTextIsReadOnFirstUseAndDroppedWithTheCache)
{
    QTemporaryDir dir;
    const QString path = dir.path() + "/notes.txt";
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("hello");
    f.close();
    auto text = std::dynamic_pointer_cast<PLTextFile>(PLTextFile::fileClass().createWithPath(path));
    ASSERT_TRUE(text);
    EXPECT_TRUE(text->isDiskBased());
    EXPECT_EQ(text->extendedFileDescription(), "Format: Text");
    EXPECT_TRUE(text->attributesCopy().value("TXTStyleControl").toMap().isEmpty());
    EXPECT_EQ(text->stringValue(), "hello");

    text->setStatus(S::statusLoadAndCacheQueued);
    EXPECT_TRUE(text->loadIfNeeded());
    EXPECT_EQ(text->status(), S::statusCached);
    text->clearCache();
    // WriteOnly truncates the file, so reading "changed" below proves that clearCache dropped the
    // held "hello".
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("changed");
    f.close();
    EXPECT_EQ(text->stringValue(), "changed");

    ASSERT_TRUE(QFile::remove(path));
    // A failed read must replace the held text with null, not leave "changed" in place.
    text->loadStringFromFilePath();
    EXPECT_TRUE(text->stringValue().isNull());
}

TEST(TextFile, TheTextFolderOffersTheTwoBuiltInTexts)
{
    auto manager = PLFileManager::defaultManager();
    auto folder = manager->fileAtPath(PLTextFileManager::builtInPath(), PLFile::typeTextFileManager);
    ASSERT_TRUE(folder);
    EXPECT_EQ(folder->type(), PLFile::typeTextFileManager);
    EXPECT_EQ(folder->fileName(), "Text");
    EXPECT_FALSE(folder->isDiskBased());
    EXPECT_FALSE(PLTextFileManager::fileClass().canInitWithPath("/Text/x"));
    folder->setStatus(S::statusLoadQueued);
    folder->loadIfNeeded();
    const PLFileArray first = folder->contents();
    // An ASSERT, since the lines below index both elements.
    ASSERT_EQ(first.size(), 2);
    EXPECT_EQ(first[0]->filePath(), "mirx:/Text/New Text");
    EXPECT_EQ(first[1]->filePath(), "mirx:/Text/Lorem Ipsum");
    EXPECT_EQ(first[1]->attributesCopy().value("TXTString").toString(), PLTextFile::loremIpsum());
    EXPECT_EQ(folder->statusForFile(first[0].get()), S::statusCached);

    auto newText = std::dynamic_pointer_cast<PLTextFile>(first[0]);
    ASSERT_TRUE(newText);
    EXPECT_FALSE(newText->isDiskBased());
    // Null means no text at all, so an empty built-in text has to be empty without being null.
    EXPECT_FALSE(newText->stringValue().isNull());
    EXPECT_TRUE(newText->stringValue().isEmpty());
    EXPECT_EQ(newText->attributesCopy().value("TXTString").toString(), "");

    // Loading again keeps the same two texts in the same order.
    folder->setStatus(S::statusLoadQueued);
    folder->loadIfNeeded();
    // The lists hold shared pointers, so equality means the same objects, not merely the same
    // paths.
    EXPECT_EQ(folder->contents(), first);

    // An unloaded built-in text has no string any more; its attribute stays.
    {
        // The write guard is held for unload and released at the end of the block, before
        // stringValue is called.
        auto g = newText->writeGuard();
        newText->unload();
    }
    EXPECT_TRUE(newText->stringValue().isNull());
    EXPECT_EQ(newText->attributesCopy().value("TXTString").toString(), "");
}

} // namespace
