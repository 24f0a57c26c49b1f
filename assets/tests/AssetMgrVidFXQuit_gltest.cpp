// The shader compile queue and the application's quit.
#include "assets/AssetMgrVidFX.h"
#include "assets/AssetRef.h"
#include "platform/gpu/tests/GpuTestSupport.h"
#include "platform/isf/ISFMSLCache.h"
#include "platform/testing/PLChildProcess.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// The compiles make and use GL contexts of their own, and a program's teardown closes the display:
// its quit waits for the compile running and starts none of those still queued. The child asks for
// many compiles that fail, closes them as the quit does, and counts the verdicts that came before
// and after.
TEST(ISFCompilesAtQuit, TheQuitWaitsForTheRunningCompileAndStartsNoOther)
{
    if (!qEnvironmentVariableIsSet("MIRX_TEST_COMPILES_AT_QUIT")) {
        qputenv("MIRX_TEST_COMPILES_AT_QUIT", "1");
        const int code = PLChildProcess::execute(
            QCoreApplication::applicationFilePath(),
            {QStringLiteral("--gtest_filter=ISFCompilesAtQuit.TheQuitWaitsForTheRunningCompileAndStartsNoOther")});
        qunsetenv("MIRX_TEST_COMPILES_AT_QUIT");
        EXPECT_EQ(code, 0) << "the child failed or crashed (its output is above)";
        return;
    }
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

} // namespace
