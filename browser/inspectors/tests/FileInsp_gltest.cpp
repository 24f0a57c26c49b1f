/*
 * Runs the file inspector against real PNG stills in a temporary directory and checks its
 * notifications, texts, switches, stored attributes, icon and preview. Much of its work is
 * deferred: inspecting a file changes the set at once, but the description, the private player's
 * load and the change notification follow later. The tests therefore go through inspect() and
 * settle() before they read results, and leave those out where the state in between is what they
 * check. Leaving a file is also a step under test, since that is when live values are written
 * back.
 */
#include "browser/inspectors/FileInsp.h"

#include "app/canvas/Canvas.h"
#include "browser/inspectors/FileInspPanel.h"
#include "media/library/PLFileClip.h"
#include "media/players/FilePlayer.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/testing/PLLogCapture.h"
#include "platform/testing/PLWaitFor.h"
#include "render/layers/LayerFXController.h"
#include "ui/builder/FIChainObject.h"
#include "ui/builder/models/RectangleElement.h"
#include "ui/items/UIItemsSetUp.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QImage>
#include <QTemporaryDir>

#include <thread>

#include <gtest/gtest.h>

// Makes a failed expectation show a QString as text; it is global because GoogleTest looks the
// function up in the namespace of the argument's type.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace {

// Runs what the main queue holds, including what those tasks queue.
void drain()
{
    // One pass may run a task that queues another, so several passes are made; a chain of more
    // than five may still be unfinished afterwards.
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}

// A still whose attributes may be written back (media files on disk are read-only).
class WritableStill : public PLFile {
public:
    bool isReadOnly() const override { return false; }
};

// Each test gets its own inspector, and two observers log what it posts: changes holds the
// user-action flag of each change notification, appliedPaths the path of each file that attributes
// were applied to.
class FileInspectorTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        UIItemsSetUp::classSetUp();
        Canvas::initialize();
    }
    void SetUp() override
    {
        inspector = std::make_shared<FileInspector>();
        inspector->awakeFromNib();
        observer = PLObserverToken(NotificationCenter::defaultCenter().addObserver(
            QString::fromLatin1(FileInspector::kInspectedFilesDidChangeNotification), nullptr,
            [this](const PLNotification& n) { changes << n.userInfo.value("byInspectorUserAction").toBool(); }));
        applied = PLObserverToken(NotificationCenter::defaultCenter().addObserver(
            QString::fromLatin1(FileInspector::kFileAttributesDidChangeNotification), nullptr,
            [this](const PLNotification& n) { appliedPaths << n.userInfo.value("filePath").toString(); }));
    }
    void TearDown() override
    {
        // The observers go first: their callbacks capture this fixture, and nothing posted while
        // the inspector is being torn down should reach the logs.
        observer.reset();
        applied.reset();
        inspector->prepareToBeDeleted();
    }

    // Saves a solid red picture, a colour the preview test relies on, and makes a file node for
    // it. The path comes from the name alone, so a second call with the same name overwrites the
    // picture and gives another node with the same path.
    PLFilePtr still(const QString& name, QSize size = {64, 48}, bool writable = true)
    {
        const QString path = dir.filePath(name + ".png");
        QImage image(size, QImage::Format_ARGB32);
        image.fill(Qt::red);
        EXPECT_TRUE(image.save(path));
        // Both branches convert to a shared pointer to PLFile, the base class, so the caller sees
        // one type and the difference shows in isReadOnly() alone.
        auto file = writable ? std::make_shared<WritableStill>() : std::make_shared<PLFile>();
        file->setType(PLFile::typeImage);
        file->setFilePath(path);
        file->setFileName(name + ".png");
        return file;
    }

    // Inspects the files (the first alone) and lets the refresh and the private load run.
    void inspect(const QList<PLFilePtr>& files)
    {
        for (int i = 0; i < files.size(); ++i) {
            // The first call replaces whatever was inspected before and the later ones add to it,
            // so the list passed in becomes the whole selection.
            if (i == 0)
                inspector->inspectThisObject(files.at(i));
            else
                inspector->inspectThisObjectToo(files.at(i));
        }
        settle();
    }
    void settle()
    {
        // The order matters: a wait placed before the refresh could find the player idle with the
        // new files not yet handed to it. The final drain runs what is still queued once the load
        // has ended.
        inspector->refresh();
        EXPECT_TRUE(PLWaitFor([&] { return !inspector->srcController()->filePlayer()->busy(); }));
        drain();
    }

    QTemporaryDir dir;
    std::shared_ptr<FileInspector> inspector;
    QList<bool> changes;
    QStringList appliedPaths;
    PLObserverToken observer;
    PLObserverToken applied;
};

