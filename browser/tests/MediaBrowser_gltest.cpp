// The media bin plugin: naming and renaming with its OSC address, the live-bin list and its three
// notifications, the snapshot and local presets, the split view's rules; and the media-bin chooser
// that follows a bin by name through creations, renames and deletions.
#include "browser/MediaBrowser.h"
#include "browser/MediaBrowserListController.h"
#include "browser/MediaBrowserPagesController.h"
#include "browser/MediaBrowserTriggerView.h"
#include "browser/models/MediaBrowserTriggerViewModel.h"
#include "media/library/PLPageController.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/osc/OSCAddressSpace.h"
#include "platform/testing/PLWaitFor.h"
#include "plugins/core/ProjPlugins.h"
#include "ui/controls/PLButton.h"
#include "ui/controls/PLPopUpButton.h"
#include "ui/controls/views/PLNSSearchField.h"
#include "ui/items/localpreset/LocalPresetUIObject.h"
#include "ui/items/popup/PopUpButtonUIObject.h"
#include "ui/workspace/windows/PLNSSplitView.h"

#include <QCoreApplication>
#include <QScrollArea>

#include <thread>

#include <gtest/gtest.h>

namespace {

// Records each post of one notification, with the posting object and the bin names as they stood
// at that moment. The names let a test check whether the list had changed before the post or after
// it.
class Counter {
public:
    // The null object means no filter by sender, so posts from bins made later are recorded too.
    explicit Counter(const char* name)
        : token_(NotificationCenter::defaultCenter().addObserver(QString::fromLatin1(name), nullptr, [this](const PLNotification& n) {
              objects.append(n.object);
              namesThen.append(MediaBrowser::mediaBrowsersNamesArray());
          }))
    {
    }
    // Plain addresses, kept for comparing identity and never followed, so a recorded bin may be
    // gone by the time it is checked.
    QList<const void*> objects;
    QList<QStringList> namesThen;

private:
    // Declared after the lists, so that both exist before the observer that appends to them is
    // registered, and it is destroyed before they are.
    PLObserverToken token_;
};

// Gives each test a main plugin list of its own and takes it down afterwards, so that names such
// as "Media Bin" start free in every test.
class MediaBrowserPlugin : public ::testing::Test {
protected:
    void SetUp() override
    {
        PLFile::initialize();
        MediaBrowser::classSetUp();
        list = ProjPlugins::makeMainInstance();
        ASSERT_TRUE(list);
    }
    // The plugins are deleted while the main instance is still in place, and the events this
    // leaves queued are run before the next test starts.
    void TearDown() override
    {
        list->deleteAllPlugins();
        ProjPlugins::_resetForTests();
        settle();
    }
    // Handling one event can queue another, so a few rounds are run. The number is fixed and
    // nothing is waited for; work that may take longer needs PLWaitFor.
    static void settle()
    {
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
    }
    // Creates the bin by class name, as the program does, and returns null if the result is not a
    // MediaBrowser. Callers assert on it before use. Queued set-up work has run by the time it
    // returns.
    std::shared_ptr<MediaBrowser> makeBin()
    {
        auto bin = std::dynamic_pointer_cast<MediaBrowser>(list->createPluginOfClassName(QStringLiteral("MediaBrowser")));
        settle();
        return bin;
    }
    // Looks the address up in the process-wide address space, so a node left behind by a rename or
    // a deletion would be found here.
    static bool hasNode(const QString& address)
    {
        return OSCAddressSpace::mainAddressSpace()->findNodeForAddress(address) != nullptr;
    }

    std::shared_ptr<ProjPlugins> list;
};

// A plugin that is not a media bin but can be found by name in the same list. The chooser must
// turn it down by its type.
class OtherKind : public PLPlugin {
public:
    OtherKind()
    {
        setBasePluginName(QStringLiteral("Note"));
        setPluginName(QStringLiteral("Note"));
    }
    QString pluginClassName() const override { return QStringLiteral("StickyPlugin"); }
};

// Notes the name of the bound bin at each call, or a null string when nothing is bound, so both
// the number of calls and their order can be checked.
class RecordingChooserDelegate : public MBListDelegateProtocol {
public:
    void mediaBrowserTargetChanged(MediaBrowserListController* chooser) override
    {
        // Asks the chooser from inside the callback, which requires the new binding to be in place
        // before the delegate is told.
        const auto bin = chooser->selectedBrowser();
        told.append(bin ? bin->pluginName() : QString());
    }
    QStringList told;
};

} // namespace

