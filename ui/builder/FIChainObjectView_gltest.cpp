/*
 * Drives row views through their real widgets, with a fake file inspector standing in for the
 * player: its maps hold the values, items and views the rows show. A test usually fills those
 * maps, creates a row from a descriptor, wraps it in a view, and then clicks, edits or types.
 * Results are read from the widgets, the inspector's values and the files' attributes, so a check
 * covers the path from widget through row to storage. The ownership tests destroy the view and
 * then look at what the player still has.
 */
#include "ui/builder/FIChainObjectView.h"

#include "platform/testing/PLWaitFor.h"
#include "ui/builder/ElementBoxView.h"
#include "ui/builder/FIRowKinds.h"
#include "ui/builder/UIBuilderView.h"
#include "ui/builder/models/UIBuilder.h"
#include "ui/builder/models/tests/BuilderFakeInsp.h"
#include "ui/builder/models/ElementBox.h"
#include "ui/builder/tests/FakeFileInsp.h"
#include "ui/controls/PLUIObjectControl.h"
#include "ui/controls/views/PLNSColoredTextLabel.h"
#include "ui/controls/views/PLTimecodeField.h"
#include "ui/controls/views/TextFieldsTestSupport.h"
#include "ui/items/slider/SliderUIObject.h"

#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QTableWidget>

#include <gtest/gtest.h>

namespace {
// A key as the keyboard delivers it to the focused widget.
void pressKey(int qtKey, const QString& text = QString())
{
    // The target is looked up for every key, so a key that moves the focus sends the next one
    // elsewhere. A failed assertion leaves only this helper; the calling test carries on without
    // the key.
    QWidget* to = QApplication::focusWidget();
    ASSERT_NE(to, nullptr);
    QKeyEvent down(QEvent::KeyPress, qtKey, Qt::NoModifier, text);
    QApplication::sendEvent(to, &down);
    QKeyEvent up(QEvent::KeyRelease, qtKey, Qt::NoModifier, text);
    QApplication::sendEvent(to, &up);
}

// Turns each character into a key code plus its text: '7' becomes Qt::Key_0 + 7, which is
// Qt::Key_7, and ':' keeps its own code because Qt's key codes for such characters equal their
// Unicode values. Letters are upper-cased for the code only; the text keeps the case given.
void typeText(const QString& text)
{
    for (const QChar ch : text)
        pressKey(ch.isDigit() ? Qt::Key_0 + ch.digitValue() : ch.toUpper().unicode(), QString(ch));
}
} // namespace

TEST(FIChainObjectView, TheEnableCheckBoxSwitchesTheOverride)
{
    auto inspector = std::make_shared<FakeFileInspector>();
    // The player's 0.8 differs from the 0.5 stored in the first file, so the checks after the
    // click show which of the two was written to both files.
    inspector->values = {{"volume", 0.8}};
    auto a = inspector->addFile({{"volume", 0.5}});
    auto b = inspector->addFile();
    auto row = FIChainObject::createRowForDescriptor(audioGroup(), inspector);
    FIChainObjectView view(row);
    // The view already exists here, so the mixed state has to reach it through the row's state
    // callback rather than through its constructor.
    row->refresh();
    EXPECT_EQ(view.enableButton()->checkState(), Qt::PartiallyChecked);
    EXPECT_EQ(view.infoTextField()->text(), "<Mixed Values>");
    EXPECT_EQ(view.infoTextField()->altColor(), QColor::fromRgbF(1, 0.3, 0.3, 1));
    ASSERT_TRUE(view.storePresetButton());

    view.enableButton()->click();   // mixed -> on
    EXPECT_EQ(view.enableButton()->checkState(), Qt::Checked);
    EXPECT_FALSE(view.contentView()->isHidden());
    EXPECT_EQ(a->attributeForKey("volume"), 0.8);
    EXPECT_EQ(b->attributeForKey("volume"), 0.8);

    // Switching off removes the stored attribute instead of writing a neutral value: the lookup in
    // the file has to come back invalid.
    view.enableButton()->click();   // on -> off
    EXPECT_EQ(view.enableButton()->checkState(), Qt::Unchecked);
    EXPECT_TRUE(view.contentView()->isHidden());
    EXPECT_EQ(view.infoTextField()->text(), "<Use Layer Setting>");
    EXPECT_FALSE(a->attributeForKey("volume").isValid());

    view.enableButton()->click();   // off -> on (through the mixed step)
    EXPECT_EQ(view.enableButton()->checkState(), Qt::Checked);
    view.storePresetButton()->click();
    EXPECT_EQ(view.infoTextField()->text(), "<All Settings>");
}

