/*
 * Tests the cue outline from its model cells to mouse, keyboard and drag handling. Most tests pair
 * a controller with FakeList, a host that keeps cues in a plain list and records requests; the
 * later ones use EngineOutline, where the same controller works on a real engine. A test adds
 * cues, reloads the outline so the model has rows for them, then reads roles or writes through
 * setData() and checks the cue objects. Model indexes are looked up again from the cue when
 * needed, since a reload can rebuild the rows.
 */
#include "plugins/cues/CuesOutlineCells.h"
#include "plugins/cues/CuesOutlineController.h"
#include "plugins/cues/CuesOutlineEngineHost.h"
#include "plugins/cues/models/CuesEngine.h"
#include "plugins/cues/models/CueTypes.h"
#include "plugins/cues/models/CueValue.h"
#include "ui/controls/views/PLTimecodeFieldCell.h"
#include "ui/controls/views/TextFieldsTestSupport.h"

#include "media/library/PLFile.h"

#include <QAction>
#include <QApplication>
#include <QColorDialog>
#include <QImage>
#include <QTemporaryDir>
#include <QThread>
#include <QHash>
#include <QKeyEvent>
#include <QLineEdit>
#include <QStyleOptionViewItem>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPointer>
#include <gtest/gtest.h>

#include <algorithm>

namespace {

using CuePtr = std::shared_ptr<CueValue>;

// A cue list without an engine: its cues sorted by time, targets "None", "Float 1", "Layer 1".
class FakeList : public CuesOutlineHost {
public:
    QList<CuePtr> cues;
    CuesOutlineRules::TimeBase base{CuesOutlineRules::SecondsMode, 4, 4, 30.0};
    QHash<QString, double> durations;
    // Used for comparison by address only and not owned; the cue it points to is kept alive by the
    // list or the test.
    const CueValue* current = nullptr;
    // Shift requests are recorded with their delta and not carried out, so the cues keep their
    // times and a test can check the exact step asked for.
    QList<std::pair<QList<CuePtr>, double>> shifts;

    QString pluginName() const override { return QStringLiteral("Cue List"); }
    QList<CuePtr> sortedFilteredCues() const override { return cues; }
    QList<CuePtr> cuesArray() const override { return cues; }
    std::shared_ptr<CueValueDataSource> findDataSourceWithName(const QString&) const override { return nullptr; }
    QList<TargetItem> targetsMenu() const override
    {
        // The number in each entry is the cue type, while the target cell works with positions in
        // this list: "Float 1" is position 1 with type 2, "Layer 1" is position 2 with type 64.
        return {{0, QStringLiteral("None")}, {2, QStringLiteral("Float 1")}, {64, QStringLiteral("Layer 1")}};
    }
    bool isCurrentCue(const CueValue* cue) const override { return cue == current; }
    double currentCueStartTime() const override { return -1; }
    CuesOutlineRules::TimeBase timeBase() const override { return base; }
    std::optional<double> mediaDurationAtPath(const QString& path) const override
    {
        // An unknown path gives no value, which is different from a stored length of 0.0; the
        // tests use both.
        return durations.contains(path) ? std::optional<double>(durations.value(path)) : std::nullopt;
    }
    void resortAndFilterCuesArray() override
    {
        // The sort must be stable: a cue appended at a time that is already taken stays behind the
        // older one, and tests pick new cues by that position.
        std::stable_sort(cues.begin(), cues.end(), [](const CuePtr& a, const CuePtr& b) { return a->startTime() < b->startTime(); });
    }
    void validateCueValues() override {}
    void appendCues(const QList<CuePtr>& added) override { cues.append(added); }
    void removeTopLevelCues(const QList<CuePtr>& removed) override
    {
        for (const CuePtr& cue : removed)
            cues.removeAll(cue);
    }
    void insertCuesAtTime(const QList<CuePtr>& moved, double time, int) override
    {
        if (moved.isEmpty())
            return;
        // The first cue decides the offset and all moved cues shift by it, so their spacing stays.
        // Moving a cue from 5 to 8 gives d = -3 and 5 + 3 = 8. A negative time counts as 0, and an
        // empty list returns earlier because there is no first cue.
        const double d = moved.first()->startTime() - std::max(0.0, time);
        for (const CuePtr& cue : moved)
            cue->setStartTime(cue->startTime() - d);
    }
    CuePtr createCueAtStartTime(double time) override { return CueValue::createAtStartTime(time); }
    void shiftCuesByTime(const QList<CuePtr>& shifted, double delta) override { shifts.append({shifted, delta}); }

    CuePtr add(double time, std::int64_t type, const QString& target = QString())
    {
        CuePtr cue = CueValue::createAtStartTime(time);
        cue->setType(type);
        // Only a null string leaves the cue's target name as it was created; an empty string that
        // is not null would be set.
        if (!target.isNull())
            cue->setTargetName(target);
        cues.append(cue);
        resortAndFilterCuesArray();
        return cue;
    }
    QList<double> times() const
    {
        QList<double> out;
        for (const CuePtr& cue : cues)
            out.append(cue->startTime());
        return out;
    }
};

struct Outline {
    // The controller is built from the list, so the list has to be declared first; it is then also
    // destroyed after the controller.
    FakeList list;
    CuesOutlineController controller{list};

    QAbstractItemModel* model() const { return controller.view()->model(); }
    QModelIndex cell(const CuePtr& cue, int column) const { return controller.indexOfCue(cue.get(), column); }
    void reload()
    {
        controller.reloadOutline();
        QApplication::processEvents();
    }
};

} // namespace