TEST_F(MediaBrowserPlugin, BinsAreNamedInTurnAndARenameMovesTheirAddress)
{
    // Must exist before the first bin, or that bin's post would be missed.
    Counter created(MediaBrowser::kCreatedNotification);
    const auto first = makeBin();
    const auto second = makeBin();
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->pluginName(), "Media Bin");
    // The base name is taken, so the second bin gets a number, starting at 2.
    EXPECT_EQ(second->pluginName(), "Media Bin 2");
    EXPECT_EQ(first->pluginClassName(), "MediaBrowser");
    EXPECT_EQ(MediaBrowser::mediaBrowsersNamesArray(), (QStringList{"Media Bin", "Media Bin 2"}));
    EXPECT_EQ(created.objects, (QList<const void*>{first.get(), second.get()}));
    EXPECT_EQ(first->uiItemDescription(), "Plugin 'Media Bin'");
    EXPECT_TRUE(hasNode("/Media Bin 2/Triggered Index"));

    Counter renamed(MediaBrowser::kRenamedNotification);
    second->setPluginName("Drums");
    EXPECT_EQ(renamed.objects, (QList<const void*>{second.get()}));
    EXPECT_EQ(MediaBrowser::mediaBrowsersNamesArray(), (QStringList{"Media Bin", "Drums"}));
    EXPECT_TRUE(hasNode("/Drums/Triggered Index"));
    EXPECT_TRUE(hasNode("/Drums/Normalized Triggered Index"));
    // The old address must go as well: a leftover node would still answer messages sent to the
    // former name.
    EXPECT_FALSE(hasNode("/Media Bin 2/Triggered Index"));

    // A name with OSC's special characters moves the sanitised address.
    second->setPluginName("Kit #1*?{x}");
    // Each of # * ? { } becomes one underscore, while the space and the other characters stay:
    // "#1" turns into "_1" and "*?{x}" into "___x_".
    EXPECT_TRUE(hasNode("/Kit _1___x_/Triggered Index"));
    EXPECT_FALSE(hasNode("/Drums/Triggered Index"));
    second->setPluginName("Drums");
    EXPECT_TRUE(hasNode("/Drums/Triggered Index"));
    // Three renames so far: to Drums, to the special name and back to Drums.
    EXPECT_EQ(renamed.objects.size(), 3);

    // An empty name is refused: nothing moves, nothing is posted.
    second->setPluginName(QString());
    // Null and empty strings are distinct in Qt, so both are tried.
    second->setPluginName(QStringLiteral(""));
    EXPECT_EQ(second->pluginName(), "Drums");
    EXPECT_EQ(renamed.objects.size(), 3);
}

TEST_F(MediaBrowserPlugin, DeletionIsPostedAfterTheBinLeftTheList)
{
    const auto bin = makeBin();
    ASSERT_TRUE(bin);
    Counter deleted(MediaBrowser::kDeletedNotification);
    list->deleteAllPlugins();
    ASSERT_EQ(deleted.objects, (QList<const void*>{bin.get()}));
    // The names were read during the post itself. An empty list shows that the bin had already
    // left, so observers that rebuild a menu from the names will not list it again.
    EXPECT_EQ(deleted.namesThen.first(), QStringList{});
    EXPECT_TRUE(bin->deleted());
    // The test's own pointer keeps the bin alive after its deletion. A second teardown must not
    // post again.
    bin->prepareToBeDeleted();
    EXPECT_EQ(deleted.objects.size(), 1) << "once";
}