TEST(FIChainObjectView, ASliderRowSharesThePlayersSliderAndLeavesIt)
{
    auto inspector = std::make_shared<FakeFileInspector>();
    auto slider = SliderUIObject::create();
    inspector->objects = {{"VolumeGroup", slider}};
    auto row = FIChainObject::createRowForDescriptor(descriptor("VolumeGroup", 1, 1), inspector);
    auto view = std::make_unique<FIChainObjectView>(row);
    ASSERT_EQ(view->sharedControls().size(), 1);
    EXPECT_EQ(view->sharedControls().at(0)->myUIObject(), std::static_pointer_cast<PLUIObjectProtocol>(slider));
    EXPECT_EQ(slider->liveViews().size(), 1);
    // Destroying the view also deletes the row, but the slider must only lose the view that was
    // showing it. The item belongs to the player, so the test tears it down itself at the end.
    view.reset();
    EXPECT_TRUE(row->deleted());
    EXPECT_FALSE(slider->deleted());
    EXPECT_TRUE(slider->liveViews().isEmpty());
    slider->prepareToBeDeleted();
}

TEST(FIChainObjectView, RowsShowTheirValuesAndHandEditsBack)
{
    auto inspector = std::make_shared<FakeFileInspector>();
    inspector->values = {{"sizeAndPosStyle", 1}, {"start", 3.0}};
    auto box = ElementBox::create(QRectF(0, 0, 120, 40));
    inspector->objects = {{"CropGroup", box}};

    auto style = FIChainObject::createRowForDescriptor(descriptor("sizeAndPosStyle", 2, 0), inspector);
    FIChainObjectView styleView(style);
    auto* popUp = styleView.contentView()->findChild<QComboBox*>();
    ASSERT_TRUE(popUp);
    EXPECT_EQ(popUp->currentIndex(), 1);
    // QComboBox emits activated only for a user's choice, not when code sets the index, so the
    // signal is sent by hand to stand for the click.
    emit popUp->activated(0);
    EXPECT_EQ(inspector->values.value("sizeAndPosStyle"), 0);
    EXPECT_EQ(inspector->rebuilds, 1);

    auto rect = FIChainObject::createRowForDescriptor(descriptor("CropGroup", 1, 11), inspector);
    FIChainObjectView rectView(rect);
    ElementBoxView* embedded = nullptr;   // (the view class has no meta-object of its own)
    for (QWidget* w : rectView.contentView()->findChildren<QWidget*>())
        if (!embedded)
            embedded = dynamic_cast<ElementBoxView*>(w);
    ASSERT_TRUE(embedded);
    EXPECT_EQ(embedded->box(), box);

    auto chapters = std::static_pointer_cast<FIMovieChapters>(FIChainObject::createRowForDescriptor(descriptor("chapters", 2, 0), inspector));
    FIChainObjectView chapterView(chapters);
    auto* table = chapterView.contentView()->findChild<QTableWidget*>();
    ASSERT_TRUE(table);
    chapters->addChapter();
    // A new chapter takes its time from the start value. Moving that from 3 to 8 seconds puts the
    // second chapter after the first, in table row 1.
    inspector->values["start"] = 8.0;
    chapters->addChapter();
    EXPECT_EQ(table->rowCount(), 2);
    EXPECT_EQ(table->item(1, 1)->text(), "New Chapter 2");
    // Editing the first chapter's time past the second moves it; the selection follows.
    table->selectRow(0);
    // Chapter frames count from one, so this text means 20 seconds exactly. That is later than the
    // second chapter's 8 seconds, and the edited chapter moves from row 0 to row 1. The new order
    // is waited for, as it need not show as soon as the edit returns.
    table->item(0, 0)->setText("00:00:20:01");
    EXPECT_TRUE(PLWaitFor([&] { return table->item(1, 1)->text() == "New Chapter"; }));
    const auto selected = table->selectionModel()->selectedRows();
    ASSERT_EQ(selected.size(), 1);
    EXPECT_EQ(selected.first().row(), 1);
    box->prepareToBeDeleted();
}

TEST(FIChainObjectView, TheQuadViewStaysThePlayersAfterTheRowGoes)
{
    auto inspector = std::make_shared<FakeFileInspector>();
    QWidget playerPanel;
    // A QPointer turns null when its widget is deleted, which is how the test tells a returned
    // view from one destroyed along with the row's view.
    QPointer<QWidget> quad = new QWidget(&playerPanel);
    auto row = FIChainObject::createRowForDescriptor(descriptor("QuadGroup", 1, 12), inspector);
    auto view = std::make_unique<FIChainObjectView>(row);
    EXPECT_FALSE(view->contentView()->isAncestorOf(quad));   // the player had none at binding
    // The player's view turns up only after the row was bound, so refresh has to look for it again
    // and bring it into the existing content.
    inspector->views = {{"QuadGroup", quad.data()}};
    row->refresh();
    EXPECT_TRUE(view->contentView()->isAncestorOf(quad));
    view.reset();
    ASSERT_TRUE(quad);   // not deleted with the row's view
    // Giving the widget back to the panel restores an owner, and the panel then deletes it at the
    // end of the test.
    quad->setParent(&playerPanel);
}

namespace {
// A builder inspector pane that notes what it was asked to show.
struct ShowingInspector : BuilderFakeInspector {
    // Only the address is noted, so recording does not keep the object alive.
    void inspectThisObject(const std::shared_ptr<MirxObject>& o) override { shown << o.get(); }
    QList<const MirxObject*> shown;
};
} // namespace

