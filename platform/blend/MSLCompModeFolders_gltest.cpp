// Blend files read from a folder: which files become modes, what each mode's shader gets, and
// that reading the folder again adds nothing. GL: a mode is listed only once its program compiled.
#include "platform/blend/MSLCompModeController.h"
#include "platform/gpu/tests/GpuTestSupport.h"
#include "platform/testing/PLLogCapture.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

void write(const QString& path, const QByteArray& text)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text);
}

TEST(MSLCompModeFolders, GoodFilesBecomeModesAndEveryOtherIsSkippedWithALogLine)
{
    REQUIRE_GPU();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString fn = QStringLiteral("vec4 %1(vec4 s, vec4 d) { return vec4(d.b, d.g, d.r, d.a); }\n");
    write(dir.filePath("Swap.glsl"), "// swaps red and blue of what is below\n" + fn.arg("Swap").toUtf8());
    write(dir.filePath("apple.glsl"), fn.arg("apple").toUtf8());
    const struct {
        const char* file;
        QByteArray text;
    } skipped[] = {
        {"9lives.glsl", fn.arg("9lives").toUtf8()},
        {"plHelper.glsl", fn.arg("plHelper").toUtf8()},
        {"Addition.glsl", fn.arg("Addition").toUtf8()},
        {"Other.glsl", fn.arg("NotOther").toUtf8()},
        {"Latin.glsl", "vec4 Latin(vec4 s, vec4 d) { return s; } // \xff\xfe"},
        {"Big.glsl", fn.arg("Big").toUtf8() + QByteArray(MSLCompModeController::kMaxFileBytes, ' ')},
        {"My Mode.glsl", fn.arg("My").toUtf8()},
    };
    for (const auto& s : skipped)
        write(dir.filePath(QString::fromLatin1(s.file)), s.text);
    write(dir.filePath("Swap.txt"), "not a blend file");
    QDir().mkdir(dir.filePath("Folder.glsl"));

    MSLCompModeController c;
    PLLogCapture log;
    EXPECT_EQ(c.addCompModeDirectoryURL(dir.path()), (QStringList{"apple", "Swap"}));
    for (const auto& s : skipped)
        EXPECT_TRUE(log.has(s.file)) << s.file;
    EXPECT_EQ(c.compModeNames().mid(c.compModeNames().size() - 2), (QStringList{"apple", "Swap"}));
    EXPECT_EQ(c.compModes().last().summary, "swaps red and blue of what is below");
    EXPECT_EQ(c.pathOfCompModeNamed("Swap"), QDir(dir.path()).absoluteFilePath("Swap.glsl"));
    EXPECT_TRUE(c.pathOfCompModeNamed("Addition").isEmpty());

    // A mode's shader gets its own function; the built-ins' shaders and other modes' do not.
    EXPECT_TRUE(c.glslFunctionsForMode("Swap").contains("vec4 Swap("));
    EXPECT_FALSE(c.glslFunctionsForMode("Swap").contains("vec4 apple("));
    EXPECT_FALSE(c.glslFunctionsForMode("Addition").contains("vec4 Swap("));
    EXPECT_TRUE(c.glslFunctionsForMode("Nothing").isEmpty());

    // Read again (a rescan): nothing new, nothing twice; a missing folder adds none.
    EXPECT_TRUE(c.addCompModeDirectoryURL(dir.path()).isEmpty());
    EXPECT_EQ(c.compModeNames().count("Swap"), 1);
    EXPECT_TRUE(c.addCompModeDirectoryURL(dir.filePath("gone")).isEmpty());
    EXPECT_TRUE(c.addCompModeDirectoryURL(QString()).isEmpty());
}

} // namespace