TEST(CuesOutline, EveryKindGetsItsCellAndValue)
{
    Outline o;
    const CuePtr f = o.list.add(0, CueTypes::Float, QStringLiteral("Float 1"));
    f->setNumberValue(0.25f);
    const CuePtr b = o.list.add(1, CueTypes::Bool, QStringLiteral("Bool 1"));
    b->setNumberValue(1);
    const CuePtr c = o.list.add(2, CueTypes::Color, QStringLiteral("Color 1"));
    const CuePtr s = o.list.add(3, CueTypes::String, QStringLiteral("String 1"));
    const CuePtr m = o.list.add(4, CueTypes::Media, QStringLiteral("Layer 1"));
    const CuePtr e = o.list.add(5, CueTypes::Event, QStringLiteral("Event 1"));
    const CuePtr i = o.list.add(6, CueTypes::Index, QStringLiteral("Index 1"));
    i->setNumberValue(3);
    const CuePtr g = o.list.add(7, CueTypes::Group);
    const CuePtr sub = CueValue::createAtStartTime(7);
    sub->setType(CueTypes::Float);
    g->insertSubCue(sub);
    o.reload();

    // An invalid QVariant as value means that the displayed text is not compared, as for the
    // colour cue. The QString() of the media cue is different: it makes a valid QVariant, so that
    // cell is checked to show empty text.
    struct Case { CuePtr cue; int cell; QVariant value; bool editable; };
    for (const Case& k : {Case{f, CuesOutlineCells::TextCell, 0.25f, true}, Case{b, CuesOutlineCells::CheckCell, 1, true},
                          Case{c, CuesOutlineCells::ColorWellCell, QVariant(), false}, Case{s, CuesOutlineCells::TextCell, QString(""), true},
                          Case{m, CuesOutlineCells::TextCell, QString(), false}, Case{e, CuesOutlineCells::TextCell, QStringLiteral("-"), false},
                          Case{i, CuesOutlineCells::TextCell, 3, true}}) {
        const QModelIndex v = o.cell(k.cue, CuesOutlineController::ValueColumn);
        ASSERT_TRUE(v.isValid()) << k.cue->type();
        EXPECT_EQ(v.data(CuesOutlineCells::CellRole).toInt(), k.cell) << k.cue->type();
        if (k.value.isValid()) {
            EXPECT_EQ(v.data(Qt::DisplayRole).toString(), k.value.toString()) << k.cue->type();
        }
        EXPECT_EQ(bool(o.model()->flags(v) & Qt::ItemIsEditable), k.editable) << k.cue->type();
        // Qt's default delegate picks the editor from the type of the edit value, so a number
        // returned here would open a spin box although the text looks the same.
        if (k.cell == CuesOutlineCells::TextCell && k.editable) {   // edited in a line, never a spin box
            EXPECT_EQ(v.data(Qt::EditRole).typeId(), QMetaType::QString) << k.cue->type();
        }
    }
    EXPECT_EQ(o.cell(s, CuesOutlineController::ValueColumn).data(CuesOutlineCells::PlaceholderRole).toString(), QStringLiteral("Text"));
    EXPECT_EQ(o.cell(m, CuesOutlineController::ValueColumn).data(CuesOutlineCells::PlaceholderRole).toString(), QStringLiteral("Media Name"));

    // A group: its count in the target column, its sub-cue below it with its time as placeholder.
    EXPECT_EQ(o.cell(g, CuesOutlineController::TargetNameColumn).data().toString(), QStringLiteral("1 Cue"));
    // The sub-cue's time is given as placeholder only: the display value must be invalid, or the
    // cell would show it like a time of its own.
    const QModelIndex subTime = o.cell(sub, CuesOutlineController::TimeColumn);
    ASSERT_TRUE(subTime.isValid());
    EXPECT_EQ(subTime.parent(), o.cell(g, 0));
    EXPECT_FALSE(subTime.data().isValid());
    EXPECT_EQ(subTime.data(CuesOutlineCells::PlaceholderRole).toString(), QStringLiteral("7.00"));
    EXPECT_EQ(o.cell(sub, CuesOutlineController::ButtonColumn).data(CuesOutlineCells::CellRole).toInt(), CuesOutlineCells::TextCell);
    EXPECT_EQ(o.cell(g, CuesOutlineController::ButtonColumn).data(CuesOutlineCells::CellRole).toInt(), CuesOutlineCells::JumpButtonCell);
    // The target column shows the menu item of kind and name; an unknown target -1.
    EXPECT_EQ(o.cell(f, CuesOutlineController::TargetNameColumn).data(Qt::EditRole).toInt(), 1);
    // FakeList offers no target called "Bool 1", so there is no menu position to report.
    EXPECT_EQ(o.cell(b, CuesOutlineController::TargetNameColumn).data(Qt::EditRole).toInt(), -1);
    // The current cue's time cell is framed.
    o.list.current = f.get();
    EXPECT_TRUE(o.cell(f, CuesOutlineController::TimeColumn).data(CuesOutlineCells::BorderedRole).toBool());
    EXPECT_FALSE(o.cell(b, CuesOutlineController::TimeColumn).data(CuesOutlineCells::BorderedRole).toBool());
}

