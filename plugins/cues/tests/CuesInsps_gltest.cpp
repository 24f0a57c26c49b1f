/*
 * Drives the cue list's options inspector and the data source inspector through their controls and
 * checks what reaches a real engine. Inspected builds a host with an engine, puts its options in
 * the shared inspector and refreshes it, so a test can use controls at once and then read the
 * engine. Some tests process events after changing the mode before they look at the fields. Row
 * moves go through mime data: a row is written first and then dropped at an index.
 */
#include "plugins/cues/CVDSInspValsController.h"
#include "plugins/cues/CueValueDataSourceInsp.h"
#include "plugins/cues/CuesPluginOptions.h"
#include "plugins/cues/CuesPluginOptionsInsp.h"
#include "plugins/cues/CuesPluginOptionsInspTables.h"
#include "plugins/cues/models/CueTypes.h"
#include "plugins/cues/models/CuesEngine.h"
#include "ui/controls/additions/TimecodeStrings.h"
#include "ui/controls/views/PLTimecodeField.h"
#include "ui/items/UIItemsSetUp.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMimeData>
#include <gtest/gtest.h>

namespace {

class Host : public CuesOptionsHost {
public:
    std::shared_ptr<CuesEngine> engine;
    explicit Host(const QString& name) : engine(CuesEngine::create(name)) {}
    // The engine is shared and may be held elsewhere, so it is told to prepare for its end here
    // and not left to the release of this pointer.
    ~Host() override { engine->prepareToBeDeleted(); }
    std::shared_ptr<CuesEngine> cuesEngine() const override { return engine; }
};

struct Inspected {
    // Members are initialised in the order they are declared, so this comma expression calls
    // classSetUp() before optionsInspector() runs below. Moving the member under insp would swap
    // the two.
    bool itemsSetUp = (UIItemsSetUp::classSetUp(), true);   // the pop-ups' items, before the panel
    std::shared_ptr<Host> host;
    std::shared_ptr<CuesPluginOptions> options;
    std::shared_ptr<CuesPluginOptionsInspector> insp = CuesPluginOptions::optionsInspector();

    explicit Inspected(const QString& name = QStringLiteral("Cue List Insp"))
        : host(std::make_shared<Host>(name)), options(std::make_shared<CuesPluginOptions>(host))
    {
        options->setInspectedAndInspect(true);
        insp->refresh();
    }
    // Runs before the members are released, so the options leave the inspector while the host and
    // its engine still exist.
    ~Inspected() { options->setInspectedAndInspect(false); }
    std::shared_ptr<CuesEngine> engine() const { return host->engine; }
};

QStringList dataSourceNames(const CuesEngine& e)
{
    QStringList names;
    for (const auto& ds : e.dataSources())
        names.append(ds->cueNodeName());
    return names;
}

} // namespace

TEST(CuesPluginOptionsInsp, TimeFieldsFollowTheModeAndControlsWriteTheEngine)
{
    Inspected i;
    ASSERT_TRUE(i.insp);
    EXPECT_EQ(i.insp->plugin(), i.host);
    // The index of the pop-up item is the engine's mode number: item 3 gives mode 3.
    i.insp->timeSignatureModeButton()->selectItemAtIndex(3, true);   // seconds
    QApplication::processEvents();
    EXPECT_EQ(i.engine()->timeSignatureMode(), 3);
    EXPECT_TRUE(i.insp->displayFPSField()->isHidden());
    EXPECT_TRUE(i.insp->clockDivisionsField()->isHidden());
    EXPECT_TRUE(i.insp->signatureUnitsField()->isHidden());
    i.insp->timeSignatureModeButton()->selectItemAtIndex(1, true);   // beats
    QApplication::processEvents();
    EXPECT_FALSE(i.insp->clockDivisionsField()->isHidden());
    EXPECT_EQ(i.insp->signatureUnitsField()->text(), QStringLiteral("BPM"));

    // Setting the text does not reach the engine by itself here; textFieldUsed() is the step that
    // reads the field it is given and writes the value.
    i.insp->clockDivisionsField()->setStringValue(QStringLiteral("3"));
    i.insp->textFieldUsed(i.insp->clockDivisionsField());
    EXPECT_EQ(i.engine()->clockDivisions(), 3);
    i.insp->clockDivisionsField()->setStringValue(QStringLiteral("lots"));   // no number: kept
    i.insp->textFieldUsed(i.insp->clockDivisionsField());
    EXPECT_EQ(i.engine()->clockDivisions(), 3);

    // The two buttons add up to one mode: both on give 3, and the second click on the RGBA button
    // takes its part away and leaves 2 for HSVA alone.
    i.insp->publishRGBAButton()->click();
    i.insp->publishHSVAButton()->click();
    EXPECT_EQ(i.engine()->colorMode(), 3);
    i.insp->publishRGBAButton()->click();
    EXPECT_EQ(i.engine()->colorMode(), 2);
    i.insp->loopPlaybackButton()->setChecked(false);
    i.insp->checkBoxUsed(i.insp->loopPlaybackButton());
    EXPECT_EQ(i.engine()->loopMode(), 1);
    EXPECT_EQ(CuesPluginOptionsInspector::exportFileNameForPlugin(QString()), QStringLiteral("Mirx Cues Export"));
}

