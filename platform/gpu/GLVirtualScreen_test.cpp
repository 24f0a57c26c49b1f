/*
 * Runs the GPU list and the stored choice against a made-up machine in a temporary directory, with
 * files for the device nodes and links for the sysfs entries. TwoGPUs builds that tree and points
 * roots at it, so the results do not depend on the real hardware. The second test changes
 * DRI_PRIME for the whole process and leaves it unset at the end.
 */
#include "platform/gpu/GLVirtualScreen.h"

#include "platform/foundation/UserDefaults.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// A machine with two GPUs: renderD128 on i915 at 0000:00:02.0, renderD129 on amdgpu at
// 0000:01:00.0, and renderD130 whose device the kernel does not show.
struct TwoGPUs {
    TwoGPUs()
    {
        QDir root(dir.path());
        root.mkpath(QStringLiteral("dev"));
        // Created out of order to exercise the sort. card0 and renderDx must not show up in the
        // list.
        for (const char* n : {"renderD129", "renderD128", "renderD130", "card0", "renderDx"})
            QFile(root.filePath(QStringLiteral("dev/") + QLatin1String(n))).open(QIODevice::WriteOnly);
        const struct {
            const char* node;
            const char* slot;
            const char* driver;
        } gpus[] = {{"renderD128", "0000:00:02.0", "i915"}, {"renderD129", "0000:01:00.0", "amdgpu"}};
        for (const auto& g : gpus) {
            // Follows the shape of sysfs: class/renderD128/device links to devices/0000:00:02.0,
            // whose driver entry links to drivers/i915. The targets are real directories, because
            // a dangling link would resolve to an empty path and lose the name.
            const QString device = root.filePath(QStringLiteral("devices/") + QLatin1String(g.slot));
            root.mkpath(device);
            root.mkpath(root.filePath(QStringLiteral("drivers/") + QLatin1String(g.driver)));
            QFile::link(root.filePath(QStringLiteral("drivers/") + QLatin1String(g.driver)), device + QStringLiteral("/driver"));
            root.mkpath(root.filePath(QStringLiteral("class/") + QLatin1String(g.node)));
            QFile::link(device, root.filePath(QStringLiteral("class/%1/device").arg(QLatin1String(g.node))));
        }
        roots.dev = root.filePath(QStringLiteral("dev"));
        roots.sys = root.filePath(QStringLiteral("class"));
    }
    // Deletes the tree when it is destroyed, so roots is of use only as long as this object lives.
    QTemporaryDir dir;
    GLVirtualScreen::Roots roots;
};

} // namespace

TEST(GLVirtualScreen, RenderNodesInNumberOrderNamedByDriverAndSlot)
{
    TwoGPUs m;
    // The renderer name given here must not appear, since render nodes exist.
    const QList<GLVirtualScreen::Screen> s = GLVirtualScreen::virtualScreens(QStringLiteral("llvmpipe"), m.roots);
    EXPECT_EQ(GLVirtualScreen::names(s), (QStringList{QStringLiteral("i915 (0000:00:02.0)"),
                                                      QStringLiteral("amdgpu (0000:01:00.0)"), QStringLiteral("renderD130")}));
    EXPECT_EQ(s[1].primeTag, QStringLiteral("pci-0000_01_00_0"));
    // renderD130 has no entry under class, so it goes by its node name and has no tag.
    EXPECT_TRUE(s[2].primeTag.isEmpty());

    // Neither path exists, so no node is found and the renderer string names the only screen.
    GLVirtualScreen::Roots none{m.dir.filePath(QStringLiteral("nowhere")), m.dir.filePath(QStringLiteral("nowhere"))};
    EXPECT_EQ(GLVirtualScreen::names(GLVirtualScreen::virtualScreens(QStringLiteral("llvmpipe (LLVM 15.0.6)"), none)),
              QStringList{QStringLiteral("llvmpipe (LLVM 15.0.6)")});
}

TEST(GLVirtualScreen, TheChoiceHoldsOnlyWhileItNamesTheSameGPUAndSetsDRIPrimeForAnyButTheFirst)
{
    TwoGPUs m;
    UserDefaults defaults(m.dir.filePath(QStringLiteral("Defaults.plist")));
    const QList<GLVirtualScreen::Screen> s = GLVirtualScreen::virtualScreens(QString(), m.roots);
    EXPECT_EQ(GLVirtualScreen::currentVirtualScreenIndex(s, defaults), 0);
    // The list has indices 0 to 2, so 3 is the first one past its end.
    EXPECT_FALSE(GLVirtualScreen::setCurrentVirtualScreenIndex(3, s, defaults));
    EXPECT_FALSE(GLVirtualScreen::setCurrentVirtualScreenIndex(-1, s, defaults));
    ASSERT_TRUE(GLVirtualScreen::setCurrentVirtualScreenIndex(1, s, defaults));
    EXPECT_EQ(GLVirtualScreen::currentVirtualScreenIndex(s, defaults), 1);

    // A value inherited from the environment would win over the stored choice and spoil the next
    // check.
    qunsetenv("DRI_PRIME");
    EXPECT_EQ(GLVirtualScreen::applyChoiceBeforeGL(defaults, m.roots), QStringLiteral("pci-0000_01_00_0"));
    EXPECT_EQ(qgetenv("DRI_PRIME"), QByteArray("pci-0000_01_00_0"));
    qputenv("DRI_PRIME", "1");
    EXPECT_TRUE(GLVirtualScreen::applyChoiceBeforeGL(defaults, m.roots).isEmpty()) << "set outside: kept";
    EXPECT_EQ(qgetenv("DRI_PRIME"), QByteArray("1"));
    qunsetenv("DRI_PRIME");

    // The card at that index is another one now (hardware changed): the first GPU again.
    defaults.setObject(QStringLiteral("radeon (0000:02:00.0)"), QStringLiteral("virtualScreenRendererName"));
    // Index 1 is still stored and in range; the name alone no longer matches amdgpu
    // (0000:01:00.0).
    EXPECT_EQ(GLVirtualScreen::currentVirtualScreenIndex(s, defaults), 0);
    EXPECT_TRUE(GLVirtualScreen::applyChoiceBeforeGL(defaults, m.roots).isEmpty());
    EXPECT_FALSE(qEnvironmentVariableIsSet("DRI_PRIME"));
}
