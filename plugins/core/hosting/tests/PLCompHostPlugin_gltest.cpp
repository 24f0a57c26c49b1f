/*
 * Checks the three composition-hosting kinds through their common base, mostly by running one test
 * body over a table of kinds. The fixture registers the factories and fills a temporary plugins
 * folder, so plugins can be made directly with create, by name through the plugin list, or from
 * snapshots. The tests follow a plugin from its defaults through naming, restore, field edits and
 * rendering to teardown, and end with the shown panel and its preview button. Tests call
 * prepareToBeDeleted on their plugins because the instance lists outlive a single test.
 */
#include "plugins/core/hosting/PLQCPlugin.h"
#include "plugins/core/hosting/PLTDPlugin.h"
#include "plugins/core/hosting/PLVuoPlugin.h"

#include "analysis/PreviewPopoverButton.h"
#include "app/canvas/Canvas.h"
#include "control/routing/PLTapSend.h"
#include "hosts/InertCompHolder.h"
#include "platform/testing/PLLogCapture.h"
#include "plugins/core/ProjPlugins.h"
#include "render/layers/LayerSeams.h"
#include "plugins/core/models/PLPluginKinds.h"
#include "ui/builder/UIBuilderView.h"
#include "ui/builder/models/UIBuilder.h"
#include "ui/items/UIItemsSetUp.h"
#include "ui/workspace/models/PLUndoManager.h"

#include <QCoreApplication>
#include <QPushButton>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <limits>

// Stands in the global namespace beside QString, where the test library finds it by
// argument-dependent lookup; inside the unnamed namespace below it would not be found.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace {

// One row per kind, holding the values in which the kinds are expected to differ.
struct KindRow {
    const char* className;
    const char* extension;
    const char* initialBaseName;
    double rateWhenMissing;
    const char* missingLine;
    std::function<std::shared_ptr<PLCompHostPlugin>()> make;
};

const QList<KindRow>& kinds()
{
    static const QList<KindRow> rows = {
        {"PLQCPlugin", "qtz", "XXX", 1.0, "\t\tERR: couldn't find path for QC plugin originally found at /gone/Lost.qtz",
         [] { return PLQCPlugin::create(); }},
        {"PLVuoPlugin", "vuo", "XXX", 0.0, "\t\tERR: couldn't find path for Vuo plugin originally found at /gone/Lost.vuo",
         [] { return PLVuoPlugin::create(); }},
        {"PLTDPlugin", "tox", "TouchDesigner Plugin", 0.0,
         "\t\tERR: couldn't find path for TouchDesigner plugin originally found at /gone/Lost.tox", [] { return PLTDPlugin::create(); }},
    };
    return rows;
}

// Gives each test a fresh plugin list over a temporary folder with two composition files.
class CompHostPluginTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        UIItemsSetUp::classSetUp();
        // Any list and factories left by an earlier test go first, so that the registrations below
        // start from an empty table.
        ProjPlugins::_resetForTests();
        PLClearPluginFactoriesForTests();
        PLQCPlugin::classSetUp();
        PLVuoPlugin::classSetUp();
        PLTDPlugin::classSetUp();
        list = ProjPlugins::makeMainInstance();
        list->setUndoManagerForTests(&undo);
        ASSERT_TRUE(dir.isValid());
        // No .tox file is written, so that kind's restores take the missing-file path. The content
        // is arbitrary text, since nothing here runs it.
        for (const char* file : {"Tunnel.qtz", "Tunnel.vuo"}) {
            QFile f(dir.filePath(QString::fromLatin1(file)));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write("composition");
        }
        // The folder has to be set before the scan, which is what makes "Tunnel" known to the
        // list.
        list->setPluginFoldersForTests({dir.path()});
        list->loadPluginsFromDisk();
    }
    void TearDown() override
    {
        // The list was given a bare pointer to the fixture's undo manager, so it is taken back
        // before the fixture is destroyed.
        list->setUndoManagerForTests(nullptr);
        ProjPlugins::_resetForTests();
        PLClearPluginFactoriesForTests();
    }
    QString path(const char* file) const { return dir.filePath(QString::fromLatin1(file)); }

    QTemporaryDir dir;
    PLUndoManager undo;
    // Declared last, so the fixture lets go of the list before undo and dir are destroyed.
    std::shared_ptr<ProjPlugins> list;
};

