/*
 * Renders small shaders on the GPU, reads the pictures back and compares single pixels, and
 * follows failing and repaired shader files through the compile cache. Shader text goes through
 * load; shader files go through loadURL while a temporary cache is the primary one. renderOnce
 * submits one command buffer and waits for it, so a test can treat a render as a plain call that
 * returns a picture. Scenes keep input values and persistent buffers between renders, so the order
 * of rows and frames matters. A local localtime_r stands in front of the C library's to count
 * calls during one render.
 */
#include "platform/isf/ISFMSLCache.h"
#include "platform/isf/ISFMSLScene.h"

#include "platform/files/PLNativeFileName.h"
#include "platform/gpu/PLMTLCommandBuffer.h"
#include "platform/gpu/PLMTLCommandQueue.h"
#include "platform/gpu/PLMTLImageFunctions.h"
#include "platform/gpu/PLMTLTextureImage.h"
#include "platform/gpu/tests/GpuTestSupport.h"
#include "platform/testing/PLLogCapture.h"

#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <ctime>
#include <cstdlib>
#include <cstdio>
#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace {
// The C library's local time, counted on a thread that asks for it: its zone lookup locks.
thread_local bool tCountLocalTime = false;
// Grows only through threads whose flag is on. One test turns the flag on, so the total is that
// test's own.
std::atomic<int> gLocalTimeCalls{0};
} // namespace

// The dynamic linker finds a definition in the program before the C library's, so calls from the
// code under test land here and are passed on.
extern "C" struct tm* localtime_r(const time_t* __restrict timer, struct tm* __restrict out) __THROW
{
    using Fn = struct tm* (*)(const time_t*, struct tm*);
    // RTLD_NEXT looks past this definition to the following one; calling localtime_r by name here
    // would recurse without end. The static makes the lookup happen once.
    static const Fn next = reinterpret_cast<Fn>(dlsym(RTLD_NEXT, "localtime_r"));
    if (tCountLocalTime)
        gLocalTimeCalls.fetch_add(1);
    return next(timer, out);
}

namespace {

// Takes a new target from the pool for each call, so anything that carries over between two calls
// lives in the scene, not in the target the test holds.
QImage renderOnce(ISFMSLScene& scene, const QSize& size, bool* ok = nullptr)
{
    auto target = gputest::pool()->bgra8TexSized(size);
    auto cb = RenderProperties::global().renderQueue()->commandBuffer();
    const bool done = scene.renderToTexture(target, cb.get());
    if (ok)
        *ok = done;
    // The pixels are read by the CPU below, so the GPU must have finished the buffer first;
    // without the wait the picture could be stale or half drawn.
    cb->commit();
    cb->waitUntilCompleted();
    return CreateCGImageRefFromMTLTexture(target->texture()).convertToFormat(QImage::Format_ARGB32);
}

// A failed ASSERT returns from this helper only: the calling test records the failure and still
// runs on.
void load(ISFMSLScene& scene, const char* source)
{
    scene.loadShader(ISFMSLCache::compileSource(source, QStringLiteral("/tmp/Test.fs")), QStringLiteral("/tmp/Test.fs"));
    ASSERT_FALSE(scene.compilerError()) << scene.compilerErrorLog().toStdString();
}

// Allows for rounding to 8 bits: half level is 0.5 * 255 = 127.5, which may be stored as 127 or
// 128, and both pass against 128.
bool near(QRgb a, QRgb b, int tol = 2)
{
    return std::abs(qRed(a) - qRed(b)) <= tol && std::abs(qGreen(a) - qGreen(b)) <= tol &&
           std::abs(qBlue(a) - qBlue(b)) <= tol && std::abs(qAlpha(a) - qAlpha(b)) <= tol;
}

QString describe(QRgb c)
{
    return QStringLiteral("(%1, %2, %3, %4)").arg(qRed(c)).arg(qGreen(c)).arg(qBlue(c)).arg(qAlpha(c));
}

// Its alpha comes from the tint input, 1.0 by default, so the picture can be opaque while the
// shader itself does not guarantee it; the opacity test relies on that.
const char* kGenerator = R"J(/*{
    "DESCRIPTION": "a colour scaled by a level, darker towards the bottom",
    "INPUTS": [
        {"NAME": "level", "TYPE": "float", "MIN": 0.0, "MAX": 1.0, "DEFAULT": 1.0},
        {"NAME": "tint", "TYPE": "color", "DEFAULT": [1.0, 0.0, 0.0, 1.0]}
    ]
}*/
void main()
{
    float fade = isf_FragNormCoord.y > 0.5 ? 1.0 : 0.5;
    gl_FragColor = vec4(tint.rgb * level * fade, tint.a);
}
)J";

}