TEST_F(MediaBrowserPlugin, TheSnapshotHoldsTheGridThePopUpsAndSeveralSelectedPages)
{
    const auto bin = makeBin();
    ASSERT_TRUE(bin && bin->pagesViewController());
    const auto pages = PLPageController::defaultController();
    // The default page controller is shared, so it may already hold pages. The loop adds just what
    // is lacking to reach three.
    while (pages->contentsCount() < 3)
        pages->addNewEmptyPage();
    settle();

    // One page first: selectedPages is written for a selection of several, and both kinds of
    // snapshot have to leave it out here.
    bin->pagesViewController()->selectPagesWithUniqueIDs({pages->fileAtIndex(0)->uniqueFileID()});
    settle();
    QVariantMap snap = bin->createSnapshot();
    EXPECT_EQ(snap.value("kind").toString(), "MediaBrowser");
    EXPECT_EQ(snap.value("name").toString(), "Media Bin");
    for (const char* key : {"triggerView", "splitView"})
        EXPECT_EQ(snap.value(key).typeId(), QMetaType::QVariantMap) << key;
    EXPECT_FALSE(snap.contains("selectedPages")) << "one page: the grid's own snapshot has it";
    EXPECT_FALSE(bin->createLocalPresetSnapshot().contains("selectedPages"));

    QVariantList ids;
    for (int i = 0; i < 3; ++i)
        ids.append(pages->fileAtIndex(i)->uniqueFileID());
    bin->pagesViewController()->selectPagesWithUniqueIDs(ids);
    // The list selects on main after its rows have loaded, which may take more than one turn.
    ASSERT_TRUE(PLWaitFor([&] { return bin->pagesViewController()->selectedPages().size() == 3; }));
    snap = bin->createSnapshot();
    QVariantList stored = snap.value("selectedPages").toList();
    ASSERT_EQ(stored.size(), 3);
    // The ids must come back in list order, not merely as the same set.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(stored.at(i).toLongLong(), ids.at(i).toLongLong());
    EXPECT_EQ(bin->createLocalPresetSnapshot().value("selectedPages").toList().size(), 3);

    // Into another bin: the pages come back selected and the grid takes its settings.
    const auto other = makeBin();
    ASSERT_TRUE(other);
    QVariantMap grid = snap.value("triggerView").toMap();
    // Voice mode serves as a probe: a changed value that shows up in the other bin proves that the
    // grid's part was read.
    grid.insert("voiceMode", 2);
    snap.insert("triggerView", grid);
    // The snapshot carries the first bin's name. It is replaced with the other's own, so that
    // loading it does not bring a name clash into the test.
    snap.insert("name", other->pluginName());
    other->loadSnapshot(snap);
    settle();
    EXPECT_EQ(other->triggerView()->model()->voiceMode(), 2);
    EXPECT_EQ(other->pagesViewController()->selectedPages().size(), 3);
}

TEST_F(MediaBrowserPlugin, WithoutRestContentOnlyTheNameAndWindowComeBack)
{
    const auto bin = makeBin();
    ASSERT_TRUE(bin);
    QVariantMap snap = bin->createSnapshot();
    QVariantMap grid = snap.value("triggerView").toMap();
    grid.insert("voiceMode", 2);
    snap.insert("triggerView", grid);
    const qint32 before = bin->triggerView()->model()->voiceMode();
    // An invalid variant stands for a missing key, so the loop covers both a snapshot without the
    // flag and one that has it set to false.
    for (const QVariant& flag : {QVariant(), QVariant(false)}) {
        // Works on a copy, so that one round's change to the flag does not carry over into the
        // next.
        QVariantMap s = snap;
        if (flag.isValid())
            s.insert("RestContent", flag);
        else
            s.remove("RestContent");
        bin->loadSnapshot(s);
        EXPECT_EQ(bin->triggerView()->model()->voiceMode(), before) << flag.toString().toStdString();
    }
    // Wrong types are ignored, the rest loads.
    QVariantMap bad = snap;
    bad.insert("RestContent", true);
    // A string where a map belongs, a string for a list and a number for a pop-up's state. Each is
    // passed over on its own, and the grid after them still gets voice mode 2.
    bad.insert("splitView", "nonsense");
    bad.insert("selectedPages", "x");
    bad.insert("layersButton", 7);
    bin->loadSnapshot(bad);
    EXPECT_EQ(bin->triggerView()->model()->voiceMode(), 2);
}

TEST_F(MediaBrowserPlugin, LocalPresetsAndTheSplitViewFollowTheirRules)
{
    const auto bin = makeBin();
    ASSERT_TRUE(bin && bin->localPresetControl() && bin->splitView());
    EXPECT_EQ(bin->localPresetControl()->presetTypeString(), "MB");
    // Side 0 holds the pages and may be folded away; side 1 must stay visible.
    EXPECT_TRUE(bin->splitView()->isCollapsible(0));
    EXPECT_FALSE(bin->splitView()->isCollapsible(1));
    EXPECT_EQ(bin->splitViewPagesSubview()->minimumWidth(), 50);
    EXPECT_EQ(bin->splitViewPagesSubview()->maximumWidth(), 150);
    // Both limits are constants: the proposed coordinate does not matter, so 0 and 1000 alike give
    // 50 and 150.
    for (double proposed : {0.0, 49.0, 151.0, 1000.0}) {
        EXPECT_EQ(MediaBrowser::splitViewConstrainMinCoordinate(proposed, 0), 50);
        EXPECT_EQ(MediaBrowser::splitViewConstrainMaxCoordinate(proposed, 0), 150);
    }
    EXPECT_GE(bin->minViewSize().width(), 100);

    // A preset recalled off the main thread moves only the split view to main.
    QVariantMap preset = bin->createLocalPresetSnapshot();
    QVariantMap grid = preset.value("triggerView").toMap();
    grid.insert("voiceMode", 1);
    preset.insert("triggerView", grid);
    // The thread is joined and no events run before the check. The voice mode must therefore have
    // been set on the calling thread, not queued to main.
    std::thread([&] { bin->loadLocalPresetSnapshot(preset); }).join();
    EXPECT_EQ(bin->triggerView()->model()->voiceMode(), 1);
    // Runs the split view's queued part while the bin still exists.
    settle();
}