// In SMPTE mode the start time is typed as timecode: digits overwrite in place, Return sets it.
TEST(CuesPluginOptionsInsp, TheStartTimeIsTypedAsTimecodeInSMPTEMode)
{
    Inspected i;
    i.insp->timeSignatureModeButton()->selectItemAtIndex(4, true);
    QApplication::processEvents();
    auto* start = qobject_cast<PLTimecodeField*>(i.insp->startTimeField());
    auto* offset = qobject_cast<PLTimecodeField*>(i.insp->syncOffsetField());
    ASSERT_TRUE(start && offset);
    EXPECT_TRUE(start->timecodeEnabled());
    EXPECT_DOUBLE_EQ(start->fps(), i.engine()->displayFPS());
    EXPECT_FALSE(offset->timecodeEnabled());   // no timecode followed
    EXPECT_TRUE(offset->showsSign());
    ASSERT_TRUE(StringIsFormattedTimecode(start->text())) << start->text().toStdString();

    const auto key = [&](int qtKey, const QString& text) {
        QKeyEvent down(QEvent::KeyPress, qtKey, Qt::NoModifier, text);
        QApplication::sendEvent(start, &down);
    };
    // The text has the form 00:00:00:00 with 11 characters, so the cursor goes to 11 - 5 = 6, the
    // first digit of the seconds. Typing 1 and 2 there makes them 12.
    start->setCursorPosition(start->text().size() - 5);   // the seconds
    key(Qt::Key_1, QStringLiteral("1"));
    key(Qt::Key_2, QStringLiteral("2"));
    key(Qt::Key_X, QStringLiteral("x"));   // refused
    double typed = -1;
    ASSERT_TRUE(SecondsFromTimecodeString(start->text(), false, &typed, i.engine()->displayFPS()));
    // The lower bound is enough, since the hours, minutes and frames come from the start time the
    // engine already had and can only add to the 12 seconds.
    EXPECT_GE(typed, 12.0);
    key(Qt::Key_Return, QStringLiteral("\r"));
    EXPECT_NEAR(i.engine()->startTime(), typed, 1e-9);

    i.insp->timeSignatureModeButton()->selectItemAtIndex(3, true);   // seconds: plain text
    QApplication::processEvents();
    EXPECT_FALSE(start->timecodeEnabled());
}

TEST(CuesPluginOptionsInsp, DataSourcesAreAddedRenamedAndDraggedWithinAndBetweenLists)
{
    Inspected i;
    auto* ds = i.insp->dsController();
    ASSERT_TRUE(ds);
    EXPECT_EQ(dataSourceNames(*i.engine()), QStringList{QStringLiteral("Float 1")});
    ds->plusButtonUsed();
    ds->plusButtonUsed();
    ASSERT_EQ(ds->numberOfRows(), 3);
    ds->setObjectValue(QStringLiteral("a/b"), CuesPluginOptionsInspectorDSController::NameColumn, 1);   // refused
    ds->setObjectValue(QStringLiteral("Dimmer"), CuesPluginOptionsInspectorDSController::NameColumn, 1);
    const QStringList names = dataSourceNames(*i.engine());
    EXPECT_EQ(names.at(1), QStringLiteral("Dimmer"));
    // The type cell takes a position in the type menu, not a CueTypes value. A string source has
    // no interpolation, which its cell reports as -1.
    ds->setObjectValue(4, CuesPluginOptionsInspectorDSController::TypeColumn, 1);   // string
    EXPECT_EQ(i.engine()->dataSources().at(1)->type(), CueTypes::String);
    EXPECT_EQ(ds->objectValue(CuesPluginOptionsInspectorDSController::InterpolationColumn, 1).toInt(), -1);

    // Moved past the last row: to the end. Rows past the end drag nothing.
    std::unique_ptr<QMimeData> first(ds->writeRows({0}));
    ASSERT_TRUE(first);
    EXPECT_EQ(ds->writeRows({7}), nullptr);
    ASSERT_TRUE(ds->acceptDrop(first.get(), 99, false));
    EXPECT_EQ(dataSourceNames(*i.engine()).last(), QStringLiteral("Float 1"));
    // A copy takes the settings under a new name.
    ASSERT_TRUE(ds->acceptDrop(first.get(), 0, true));
    ASSERT_EQ(ds->numberOfRows(), 4);
    // Row 0 was Dimmer, a string source, before this copy went in. The Float type therefore shows
    // that the payload still refers to the dragged source and not to whatever stands at its old
    // row.
    EXPECT_EQ(i.engine()->dataSources().first()->type(), CueTypes::Float);
    EXPECT_NE(dataSourceNames(*i.engine()).first(), QStringLiteral("Float 1"));

    // From another list: every one from the first unknown name on is copied.
    std::unique_ptr<QMimeData> foreign(ds->writeRows({0, 1, 2, 3}));
    ASSERT_TRUE(foreign);
    // The rows have to be written before this line, because the inspector shows the other list
    // from here on. The first list stays alive through i while its sources are copied.
    Inspected other(QStringLiteral("Other Cue List"));   // the one inspector now shows the other list
    auto* otherDS = other.insp->dsController();
    const int before = otherDS->numberOfRows();
    ASSERT_TRUE(otherDS->acceptDrop(foreign.get(), 0, false));
    // The drop asks for a move, yet the list grows: the first dragged name is unknown here, so the
    // sources after it are copied as well.
    EXPECT_GE(otherDS->numberOfRows(), before + 3);
}