TEST(ISFMSLScene, GeneratorFollowsItsFloatAndColourInputs)
{
    REQUIRE_GPU();
    ISFMSLScene scene(gputest::device());
    load(scene, kGenerator);
    ASSERT_EQ(scene.inputs().size(), 2);
    struct Row {
        const char* name;
        double level;
        double tint[4];   // all negative: leave the defaults
        QRgb top, bottom;
    };
    // The rows share one scene and values stay set, so the defaults must come first. In the green
    // row the top is 0.5 * 255, about 128, and the bottom is halved again by the fade to about 64.
    const Row rows[] = {
        {"defaults", -1, {-1, -1, -1, -1}, qRgb(255, 0, 0), qRgb(128, 0, 0)},
        {"green at half level", 0.5, {0, 1, 0, 1}, qRgb(0, 128, 0), qRgb(0, 64, 0)},
        {"white, full level", 1.0, {1, 1, 1, 1}, qRgb(255, 255, 255), qRgb(128, 128, 128)},
        {"level zero", 0.0, {1, 1, 1, 1}, qRgb(0, 0, 0), qRgb(0, 0, 0)},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        // Negative means "not set", so the test is >= 0: the last row really sets a level of 0.0.
        if (r.level >= 0)
            scene.setValue(ISFMSLSceneVal::createWithFloat(r.level), QStringLiteral("level"));
        if (r.tint[0] >= 0)
            scene.setValue(ISFMSLSceneVal::createWithColorVals(r.tint), QStringLiteral("tint"));
        bool ok = false;
        const QImage out = renderOnce(scene, QSize(8, 8), &ok);
        EXPECT_TRUE(ok);
        // Row 0 of the picture is its top: ISF's y runs up from the bottom row.
        EXPECT_TRUE(near(out.pixel(3, 1), r.top)) << describe(out.pixel(3, 1)).toStdString();
        // Of 8 rows, row 1 has its centre at y = 1 - 1.5 / 8 = 0.81, above the fade's 0.5 limit,
        // and row 6 at 1 - 6.5 / 8 = 0.19, below it.
        EXPECT_TRUE(near(out.pixel(3, 6), r.bottom)) << describe(out.pixel(3, 6)).toStdString();
    }
    // A value of the wrong kind is ignored.
    scene.setValue(ISFMSLSceneVal::createWithPoint2D({0, 0}), QStringLiteral("level"));
    EXPECT_EQ(scene.inputNamed(QStringLiteral("level")).currentVal.doubleValue(), 0.0);
}

TEST(ISFMSLScene, FilterFunctionsKeepThePictureUpright)
{
    REQUIRE_GPU();
    struct Row {
        const char* name;
        const char* expression;
    };
    // Each expression must give the same upright copy. The last one flips y by hand, because
    // gl_FragCoord counts up from the bottom while texture2D counts down from the top row.
    const Row rows[] = {
        {"IMG_THIS_PIXEL", "IMG_THIS_PIXEL(inputImage)"},
        {"IMG_THIS_NORM_PIXEL", "IMG_THIS_NORM_PIXEL(inputImage)"},
        {"IMG_NORM_PIXEL", "IMG_NORM_PIXEL(inputImage, isf_FragNormCoord)"},
        {"IMG_PIXEL over IMG_SIZE", "IMG_PIXEL(inputImage, isf_FragNormCoord * IMG_SIZE(inputImage))"},
        {"gl_FragCoord and texture2D",
         "texture2D(inputImage, vec2(gl_FragCoord.x / RENDERSIZE.x, 1.0 - gl_FragCoord.y / RENDERSIZE.y))"},
    };
    // Input and output are both 8 by 8, so each output pixel falls on one input pixel and no
    // scaling blurs the result.
    auto input = gputest::pool()->createFromNSBitmapImageRep(gputest::quadrants(8, 8));
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        const QByteArray src = QByteArray(R"J(/*{"INPUTS":[{"NAME":"inputImage","TYPE":"image"}]}*/
void main() { gl_FragColor = )J") + r.expression + "; }\n";
        ISFMSLScene scene(gputest::device());
        load(scene, src.constData());
        scene.setValue(ISFMSLSceneVal::createWithTextureImage(input), QStringLiteral("inputImage"));
        const QImage out = renderOnce(scene, QSize(8, 8));
        // The four points lie well inside the quadrants, away from the borders in the middle. An
        // upside-down picture would swap red with blue and green with white.
        EXPECT_EQ(out.pixel(1, 1), qRgb(255, 0, 0));
        EXPECT_EQ(out.pixel(6, 1), qRgb(0, 255, 0));
        EXPECT_EQ(out.pixel(1, 6), qRgb(0, 0, 255));
        EXPECT_EQ(out.pixel(6, 6), qRgb(255, 255, 255));
    }
}

