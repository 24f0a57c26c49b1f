// "Step Sequencer Controls" and "Step Sequencer Track" on a real sequencer's controller: the
// tracks tab's rows, edits and selection, the steps tab's count and receivers, the options.
#include "control/routing/BoolNodeReceiver.h"
#include "platform/osc/OSCAddressSpace.h"
#include "plugins/sequencing/StepSequencerCIOptionsController.h"
#include "plugins/sequencing/StepSequencerCIStepsController.h"
#include "plugins/sequencing/StepSequencerCITracksController.h"
#include "plugins/sequencing/StepSequencerControllerInsp.h"
#include "plugins/sequencing/StepSequencerTrackInsp.h"
#include "plugins/sequencing/models/StepSequencerController.h"
#include "plugins/sequencing/models/StepSequencerEngine.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QTabWidget>
#include <QTableWidget>

namespace {

// Puts a real engine behind the shared inspector, one engine per test. The inspector is a shared
// instance that outlives the fixture, so the constructor binds it to this engine's controller and
// the destructor lets that target go again.
struct Fixture {
    StepSequencerEngine::Ptr engine;
    std::shared_ptr<StepSequencerControllerInspTarget> target;
    std::shared_ptr<StepSequencerControllerInsp> insp;

    Fixture()
    {
        StepSequencerControllerInsp::classSetUp();
        StepSequencerTrackInsp::classSetUp();
        StepSequencerEngineSettings s;
        s.randomSeed = 1;
        // An address space of its own keeps this engine's nodes apart from the main address space.
        s.addressSpace = OSCAddressSpace::createWithName();
        engine = StepSequencerEngine::create(QStringLiteral("Seq"), s);
        // The empty weak pointer means there is no plugin behind the target; the inspector has to
        // work from the controller alone.
        target = std::make_shared<StepSequencerControllerInspTarget>(std::weak_ptr<StepSequencer>(), engine->sequencerController());
        insp = StepSequencerControllerInsp::sharedInstance();
        StepSequencerControllerInsp::inspectThisObject(target);
        // The shared inspector can still stand on the tab an earlier test chose, so the starting
        // tab is set here before the refresh.
        insp->tabView()->setCurrentIndex(StepSequencerControllerInsp::TracksTab);
        insp->refresh();
    }
    ~Fixture()
    {
        // Uninspecting comes first, so that the shared inspector has let go of the target before
        // the engine behind it is prepared for deletion.
        StepSequencerControllerInsp::uninspectThisObject(target);
        engine->prepareToBeDeleted();
    }
    StepSequencerController& c() { return *engine->sequencerController(); }
    QTableWidget& tracks() { return *insp->trackController()->tableView(); }
    void editCell(int row, int column, const QString& text)
    {
        // The cell must already have an item: item() gives null for an empty cell.
        tracks().item(row, column)->setText(text);   // cellChanged, as a typed edit
    }
};

} // namespace

TEST(StepSequencerInsps, TheTracksTabShowsEditsAndSelectsTheTracks)
{
    Fixture f;
    // The engine starts with one track, so this makes the second of the two rows expected below.
    f.c().addTrackOfType(StepSequencerTypes::Number);
    f.c().setViewedTrack(-1);
    // The track was added on the controller and not through the table, so the tables are marked as
    // stale before the refresh.
    f.insp->setTablesNeedRefresh(true);
    f.insp->refresh();
    ASSERT_TRUE(f.c().inspected());
    // An assertion, because the item() calls below would dereference null if a row were missing.
    ASSERT_EQ(f.tracks().rowCount(), 2);
    EXPECT_EQ(f.tracks().item(0, 0)->text(), QStringLiteral("Track 1"));
    EXPECT_EQ(f.tracks().item(1, 0)->text(), QStringLiteral("Track 2"));
    // All tracks shown: no row selected, no track inspected.
    EXPECT_TRUE(f.tracks().selectionModel()->selectedRows().isEmpty());
    EXPECT_FALSE(StepSequencerTrackInsp::sharedInstance()->track());

    // Selecting a row inspects its track and shows it alone.
    f.tracks().selectRow(1);
    EXPECT_EQ(StepSequencerTrackInsp::sharedInstance()->track(), f.c().trackAtIndex(1));
    EXPECT_TRUE(f.c().trackAtIndex(1)->inspected());

    // A name with a slash is refused; a taken one gets the next free number.
    f.editCell(1, StepSequencerCITracksController::NodeNameColumn, QStringLiteral("A/B"));
    EXPECT_EQ(f.c().trackAtIndex(1)->nodeName(), QStringLiteral("Track 2"));
    f.editCell(1, StepSequencerCITracksController::NodeNameColumn, QStringLiteral("Track 1"));
    // The number goes after the whole typed name: "Track 1" is held by row 0, so row 1 becomes
    // "Track 1 1".
    EXPECT_EQ(f.c().trackAtIndex(1)->nodeName(), QStringLiteral("Track 1 1"));
    f.editCell(0, StepSequencerCITracksController::NumberOfRowsColumn, QStringLiteral("7"));
    EXPECT_EQ(f.c().trackAtIndex(0)->numberOfRows(), 7);
    f.editCell(0, StepSequencerCITracksController::FadeTimeColumn, QStringLiteral("1.5"));
    // A fade time above 1 is cut to 1, so 1.5 is stored as exactly 1.0.
    EXPECT_EQ(f.c().trackAtIndex(0)->fadeTime(), 1.0);
    // The type column: entry 0 is Number; a String track shows no entry.
    f.insp->trackController()->typeChosen(0, 0);
    EXPECT_EQ(f.c().trackAtIndex(0)->trackType(), StepSequencerTypes::Number);
    // The type is switched on the track itself, so the table has to be refreshed before its combo
    // box can follow.
    f.c().trackAtIndex(1)->switchToTrackType(StepSequencerTypes::String);
    f.insp->trackController()->refresh();
    // -1 is Qt's index for a combo box with nothing chosen. The cast is unchecked and relies on
    // column 1 holding a combo box.
    EXPECT_EQ(static_cast<QComboBox*>(f.tracks().cellWidget(1, 1))->currentIndex(), -1);

    // Duplicate makes a track of the same type and steps under a free name; delete takes it off.
    f.tracks().selectRow(0);
    // Works on the selected rows, hence the selectRow before it. The copy lands at the end, at
    // index 2.
    f.insp->trackController()->duplicateSelectedTracks();
    ASSERT_EQ(f.c().trackCount(), 3);
    EXPECT_EQ(f.c().trackAtIndex(2)->trackType(), StepSequencerTypes::Number);
    // Just the "steps" entry is compared, since the two snapshots differ in the track's name.
    EXPECT_EQ(f.c().trackAtIndex(2)->createSnapshot().value(QStringLiteral("steps")),
              f.c().trackAtIndex(0)->createSnapshot().value(QStringLiteral("steps")));
    EXPECT_NE(f.c().trackAtIndex(2)->nodeName(), f.c().trackAtIndex(0)->nodeName());
    f.tracks().selectRow(2);
    f.insp->trackController()->deleteSelectedTracks();
    EXPECT_EQ(f.c().trackCount(), 2);

    // The steps tab lets the track go.
    f.insp->tabView()->setCurrentIndex(StepSequencerControllerInsp::StepsTab);
    EXPECT_FALSE(StepSequencerTrackInsp::sharedInstance()->track());
}

