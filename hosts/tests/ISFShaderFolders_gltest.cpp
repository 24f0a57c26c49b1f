// The ISF shader folders: the default shaders shipped with the program, listed by kind, each of
// which compiles; and a folder listing that keeps only shaders of the asked kind.
#include "hosts/ISFShaderFolders.h"

#include "platform/gpu/tests/GpuTestSupport.h"
#include "platform/isf/ISFMSLCache.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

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
    EXPECT_EQ(names(ISFShaderFolders::defaultISFs(ISFShaderFolders::Generators)),
              (QStringList{"Checkerboard.fs", "Linear Gradient.fs", "Solid Color.fs"}));
    EXPECT_EQ(names(ISFShaderFolders::defaultISFs(ISFShaderFolders::Filters)), (QStringList{"Invert.fs", "Trails.fs"}));
    for (int kind : {ISFShaderFolders::Generators, ISFShaderFolders::Filters})
        for (const QString& path : ISFShaderFolders::defaultISFs(kind)) {
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
            const auto shader = ISFMSLCache::compileSource(f.readAll(), path);
            ASSERT_NE(shader, nullptr);
            EXPECT_TRUE(shader->compiled()) << path.toStdString() << ": " << shader->errorLog.toStdString();
        }
}

TEST(ISFShaderFolders, AFolderListsOnlyShadersOfTheKind)
{
    QTemporaryDir dir;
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
        QFile out(dir.filePath(QString::fromLatin1(f.name)));
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(f.text);
    }
    EXPECT_EQ(names(ISFShaderFolders::isfsInDirectory(dir.path(), ISFShaderFolders::Generators)),
              (QStringList{"b gen.fs", "c broken.fs"}));
    EXPECT_EQ(names(ISFShaderFolders::isfsInDirectory(dir.path(), ISFShaderFolders::Filters)),
              (QStringList{"A filter.fs", "c broken.fs"}));
    EXPECT_TRUE(ISFShaderFolders::isfsInDirectory(dir.filePath("missing"), ISFShaderFolders::Filters).isEmpty());
    EXPECT_EQ(QFileInfo(ISFShaderFolders::findShaderNamed("Invert.fs", ISFShaderFolders::Filters)).fileName(),
              QStringLiteral("Invert.fs"));
    EXPECT_TRUE(ISFShaderFolders::findShaderNamed("Invert.fs", ISFShaderFolders::Generators).isEmpty());
}