TEST(ISFMSLScene, PersistentBufferAccumulatesOverFrames)
{
    REQUIRE_GPU();
    ISFMSLScene scene(gputest::device());
    // Pass 0 adds a tenth of red to a half-width float buffer it keeps; pass 1 shows it.
    load(scene, R"J(/*{
    "INPUTS": [{"NAME": "step", "TYPE": "float", "DEFAULT": 0.1}],
    "PASSES": [{"TARGET": "acc", "PERSISTENT": true, "FLOAT": true, "WIDTH": "$WIDTH / 2"}, {}]
}*/
void main()
{
    if (PASSINDEX == 0)
        gl_FragColor = IMG_THIS_PIXEL(acc) + vec4(step, 0.0, 0.0, step);
    else
        gl_FragColor = vec4(IMG_THIS_PIXEL(acc).r, IMG_SIZE(acc).x / 255.0, 0.0, 1.0);
}
)J");
    // Red grows by 25.5 a frame: about 26, 51, 77 and 102. The float buffer carries the tenths on
    // without rounding them to 8 bits at each step.
    for (int frame = 1; frame <= 4; ++frame) {
        SCOPED_TRACE(frame);
        // The size must stay the same through the loop, since a change of size would restart the
        // sum.
        const QImage out = renderOnce(scene, QSize(16, 8));
        // The buffer is 8 pixels wide: its size reaches the shader as 8 / 255 of green.
        EXPECT_TRUE(near(out.pixel(5, 3), qRgb(int(std::lround(frame * 0.1 * 255)), 8, 0)))
            << describe(out.pixel(5, 3)).toStdString();
    }
    // A new size starts the buffer again from black.
    const QImage resized = renderOnce(scene, QSize(32, 8));
    // Red is back to a single step, 0.1 * 255 or about 26, where a kept buffer would show five
    // steps, about 128. Green is the new buffer width, 32 / 2 = 16.
    EXPECT_TRUE(near(resized.pixel(5, 3), qRgb(26, 16, 0))) << describe(resized.pixel(5, 3)).toStdString();
}

TEST(ISFMSLScene, OnlyAShaderSureToWriteAlphaOneMarksItsPictureOpaque)
{
    REQUIRE_GPU();
    const char* opaque = R"J(/*{"INPUTS": [{"NAME": "level", "TYPE": "float", "DEFAULT": 0.5}]}*/
void main() { gl_FragColor = vec4(vec3(level), 1.0); }
)J";
    // One target for every render: a mark left by the last render must not stay.
    auto target = gputest::pool()->bgra8TexSized(QSizeF(8, 8));
    // The result of renderToTexture is left unchecked here, as the scene with nothing loaded goes
    // through this path too.
    auto render = [&](ISFMSLScene& scene) {
        auto cb = RenderProperties::global().renderQueue()->commandBuffer();
        scene.renderToTexture(target, cb.get());
        cb->commit();
        cb->waitUntilCompleted();
        return CreateCGImageRefFromMTLTexture(target->texture()).convertToFormat(QImage::Format_ARGB32);
    };
    ISFMSLScene opaqueScene(gputest::device()), translucentScene(gputest::device()), emptyScene(gputest::device());
    load(opaqueScene, opaque);
    load(translucentScene, kGenerator);   // alpha from a colour input
    const QImage shown = render(opaqueScene);
    EXPECT_TRUE(target->opaque());
    EXPECT_EQ(qAlpha(shown.pixel(2, 5)), 255);
    // The default tint has alpha 1.0, so these pixels are opaque as well. The mark must still be
    // off, because it follows what the shader is sure to write and not what it happened to write.
    render(translucentScene);
    EXPECT_FALSE(target->opaque());
    // Sets the mark again; without this render it would already be off and the check after the
    // empty scene would prove nothing.
    render(opaqueScene);
    render(emptyScene);   // nothing loaded: cleared to transparent black
    EXPECT_FALSE(target->opaque());
}