TEST_F(FileInspectorTest, ChangeNotificationsAreOnePerQueueRunAndSetBased)
{
    const auto a = still("a"), b = still("b");
    inspector->inspectThisObject(a);
    inspector->inspectThisObjectToo(b);
    inspector->uninspectThisObject(a);
    EXPECT_TRUE(changes.isEmpty());   // posted from the main queue, not at once
    drain();
    // Three calls ended with b alone inspected, and they gave one notification between them, not
    // three.
    EXPECT_EQ(changes, QList<bool>({false}));
    changes.clear();

    // The same members again: nothing changed.
    inspector->inspectThisObject(b);
    drain();
    EXPECT_TRUE(changes.isEmpty());

    // One change of three came from the workspace window: the one notification says so.
    int calls = 0;
    // The probe answers true on its second call only; one true among the merged changes is enough
    // to make the posted flag true.
    inspector->setUserActionProbe([&] { return ++calls == 2; });
    inspector->inspectThisObject(a);
    inspector->inspectThisObjectToo(b);
    inspector->uninspectAll();
    drain();
    EXPECT_EQ(changes, QList<bool>({true}));
    // Leaving also clears the flag that each file keeps about itself, not just the inspector's own
    // list.
    EXPECT_TRUE(a->inspected() == false && b->inspected() == false);
    EXPECT_FALSE(inspector->describesInspectedFiles());
}

TEST_F(FileInspectorTest, RefreshDescribesOneFileOrSeveral)
{
    const auto a = still("a");
    a->setFileDescription("intro");
    inspect({a});
    EXPECT_TRUE(inspector->describesInspectedFiles());
    EXPECT_EQ(inspector->descriptionText(), "intro");
    EXPECT_EQ(inspector->titleText(), "a.png");
    EXPECT_EQ(inspector->pathText(), a->filePath());
    // On means unlocked here: a is not locked. That is why pressing the mixed switch further down,
    // which sets it on, unlocks both files.
    EXPECT_EQ(inspector->lockedState(), FileInspector::On);
    EXPECT_EQ(inspector->revertSettingsState(), FileInspector::On);
    EXPECT_FALSE(inspector->srcChainItems().isEmpty());
    EXPECT_FALSE(inspector->compChainItems().isEmpty());

    // A clip shows the path of the media it plays.
    const auto clip = PLFileClip::createFileClipWithFile(a, nullptr);
    inspect({clip});
    EXPECT_EQ(inspector->pathText(), a->filePath());
    // The clip has a path of its own, so the match above shows that the path was taken from the
    // media behind it.
    EXPECT_NE(clip->filePath(), a->filePath());

    // A file with neither name, path nor description gets a placeholder text in each field.
    auto bare = std::make_shared<WritableStill>();
    bare->setType(PLFile::typeImage);
    inspect({bare});
    EXPECT_EQ(inspector->descriptionText(), "<Enter Custom Description Text Here>");
    EXPECT_EQ(inspector->titleText(), "<No fileName>");
    EXPECT_EQ(inspector->pathText(), "<No filePath>");

    const auto b = still("b");
    b->setIsLocked(true);
    b->setRevertOnEject(false);
    inspect({a, b});
    EXPECT_EQ(inspector->titleText(), "Multiple Files");
    EXPECT_EQ(inspector->pathText(), "Multiple Files");
    EXPECT_EQ(inspector->lockedState(), FileInspector::Mixed);
    EXPECT_EQ(inspector->revertSettingsState(), FileInspector::Mixed);
    // A mixed switch is set on first: both unlocked, both revert on eject.
    inspector->lockButtonUsed();
    inspector->revertSettingsButtonUsed();
    EXPECT_FALSE(a->isLocked() || b->isLocked());
    EXPECT_TRUE(a->revertOnEject() && b->revertOnEject());

    // Nothing inspected: controllers at defaults, no rows, nothing described.
    inspector->uninspectAll();
    settle();
    EXPECT_FALSE(inspector->describesInspectedFiles());
    EXPECT_TRUE(inspector->srcChainItems().isEmpty());
    EXPECT_TRUE(inspector->previewImage().isNull());
}

