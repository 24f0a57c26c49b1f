/*
 * Follows one shader-cache rebuild from its start to its callback with a sheet that records what
 * the worker reports, checking that a deleted file is skipped and that a second request meanwhile
 * is refused.
 */
#include "prefs/models/PrefsRendering.h"

#include "platform/basics/PLProgressSheet.h"
#include "platform/isf/ISFMSLCache.h"
#include "platform/testing/PLWaitFor.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <mutex>

namespace {

// The worker calls these setters from a pool thread, so each recorded field is written under the
// mutex, and the test takes the same mutex before reading them.
struct SeenSheet : PLProgressSheet {
    void setTitleLabel(const QString& t) override { std::lock_guard g(lock); title = t; }
    void setTopLabel(const QString& t) override { std::lock_guard g(lock); labels.append(t); }
    void setTopBarIndeterminate(bool) override {}
    void setTopBarValue(double v) override { std::lock_guard g(lock); values.append(v); }
    void closeWithReturnCode(int c) override { std::lock_guard g(lock); code = c; }
    std::mutex lock;
    QString title;
    QStringList labels;
    QList<double> values;
    int code = 0;
};

} // namespace

TEST(PrefsRendering, ShaderCacheRebuildCompilesWhatStillExistsOnceAtATime)
{
    QTemporaryDir dir;
    auto cache = std::make_shared<ISFMSLCache>(dir.filePath(QStringLiteral("cache")));
    ISFMSLCache::setPrimary(cache);
    QStringList paths;
    for (const char* name : {"a.fs", "gone.fs", "c.fs"}) {
        paths.append(dir.filePath(QString::fromLatin1(name)));
        QFile f(paths.last());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("/*{\"INPUTS\":[]}*/\nvoid main() { gl_FragColor = vec4(1.0); }\n");
        f.close();
        cache->getCachedISFAtURL(paths.last());
    }
    // Deleted after it was cached, so the cache still knows the path but the worker's existence
    // check fails.
    QFile::remove(paths[1]);

    auto sheet = std::make_shared<SeenSheet>();
    bool done = false;
    ASSERT_TRUE(PrefsRendering::rebuildShaderCache(sheet, [&] { done = true; }));
    // With an application object the flag is cleared by a call queued to its thread, so even a
    // very fast worker can't clear it before the wait below lets that call run.
    EXPECT_FALSE(PrefsRendering::rebuildShaderCache(nullptr, [] {})) << "one in flight";
    ASSERT_TRUE(PLWaitFor([&] { return done; }));
    EXPECT_FALSE(PrefsRendering::shaderCacheRebuildInFlight());
    std::lock_guard g(sheet->lock);
    EXPECT_EQ(sheet->title, QStringLiteral("Compiling Shaders"));
    EXPECT_EQ(sheet->code, -1002);
    QStringList shown = sheet->labels;
    // The empty label set at the start is dropped, and sorting frees the check from the order in
    // which clearCache returned the paths.
    shown.removeAll(QString());
    shown.sort();
    EXPECT_EQ(shown, (QStringList{QStringLiteral("a.fs"), QStringLiteral("c.fs")}));
    for (double v : sheet->values) {
        EXPECT_GE(v, 0.0);
        EXPECT_LT(v, 1.0);
    }
    ISFMSLCache::setPrimary(nullptr);
}