TEST_F(CompHostPluginTest, ANewPluginHasAnEmptyHolderNoTapAndSaysItCannotRun)
{
    for (const KindRow& k : kinds()) {
        SCOPED_TRACE(k.className);
        const auto p = k.make();
        EXPECT_EQ(p->pluginClassName(), k.className);
        EXPECT_EQ(p->basePluginName(), k.initialBaseName);
        EXPECT_TRUE(p->pluginName().isEmpty()) << "these kinds are named by their file or snapshot";
        EXPECT_EQ(p->renderSize(), QSizeF(320, 240));
        EXPECT_EQ(p->widthField()->stringValue(), "320");
        EXPECT_EQ(p->heightField()->stringValue(), "240");
        EXPECT_EQ(p->rate(), 30.0);
        EXPECT_FALSE(p->fpsField()->isEnabled());
        EXPECT_TRUE(p->fpsField()->isHidden());
        EXPECT_TRUE(p->fpsLabel()->isHidden());
        // The tap is made on the first name, and this plugin has none yet.
        EXPECT_FALSE(p->mainVidOut());
        EXPECT_TRUE(p->inspectButtonVisibility());
        EXPECT_TRUE(p->noticeLabel()->text().contains("is not available on this system")) << p->noticeLabel()->text().toStdString();
        EXPECT_EQ(p->contentView()->findChild<QLabel*>("notAvailableNotice"), p->noticeLabel());
        p->prepareToBeDeleted();
    }
}

TEST_F(CompHostPluginTest, TheRateIsTheCanvasRateHalvedWhileAbove30)
{
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Worked rows: 144 goes to 72, 36 and then 18, while 60 stops at 30 because 30 is not above
    // 30. Infinity would never stop halving, and zero, negative and NaN rates are unusable, so all
    // of these give 30.
    const std::pair<double, double> rows[] = {{60, 30}, {120, 30}, {50, 25}, {144, 18}, {30, 30}, {24, 24},
                                              {inf, 30}, {nan, 30}, {0, 30}, {-60, 30}};
    for (const auto& [nominal, rate] : rows)
        EXPECT_EQ(PLCompHostPlugin::initialRate(nominal), rate) << nominal;
}

TEST_F(CompHostPluginTest, APluginFromAFileIsNamedAfterItAndItsTapFollowsRenames)
{
    // Both Tunnel.qtz and Tunnel.vuo are in the folder; the name without an extension gives the
    // .qtz one.
    const auto first = std::dynamic_pointer_cast<PLCompHostPlugin>(list->createPluginOfClassName("Tunnel"));
    ASSERT_TRUE(first) << "the plugin list makes it from the plugins folder's Tunnel.qtz";
    EXPECT_EQ(first->pluginClassName(), "PLQCPlugin");
    EXPECT_EQ(first->pluginName(), "Tunnel.qtz");
    EXPECT_EQ(first->inertHolder()->filePath(), path("Tunnel.qtz"));
    ASSERT_TRUE(first->mainVidOut());
    EXPECT_EQ(first->mainVidOut()->name(), "Tunnel.qtz-root");
    EXPECT_EQ(PLTapSend::findTapNamed("Tunnel.qtz-root"), first->mainVidOut());

    const auto second = std::dynamic_pointer_cast<PLCompHostPlugin>(list->createPluginOfClassName("Tunnel"));
    ASSERT_TRUE(second);
    // The second plugin from the same file gets a number to stay unique, and its tap name follows.
    EXPECT_EQ(second->pluginName(), "Tunnel.qtz 2");
    EXPECT_EQ(second->mainVidOut()->name(), "Tunnel.qtz 2-root");

    first->setPluginName("Feedback");
    EXPECT_EQ(first->mainVidOut()->name(), "Feedback-root");
    // A rename must also free the old tap name, not just add the new one.
    EXPECT_FALSE(PLTapSend::findTapNamed("Tunnel.qtz-root"));
    second->setPluginName("Feedback");   // the tap name is taken: it keeps its own
    EXPECT_EQ(second->mainVidOut()->name(), "Tunnel.qtz 2-root");

    // An empty name is refused, and a plugin without a name gets no tap.
    const auto unnamed = PLQCPlugin::create();
    unnamed->setPluginName("");
    EXPECT_FALSE(unnamed->mainVidOut());

    // With the extension given, the same folder yields the other file and therefore another kind.
    const auto vuo = std::dynamic_pointer_cast<PLCompHostPlugin>(list->createPluginOfClassName("Tunnel.vuo"));
    ASSERT_TRUE(vuo);
    EXPECT_EQ(vuo->pluginClassName(), "PLVuoPlugin");
    EXPECT_EQ(vuo->mainVidOut()->name(), "Tunnel.vuo-root");
}