TEST_F(FileInspectorTest, StoredAttributesApplyAndWriteBackOnLeaving)
{
    const auto a = still("a");
    a->setAttribute(0.25, "compOpacity");
    // Taken before inspecting, to show that write-back changes the value from 0.25 to 0.5 but adds
    // no key, although the inspector has live values for more than this one.
    const auto before = a->attributesCopy();
    inspect({a});
    EXPECT_EQ(inspector->valueForAttributeKey("compOpacity").toDouble(), 0.25);
    // The live value changes; leaving the file stores it under the keys the file holds only.
    inspector->setValueForAttributeKey(0.5, "compOpacity");
    inspector->uninspectAll();
    settle();
    EXPECT_EQ(a->attributesCopy().keys(), before.keys());
    EXPECT_EQ(a->attributeForKey("compOpacity").toDouble(), 0.5);

    // A read-only file never gains keys.
    const auto ro = still("ro", {64, 48}, false);
    inspect({ro});
    inspector->setValueForAttributeKey(0.75, "compOpacity");
    inspector->uninspectAll();
    settle();
    EXPECT_TRUE(ro->attributesCopy().isEmpty());
}

TEST_F(FileInspectorTest, ApplyPostsOncePerFileAndRevertRestores)
{
    const auto a = still("a"), b = still("b"), c = still("c");
    for (const auto& f : {a, b, c})
        f->setAttribute(0.25, "compOpacity");
    inspect({a, b, c});
    inspector->applyChangedButtonUsed();
    // No drain is needed before this check: apply posts its notifications before it returns, in
    // the order the files were inspected.
    EXPECT_EQ(appliedPaths, QStringList({a->filePath(), b->filePath(), c->filePath()}));
    EXPECT_FALSE(inspector->updatingAttributes());

    inspect({a});
    // Set behind the inspector's back, after inspect() has seen 0.25; reverting must bring that
    // earlier value back.
    a->setAttribute(0.9, "compOpacity");
    a->setFileDescription("changed");
    inspector->revertButtonUsed();
    // Pressing the button only starts the revert. Until the refresh in settle() has run, the
    // inspector reports that it is reverting and describes no files.
    EXPECT_TRUE(inspector->revertingAttributes());
    EXPECT_FALSE(inspector->describesInspectedFiles());
    settle();
    EXPECT_EQ(a->attributeForKey("compOpacity").toDouble(), 0.25);
    EXPECT_FALSE(inspector->revertingAttributes());

    // Apply is refused while the inspector does not describe the files.
    appliedPaths.clear();
    // Adding b without settling brings about that state: two files are inspected, but the refresh
    // that would describe them has not run.
    inspector->inspectThisObjectToo(b);
    inspector->applyChangedButtonUsed();
    EXPECT_TRUE(appliedPaths.isEmpty());
}

TEST_F(FileInspectorTest, FXChainSwitchFollowsTheFiles)
{
    // The two chains differ in "x" alone, so the Mixed state expected for them rests on comparing
    // the whole maps, not on whether the files have a chain.
    const QVariantMap chainA{{"fxChain", QVariantList{}}, {"x", 1}};
    const QVariantMap chainB{{"fxChain", QVariantList{}}, {"x", 2}};
    struct Case {
        QList<QVariant> chains;   // invalid: the file holds none
        int state;
    };
    const Case cases[] = {
        {{QVariant(), QVariant()}, FileInspector::Off},
        {{chainA, chainA}, FileInspector::On},
        {{chainA, QVariant()}, FileInspector::Mixed},
        {{chainA, chainB}, FileInspector::Mixed},
    };
    for (const auto& k : cases) {
        QList<PLFilePtr> files;
        for (int i = 0; i < k.chains.size(); ++i) {
            files << still(QString("f%1").arg(i));
            if (k.chains.at(i).isValid())
                files.last()->setAttribute(k.chains.at(i), "FXChain");
        }
        inspect(files);
        EXPECT_EQ(inspector->fxChainAttributeState(), k.state);
        if (k.state == FileInspector::Mixed) {
            // Leaving a mixed selection leaves both chains as they were.
            const QVariant second = files.at(1)->attributesCopy().value("FXChain");
            inspector->uninspectAll();
            settle();
            EXPECT_EQ(files.at(0)->attributesCopy().value("FXChain"), k.chains.at(0));
            EXPECT_EQ(files.at(1)->attributesCopy().value("FXChain"), second);
            // The files were just left, so they have to be inspected again before the switch can
            // act on them.
            inspect(files);
            // Pressing it stores the current chain in both.
            inspector->enableFXChainAttributeButtonUsed();
            EXPECT_EQ(inspector->fxChainAttributeState(), FileInspector::On);
            EXPECT_TRUE(files.at(0)->attributesCopy().contains("FXChain"));
            EXPECT_TRUE(files.at(1)->attributesCopy().contains("FXChain"));
        }
        inspector->uninspectAll();
        settle();
    }
}

