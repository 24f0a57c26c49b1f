/*
 * Exercises the static application services end to end, with files in temporary folders but also
 * with process-wide state: the standard defaults, the main address space, the default notification
 * center and the uninspect registry. The carry-over tests build their own defaults objects on
 * temporary files, so they can repeat a step that the running process does once. The folder and
 * set-up tests have to go through the standard defaults, where the services look up their paths,
 * and remove those path keys at the end. The remaining tests count notifications or record the
 * order of registered callbacks, and put the shared flag, registry or domain back before they
 * return.
 */
#include "app/services/TheApplication.h"
#include "app/services/ApplicationSeams.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/PLPaths.h"
#include "platform/foundation/PLPropertyList.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/osc/OSCAddressSpace.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <optional>

namespace {

// One object for the whole process: a key left in it is visible to the tests that run later, which
// is why the folder tests remove theirs.
UserDefaults& standard() { return UserDefaults::standardUserDefaults(); }

// One row of the carry-over table. The keys in expected are looked up one by one, so a surplus key
// would go unnoticed there; absent names the keys that must not have come across.
struct CarryOverCase {
    const char* name;
    QVariantMap current;
    std::optional<QVariantMap> oldDomain;   // none: no old domain file
    QVariantMap expected;                   // keys and values after the carry-over
    QStringList absent;                     // keys that must not be there
};

} // namespace

TEST(TheApplication, CarriesOverThePreviousVersionsSettingsOnce)
{
    const QString ported = QStringLiteral("PortedM5Prefs");
    // In "current value wins", for example, the current 60 beats the old 30, installationMode is
    // copied because the current side lacks it, and the flag is added, which makes three expected
    // keys.
    const QList<CarryOverCase> cases = {
        {"already ported", {{ported, true}}, QVariantMap{{"lastProjectFile", "/old.mirx"}}, {{ported, true}},
         {"lastProjectFile"}},
        {"current value wins",
         {{"defaultCanvasFPS", qint64(60)}},
         QVariantMap{{"defaultCanvasFPS", qint64(30)}, {"installationMode", true}},
         {{"defaultCanvasFPS", qint64(60)}, {"installationMode", true}, {ported, true}},
         {}},
        {"theme and pasteboards stay behind",
         {},
         QVariantMap{{"colors", QByteArray("x")}, {"colorTheme", "Dark"}, {"PLPasteboard", QVariantMap{}},
                     {"itemRenderingFPS", qint64(20)}},
         {{"itemRenderingFPS", qint64(20)}, {ported, true}},
         {"colors", "colorTheme", "PLPasteboard"}},
        {"no old domain still sets the flag", {}, std::nullopt, {{ported, true}}, {}},
    };
    for (const CarryOverCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A new folder for each row, so that neither the old domain nor the defaults file of one
        // case can leak into the next.
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        const QString oldPath = dir.filePath(QStringLiteral("com.palund.Mirx5.plist"));
        if (c.oldDomain) {
            ASSERT_TRUE(PLPropertyList::writeFile(oldPath, *c.oldDomain, PLPropertyListFormat::Binary));
        }
        // Nothing has been written at this path yet, so the object holds just what the loop below
        // puts in.
        UserDefaults current(dir.filePath(QStringLiteral("Defaults.plist")));
        for (auto it = c.current.begin(); it != c.current.end(); ++it)
            current.setObject(it.value(), it.key());

        TheApplication::portPreviousVersionSettings(current, oldPath);

        for (auto it = c.expected.begin(); it != c.expected.end(); ++it)
            EXPECT_EQ(current.objectForKey(it.key()), it.value()) << qPrintable(it.key());
        for (const QString& k : c.absent)
            EXPECT_FALSE(current.hasKey(k)) << qPrintable(k);
    }
}