// In SMPTE mode the time column holds seconds, which the timecode cell shows and types as
// timecode at the list's rate; a reload commits typed text and leaves an untouched edit alone.
TEST(CuesOutline, TheTimeCellTypesAndNudgesTimecodeInSMPTEMode)
{
    Outline o;
    o.list.base = {CuesOutlineRules::SMPTEMode, 4, 4, 25.0};
    const CuePtr cue = o.list.add(61.5, CueTypes::Float, QStringLiteral("Float 1"));
    // At 25 frames a second 0.51 s is 12.75 frames, so this time lies between two frames and shows
    // as frame 13, which is 70.52. The difference reveals later whether an edit was written back.
    const CuePtr offFrame = o.list.add(70.51, CueTypes::Float, QStringLiteral("Float 1"));
    o.reload();
    PLTimecodeFieldCell* cell = o.controller.cells()->timeCell();
    ASSERT_NE(cell->timecodeFormatter(), nullptr);
    EXPECT_DOUBLE_EQ(cell->fps(), 25.0);
    const QModelIndex time = o.cell(cue, CuesOutlineController::TimeColumn);
    EXPECT_EQ(time.data(CuesOutlineCells::CellRole).toInt(), CuesOutlineCells::TimecodeCell);
    EXPECT_DOUBLE_EQ(time.data(Qt::EditRole).toDouble(), 61.5);
    // Half a second is 12.5 frames at this rate and is shown rounded up, as frame 13.
    EXPECT_EQ(o.controller.cells()->editingText(time), QStringLiteral("00:01:01:13"));

    PLNSCuesOutlineView* view = o.controller.view();
    view->resize(600, 300);
    ASSERT_TRUE(showActive(*view));
    QLineEdit* editor = nullptr;
    // Opens the time cell and waits until a line edit has the focus. The condition also assigns
    // editor, and it has to be set anew on each opening because the previous widget is gone once
    // its edit has closed.
    auto open = [&](const CuePtr& c) {
        view->editColumn(CuesOutlineController::TimeColumn, o.cell(c, 0));
        return waitUntil([&] { return (editor = qobject_cast<QLineEdit*>(QApplication::focusWidget())); });
    };
    auto closed = [&] { return waitUntil([&] { return !qobject_cast<QLineEdit*>(QApplication::focusWidget()); }); };
    // Keys go to whatever widget has the focus, so they reach the editor only after open() has
    // succeeded.
    const auto key = [&](int qtKey, const QString& text = QString()) {
        QKeyEvent down(QEvent::KeyPress, qtKey, Qt::NoModifier, text);
        QApplication::sendEvent(QApplication::focusWidget(), &down);
    };
    ASSERT_TRUE(open(cue));
    EXPECT_EQ(editor->text(), QStringLiteral("00:01:01:13"));
    editor->setCursorPosition(3);
    key(Qt::Key_2, QStringLiteral("2"));   // overwrites the minutes' first digit
    EXPECT_EQ(editor->text(), QStringLiteral("00:21:01:13"));
    // Position 10 is the last digit of the frames, so the Up key counts frames there: 13 becomes
    // 14.
    editor->setCursorPosition(10);
    key(Qt::Key_Up);   // one frame
    EXPECT_EQ(editor->text(), QStringLiteral("00:21:01:14"));
    key(Qt::Key_A, QStringLiteral("a"));   // refused
    EXPECT_EQ(editor->text(), QStringLiteral("00:21:01:14"));
    key(Qt::Key_Return);
    ASSERT_TRUE(closed());
    // 00:21:01:14 is 21 * 60 + 1 = 1261 seconds plus 14 of 25 frames, 1261.56 in all.
    EXPECT_NEAR(cue->startTime(), 21 * 60 + 1 + 14.0 / 25, 1e-4);

    // Untouched, a reload closes the edit and the time between frames stays as it was.
    ASSERT_TRUE(open(offFrame));
    o.reload();
    ASSERT_TRUE(closed());
    // Writing the shown text back would have given 70.52, so the exact 70.51 proves that the
    // untouched edit was closed without a commit.
    EXPECT_DOUBLE_EQ(offFrame->startTime(), 70.51);
    // Typed, the reload commits it.
    ASSERT_TRUE(open(offFrame));
    // Position 0 is the tens digit of the hours, so typing 1 makes them 10, which is 36000
    // seconds. The rest of the text is committed as shown, frame 13 included.
    editor->setCursorPosition(0);
    key(Qt::Key_1, QStringLiteral("1"));
    o.reload();
    ASSERT_TRUE(closed());
    EXPECT_NEAR(offFrame->startTime(), 36000 + 70 + 13.0 / 25, 1e-4);   // shown at its nearest frame

    // Out of SMPTE mode the cell is the plain text cell again, at the list's new rate.
    o.list.base = {CuesOutlineRules::SecondsMode, 4, 4, 30.0};
    o.reload();
    EXPECT_EQ(cell->timecodeFormatter(), nullptr);
    EXPECT_DOUBLE_EQ(cell->fps(), 30.0);
    EXPECT_EQ(o.cell(offFrame, CuesOutlineController::TimeColumn).data().toString(), QStringLiteral("36070.52"));
}

TEST(CuesOutline, TimeEditsCommitInTheModeTheyBeganIn)
{
    Outline o;
    o.list.base = {CuesOutlineRules::BeatsMode, 4, 4, 30.0};
    const CuePtr cue = o.list.add(0.5, CueTypes::Float, QStringLiteral("Float 1"));
    o.reload();
    EXPECT_EQ(o.cell(cue, CuesOutlineController::TimeColumn).data().toString(), QStringLiteral("3.00"));

    // The call that announces the edit has to come before setData(), as it does when a user opens
    // the cell; the mode in force at this moment is the one the typed text belongs to. The 5 is
    // read in beats: (5 - 1) / 4 = 1.0.
    o.controller.outlineViewWillEditTableColumn(o.controller.view(), CuesOutlineController::TimeColumn, o.cell(cue, 0));
    o.model()->setData(o.cell(cue, CuesOutlineController::TimeColumn), QStringLiteral("5"), Qt::EditRole);
    EXPECT_DOUBLE_EQ(cue->startTime(), 1.0);

    o.controller.outlineViewWillEditTableColumn(o.controller.view(), CuesOutlineController::TimeColumn, o.cell(cue, 0));
    o.list.base.mode = CuesOutlineRules::SecondsMode;   // changed while the cell was open
    // The text typed under the old mode is dropped: the time becomes neither 9 seconds nor (9 - 1)
    // / 4 = 2, the value of beat 9.
    o.model()->setData(o.cell(cue, CuesOutlineController::TimeColumn), QStringLiteral("9"), Qt::EditRole);
    EXPECT_DOUBLE_EQ(cue->startTime(), 1.0);

    // A locked cue refuses the new name, but its lock cell must still accept an edit, or it could
    // never be unlocked from the outline.
    cue->setLocked(true);
    o.model()->setData(o.cell(cue, CuesOutlineController::NameColumn), QStringLiteral("Renamed"), Qt::EditRole);
    EXPECT_TRUE(cue->cueName().isEmpty());
    o.model()->setData(o.cell(cue, CuesOutlineController::LockColumn), 0, Qt::EditRole);   // unlocking is allowed
    EXPECT_FALSE(cue->locked());
}