TEST_F(FileInspectorTest, IconTakesTheCropAspectAndGoesToTheFirstFileOnly)
{
    struct Case {
        QSize picture;
        QSize icon;
    };
    // The longer side becomes 512 and the other follows the aspect: 1920 x 1080 gives 512 * 1080 /
    // 1920 = 288, and the upright picture gives the same numbers swapped.
    const Case cases[] = {{{1920, 1080}, {512, 288}}, {{1080, 1920}, {288, 512}}};
    for (const auto& k : cases) {
        // Two nodes of one picture: the private player shows it for both.
        const auto a = still("a", k.picture), b = still("a", k.picture);
        inspect({a});
        ASSERT_TRUE(inspector->describesInspectedFiles());
        // The rectangle gets the picture's own size, so the aspect expected of the icon is that of
        // the picture.
        inspector->compController()->rectElement()->setSize(QSizeF(k.picture));
        inspector->inspectThisObjectToo(b);
        settle();
        ASSERT_TRUE(inspector->describesInspectedFiles());
        // Two presses before the thread runs: one icon.
        inspector->updateIconButtonUsed();
        inspector->updateIconButtonUsed();
        // The icon is made on another thread, so hasIcon() can be relied on only after this wait.
        inspector->waitForIconThread();
        ASSERT_TRUE(a->hasIcon());
        EXPECT_EQ(a->copyLockRetainedIcon().size(), k.icon);
        EXPECT_FALSE(b->hasIcon());
        EXPECT_FALSE(inspector->updatingAttributes());
        inspector->uninspectAll();
        settle();
    }
}

TEST_F(FileInspectorTest, PreviewRendersOneFileOnlyAndPanelShowsState)
{
    const auto a = still("a"), b = still("b");
    inspect({a});
    // Runs one render pass on a thread other than the test's and joins it, so the pass is over
    // before anything is checked and a following drain can run what it queued.
    const auto renderOnce = [&] { std::thread([&] { inspector->inspectorRenderCallback(); }).join(); };
    // A single pass need not give an image yet, so passes are repeated until one arrives or the
    // wait gives up.
    EXPECT_TRUE(PLWaitFor([&] {
        renderOnce();
        drain();
        return !inspector->previewImage().isNull();
    }));
    const QColor c = inspector->previewImage().pixelColor(10, 10);
    // The still is pure red, 255 and 0; the loose bounds of 200 and 50 leave room for small colour
    // shifts in rendering.
    EXPECT_GT(c.red(), 200);
    EXPECT_LT(c.green(), 50);

    // Two files show nothing, however late the single file's last pass completes.
    inspect({a, b});
    // A pass with two files inspected must not bring back the picture that was showing for the
    // single one.
    renderOnce();
    drain();
    EXPECT_TRUE(inspector->previewImage().isNull());
    inspector->uninspectThisObject(b);
    settle();
    // With b gone, a is again the one file inspected and its preview returns.
    EXPECT_TRUE(PLWaitFor([&] {
        renderOnce();
        return !inspector->previewImage().isNull();
    }));
    inspector->uninspectAll();
    settle();
    EXPECT_TRUE(inspector->previewImage().isNull());
    inspect({a, b});

    auto* panel = inspector->inspectorView() ? inspector->inspectorView()->findChild<FileInspPanel*>() : nullptr;
    // The panel is looked up in the inspector's view and is null when there is no view; the
    // assertion ends the test before the pointer is used.
    ASSERT_TRUE(panel);
    a->setIsLocked(true);
    settle();
    // With a locked and b not, the state is Mixed, which the check box shows as partially checked.
    // One click sets it on, so both files are unlocked and the box ends up checked.
    EXPECT_EQ(panel->lockedStateButton()->checkState(), Qt::PartiallyChecked);
    panel->lockedStateButton()->click();
    EXPECT_FALSE(a->isLocked() || b->isLocked());
    EXPECT_EQ(panel->lockedStateButton()->checkState(), Qt::Checked);
}

} // namespace