TEST(CueValueDataSourceInsp, TheFirstTabShowsRangeOrPossibleValuesAndReordersThem)
{
    Inspected i;
    const auto index = i.engine()->createDataSourceOfType(CueTypes::Index, QStringLiteral("Index"));
    ASSERT_TRUE(index);
    // An index source shows whole numbers, so a minimum of 2.7 appears as "2", cut and not
    // rounded.
    index->setMinVal(2.7);
    CueValueDataSourceInspector::inspectDataSource(index);
    const auto insp = CueValueDataSourceInspector::sharedInstance();
    ASSERT_TRUE(insp);
    ASSERT_EQ(insp->firstDataSource(), index);
    insp->refresh();
    auto* vals = insp->valsController();
    EXPECT_EQ(vals->minTextField()->stringValue(), QStringLiteral("2"));
    EXPECT_TRUE(vals->hasMinButton()->isEnabled());

    const auto event = i.engine()->createDataSourceOfType(CueTypes::Event, QStringLiteral("Event"));
    CueValueDataSourceInspector::inspectDataSource(event);
    insp->refresh();
    EXPECT_FALSE(vals->modeButton()->isEnabled());
    EXPECT_FALSE(vals->hasMinButton()->isEnabled());
    EXPECT_EQ(vals->maxTextField()->stringValue(), QStringLiteral("-"));

    CueValueDataSourceInspector::inspectDataSource(index);
    insp->refresh();
    index->setPossibleVals({1, 2, 3});
    // The arguments are value, column and row, so this writes the second possible value and leaves
    // the list at 1, 0, 3.
    vals->setObjectValue(QStringLiteral("seven"), 0, 1);   // not a number: 0
    EXPECT_EQ(index->possibleVals().at(1).toInt(), 0);
    // The third value above the first goes to the top; the first just above the third stays second.
    std::unique_ptr<QMimeData> third(vals->writeRow(2));
    ASSERT_TRUE(vals->acceptDrop(third.get(), 0));
    EXPECT_EQ(index->possibleVals(), (QVariantList{3, 1, 0}));
    // A drop index names the gap above that row. Row 0 dropped at 1 would land where it already is
    // and is refused; dropped at 2 it lands between 1 and 0, which gives 1, 3, 0.
    std::unique_ptr<QMimeData> top(vals->writeRow(0));
    EXPECT_FALSE(vals->acceptDrop(top.get(), 1));   // dropped above the next row: stays
    ASSERT_TRUE(vals->acceptDrop(top.get(), 2));
    EXPECT_EQ(index->possibleVals(), (QVariantList{1, 3, 0}));
    // A dragged row past the end of the list is ignored.
    std::unique_ptr<QMimeData> past(vals->writeRow(9));
    EXPECT_FALSE(vals->acceptDrop(past.get(), 0));
    EXPECT_EQ(index->possibleVals(), (QVariantList{1, 3, 0}));
    // The inspector is a shared instance that outlasts this test, so it lets go of the data
    // sources before Inspected takes the engine down.
    CueValueDataSourceInspector::uninspectAllDataSources();
}