TEST_F(CompHostPluginTest, StoredSettingsComeBackUnchanged)
{
    // The refresh button's own snapshot, as a saved project holds it.
    const auto source = PLQCPlugin::create();
    // A frame and a key are set so that the stored button differs from a new one and a lost value
    // would show.
    source->refreshButton()->setGridFrame(QRectF(0, 0, 4, 1));
    source->refreshButton()->setKey("r");
    const QVariantMap refresh = source->refreshButton()->createSnapshot();
    ASSERT_FALSE(refresh.isEmpty());
    const QVariantMap ui{{"Speed", QVariantMap{{"val", 0.25}, {"grdFrm", "{{0, 0}, {8, 2}}"}}}, {"layoutMode", 1}};
    for (const KindRow& k : kinds()) {
        SCOPED_TRACE(k.className);
        // The .tox path exists nowhere, so its fullPath must survive as a kept path; the other two
        // must come back from the holder's loaded file. Comparing with a QByteArray compares the
        // text, not the pointers.
        const QString stored = k.extension == QByteArray("tox") ? QStringLiteral("/gone/Lost.tox") : path(QByteArray("Tunnel.") + k.extension);
        const QVariantMap snap{{"name", QStringLiteral("Stored %1").arg(k.className)}, {"kind", k.className},
                               {"fullPath", stored},      {"uiBuilder", ui},
                               {"wide", 1920},            {"high", 1080},
                               {"fps", 29.5},             {"refresh", refresh},
                               {"RestContent", true}};
        const auto p = k.make();
        p->loadSnapshot(snap);
        const QVariantMap back = p->createSnapshot();
        // Comparing whole values catches rounding too: 29.5 must not become 29 or 30.
        for (const char* key : {"name", "kind", "fullPath", "uiBuilder", "wide", "high", "fps", "refresh"})
            EXPECT_EQ(back.value(key), snap.value(key)) << key;
        EXPECT_EQ(p->renderSize(), QSizeF(1920, 1080));
        EXPECT_EQ(p->widthField()->stringValue(), "1920");
        EXPECT_EQ(p->mainVidOut()->name(), QStringLiteral("Stored %1-root").arg(k.className));
        p->prepareToBeDeleted();
    }
}

TEST_F(CompHostPluginTest, MissingKeysAndFilesFallBack)
{
    for (const KindRow& k : kinds()) {
        SCOPED_TRACE(k.className);
        struct Row {
            QVariantMap extra;
            double rate;
        };
        // "RndInt" is seconds per frame, so 0.05 gives 1 / 0.05 = 20. A zero cannot be inverted
        // and falls back to the kind's own rate, and "fps" wins when both are present.
        const Row rows[] = {
            {{}, k.rateWhenMissing},
            {{{"RndInt", 0.05}}, 20.0},
            {{{"RndInt", 0.0}}, k.rateWhenMissing},   // no seconds per frame
            {{{"RndInt", 0.05}, {"fps", 12.0}}, 12.0},
        };
        for (const Row& row : rows) {
            QVariantMap snap = row.extra;
            snap.insert("name", "Kept");
            snap.insert("RestContent", true);
            snap.insert("fullPath", QStringLiteral("/gone/Lost.%1").arg(k.extension));
            // Capturing starts before the restore, which is when the missing-file line is logged.
            PLLogCapture log;
            const auto p = k.make();
            p->loadSnapshot(snap);
            // The table holds the line with its two leading tabs; they are trimmed before the
            // search.
            EXPECT_TRUE(log.hasLine(QByteArray(k.missingLine).trimmed().constData()));
            EXPECT_EQ(p->pluginName(), "Kept");
            EXPECT_EQ(p->renderSize(), QSizeF(4, 3));
            EXPECT_DOUBLE_EQ(p->rate(), row.rate);
            // The holder stays empty although the next snapshot still has the path, so the plugin
            // itself must be remembering it.
            EXPECT_TRUE(p->inertHolder()->filePath().isEmpty());
            EXPECT_EQ(p->createSnapshot().value("fullPath"), snap.value("fullPath")) << "the stored file stays in the project";
            p->prepareToBeDeleted();
        }
    }
}