// The first call finds no file and still sets the flag; the second finds a valid file and must
// leave it alone because of that flag.
TEST(TheApplication, AnOldDomainThatAppearsLaterIsNeverRead)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString oldPath = dir.filePath(QStringLiteral("com.palund.Mirx5.plist"));
    UserDefaults current(dir.filePath(QStringLiteral("Defaults.plist")));
    TheApplication::portPreviousVersionSettings(current, oldPath);

    // The file is well formed and holds a key the current side lacks, so the flag is what can keep
    // hideDock out.
    ASSERT_TRUE(PLPropertyList::writeFile(oldPath, QVariantMap{{"hideDock", true}}, PLPropertyListFormat::XML));
    TheApplication::portPreviousVersionSettings(current, oldPath);
    EXPECT_FALSE(current.hasKey(QStringLiteral("hideDock")));

    // A damaged old domain copies nothing and is not retried either.
    UserDefaults fresh(dir.filePath(QStringLiteral("Other.plist")));
    // Truncating replaces the valid XML with text that starts like a binary property list and then
    // breaks off. A second defaults object is used because current already carries the flag and
    // would never get as far as the file.
    QFile bad(oldPath);
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly | QIODevice::Truncate));
    bad.write("bplist00 not really");
    bad.close();
    TheApplication::portPreviousVersionSettings(fresh, oldPath);
    EXPECT_TRUE(fresh.boolForKey(QStringLiteral("PortedM5Prefs")));
    EXPECT_EQ(fresh.hasKey(QStringLiteral("hideDock")), false);
}

TEST(TheApplication, UserPathKeepsItsSlashAndISFFoldersAreDeduplicated)
{
    const QString key = QStringLiteral("UserPath");
    standard().removeObjectForKey(key);
    // Absent: the default is written, under the data folder, with its trailing slash.
    const QString byDefault = TheApplication::customUserPath();
    EXPECT_TRUE(byDefault.endsWith(QStringLiteral("/Mirx/"))) << qPrintable(byDefault);
    EXPECT_TRUE(standard().hasKey(key));

    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The doubled slash is deliberate: customUserPath must hand the stored text back unchanged,
    // while the ISF folder built from it further down has a single separator.
    const QString mine = dir.path() + QStringLiteral("/My Stuff//");
    standard().setObject(mine, key);
    EXPECT_EQ(TheApplication::customUserPath(), mine);
    standard().setObject(QStringLiteral("~/Mirx Things/"), key);
    EXPECT_EQ(TheApplication::customUserPath(), QDir::homePath() + QStringLiteral("/Mirx Things/"));

    standard().setObject(mine, key);
    const QList<QUrl> all = TheApplication::appScopedISFDirectories();
    ASSERT_FALSE(all.isEmpty());
    EXPECT_EQ(all.first().toLocalFile(), dir.path() + QStringLiteral("/My Stuff/ISF"));

    // A user folder that is also a machine-wide folder is listed once.
    const QString support = QFileInfo(PLSupportFolder(QStringLiteral("ISF"))).absolutePath();
    // The user folder becomes the parent of a machine-wide ISF folder, so both now lead to the
    // same place. If the list had four entries before, it has three now, and the shared one comes
    // first because the user's folder leads the list.
    standard().setObject(support + QStringLiteral("/"), key);
    const QList<QUrl> fewer = TheApplication::appScopedISFDirectories();
    EXPECT_EQ(fewer.size(), all.size() - 1);
    EXPECT_EQ(fewer.first().toLocalFile(), support + QStringLiteral("/ISF"));

    standard().removeObjectForKey(key);
}