TEST(StepSequencerInsps, TheStepsTabSetsTheCountAndTheJumpReceiversAndTheOptionsTheColourNodes)
{
    Fixture f;
    f.insp->tabView()->setCurrentIndex(StepSequencerControllerInsp::StepsTab);
    StepSequencerCIStepsController& steps = *f.insp->stepController();
    EXPECT_EQ(steps.numberOfStepsField()->text(), QStringLiteral("8"));
    EXPECT_EQ(steps.receivers().table()->rowCount(), 8);
    // Zero, a negative number and text that is no number must all leave the count at 8.
    for (const char* typed : {"0", "-3", "x"}) {
        steps.numberOfStepsField()->setText(QString::fromLatin1(typed));
        // Setting a line edit's text from code does not emit editingFinished, so the handler is
        // called directly.
        steps.numberOfStepsFieldUsed();
        EXPECT_EQ(f.c().numberOfSteps(), 8) << typed;
    }
    steps.numberOfStepsField()->setText(QStringLiteral("12"));
    steps.numberOfStepsFieldUsed();
    EXPECT_EQ(f.c().numberOfSteps(), 12);
    EXPECT_EQ(steps.receivers().table()->rowCount(), 12);
    // Rows count from 0 and their labels from 1, so row 11 reads "12".
    EXPECT_EQ(steps.receivers().table()->item(11, 0)->text(), QStringLiteral("12"));
    // A typed source binds and enables the step's receiver; the clearing item lets it go.
    for (const auto& space : {f.c().addressSpace(), OSCAddressSpace::mainAddressSpace()})
        space->findNodeForAddress(QStringLiteral("/e2e/jump"), true);
    steps.receivers().table()->item(3, 1)->setText(QStringLiteral("/e2e/jump"));
    // The list is a copy but its receivers are shared, so r shows what later edits in the table do
    // to row 3.
    const auto r = f.c().stepReceiversCopy().at(3);
    EXPECT_EQ(r->srcString(), QStringLiteral("/e2e/jump"));
    EXPECT_TRUE(r->enabled());
    // An empty address stands for the clearing item: the receiver is disabled and its source goes
    // back to the placeholder text.
    steps.receivers().oscNodeChosen(3, QString());
    EXPECT_FALSE(r->enabled());
    EXPECT_EQ(r->srcString(), QStringLiteral("/<No Src Chosen>"));

    f.insp->tabView()->setCurrentIndex(StepSequencerControllerInsp::OptionsTab);
    StepSequencerCIOptionsController& options = *f.insp->optionsController();
    options.publishRGBAButton()->setChecked(true);
    options.publishHSVAButton()->setChecked(true);
    // One call takes in both boxes; with both ticked the mode is 3.
    options.publishButtonUsed();
    EXPECT_EQ(f.c().defaultColorMode(), 3);
    const auto colour = f.c().addTrackOfType(StepSequencerTypes::Color);
    ASSERT_TRUE(colour);
    // RGBA and HSVA have eight components between them but share A, which leaves seven names. The
    // mode is set before the track is added because a new track takes the controller's default.
    EXPECT_EQ(colour->colorComponentNodeNames().size(), 7);
    options.drawModeButton()->setChecked(true);
    options.drawModeButtonUsed();
    EXPECT_TRUE(f.c().drawMode());
}
