// The shader compile queue and the application's quit.
#include "assets/AssetMgrVidFX.h"
#include "assets/AssetRef.h"
#include "platform/gpu/tests/GpuTestSupport.h"
#include "platform/isf/ISFMSLCache.h"
#include "platform/testing/PLChildProcess.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QThread>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// True in the child; in the test's own process, runs the test again in a child, which ends as a
// program does, and checks that it ended well.
bool inAChildOfItsOwn()
{
    if (qEnvironmentVariableIsSet("MIRX_TEST_COMPILES_CHILD"))
        return true;
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    qputenv("MIRX_TEST_COMPILES_CHILD", "1");
    const int code = PLChildProcess::execute(
        QCoreApplication::applicationFilePath(),
        {QStringLiteral("--gtest_filter=%1.%2").arg(QString::fromLatin1(test->test_suite_name()), QString::fromLatin1(test->name()))});
    qunsetenv("MIRX_TEST_COMPILES_CHILD");
    EXPECT_EQ(code, 0) << "the child failed or crashed (its output is above)";
    return false;
}

// The compiles make and use GL contexts of their own, and a program's teardown closes the display:
// its quit waits for the compile running and starts none of those still queued. The child asks for
// many compiles that fail, closes them as the quit does, and counts the verdicts that came before
// and after.
TEST(ISFCompilesAtQuit, TheQuitWaitsForTheRunningCompileAndStartsNoOther)
{
    if (!inAChildOfItsOwn())
        return;
    REQUIRE_GPU();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    ISFMSLCache::setPrimary(std::make_shared<ISFMSLCache>(dir.filePath(QStringLiteral("logs"))));
    AssetMgrVidFX lib;
    std::vector<AssetRef::Ptr> assets;
    for (int i = 0; i < 40; ++i) {
        const QString path = dir.filePath(QStringLiteral("Broken %1.fs").arg(i));
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("/*{ \"ISFVSN\": \"2\" }*/\nvoid main() { gl_FragColor = nope; }\n");
        f.close();
        auto asset = AssetRef::createWithType(AssetRef::ISF);
        asset->setResourceName(path);
        lib.compileISF(path, asset);
        assets.push_back(asset);
    }
    const auto flagged = [&] {
        QCoreApplication::processEvents();
        return std::count_if(assets.begin(), assets.end(), [](const auto& a) { return a->compilerErr(); });
    };
    AssetMgrVidFX::closeCompilesForQuit();
    const auto atQuit = flagged();
    lib.waitForCompiles();
    EXPECT_EQ(flagged(), atQuit) << "compiles ran after the quit";
    EXPECT_LT(atQuit, 40);
    // One asked for after the quit is not started either.
    auto late = AssetRef::createWithType(AssetRef::ISF);
    lib.compileISF(assets.front()->resourceName(), late);
    lib.waitForCompiles();
    EXPECT_FALSE(late->compilerErr());
}

// A test or bench program ends without the launch table's quit: its main closes the display after
// the exit work, so the compiles must be closed there too. The child queues shaders that link and
// ends at once; it must exit cleanly, not crash or hang in a link under the closed display.
TEST(ISFCompilesAtQuit, AProgramEndingWhileShadersCompileExitsCleanly)
{
    if (!inAChildOfItsOwn())
        return;
    REQUIRE_GPU();
    // In the run's home, which the main removes after the exit work: the compiles read it to the end.
    const QDir dir(QDir::home().filePath(QStringLiteral("shaders")));
    ASSERT_TRUE(QDir().mkpath(dir.path()));
    ISFMSLCache::setPrimary(std::make_shared<ISFMSLCache>(dir.filePath(QStringLiteral("logs"))));
    AssetMgrVidFX lib;
    const auto compile = [&](const QString& name, const QByteArray& source) {
        const QString path = dir.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(source);
        f.close();
        auto asset = AssetRef::createWithType(AssetRef::ISF);
        asset->setResourceName(path);
        lib.compileISF(path, asset);
        return asset;
    };
    // A broken one first, whose verdict says the queue's thread has its context and is linking.
    const auto first = compile(QStringLiteral("Broken.fs"), "/*{ \"ISFVSN\": \"2\" }*/\nvoid main() { gl_FragColor = nope; }\n");
    // Long bodies, so that the program ends while one of them links.
    for (int i = 0; i < 20; ++i) {
        QByteArray body;
        for (int k = 0; k < 300; ++k)
            body += "    c = fract(c * " + QByteArray::number(i + k + 1) + ".1 + sin(c.yzxw * " + QByteArray::number(k) + ".3));\n";
        compile(QStringLiteral("Long %1.fs").arg(i),
                "/*{ \"ISFVSN\": \"2\", \"INPUTS\": [{\"NAME\": \"inputImage\", \"TYPE\": \"image\"}] }*/\n"
                "void main() {\n    vec4 c = IMG_THIS_PIXEL(inputImage);\n" + body + "    gl_FragColor = c;\n}\n");
    }
    for (int i = 0; i < 500 && !first->compilerErr(); ++i) {
        QCoreApplication::processEvents();
        QThread::msleep(10);
    }
    ASSERT_TRUE(first->compilerErr()) << "the broken shader was never compiled";
}

} // namespace