TEST(ISFMSLScene, FailingShaderKeepsItsLogAndCompilesOncePerVersion)
{
    REQUIRE_GPU();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The cache keeps its files inside the temporary folder, and as the primary cache it is the
    // one the scenes below load through.
    auto cache = std::make_shared<ISFMSLCache>(dir.filePath(QStringLiteral("cache")));
    ISFMSLCache::setPrimary(cache);
    struct Row {
        const char* file;
        QByteArray source;
        const char* inLog;
    };
    // The first row fails in the shader body. The others have a valid body and fail on the header:
    // its syntax, an input type, a pass target and a pass size.
    const Row rows[] = {
        {"Broken.fs", "/*{\"INPUTS\":[]}*/\nvoid main() {\n    gl_FragColor = undeclaredThing;\n}\n", "undeclaredThing"},
        {"BadJSON.fs", "/*{\"INPUTS\":[}*/\nvoid main() {}\n", "malformed JSON header"},
        {"Unknown.fs", "/*{\"INPUTS\":[{\"NAME\":\"m\",\"TYPE\":\"matrix\"}]}*/\nvoid main() {}\n", "unknown input type"},
        {"NoTarget.fs", "/*{\"PASSES\":[{\"TARGET\":\"\"}]}*/\nvoid main() {}\n", "names a missing target"},
        {"DivZero.fs", "/*{\"PASSES\":[{\"TARGET\":\"b\",\"WIDTH\":\"$WIDTH/0\"}]}*/\nvoid main() {}\n", "divides by zero"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.file);
        const QString path = dir.filePath(QString::fromLatin1(r.file));
        {
            // The inner block closes the file, which flushes it to disk before the scenes read it.
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(r.source);
        }
        PLLogCapture log;
        ISFMSLScene a(gputest::device()), b(gputest::device());
        a.loadURL(path);
        b.loadURL(path);
        EXPECT_TRUE(a.compilerError());
        EXPECT_TRUE(a.compilerErrorLog().contains(QString::fromLatin1(r.inLog))) << a.compilerErrorLog().toStdString();
        // Two scenes loaded the same file, yet one line is logged: the second load was answered
        // from the kept failure, without another compile.
        EXPECT_EQ(log.count("ISF failed to compile"), 1);
        EXPECT_EQ(cache->entryForURL(path), cache->entryForURL(path));
        // The two lookups differ on a failure: entryForURL returns the kept entry, while this one
        // yields nothing, so a non-null result means a usable shader.
        EXPECT_EQ(cache->getCachedISFAtURL(path), nullptr);
        QFile logFile(cache->errorLogPathForURL(path));
        ASSERT_TRUE(logFile.open(QIODevice::ReadOnly));
        EXPECT_TRUE(logFile.readAll().contains(r.inLog));
        // The log takes the shader's base name, so Broken.fs leads to Broken.txt.
        EXPECT_EQ(QFileInfo(logFile.fileName()).fileName(), QFileInfo(path).completeBaseName() + ".txt");
        // Rendering a failed scene clears the target and reports it.
        bool ok = true;
        // ok starts as true, so a false afterwards must have been written by this render.
        const QImage out = renderOnce(a, QSize(4, 4), &ok);
        EXPECT_FALSE(ok);
        EXPECT_EQ(out.pixel(1, 1), qRgba(0, 0, 0, 0));
    }
    // A fixed file is compiled again: a new version replaces the kept failure.
    const QString path = dir.filePath(QStringLiteral("Broken.fs"));
    // Fetched before the file is rewritten, to compare with the entry of the new version.
    const auto failed = cache->entryForURL(path);
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write("/*{}*/\nvoid main() { gl_FragColor = vec4(0.0, 0.0, 1.0, 1.0); }\n");
    }
    const auto fixedEntry = cache->getCachedISFAtURL(path);
    ASSERT_NE(fixedEntry, nullptr);
    EXPECT_NE(fixedEntry, failed);
    // An unchanged file gives the same entry again, so the repaired version is not compiled on
    // each lookup.
    EXPECT_EQ(cache->getCachedISFAtURL(path), fixedEntry);
    ISFMSLScene scene(gputest::device());
    scene.loadURL(path);
    EXPECT_FALSE(scene.compilerError());
    EXPECT_EQ(renderOnce(scene, QSize(4, 4)).pixel(2, 2), qRgb(0, 0, 255));
    // The primary cache is global, and this one's folder is deleted together with dir, so it must
    // not stay set for later tests.
    ISFMSLCache::setPrimary(nullptr);
}