TEST(CuesOutline, RetargetingChangesTheSelectedCuesThatSharedTheTarget)
{
    Outline o;
    const CuePtr a = o.list.add(0, CueTypes::Float, QStringLiteral("Float 1"));
    const CuePtr b = o.list.add(1, CueTypes::Float, QStringLiteral("Float 1"));
    const CuePtr c = o.list.add(2, CueTypes::Float, QStringLiteral("Float 2"));
    o.reload();
    auto* selection = o.controller.view()->selectionModel();
    for (const CuePtr& cue : {a, b, c})
        selection->select(o.cell(cue, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    // The edit goes to one row but reaches the selected cues whose target was the same as that
    // row's before the change. So b follows a, type included, while c is selected too and keeps
    // "Float 2".
    o.model()->setData(o.cell(a, CuesOutlineController::TargetNameColumn), 2, Qt::EditRole);   // "Layer 1"
    EXPECT_EQ(a->targetName(), QStringLiteral("Layer 1"));
    EXPECT_EQ(b->type(), CueTypes::Media);
    EXPECT_EQ(c->targetName(), QStringLiteral("Float 2"));
    // By now a and b point to "Layer 1" and no longer share c's target, so this edit concerns c
    // alone. The name ends up null, not just empty.
    o.model()->setData(o.cell(c, CuesOutlineController::TargetNameColumn), 99, Qt::EditRole);   // past the menu: "None"
    EXPECT_EQ(c->type(), CueTypes::None);
    EXPECT_TRUE(c->targetName().isNull());
}

TEST(CuesOutline, CuesDraggedToAnotherListAreCopiedThroughTheirMimeData)
{
    Outline from;
    const CuePtr first = from.list.add(2.0, CueTypes::Float, QStringLiteral("Float 1"));
    first->setNumberValue(0.75f);
    from.list.add(3.5, CueTypes::Float, QStringLiteral("Float 1"));
    const CuePtr locked = from.list.add(4.0, CueTypes::Float, QStringLiteral("Float 1"));
    locked->setLocked(true);
    from.reload();
    EXPECT_EQ(from.controller.writeItems({locked}), nullptr);   // only locked cues: no drag
    // All three cues are handed over, but the locked one is left out of the payload: the drops
    // below add two cues each.
    std::unique_ptr<QMimeData> data(from.controller.writeItems(from.list.cues));
    ASSERT_TRUE(data);
    EXPECT_EQ(data->formats(), QStringList{QStringLiteral("CueValueDragType")});

    // Each pass drops the same data on a fresh list, so the first drop cannot influence the
    // second, and the payload has to survive being read twice.
    for (const bool copy : {true, false}) {   // a move from another list copies too
        Outline to;
        to.list.add(10.0, CueTypes::Float, QStringLiteral("Float 1"));
        to.reload();
        ASSERT_TRUE(to.controller.acceptDrop(data.get(), nullptr, 1, copy));
        // Child index 1 in a list of one refers to row 0, which starts at 10.0. The copies keep
        // their distance of 3.5 - 2.0 = 1.5 and start at 10.0 and 11.5.
        EXPECT_EQ(to.list.times(), (QList<double>{10.0, 10.0, 11.5})) << copy;
        // The sum is compared because it holds in whichever order the copies stand: one carries
        // 0.75, the other the value of a cue whose number was never set.
        EXPECT_FLOAT_EQ(to.list.cues.at(1)->doubleValue() + to.list.cues.at(2)->doubleValue(), 0.75f + 0.0f) << copy;
        EXPECT_EQ(from.list.cues.size(), 3) << copy;   // the source keeps its cues
    }

    // Anything but plain values in the payload is refused whole.
    QMimeData bad;
    bad.setData(QStringLiteral("CueValueDragType"), QByteArray("not an archive"));
    Outline to;
    to.list.add(10.0, CueTypes::Float, QStringLiteral("Float 1"));
    EXPECT_FALSE(to.controller.acceptDrop(&bad, nullptr, 1, false));
    EXPECT_EQ(to.list.cues.size(), 1);
}

TEST(CuesOutline, MovesWithinTheListAndDropsPastTheEnd)
{
    Outline o;
    o.list.add(0, CueTypes::Float, QStringLiteral("Float 1"));
    const CuePtr moved = o.list.add(5, CueTypes::Float, QStringLiteral("Float 1"));
    o.list.add(8, CueTypes::Float, QStringLiteral("Float 1"));
    o.reload();
    std::unique_ptr<QMimeData> data(o.controller.writeItems({moved}));
    ASSERT_TRUE(data);
    // A child index past the end refers to the last row, never to a row that is not there.
    ASSERT_TRUE(o.controller.acceptDrop(data.get(), nullptr, 99, false));
    EXPECT_EQ(o.list.cues.size(), 3);
    // The last row starts at 8.0 and the dragged cue takes that time. The count stays at 3 because
    // the very same cue object was moved.
    EXPECT_DOUBLE_EQ(moved->startTime(), 8.0);
    EXPECT_TRUE(o.controller.localDragCues().isEmpty());
    // The drag ended with that drop: a second drop of the same data is a copy from elsewhere.
    ASSERT_TRUE(o.controller.acceptDrop(data.get(), nullptr, 99, false));
    // The cues of a local drag are forgotten once it is dropped, so the second drop finds none to
    // move and builds a new cue from the payload.
    EXPECT_EQ(o.list.cues.size(), 4);
}

TEST(CuesOutline, ClipsFromTheMediaBinBecomeMediaCuesOneAfterAnother)
{
    Outline o;
    o.list.add(8, CueTypes::Float, QStringLiteral("Float 1"));
    o.reload();
    // The durations cover the three ways a length can turn out: 4.0 for a.mov, none for b.mov,
    // which is left out, and 0.0 for c.mov. The clips start at 8, at 8 + 4 = 12 and at 12 + 2 =
    // 14, two seconds standing in for the missing length.
    o.list.durations = {{QStringLiteral("/m/a.mov"), 4.0}, {QStringLiteral("/m/c.mov"), 0.0}};
    QMimeData data;
    data.setData(QStringLiteral("com.palund.PLFileDragType"),
                 QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?><plist version=\"1.0\"><array>"
                            "<string>/m/a.mov</string><string>/m/b.mov</string><string>/m/c.mov</string></array></plist>"));
    // No cue and a child index of -1 mean a drop on the empty area, which refers to the last row,
    // here the cue at 8.
    ASSERT_TRUE(o.controller.acceptDrop(&data, nullptr, -1, false));
    EXPECT_EQ(o.list.times(), (QList<double>{8, 8, 12, 14}));
    // The clip shares its time with the float cue and was added later, so the stable sort puts it
    // at position 1.
    const CuePtr clip = o.list.cues.at(1);
    EXPECT_EQ(clip->type(), CueTypes::Media);
    EXPECT_EQ(clip->targetName(), QStringLiteral("Layer 1"));   // the targets menu's first layer

    // One clip onto a media cue replaces its file and makes nothing new.
    QMimeData one;
    one.setData(QStringLiteral("com.palund.PLFileDragType"),
                QByteArray("<?xml version=\"1.0\"?><plist version=\"1.0\"><array><string>/m/z.mov</string></array></plist>"));
    ASSERT_TRUE(o.controller.acceptDrop(&one, clip, -1, false));
    EXPECT_EQ(clip->filePath(), QStringLiteral("/m/z.mov"));
    EXPECT_EQ(o.list.cues.size(), 4);
    // A plain file from another program, or an empty list, changes nothing.
    QMimeData urls;
    urls.setUrls({QUrl::fromLocalFile(QStringLiteral("/m/y.mov"))});
    EXPECT_EQ(o.controller.validateDrop(&urls, clip, -1, 16), CuesOutlineRules::OperationGeneric);
    EXPECT_FALSE(o.controller.acceptDrop(&urls, clip, -1, false));
    EXPECT_EQ(clip->filePath(), QStringLiteral("/m/z.mov"));
}

TEST(CuesOutline, DataSourceDragsOfferTheTargetsReceivers)
{
    Outline o;
    const CuePtr index = o.list.add(0, CueTypes::Index, QStringLiteral("Index 1"));
    const CuePtr media = o.list.add(1, CueTypes::Media, QStringLiteral("Layer 1"));
    const CuePtr none = o.list.add(2, CueTypes::Float);
    const QVariantMap dict = o.controller.dataSourceDragDict(index);
    // The keys of a QVariantMap come out sorted, so the expected list is in alphabetical order.
    EXPECT_EQ(dict.keys(), (QStringList{"BoolNodeReceiver", "FloatNodeReceiver", "IndexNodeReceiver"}));
    // The source path is made of the host's plug-in name and the cue's target name, "Cue List" and
    // "Index 1" here.
    EXPECT_EQ(dict.value(QStringLiteral("FloatNodeReceiver")).toMap().value(QStringLiteral("src")).toString(), QStringLiteral("/Cue List/Index 1"));
    // A media cue has no receivers to offer, and neither has a float cue that was given no target,
    // so both yield an empty map.
    EXPECT_TRUE(o.controller.dataSourceDragDict(media).isEmpty());
    EXPECT_TRUE(o.controller.dataSourceDragDict(none).isEmpty());
}

namespace {
// A list whose media bin holds two clips, one in a folder.
struct MediaBinList : FakeList {
    QList<MediaMenuEntry> mediaMenuEntries() const override
    {
        // An entry holds a title, a path and its children. The folder has an empty path and one
        // child, which the menu turns into a submenu.
        return {{QStringLiteral("Intro"), QStringLiteral("/clips/intro.mov"), {}},
                {QStringLiteral("Folder"), QString(), {{QStringLiteral("Loop"), QStringLiteral("/clips/loop.mov"), {}}}}};
    }
    void inspectMediaFile(const CuePtr& cue) override { inspected.append(cue); }
    QList<CuePtr> inspected;
};

// Presses, moves or releases the mouse on the outline's rows as the window system would.
void mouseOn(CuesOutlineController& controller, QEvent::Type type, Qt::MouseButton button, const QPoint& pos,
             Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    // The events go to the viewport because a Qt item view gets its mouse input there, and
    // visualRect() gives positions in the viewport's coordinates.
    QWidget* viewport = controller.view()->viewport();
    // This follows Qt's convention for mouse events: after a release the button is no longer held,
    // and a move names no button of its own but reports the held one.
    const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
    QMouseEvent event(type, QPointF(pos), QPointF(viewport->mapToGlobal(pos)), type == QEvent::MouseMove ? Qt::NoButton : button,
                      held, modifiers);
    QApplication::sendEvent(viewport, &event);
}

QAction* actionTitled(const QMenu* menu, const QString& title)
{
    for (QAction* a : menu->actions())
        if (a->text() == title)
            return a;
    return nullptr;
}
} // namespace

// The mouse over the outline: a click on a media cue's value opens its media menu, whose items set
// its clip (never a locked cue's), a Ctrl-click shows the clip instead; a right-click makes its row
// the one acted on, one below the rows forgets it; a Control-drag of a row is a data-source drag
// until the mouse goes up.
TEST(CuesOutline, TheMouseOpensTheMediaMenuPicksTheClickedRowAndDragsATarget)
{
    MediaBinList list;
    CuesOutlineController controller{list};
    const CuePtr media = list.add(0, CueTypes::Media, QStringLiteral("Layer 1"));
    const CuePtr floatCue = list.add(1, CueTypes::Float, QStringLiteral("Float 1"));
    // The view needs a real size and has to be shown and laid out before visualRect() gives
    // rectangles that a click can hit.
    controller.view()->resize(900, 300);
    controller.view()->show();
    controller.reloadOutline();
    QApplication::processEvents();
    const auto at = [&](const CuePtr& cue, int column) {
        return controller.view()->visualRect(controller.indexOfCue(cue.get(), column)).center();
    };
    // Clicks the media cue's value and returns the menu this opens, or null unless there is
    // exactly one. Menus left from earlier clicks are deleted first, so a pointer from an earlier
    // call must not be used afterwards. Only direct children of the view count, which leaves out
    // submenus such as the folder's.
    const auto openMediaMenu = [&]() -> QMenu* {
        for (QMenu* old : controller.view()->findChildren<QMenu*>(Qt::FindDirectChildrenOnly))
            delete old;
        mouseOn(controller, QEvent::MouseButtonPress, Qt::LeftButton, at(media, CuesOutlineController::ValueColumn));
        mouseOn(controller, QEvent::MouseButtonRelease, Qt::LeftButton, at(media, CuesOutlineController::ValueColumn));
        const auto menus = controller.view()->findChildren<QMenu*>(Qt::FindDirectChildrenOnly);
        return menus.size() == 1 ? menus.first() : nullptr;
    };

    QMenu* menu = openMediaMenu();
    ASSERT_TRUE(menu);
    ASSERT_TRUE(actionTitled(menu, QStringLiteral("<Eject>")));
    ASSERT_TRUE(actionTitled(menu, QStringLiteral("Folder")) && actionTitled(menu, QStringLiteral("Folder"))->menu());
    EXPECT_TRUE(actionTitled(actionTitled(menu, QStringLiteral("Folder"))->menu(), QStringLiteral("Loop")));
    actionTitled(menu, QStringLiteral("Intro"))->trigger();
    EXPECT_EQ(media->filePath(), QStringLiteral("/clips/intro.mov"));
    media->setLocked(true);
    menu = openMediaMenu();
    ASSERT_TRUE(menu);
    actionTitled(menu, QStringLiteral("<Eject>"))->trigger();
    EXPECT_EQ(media->filePath(), QStringLiteral("/clips/intro.mov")) << "a locked cue keeps its clip";
    // The menu opened while the cue was locked is used again after unlocking and now works, so the
    // lock is looked at when an item is chosen and not when the menu opens.
    media->setLocked(false);
    actionTitled(menu, QStringLiteral("<Eject>"))->trigger();
    EXPECT_TRUE(media->filePath().isEmpty());
    for (QMenu* old : controller.view()->findChildren<QMenu*>(Qt::FindDirectChildrenOnly))
        delete old;
    mouseOn(controller, QEvent::MouseButtonPress, Qt::LeftButton, at(media, CuesOutlineController::ValueColumn), Qt::ControlModifier);
    EXPECT_EQ(list.inspected, QList<CuePtr>{media});
    EXPECT_TRUE(controller.view()->findChildren<QMenu*>(Qt::FindDirectChildrenOnly).isEmpty()) << "a Ctrl-click shows the clip, no menu";
    mouseOn(controller, QEvent::MouseButtonRelease, Qt::LeftButton, at(media, CuesOutlineController::ValueColumn), Qt::ControlModifier);

    controller.view()->selectionModel()->clearSelection();
    mouseOn(controller, QEvent::MouseButtonPress, Qt::RightButton, at(floatCue, CuesOutlineController::NameColumn));
    mouseOn(controller, QEvent::MouseButtonRelease, Qt::RightButton, at(floatCue, CuesOutlineController::NameColumn));
    EXPECT_EQ(controller.selectedCues(), QList<CuePtr>{floatCue});
    // With the selection gone, cuesActedOn() falls back to the row that was last right-clicked,
    // while selectedCues() would be empty.
    controller.view()->selectionModel()->clearSelection();
    EXPECT_EQ(controller.cuesActedOn(), QList<CuePtr>{floatCue}) << "the row last right-clicked";
    // A height of 240 lies inside the 300 pixels of the view but under its two rows, so the click
    // hits no row.
    const QPoint below(at(floatCue, CuesOutlineController::NameColumn).x(), 240);
    mouseOn(controller, QEvent::MouseButtonPress, Qt::RightButton, below);
    mouseOn(controller, QEvent::MouseButtonRelease, Qt::RightButton, below);
    EXPECT_TRUE(controller.cuesActedOn().isEmpty());

    const QPoint row = at(floatCue, CuesOutlineController::NameColumn);
    // On a Mac, Qt reports the Control key as MetaModifier and the Command key as ControlModifier,
    // so this gesture is not the one used above to show a clip.
    mouseOn(controller, QEvent::MouseButtonPress, Qt::LeftButton, row, Qt::MetaModifier);
    EXPECT_FALSE(controller.actingAsDSDragSource());
    // The press alone starts nothing; the first move with the button held does. It stays on the
    // pressed point, below the distance that would begin a real drag session, which would run its
    // own event loop and hold up the test.
    mouseOn(controller, QEvent::MouseMove, Qt::LeftButton, row, Qt::MetaModifier);   // not moved yet: no session
    EXPECT_TRUE(controller.actingAsDSDragSource());
    mouseOn(controller, QEvent::MouseButtonRelease, Qt::LeftButton, row);
    EXPECT_FALSE(controller.actingAsDSDragSource());
}

TEST(CuesOutline, ShiftArrowsShiftTheSelectedCuesByTheModesStep)
{
    Outline o;
    // With 3 as the first clock setting a beat lasts 1/3, which is the plain step; the step with
    // Alt is 3.
    o.list.base = {CuesOutlineRules::BeatsMode, 3, 4, 30.0};
    const CuePtr cue = o.list.add(1, CueTypes::Float, QStringLiteral("Float 1"));
    o.reload();
    o.controller.view()->selectionModel()->select(o.cell(cue, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    QKeyEvent right(QEvent::KeyPress, Qt::Key_Right, Qt::ShiftModifier);
    QKeyEvent altRight(QEvent::KeyPress, Qt::Key_Right, Qt::ShiftModifier | Qt::AltModifier);
    QKeyEvent plain(QEvent::KeyPress, Qt::Key_Right, Qt::NoModifier);
    // False tells the view not to handle the key itself because it was used for a shift. The plain
    // arrow returns true and records nothing, so two shifts remain for three keys.
    EXPECT_FALSE(o.controller.outlineViewShouldRightArrow(o.controller.view(), &right));
    EXPECT_FALSE(o.controller.outlineViewShouldRightArrow(o.controller.view(), &altRight));
    EXPECT_TRUE(o.controller.outlineViewShouldRightArrow(o.controller.view(), &plain));
    ASSERT_EQ(o.list.shifts.size(), 2);
    EXPECT_DOUBLE_EQ(o.list.shifts.at(0).second, 1.0 / 3);
    EXPECT_DOUBLE_EQ(o.list.shifts.at(1).second, 3.0);
    EXPECT_EQ(o.list.shifts.at(0).first, QList<CuePtr>{cue});
}

// An outline over a real engine with its starter list.
struct EngineOutline {
    std::shared_ptr<CuesEngine> engine;
    CuesOutlineEngineHost host{engine};
    CuesOutlineController controller{host};

    explicit EngineOutline(const QString& name) : engine(CuesEngine::create(name))
    {
        // The host and the controller need each other: the controller is built from the host, and
        // the host learns of the controller only now, when both exist.
        host.attach(&controller);
        controller.reloadOutline();
        QApplication::processEvents();
    }
    ~EngineOutline()
    {
        // Members are destroyed in reverse order, the controller before the host. Detaching it
        // first keeps the host from holding a pointer to a controller that is gone, also while the
        // engine winds down.
        host.attach(nullptr);
        engine->prepareToBeDeleted();
    }
    // Returns a copy of the list taken under its lock. The cue objects are shared with the engine,
    // but the order and length stay as they were at the call, so positions remain usable after
    // cues move.
    QList<CuePtr> cues() const { return engine->sortedFilteredCuesArray().lockCreateArrayCopy(); }
};

TEST(CuesOutline, OverAnEngineTheStarterListShowsWithItsTargetsMenu)
{
    {
        EngineOutline o(QStringLiteral("Outline List"));
        auto& controller = o.controller;
        const QList<CuePtr> cues = o.cues();
        ASSERT_EQ(controller.view()->model()->rowCount(), 5);
        ASSERT_EQ(cues.size(), 5);
        const QModelIndex target = controller.indexOfCue(cues.at(1).get(), CuesOutlineController::TargetNameColumn);
        const QStringList titles = target.data(CuesOutlineCells::MenuTitlesRole).toStringList();
        const QVariantList enabled = target.data(CuesOutlineCells::MenuEnabledRole).toList();
        const int floatItem = int(titles.indexOf(QStringLiteral("Float 1")));
        ASSERT_GT(floatItem, 0);
        EXPECT_EQ(target.data(Qt::EditRole).toInt(), floatItem);
        // Headings are menu items that are not enabled, so the first false in this list is the
        // position of one.
        const int heading = int(enabled.indexOf(false));
        ASSERT_GE(heading, 0);
        controller.view()->model()->setData(target, heading, Qt::EditRole);   // a heading is no target
        EXPECT_EQ(cues.at(1)->targetName(), QStringLiteral("Float 1"));
        EXPECT_EQ(controller.indexOfCue(cues.at(1).get(), CuesOutlineController::ValueColumn).data().toString(), QStringLiteral("0.25"));

        // A move within the list through the engine's own placing: the cue at 45 s lands on 15 s,
        // where the cue of its target already is, and so moves one frame on (SMPTE at 30 fps).
        std::unique_ptr<QMimeData> data(controller.writeItems({cues.at(3)}));
        ASSERT_TRUE(data);
        // Child index 2 is the gap below row 1, so that row's cue gives the time of the drop.
        ASSERT_TRUE(controller.acceptDrop(data.get(), nullptr, 2, false));
        EXPECT_DOUBLE_EQ(cues.at(3)->startTime(), 15.0 + 1.0 / 30);
    }
}

TEST(CuesOutline, TheContextMenuGroupsTheSelectedCues)
{
    {
        EngineOutline o(QStringLiteral("Menu List"));
        auto& host = o.host;
        auto& controller = o.controller;
        const QList<CuePtr> cues = o.cues();
        ASSERT_EQ(cues.size(), 5);
        // The selection has to be made before the menu is asked for, since its Group item works on
        // the selected cues.
        controller.selectCues({cues.at(1), cues.at(2)});
        QMenu* menu = host.contextualMenu();
        ASSERT_TRUE(menu);
        QAction* group = nullptr;
        for (QAction* a : menu->actions())
            if (a->text() == QStringLiteral("Group"))
                group = a;
        ASSERT_TRUE(group);
        group->trigger();
        QApplication::processEvents();
        EXPECT_EQ(controller.view()->model()->rowCount(), 4);   // two cues became one group
        // The first half makes sure there is a parent at all; without it two cues outside any
        // group would pass, as both parents would be null.
        EXPECT_TRUE(cues.at(1)->parentCue() && cues.at(1)->parentCue() == cues.at(2)->parentCue());
    }
}

namespace {
// Processes events until `done` holds or about five seconds of them have passed.
template <class F>
bool settle(F done)
{
    for (int i = 0; i < 500 && !done(); ++i) {
        QApplication::processEvents();
        QThread::msleep(10);
    }
    // The condition is asked once more after the loop, so a success during the last wait still
    // counts.
    return done();
}
} // namespace

TEST(CuesOutline, AMediaCuesThumbnailComesFromItsLibraryNode)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("red.png"));
    QImage red(32, 18, QImage::Format_RGB32);
    red.fill(Qt::red);
    ASSERT_TRUE(red.save(path));
    {
        EngineOutline o(QStringLiteral("Thumb List"));
        ASSERT_EQ(o.engine->clipDisplayMode(), 1);
        const CuePtr cue = CueValue::createAtStartTime(70);
        cue->setType(CueTypes::Media);
        cue->setTargetName(QStringLiteral("Layer 1"));
        o.engine->addCue(cue);
        // This media cue never gets a file, so it serves as the counterpart: no picture and the
        // "<Eject>" placeholder.
        const CuePtr eject = CueValue::createAtStartTime(80);
        eject->setType(CueTypes::Media);
        o.engine->addCue(eject);
        cue->setFilePath(path);
        ASSERT_TRUE(cue->fileObject());
        // Preloading asks the node to load, which makes its picture; the cell shows it.
        auto shown = [&] {
            const QImage image = o.controller.indexOfCue(cue.get(), CuesOutlineController::ValueColumn)
                                     .data(CuesOutlineCells::ImageRole).value<QImage>();
            // The centre pixel is compared, so an empty or blank placeholder picture does not
            // count as the thumbnail. The index is looked up on every poll because the rows can
            // change while the picture loads.
            return !image.isNull() && image.pixelColor(image.width() / 2, image.height() / 2) == QColor(Qt::red);
        };
        // The picture can come before the node's status says loaded: wait for both.
        EXPECT_TRUE(settle([&] { return shown() && cue->fileObject()->status() >= PLFile::statusLoaded; }))
            << "status " << cue->fileObject()->status();
        const QModelIndex none = o.controller.indexOfCue(eject.get(), CuesOutlineController::ValueColumn);
        EXPECT_TRUE(none.data(CuesOutlineCells::ImageRole).isNull());
        EXPECT_EQ(none.data(CuesOutlineCells::PlaceholderRole).toString(), QStringLiteral("<Eject>"));
        // Mode 1 shows the picture; in mode 0 the same cell shows the file's name without its
        // folder.
        o.engine->setClipDisplayMode(0);
        QApplication::processEvents();
        EXPECT_EQ(o.controller.indexOfCue(cue.get(), CuesOutlineController::ValueColumn).data().toString(), QStringLiteral("red.png"));
    }
}

TEST(CuesOutline, TheColourPanelEditsTheClickedCueOrTheSelectedOnes)
{
    EngineOutline o(QStringLiteral("Colour List"));
    auto colourCue = [&](double t) {
        const CuePtr cue = CueValue::createAtStartTime(t);
        cue->setType(CueTypes::Color);
        o.engine->addCue(cue);
        return cue;
    };
    const CuePtr a = colourCue(70), b = colourCue(80), locked = colourCue(90);
    // These parts do not fall on whole 8-bit steps (0.25 * 255 = 63.75), which is why the checks
    // against the panel compare rgba() and not the colours themselves.
    a->setColorValue(QColor::fromRgbF(0.25f, 0.5f, 0.75f, 1));
    locked->setLocked(true);
    o.controller.reloadOutline();
    QApplication::processEvents();

    // A locked cue opens no panel.
    o.host.colorClick(locked);
    EXPECT_FALSE(o.host.colorPanel());
    // The clicked cue's colour goes to the panel; taking it changes no cue.
    o.host.colorClick(a);
    QColorDialog* panel = o.host.colorPanel();
    ASSERT_TRUE(panel);
    EXPECT_TRUE(panel->isVisible());
    EXPECT_EQ(panel->currentColor().rgba(), a->colorValue().rgba());
    // The cue that was not clicked still has the opaque black it was created with.
    EXPECT_EQ(b->colorValue(), QColor::fromRgbF(0, 0, 0, 1));
    // Nothing selected: the clicked cue takes the pick.
    o.controller.selectCues({});
    // Setting the panel's current colour emits the same change signal as a pick by the user,
    // provided that it differs from the colour shown before.
    panel->setCurrentColor(QColor(255, 128, 0));
    EXPECT_EQ(a->colorValue().rgba(), QColor(255, 128, 0).rgba());
    EXPECT_EQ(b->colorValue(), QColor::fromRgbF(0, 0, 0, 1));
    // A selection: each unlocked selected cue takes it, the locked one keeps its own.
    const QColor lockedBefore = locked->colorValue();
    // Once there is a selection it decides who takes the pick: a was the cue clicked to open the
    // panel but is not selected, so it keeps its orange.
    o.controller.selectCues({b, locked});
    panel->setCurrentColor(QColor(0, 255, 0));
    EXPECT_EQ(b->colorValue().rgba(), QColor(0, 255, 0).rgba());
    EXPECT_EQ(locked->colorValue(), lockedBefore);
    EXPECT_EQ(a->colorValue().rgba(), QColor(255, 128, 0).rgba());
}