TEST(FIChainObjectView, TheBuilderRowShowsTheGeneratorsBuilderAndHandsItBack)
{
    auto pane = std::make_shared<ShowingInspector>();
    // The seam is global state: it has to be reset at the end, or later tests would be handed this
    // pane as well.
    InspectionSeams::inspectorNamed.set([pane](const QString&) -> std::shared_ptr<InspectorPaneProtocol> { return pane; });
    auto inspector = std::make_shared<FakeFileInspector>();
    auto builder = UIBuilder::create();
    QWidget playerPanel;
    QPointer<UIBuilderView> builderView = new UIBuilderView(builder, &playerPanel);
    // The height is set before the row takes the view, so the later check for 300 shows that the
    // scroll area did not squeeze or stretch it.
    builderView->resize(100, 300);
    inspector->objects = {{"uiBuilder", builder}};
    inspector->views = {{"uiBuilder", builderView.data()}};

    auto row = std::static_pointer_cast<FIUIBuilderObject>(FIChainObject::createRowForDescriptor(descriptor("uiBuilder", 1, 9), inspector));
    ASSERT_EQ(row->uiBuilder(), builder);
    auto view = std::make_unique<FIChainObjectView>(row);
    auto* scroll = view->contentView()->findChild<QScrollArea*>();
    ASSERT_TRUE(scroll);
    EXPECT_EQ(scroll->widget(), builderView.data());
    EXPECT_EQ(builderView->scrollView(), scroll);
    EXPECT_EQ(builderView->height(), 300);   // keeps its height

    view->contentView()->findChild<QPushButton*>()->click();
    EXPECT_EQ(pane->shown, QList<const MirxObject*>{builder.get()});

    view.reset();
    ASSERT_TRUE(builderView);   // the player's view outlives the row
    // The builder view must also forget the scroll view it was shown in, because that one is
    // destroyed with the row's view while the builder view lives on.
    EXPECT_FALSE(builderView->scrollView());
    EXPECT_FALSE(builder->deleted());
    builderView->setParent(&playerPanel);
    InspectionSeams::inspectorNamed.reset();
}

TEST(FIChainObjectView, TheStartTimecodeRowIsATimecodeFieldStoringSeconds)
{
    auto inspector = std::make_shared<FakeFileInspector>();
    inspector->values = {{"tcStart", 62.0}};
    // A file that stores the start switches the override on, so the field is shown after the
    // refresh and can take the focus.
    inspector->addFile({{"tcStart", 62.0}});
    auto row = FIChainObject::createRowForDescriptor(descriptor("tcStart", 2, 0), inspector);
    FIChainObjectView view(row);
    view.resize(400, 60);
    auto* field = view.contentView()->findChild<PLTimecodeField*>();
    ASSERT_TRUE(field);
    row->refresh();
    EXPECT_EQ(field->fps(), 25);   // the player's rate
    EXPECT_EQ(field->text(), "00:01:02:00");
    // A widget gets keyboard focus only in an active window, and pressKey has nowhere to send its
    // keys until the field has it.
    ASSERT_TRUE(showActive(view));
    field->setFocus();
    ASSERT_TRUE(waitUntil([&] { return QApplication::focusWidget() == field; }));

    field->selectAll();
    typeText("01:00:00:00");
    pressKey(Qt::Key_Return);
    EXPECT_DOUBLE_EQ(inspector->values.value("tcStart").toDouble(), 3600.0);
    EXPECT_EQ(field->text(), "01:00:00:00");

    // Position 10 lies between the two frame digits of "01:00:00:00", so Up adds one frame. At 25
    // frames a second that is 1/25 = 0.04 s, which gives 3600.04 once Return commits it.
    field->setCursorPosition(10);   // in the frames
    pressKey(Qt::Key_Up);
    EXPECT_EQ(field->text(), "01:00:00:01");
    pressKey(Qt::Key_Return);
    EXPECT_DOUBLE_EQ(inspector->values.value("tcStart").toDouble(), 3600.04);

    field->selectAll();
    // Text without digits is no timecode: Return brings back the last good text and leaves the
    // stored seconds alone.
    typeText("::");
    pressKey(Qt::Key_Return);
    EXPECT_EQ(field->text(), "01:00:00:01");
    EXPECT_DOUBLE_EQ(inspector->values.value("tcStart").toDouble(), 3600.04);

    // Without a known rate the field reads at its default.
    inspector->fps = 0;
    // The rate is read as unknown by a new row. The field reports 0 but still formats: 0.04 s at
    // 30 frames a second is 1.2 frames, shown as frame 01.
    auto unknown = FIChainObject::createRowForDescriptor(descriptor("tcStart", 2, 0), inspector);
    FIChainObjectView unknownView(unknown);
    auto* unknownField = unknownView.contentView()->findChild<PLTimecodeField*>();
    ASSERT_TRUE(unknownField);
    EXPECT_EQ(unknownField->fps(), 0);
    EXPECT_EQ(unknownField->text(), "01:00:00:01");   // 3600.04 s at 30 fps
}
