// The ISF shader folders: the default shaders shipped with the program, listed by kind, each of
// which compiles; and a folder listing that keeps only shaders of the asked kind.
#include "hosts/ISFShaderFolders.h"

#include "media/library/PLISFGeneratorFile.h"
#include "platform/files/PLNativeFileName.h"
#include "platform/gpu/tests/GpuTestSupport.h"
#include "platform/isf/ISFMSLDoc.h"
#include "platform/isf/ISFMSLCache.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

namespace {

// Reduces each path to its last component, keeping order and duplicates. The temporary or install
// directory in front differs from run to run, so the expected lists name files only.
QStringList names(const QStringList& paths)
{
    QStringList out;
    for (const auto& p : paths)
        out << QFileInfo(p).fileName();
    return out;
}

} // namespace

TEST(ISFShaderFolders, DefaultShadersAreListedByKindAndCompile)
{
    REQUIRE_GPU();
    // The lists are compared whole and in order, so adding, renaming or reordering a shipped
    // shader needs a matching edit here.
    EXPECT_EQ(names(ISFShaderFolders::defaultISFs(ISFShaderFolders::Generators)),
              (QStringList{"Checkerboard.fs", "Linear Gradient.fs", "Solid Color.fs"}));
    EXPECT_EQ(names(ISFShaderFolders::defaultISFs(ISFShaderFolders::Filters)), (QStringList{"Invert.fs", "Trails.fs"}));
    for (int kind : {ISFShaderFolders::Generators, ISFShaderFolders::Filters})
        for (const QString& path : ISFShaderFolders::defaultISFs(kind)) {
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
            // The source text is compiled directly, with the path passed alongside. A non-null
            // result is not success yet: a shader that failed to build still comes back and
            // carries its errorLog, hence the second check on compiled().
            const auto shader = ISFMSLCache::compileSource(f.readAll(), path);
            ASSERT_NE(shader, nullptr);
            EXPECT_TRUE(shader->compiled()) << path.toStdString() << ": " << shader->errorLog.toStdString();
        }
}

TEST(ISFShaderFolders, AFolderListsOnlyShadersOfTheKind)
{
    QTemporaryDir dir;
    // An image input named inputImage makes a shader a filter, and one without it is a generator.
    // "c broken.fs" has unreadable JSON, so its kind can't be told and it is listed under both.
    // The hidden file and the .txt appear under neither.
    const struct {
        const char* name;
        const char* text;
    } files[] = {
        {"b gen.fs", "/*{ \"INPUTS\": [] }*/ void main() { gl_FragColor = vec4(1.0); }"},
        {"A filter.fs", "/*{ \"INPUTS\": [ {\"NAME\": \"inputImage\", \"TYPE\": \"image\"} ] }*/ void main() {}"},
        {"c broken.fs", "/*{ not json }*/ void main() {}"},
        {".hidden.fs", "/*{ \"INPUTS\": [] }*/ void main() {}"},
        {"notes.txt", "not a shader"},
    };
    for (const auto& f : files) {
        // The file object lives for one pass of the loop, so its destructor flushes and closes it
        // before the folder is listed.
        QFile out(dir.filePath(QString::fromLatin1(f.name)));
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(f.text);
    }
    EXPECT_EQ(names(ISFShaderFolders::isfsInDirectory(dir.path(), ISFShaderFolders::Generators)),
              (QStringList{"b gen.fs", "c broken.fs"}));
    EXPECT_EQ(names(ISFShaderFolders::isfsInDirectory(dir.path(), ISFShaderFolders::Filters)),
              (QStringList{"A filter.fs", "c broken.fs"}));
    // A folder that does not exist gives an empty list, just as one without matching shaders
    // would.
    EXPECT_TRUE(ISFShaderFolders::isfsInDirectory(dir.filePath("missing"), ISFShaderFolders::Filters).isEmpty());
    // The lookup is bound to the kind: the same name is found among the filters and gives an empty
    // path among the generators.
    EXPECT_EQ(QFileInfo(ISFShaderFolders::findShaderNamed("Invert.fs", ISFShaderFolders::Filters)).fileName(),
              QStringLiteral("Invert.fs"));
    EXPECT_TRUE(ISFShaderFolders::findShaderNamed("Invert.fs", ISFShaderFolders::Generators).isEmpty());
}

// A shader whose name holds a byte that is no UTF-8 (Latin-1 "é") is listed, read and compiled
// by its real name.
TEST(ISFShaderFolders, AShaderWhoseNameIsNoUtf8IsListedReadAndCompiled)
{
    REQUIRE_GPU();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The directory is encoded first and the raw byte is appended to the result, because passing
    // it through a QString could change it. The hex escape ends at the dot, which is no hex digit.
    const QByteArray real = QFile::encodeName(dir.path()) + "/caf\xe9.fs";
    const QByteArray text = "/*{ \"DESCRIPTION\": \"Cafe\", \"INPUTS\": [] }*/ void main() { gl_FragColor = vec4(1.0); }";
    const int fd = ::open(real.constData(), O_WRONLY | O_CREAT | O_EXCL, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, text.constData(), size_t(text.size())), text.size());
    ::close(fd);

    const QStringList listed = ISFShaderFolders::isfsInDirectory(dir.path(), ISFShaderFolders::Generators);
    ASSERT_EQ(listed.size(), 1);
    const QString path = listed.first();
    // The listed string must turn back into exactly the bytes on disk, or none of the reads below
    // could open the file.
    EXPECT_EQ(PLNativeFileName::encode(path), real);
    EXPECT_EQ(PLISFGeneratorFile::metadataForISFAtPath(path).value("DESCRIPTION").toString(), "Cafe");
    const auto doc = ISFMSLDoc::createWithURL(path);
    ASSERT_TRUE(doc);
    EXPECT_EQ(doc->path(), path);
    // The cache folder lies inside the temporary directory and is named only after the listing was
    // taken, so it can't disturb the count of one.
    ISFMSLCache cache(dir.filePath("cache"));
    const auto shader = cache.getCachedISFAtURL(path);
    ASSERT_TRUE(shader) << "read through the cache";
    EXPECT_TRUE(shader->compiled()) << shader->errorLog.toStdString();
    // The second request must hand back the same shader object, not an equal one compiled again.
    EXPECT_EQ(cache.getCachedISFAtURL(path), shader) << "kept by its date and size";
    ::unlink(real.constData());   // Qt could not remove it, not knowing its name
}