TEST_F(MediaBrowserPlugin, TheChooserFollowsABinByName)
{
    const auto chooser = MediaBrowserListController::create();
    const auto delegate = std::make_shared<RecordingChooserDelegate>();
    chooser->setDelegate(delegate);
    auto pop = PopUpButtonUIObject::create();
    chooser->setPopUpButton(std::static_pointer_cast<PLUIObjectProtocol>(pop));

    // A name restored before its bin exists binds once a bin takes it.
    chooser->loadSnapshot({{"name", "Drums"}});
    // The wanted name and the bound name are kept apart: name() is null while nothing is bound,
    // and desiredName() remembers what to look for.
    EXPECT_TRUE(chooser->name().isNull());
    EXPECT_EQ(chooser->desiredName(), "Drums");
    EXPECT_EQ(delegate->told, QStringList{QString()});
    const auto first = makeBin();
    // The new bin is called "Media Bin", so it joins the menu but does not match the wanted
    // "Drums".
    EXPECT_FALSE(chooser->selectedBrowser());
    EXPECT_EQ(pop->leafTitles(), (QStringList{"-", "Media Bin"}));
    EXPECT_EQ(pop->titleOfSelectedItem(), "-");
    // No call to the chooser is needed, as the rename notification makes it look again.
    first->setPluginName("Drums");
    EXPECT_EQ(chooser->selectedBrowser(), first);
    EXPECT_EQ(chooser->name(), "Drums");
    EXPECT_EQ(pop->titleOfSelectedItem(), "Drums");

    // Renaming the bound bin keeps it bound under its new name.
    first->setPluginName("Beats");
    EXPECT_EQ(chooser->selectedBrowser(), first);
    // The snapshot has to carry the new name, or a reload would look for a bin called "Drums".
    EXPECT_EQ(chooser->createSnapshot().value("name").toString(), "Beats");

    // The same name again tells nobody.
    const auto toldBefore = delegate->told.size();
    chooser->setName("Beats");
    EXPECT_EQ(delegate->told.size(), toldBefore);

    // Deleting the bound bin unbinds it; a new bin taking the name binds again.
    list->deletePluginsNamed({"Beats"}, QStringLiteral("Delete Plugin"));
    settle();
    EXPECT_FALSE(chooser->selectedBrowser());
    // The wanted name outlives the bin, which is what lets the next bin of that name bind.
    EXPECT_EQ(chooser->desiredName(), "Beats");
    EXPECT_EQ(pop->titleOfSelectedItem(), "-");
    const auto second = makeBin();
    ASSERT_TRUE(second);
    second->setPluginName("Beats");
    EXPECT_EQ(chooser->selectedBrowser(), second);

    // The pop-up chooses by title; "-" binds nothing.
    pop->selectItemWithTitle("-", true);
    settle();
    EXPECT_FALSE(chooser->selectedBrowser());
    EXPECT_EQ(delegate->told.last(), QString());

    // A plugin of another kind binds nothing, and the delegate is still told.
    const auto note = std::make_shared<OtherKind>();
    // Put straight into the list, because it is not a class that the list creates by name.
    list->pluginArray().lockAddObject(note);
    // Makes sure the lookup by name does find it, so the empty binding below comes from its type
    // and not from a missing plugin.
    ASSERT_EQ(ProjPlugins::findPluginNamed("Note"), note);
    delegate->told.clear();
    chooser->setName("Note");
    EXPECT_FALSE(chooser->selectedBrowser());
    EXPECT_TRUE(chooser->name().isNull());
    EXPECT_EQ(delegate->told, QStringList{QString()});

    // An unsupported control detaches the pop-up all the same.
    QWidget notAPopUp;
    // A plain widget is no pop-up. The old one must be let go rather than kept in use.
    chooser->setPopUpButton(&notAPopUp);
    EXPECT_FALSE(chooser->popUpButton());

    chooser->prepareToBeDeleted();
    // A bin named "Beats" is still in the list, so the empty result shows that the chooser ignores
    // names after its teardown.
    chooser->setName("Beats");
    EXPECT_FALSE(chooser->selectedBrowser());
    EXPECT_FALSE(chooser->delegate());
}