TEST(TheApplication, SetUpMakesHiddenTopNodesAndTheUserFolders)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // Both paths must be stored before initialize(), which does its work once per process: folders
    // set afterwards would not be created by a later call.
    standard().setObject(dir.path() + QStringLiteral("/user/"), QStringLiteral("UserPath"));
    standard().setObject(dir.path() + QStringLiteral("/rec/"), QStringLiteral("PLCaptureDefaultDestination"));
    TheApplication::initialize();

    for (const char* name : {"Key", "MIDI", "Button", "OSC"}) {
        const OSCNode::Ptr node = OSCAddressSpace::mainAddressSpace()->findNodeForAddress(QLatin1String(name));
        ASSERT_TRUE(node) << name;
        EXPECT_TRUE(node->hiddenInMenu()) << name;
        EXPECT_EQ(node->nodeType(), int(OSCNodeDirectory)) << name;
    }
    EXPECT_TRUE(standard().boolForKey(QStringLiteral("ApplePersistenceIgnoreState")));
    for (const char* sub : {"qcFX", "plugins", "Mirx6 templates", "LUTs"})
        EXPECT_TRUE(QFileInfo(dir.path() + QStringLiteral("/user/") + QLatin1String(sub)).isDir()) << sub;
    EXPECT_TRUE(QFileInfo(dir.path() + QStringLiteral("/rec")).isDir());
    standard().removeObjectForKey(QStringLiteral("UserPath"));
    standard().removeObjectForKey(QStringLiteral("PLCaptureDefaultDestination"));
}

TEST(TheApplication, HardwareLearnFlagPostsOnlyOnChange)
{
    int posts = 0;
    // The lambda refers to posts, so the token is declared after the counter and is destroyed
    // before it.
    PLObserverToken token(NotificationCenter::defaultCenter().addObserver(
        QStringLiteral("HardwareLearnFlagChangedNotification"), nullptr, [&](const PLNotification&) { ++posts; }));
    // Brings the flag to a known state whatever ran earlier. This call may itself post, so the
    // count is taken after it.
    TheApplication::setHardwareLearnFlag(false);
    const int start = posts;
    // From off, the sequence changes the flag at the first, third and fifth step: on, (on), off,
    // (off), on. That gives three posts for five calls.
    for (bool v : {true, true, false, false, true})
        TheApplication::setHardwareLearnFlag(v);
    EXPECT_EQ(posts - start, 3);
    EXPECT_TRUE(TheApplication::hardwareLearnFlag());
    // The flag belongs to the process, so it goes back to off; the colour below is the one read in
    // that state.
    TheApplication::setHardwareLearnFlag(false);
    EXPECT_EQ(TheApplication::hlmColor(), QColor::fromRgbF(0, 0, 0.75f, 1));
}

TEST(TheApplication, UninspectOperationsRunTheRegisteredClassesInOrder)
{
    QStringList ran;
    const QStringList classes = {"SliderUIObject", "CSExpression", "OSCSender", "LayerFXController",
                                 "PLFile", "UIBuilder", "PLMasterPreset", "PLPlugin", "AssetRefTXTIMG"};
    // The callbacks write to the local list by reference but hold their class name by value, since
    // c ends with each pass.
    for (const QString& c : classes)
        ApplicationSeams::uninspectAll.set(c, [&ran, c] { ran << c; });

    // CSExpression is missing from this result as well as the excluded class, although the full
    // low-level run below includes it.
    TheApplication::uninspectLowLevelUIItemsExceptClass(QStringLiteral("OSCSender"));
    EXPECT_EQ(ran, QStringList{"SliderUIObject"});

    ran.clear();
    TheApplication::uninspectFuckingEverything();
    // Groups run whole, without removing repeats, so UIBuilder appears three times and
    // LayerFXController twice. AssetRefTXTIMG is registered but not expected, so the comparison
    // also fails if the asset class is run.
    EXPECT_EQ(ran, (QStringList{"SliderUIObject", "CSExpression", "OSCSender",   // low-level items
                                "LayerFXController", "UIBuilder",                // layers
                                "PLFile", "LayerFXController", "UIBuilder",      // files
                                "PLMasterPreset",                                // presets
                                "PLPlugin", "UIBuilder"}));                      // plugins
    // The registered callbacks refer to ran, which ends with this test, so they must be gone
    // before it returns.
    PLSeams::resetAll();
}

TEST(TheApplication, NoInternetWhileTheNetworkIsKeptOnLoopback)
{
    // Every test runs with MIRX_NETWORK=loopback.
    TheApplication::setWebDomain(QStringLiteral("example.org"));
    // With a domain set, a missing domain can't be the reason for the answer.
    EXPECT_FALSE(TheApplication::isInternetAvailable());
    TheApplication::setWebDomain(QString());
}