TEST_F(CompHostPluginTest, TheFieldsSetSizeAndRateWithinBounds)
{
    const auto p = PLVuoPlugin::create();
    struct Row {
        const char* width;
        const char* height;
        QSizeF size;
    };
    // The bound is asked for at run time because it depends on the graphics system.
    const double max = Canvas::max2DTextureSize();
    // The rows run in order on one plugin, so a refused row expects the 640 x 360 left by the
    // first. Fractions are cut, not rounded: 800.9 gives 800.
    const Row rows[] = {
        {"640", "360", {640, 360}},
        {"0", "100", {640, 360}},      // below 1: refused
        {"abc", "100", {640, 360}},
        {"99999999", "100", {max, 100}},
        {"800.9", "600.2", {800, 600}},
    };
    for (const Row& row : rows) {
        p->widthField()->setStringValue(row.width);
        p->heightField()->setStringValue(row.height);
        // Sending only the width field is enough, because either size field applies both texts.
        p->textFieldUsed(p->widthField());
        EXPECT_EQ(p->renderSize(), row.size) << row.width << " x " << row.height;
        // After a refusal the field must show the size in force again, so "abc" turns back into
        // "640".
        EXPECT_EQ(p->widthField()->stringValue(), QString::number(qint64(row.size.width())));
    }
    p->fpsField()->setStringValue("25.5");
    p->textFieldUsed(p->fpsField());
    EXPECT_EQ(p->rate(), 25.5);
    PLLogCapture log;
    p->fpsField()->setStringValue("fast");
    // Text that is not a number leaves the rate at 25.5 and logs a line.
    p->textFieldUsed(p->fpsField());
    EXPECT_EQ(p->rate(), 25.5);
    EXPECT_TRUE(log.has("couldnt parse string fast, bailing"));
    p->prepareToBeDeleted();
}

TEST_F(CompHostPluginTest, RenderingGivesTheTapNothingAndSkipsDeletedPlugins)
{
    const auto a = PLTDPlugin::create();
    const auto b = PLTDPlugin::create();
    // The file need not exist: the plugin is still named after it, which also gives it a tap.
    a->loadPath("/x/A.tox");
    b->loadPath("/x/B.tox");
    // Expects exactly these two in creation order, so a plugin left listed by an earlier test
    // would fail here.
    EXPECT_EQ(PLTDPlugin::instances().lockCreateArrayCopyFromObjects(), (QList<std::shared_ptr<PLCompHostPlugin>>{a, b}));
    PLTDPlugin::renderAllTDPlugins();
    EXPECT_FALSE(a->mainVidOut()->allocAndSafelyGetBuffer());

    // Held here so that the tap's deleted flag can still be read after the plugin's teardown.
    const auto tap = b->mainVidOut();
    b->prepareToBeDeleted();
    EXPECT_EQ(PLTDPlugin::instances().lockCreateArrayCopyFromObjects(), (QList<std::shared_ptr<PLCompHostPlugin>>{a}));
    EXPECT_TRUE(tap->deleted());
    EXPECT_TRUE(b->createSnapshot().isEmpty());
    EXPECT_TRUE(b->inertHolder()->deleted());
    b->loadPath("/x/C.tox");
    EXPECT_EQ(b->pluginName(), "B.tox") << "a deleted plugin ignores a file";
    // Renders once more with one plugin torn down, to show that the pass copes with the shorter
    // list.
    PLTDPlugin::renderAllTDPlugins();
    a->prepareToBeDeleted();
}