// A shader in a folder whose name holds a byte that is no UTF-8 (Latin-1 "é") loads, with the
// image it imports from beside it.
TEST(ISFMSLScene, AShaderAndItsImportInAFolderNamedInBytesThatAreNoUtf8Load)
{
    REQUIRE_GPU();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    auto cache = std::make_shared<ISFMSLCache>(dir.filePath(QStringLiteral("cache")));
    ISFMSLCache::setPrimary(cache);
    // 0xe9 opens a three-byte sequence in UTF-8, and neither the slash nor the dot that follows it
    // can continue one, so the path is invalid as UTF-8.
    const QByteArray folder = QFile::encodeName(dir.path()) + "/caf\xe9";
    ASSERT_EQ(::mkdir(folder.constData(), 0755), 0);
    // Both files are first written by Qt under plain names, then moved with the C library's
    // rename, which takes the raw bytes as they are.
    const QString plainImage = dir.filePath(QStringLiteral("red.png")), plainShader = dir.filePath(QStringLiteral("s.fs"));
    QImage red(4, 4, QImage::Format_RGB32);
    red.fill(Qt::red);
    ASSERT_TRUE(red.save(plainImage));
    {
        QFile f(plainShader);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("/*{\"IMPORTED\": {\"img\": {\"PATH\": \"red.png\"}}}*/\n"
                "void main() { gl_FragColor = IMG_NORM_PIXEL(img, isf_FragNormCoord); }\n");
    }
    // The hex escape ends at the dot; a hex digit straight after it would be read as part of the
    // same escape. The image keeps the name red.png, which the shader imports relative to its own
    // folder.
    const QByteArray image = folder + "/red.png", shader = folder + "/caf\xe9.fs";
    ASSERT_EQ(::rename(QFile::encodeName(plainImage).constData(), image.constData()), 0);
    ASSERT_EQ(::rename(QFile::encodeName(plainShader).constData(), shader.constData()), 0);

    ISFMSLScene scene(gputest::device());
    // The decoded string has to lead back to the same bytes when the shader is opened, and again
    // when the import's path is built from the shader's folder.
    scene.loadURL(PLNativeFileName::decode(shader));
    EXPECT_FALSE(scene.compilerError()) << scene.compilerErrorLog().toStdString();
    const QRgb shown = renderOnce(scene, QSize(4, 4)).pixel(2, 2);
    EXPECT_TRUE(near(shown, qRgb(255, 0, 0))) << describe(shown).toStdString();
    ISFMSLCache::setPrimary(nullptr);
    ::unlink(image.constData());
    ::unlink(shader.constData());
    ::rmdir(folder.constData());
}

// A shader's DATE: today's local date, with the render never asking the C library for it (its
// zone lookup takes a lock), the first render of a scene neither.
TEST(ISFMSLScene, DateIsTheLocalDateAndTheRenderNeverAsksTheCLibraryForIt)
{
    REQUIRE_GPU();
    ISFMSLScene scene(gputest::device());
    load(scene, R"J(/*{ "INPUTS": [] }*/
void main() { gl_FragColor = vec4(DATE.z / 31.0, DATE.y / 12.0, DATE.w / 86400.0, 1.0); }
)J");
    // tm_mon counts from 0 and DATE.y from 1, hence the added one. This call also passes through
    // the counting localtime_r, but with the flag off it is not counted.
    const auto today = [] {
        const std::time_t t = std::time(nullptr);
        std::tm tm{};
        localtime_r(&t, &tm);
        return std::pair{tm.tm_mday, tm.tm_mon + 1};
    };
    // The date is taken on both sides of the render, so a midnight in between does not fail the
    // test: either day is accepted.
    const auto before = today();
    // On only around the render, and only for this thread; the first render is the one measured,
    // as no earlier one has warmed anything up.
    tCountLocalTime = true;
    const QImage picture = renderOnce(scene, QSize(4, 4));
    tCountLocalTime = false;
    const auto after = today();
    EXPECT_EQ(gLocalTimeCalls.load(), 0);
    ASSERT_FALSE(picture.isNull());
    const QRgb c = picture.pixel(0, 0);
    // One day is 255 / 31, about 8 steps of red, and one month 255 / 12, about 21 of green, so a
    // tolerance of 2 cannot take a neighbouring date for the right one.
    const auto shows = [&c](const std::pair<int, int>& day) {
        return std::abs(qRed(c) - int(std::lround(day.first / 31.0 * 255))) <= 2 &&
               std::abs(qGreen(c) - int(std::lround(day.second / 12.0 * 255))) <= 2;
    };
    EXPECT_TRUE(shows(before) || shows(after)) << qPrintable(describe(c));
}