TEST_F(CompHostPluginTest, KindsDifferInNamingOnRestoreAndTheirBuilderFollowsInspection)
{
    struct Row {
        std::function<std::shared_ptr<PLCompHostPlugin>()> make;
        const char* file;
        const char* baseAfterRestore;
    };
    const Row rows[] = {
        {[] { return PLQCPlugin::create(); }, "Tunnel.qtz", "Tunnel.qtz"},   // found by "Tunnel", renamed after the file
        {[] { return PLVuoPlugin::create(); }, "Tunnel.vuo", "XXX"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.file);
        const auto p = row.make();
        // The stored folder does not exist here; only the file name matches, so the restore has to
        // find the file in the temporary folder.
        p->loadSnapshot({{"name", "Restored"}, {"RestContent", true}, {"fullPath", QStringLiteral("/elsewhere/%1").arg(row.file)},
                         {"uiBuilder", QVariantMap{{"a", QVariantMap{{"val", 1}}}}}});
        EXPECT_EQ(p->inertHolder()->filePath(), path(row.file)) << "found again in the plugins folder";
        // The next snapshot stores the place where the file was found, not the old path.
        EXPECT_EQ(p->createSnapshot().value("fullPath"), path(row.file));
        EXPECT_EQ(p->basePluginName(), row.baseAfterRestore);
        EXPECT_EQ(p->inertHolder()->createUISnapshot(), (QVariantMap{{"a", QVariantMap{{"val", 1}}}}));
        EXPECT_EQ(p->inertHolder()->uiItemDescription(), p->uiItemDescription()) << "the holder labels its items alike";

        const auto builder = p->inertHolder()->uiBuilder();
        p->setInspected(true);
        EXPECT_TRUE(builder->inspected());
        p->setInspected(false);
        EXPECT_FALSE(builder->inspected());

        // Without content restore only the base applies.
        p->setRestoreContent(false);
        p->loadSnapshot({{"name", "Other"}, {"wide", 10}, {"high", 10}});
        EXPECT_EQ(p->pluginName(), "Other");
        EXPECT_EQ(p->renderSize(), QSizeF(4, 3));

        p->prepareToBeDeleted();
        p->loadSnapshot({{"name", "Late"}, {"RestContent", true}});
        EXPECT_EQ(p->pluginName(), "Other") << "a deleted plugin ignores a snapshot";
    }
}

} // namespace

TEST_F(CompHostPluginTest, AShownPanelResizedLetsItsBuilderViewKeepItsOwnSize)
{
    // The builder view sizes itself to its items; a scroll area that also sized it answered each
    // of its resizes with another, until the stack ran out.
    for (const KindRow& k : kinds()) {
        SCOPED_TRACE(k.className);
        const auto p = k.make();
        QWidget* view = p->contentView();
        auto* builderView = view->findChild<UIBuilderView*>();
        ASSERT_TRUE(builderView);
        view->resize(400, 300);
        view->show();
        // The sizes grow both sides, then narrow and heighten, then widen and flatten, so each
        // direction of resizing is tried.
        for (const QSize size : {QSize(420, 320), QSize(300, 520), QSize(640, 200)}) {
            view->resize(size);
            // Delivers the pending layout and resize events now, so that an endless exchange of
            // resizes would show inside this loop.
            QCoreApplication::processEvents();
        }
        EXPECT_LE(builderView->width(), view->width());
        view->hide();
        p->prepareToBeDeleted();
    }
}

TEST_F(CompHostPluginTest, TheEyeShowsOnePictureAndOpensAPreviewOfTheOutputTap)
{
    QStringList asked;
    // This hook is shared beyond the test and the lambda refers to the local list, so it must be
    // replaced before the test returns.
    LayerSeams::openPreviewForLayerNamed.set([&](const QString& name) { asked.append(name); });
    const auto p = PLTDPlugin::create();
    p->loadPath("/x/Eye.tox");
    QWidget* view = p->contentView();
    ASSERT_TRUE(view);
    view->show();
    auto* eye = view->findChild<PreviewPopoverButton*>("previewPopoverButton");
    ASSERT_TRUE(eye);
    eye->buttonClicked();
    ASSERT_TRUE(eye->popoverOpen());
    // Rendering while the popover is open pushes an output first, so the single-picture check
    // below covers the state after a push.
    PLTDPlugin::renderAllTDPlugins();   // pushes its (empty) output
    EXPECT_FALSE(eye->twoPreviews()) << "a composition gives one picture";
    ASSERT_TRUE(eye->openInPreviewButton(0));
    EXPECT_TRUE(eye->openInPreviewButton(0)->isVisible());
    eye->openInPreviewClicked(0);
    // The preview is asked for by the tap's name, here "Eye.tox-root", not by the plugin's name.
    EXPECT_EQ(asked, QStringList{p->mainVidOut()->name()});
    EXPECT_FALSE(eye->popoverOpen());
    p->prepareToBeDeleted();
    // Puts in a hook that does nothing, since the one above refers to a local about to go out of
    // scope.
    LayerSeams::openPreviewForLayerNamed.set([](const QString&) {});
}
