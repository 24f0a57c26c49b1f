// The control-surface panes on real items of a real surface: a click on a slider's control brings
// the slider into "Ctl. Surf. Slider", whose fields change its range (refusing bounds that meet)
// and its label; the expression pane edits an expression's text (refusing non-ASCII), shows its
// value, errors and variables; the colour editor changes the family that the pane's editor
// follows, and keeps the font when the name names none.
#include "plugins/control-surface/CSColors.h"
#include "plugins/control-surface/CSExprInsp.h"
#include "plugins/control-surface/CSItemInspKinds.h"
#include "plugins/control-surface/MBGInsp.h"
#include "plugins/control-surface/MultiElementViews.h"

#include "app/services/ApplicationSeams.h"
#include "ui/builder/ElementViewRegistry.h"
#include "ui/items/slider/SliderUIObject.h"

#include "control/routing/PLNodeReceiver.h"
#include "control/routing/ReceiverDetection.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/osc/OSCAddressSpace.h"
#include "platform/osc/OSCMessage.h"
#include "ui/items/button/ButtonUIObject.h"
#include "control/routing/BoolNodeReceiver.h"
#include "control/routing/DataSender.h"
#include "control/routing/FloatNodeReceiver.h"
#include "control/routing/panels/CellInspTableModel.h"
#include "control/routing/panels/ItemEchoTabController.h"
#include "ui/controls/views/PLNSTextField.h"
#include "platform/osc/OSCValue.h"
#include "ui/controls/PLButton.h"
#include "ui/controls/views/PLNSTableView.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include "plugins/control-surface/ControlSurface.h"
#include "plugins/control-surface/tests/CSSurfaceTest.h"

#include "plugins/control-surface/models/CSExprTextEdits.h"
#include "plugins/control-surface/models/CSExpressionGraph.h"
#include "plugins/control-surface/models/CSInspRules.h"
#include "plugins/control-surface/models/CSButton.h"
#include "plugins/control-surface/models/CSColorElementHSV.h"
#include "plugins/control-surface/models/CSPopUpButton.h"
#include "plugins/control-surface/models/CSPopUpElement.h"
#include "plugins/control-surface/models/CSMultiButtonElement.h"
#include "plugins/control-surface/models/CSMultiSliderElement.h"
#include "plugins/control-surface/models/CSPositionElement.h"
#include "plugins/control-surface/models/CSSlider.h"
#include "ui/builder/models/UIBuilder.h"
#include "ui/workspace/models/PLUndoManager.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSlider>

#include <gtest/gtest.h>

namespace {

// Holds one pane of each kind, an undo manager and a fresh surface for each test. The panes are
// reached by class name through a seam, so an inspection that starts at a model or an item ends in
// the pane objects held here, where the test can read their fields.
class CSInspsTest : public CSSurfaceTest {
protected:
    void SetUp() override
    {
        CSSurfaceTest::SetUp();
        // The seam hands out the address of a fixture member, so TearDown has to reset it before
        // the fixture goes away.
        UIBuilderSeams::undoManager.set([this] { return &undo; });
        for (const auto& p : itemPanes())
            p->buildView();
        exprPane->buildView();
        mbgPane->buildView();
        msgPane->buildView();
        // Looks a pane up by its class name. A name that no fixture pane has gives null; the test
        // that needs the slider model's own pane puts in a wider lookup.
        InspectionSeams::inspectorNamed.set([this](const QString& name) -> std::shared_ptr<InspectorPaneProtocol> {
            for (const auto& p : panes())
                if (p->className() == name)
                    return p;
            return nullptr;
        });
        surface = makeSurface();
        // A fatal failure here makes gtest skip the test body, so the tests can use `surface`
        // without checking it; TearDown still runs.
        ASSERT_TRUE(surface);
    }
    void TearDown() override
    {
        // The panes let go of their objects first, while the surface and the seams still exist.
        // The lookups are reset last because their lambdas hold `this`.
        for (const auto& p : panes())
            p->uninspectAll();
        surface.reset();
        CSSurfaceTest::TearDown();
        InspectionSeams::inspectorNamed.reset();
        UIBuilderSeams::undoManager.reset();
    }
    QList<std::shared_ptr<CSItemInsp>> itemPanes() const { return {sliderPane, buttonPane, popUpPane, colourPane, positionPane, gridPane, bankPane}; }
    // Serves both the lookup by name and the clean-up. A pane added to the fixture must be listed
    // here or in itemPanes, or inspections would not find it and TearDown would not empty it.
    QList<std::shared_ptr<InspectorObject>> panes() const
    {
        QList<std::shared_ptr<InspectorObject>> all{exprPane, mbgPane, msgPane};
        for (const auto& p : itemPanes())
            all.append(p);
        return all;
    }
    // QLineEdit::setText does not emit editingFinished, so the signal is sent by hand, as Enter or
    // leaving the field would do.
    static void type(QLineEdit* field, const QString& text)
    {
        field->setText(text);
        Q_EMIT field->editingFinished();
    }
    // Keeps the event loop turning for at least `ms` milliseconds, so that queued calls and short
    // timers get to run. The clock is read between passes, so it can take a little longer.
    static void settle(int ms = 30)
    {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < ms)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }

    // Declared before the panes, so it is destroyed after them: members go in reverse order.
    PLUndoManager undo;
    std::shared_ptr<CSSliderInspector> sliderPane = std::make_shared<CSSliderInspector>();
    std::shared_ptr<CSButtonInspector> buttonPane = std::make_shared<CSButtonInspector>();
    std::shared_ptr<CSPopUpButtonInspector> popUpPane = std::make_shared<CSPopUpButtonInspector>();
    std::shared_ptr<CSColorElementHSVInspector> colourPane = std::make_shared<CSColorElementHSVInspector>();
    std::shared_ptr<CSPositionElementInspector> positionPane = std::make_shared<CSPositionElementInspector>();
    std::shared_ptr<CSMultiButtonElementInspector> gridPane = std::make_shared<CSMultiButtonElementInspector>();
    std::shared_ptr<CSMultiSliderElementInspector> bankPane = std::make_shared<CSMultiSliderElementInspector>();
    std::shared_ptr<CSExpressionInspector> exprPane = std::make_shared<CSExpressionInspector>();
    std::shared_ptr<MBGInspector> mbgPane = std::make_shared<MBGInspector>();
    std::shared_ptr<MSGInspector> msgPane = std::make_shared<MSGInspector>();
    ControlSurface::Ptr surface;
};

TEST_F(CSInspsTest, AClickedSliderShowsInItsPaneWhoseFieldsSetRangeAndLabel)
{
    const auto s = std::dynamic_pointer_cast<CSSlider>(surface->controlSurfaceView()->createSliderForKey("fader"));
    ASSERT_TRUE(s);
    // What a click on the control does: the slider's own model is inspected; the item follows.
    s->slider()->inspectThisItem();
    ASSERT_EQ(sliderPane->firstInspectedObject(), s);
    EXPECT_TRUE(s->inspected());
    // The fields are filled from the inspected slider on refresh, so the test asks for one before
    // reading them.
    sliderPane->refresh();
    EXPECT_EQ(sliderPane->minRangeField()->text(), "0.0");
    EXPECT_EQ(sliderPane->maxRangeField()->text(), "1.0");

    // One edit: which field, the text typed, the range wanted afterwards and the text the field
    // must then show. The steps run in order, and each starts from the range the one before left.
    struct Step {
        bool min;
        const char* text;
        double wantMin, wantMax;
        const char* shown;
    };
    // The range starts at 0 to 1. Maximum 10 gives 0 to 10; minimum 10 would leave no width, so
    // the field returns to "0.0"; minimum -2.5 is taken; maximum -3 lies below it, so the field
    // returns to "10.0". Text that is no number stays in the field, unlike a refused number.
    const Step steps[] = {
        {false, "10", 0, 10, "10.0"},
        {true, "10", 0, 10, "0.0"},     // a minimum that meets the maximum is refused
        {true, "-2.5", -2.5, 10, "-2.5"},
        {false, "-3", -2.5, 10, "10.0"},
        {false, "ten", -2.5, 10, "ten"},   // unreadable: logged, nothing changes
    };
    for (const Step& st : steps) {
        QLineEdit* field = st.min ? sliderPane->minRangeField() : sliderPane->maxRangeField();
        type(field, QString::fromLatin1(st.text));
        EXPECT_EQ(s->slider()->minRange(), st.wantMin) << st.text;
        EXPECT_EQ(s->slider()->maxRange(), st.wantMax) << st.text;
        EXPECT_EQ(field->text(), QString::fromLatin1(st.shown)) << st.text;
    }

    sliderPane->labelToggle()->click();
    EXPECT_TRUE(s->useLabel());
    EXPECT_TRUE(sliderPane->labelField()->isEnabled());
    type(sliderPane->labelField(), "Master");
    EXPECT_EQ(s->label(), "Master");
    // With the label off, the slider shows its key again: "Master" gives way to "fader".
    sliderPane->labelToggle()->click();
    EXPECT_EQ(s->label(), "fader");
    EXPECT_FALSE(sliderPane->labelField()->isEnabled());

    sliderPane->normalizeOSCQToggle()->click();
    EXPECT_FALSE(s->publishNormalizedOSCQ());

    // Uninspecting the model takes the item out of its pane.
    s->slider()->uninspectThisItem();
    EXPECT_FALSE(s->inspected());
    EXPECT_EQ(sliderPane->firstInspectedObject(), nullptr);
}

TEST_F(CSInspsTest, EachKindGoesToItsPaneWhoseControlsSetItsSettings)
{
    const auto view = surface->controlSurfaceView();
    const auto button = std::dynamic_pointer_cast<CSButton>(view->createButtonForKey("b"));
    const auto element = std::dynamic_pointer_cast<CSPopUpElement>(view->createPopUpElementForKey("p"));
    const auto colour = std::dynamic_pointer_cast<CSColorElementHSV>(view->createColorElementHSVForKey("c"));
    const auto position = std::dynamic_pointer_cast<CSPositionElement>(view->createPositionElementForKey("pos"));
    // A dynamic cast gives null when the view made another kind, so this one check covers both
    // creation and type.
    ASSERT_TRUE(button && element && colour && position);

    csInspectItem(button);
    ASSERT_EQ(buttonPane->firstInspectedObject(), button);
    buttonPane->refresh();
    EXPECT_TRUE(buttonPane->toggleButton()->isChecked());
    buttonPane->toggleButton()->click();   // momentary: mutex controls go off
    EXPECT_FALSE(button->isToggle());
    buttonPane->refresh();
    EXPECT_FALSE(buttonPane->mutexToggle()->isEnabled());
    // Back to a toggle before the mutex is clicked: click() does nothing on a disabled button, and
    // the mutex control is disabled for a momentary one.
    buttonPane->toggleButton()->click();
    buttonPane->refresh();
    buttonPane->mutexToggle()->click();
    EXPECT_TRUE(button->mutexFlag());
    type(buttonPane->groupField(), "Pads");
    EXPECT_EQ(button->mutexGroup(), "Pads");

    // Inspecting the next item takes the button out of its pane.
    csInspectItem(element);
    EXPECT_EQ(buttonPane->firstInspectedObject(), nullptr);
    // This pane holds the element's inner pop-up button, not the element, yet the edits below must
    // show up on the element itself.
    ASSERT_EQ(popUpPane->firstInspectedObject(), element->popUpButton());
    popUpPane->refresh();
    popUpPane->publishTypeMatrix()->button(2)->click();
    EXPECT_EQ(element->publishTypeDS(), 2);
    popUpPane->labelToggle()->click();
    type(popUpPane->labelField(), "Scenes");
    EXPECT_TRUE(element->useLabel());
    EXPECT_EQ(element->title(), "Scenes");

    csInspectItem(colour);
    ASSERT_EQ(colourPane->firstInspectedObject(), colour);
    colourPane->refresh();
    colourPane->publishHSVButton()->click();
    // The publish type is a sum of flags, RGB as 1 and HSV as 2. After the click HSV must be on,
    // so the result is 3 with RGB checked and 2 without it.
    EXPECT_EQ(colour->publishTypeDS(), (colourPane->publishRGBButton()->isChecked() ? 1 : 0) + 2);

    csInspectItem(position);
    ASSERT_EQ(positionPane->firstInspectedObject(), position);
    positionPane->refresh();
    // Only the text is set here, with no editingFinished. The signal from the height field must
    // then take both fields, giving 1920 by 1080 in one step.
    positionPane->widthField()->setText("1920");
    type(positionPane->heightField(), "1080");
    EXPECT_EQ(position->size(), QSizeF(1920, 1080));
    // The width field still holds a good number, so this also shows that one unreadable field is
    // enough to leave the whole size alone.
    type(positionPane->heightField(), "tall");   // unreadable: the size stays
    EXPECT_EQ(position->size(), QSizeF(1920, 1080));
    positionPane->normalizeToggle()->click();
    EXPECT_FALSE(position->publishNormalizedDS());
}

TEST_F(CSInspsTest, TheExpressionPaneEditsTheTextAndShowsValueErrorsAndVariables)
{
    const auto graph = surface->expressionGraph();
    ASSERT_TRUE(graph);
    // Makes the name "s" known, so that the pane can list it as an item variable and the texts
    // below can use it.
    surface->controlSurfaceView()->createSliderForKey("s");
    const auto e = graph->createExpressionWithString(QStringLiteral("0.75"), CSExpression::Float, QStringLiteral("level"));
    ASSERT_TRUE(e);
    CSExpressionInspector::inspectExpression(e);
    ASSERT_EQ(exprPane->inspectedExpression(), e);
    exprPane->refresh();
    settle();
    EditorTextView* editor = exprPane->exprTextView();
    EXPECT_EQ(editor->toPlainText(), "0.75");
    EXPECT_EQ(exprPane->variablesButton()->itemVariableNames(), QStringList{"s"});
    EXPECT_EQ(exprPane->variablesButton()->selectedExpressionVariableNames(), QStringList{"level"});

    // Typing: the text compiles at once and goes to the expression's history.
    editor->setPlainText(QStringLiteral("s * 2"));
    EXPECT_EQ(e->string(), "s * 2");
    EXPECT_TRUE(CSExprTextEdits::forExpression(e)->hasPendingUndoEntry());
    // Evaluated by hand with s = 0.25, so the result does not depend on the slider: 0.25 * 2 =
    // 0.5, which the label shows with four decimals.
    CSVariableDict in{{QStringLiteral("s"), 0.25}}, out;
    ASSERT_TRUE(e->evaluateAndPublishWithVariables(in, out));
    exprPane->updateOutputReadoutFromExpression();
    EXPECT_EQ(exprPane->valueLabel()->text(), "0.5000");

    // Non-ASCII text is refused: the editor goes back.
    editor->setPlainText(QString::fromUtf8("s * 2é"));
    EXPECT_EQ(editor->toPlainText(), "s * 2");
    EXPECT_EQ(e->string(), "s * 2");

    // An undefined name: one marker, no value.
    editor->setPlainText(QStringLiteral("s +\nnope"));
    EXPECT_TRUE(e->hasAnyErrors());
    ASSERT_EQ(editor->activeErrors().size(), 1);
    // Lines are counted from zero: "nope" stands on the second line, so its marker is at 1.
    EXPECT_EQ(editor->activeErrors().first()->lineNumber(), 1);
    exprPane->updateOutputReadoutFromExpression();
    EXPECT_EQ(exprPane->valueLabel()->text(), "");

    // Undo brings back the typed text before, and the editor follows.
    CSExprTextEdits::forExpression(e)->commitPending();
    // One undo leads from the failing text to "s * 2", not to "0.75". The two accepted edits are
    // therefore separate steps, and the refused non-ASCII text has left none between them.
    ASSERT_TRUE(undo.undo());
    EXPECT_EQ(e->string(), "s * 2");
    EXPECT_EQ(editor->toPlainText(), "s * 2");

    // Inspecting an item lets the expression go.
    const auto s = std::dynamic_pointer_cast<CSSlider>(surface->controlSurfaceView()->elementForKey("s"));
    ASSERT_TRUE(s);
    s->slider()->inspectThisItem();
    EXPECT_EQ(exprPane->inspectedExpression(), nullptr);
}

TEST_F(CSInspsTest, TheColourEditorChangesTheFamilyTheEditorFollowsAndKeepsAKnownFont)
{
    auto* manager = ControlSurfaceViewColorManager::_controlSurfaceViewColorManager();
    // A reference to the dictionary the whole process shares, so the test's changes would reach
    // later tests; `saved` is a copy that is written back at the end.
    QVariantMap& dict = ControlSurfaceViewColorManager::_controlSurfaceViewColorDict();
    const QVariantMap saved = dict;
    for (const QString& key : CSInspRules::colorKeys())
        ASSERT_NE(manager->control<ThemeColorManager::ColorWell>(key), nullptr) << key.toStdString();
    manager->pushColorsToUI();

    const QColor pick(10, 200, 30);
    manager->control<ThemeColorManager::ColorWell>("textBGColor")->setColor(pick, true);
    EXPECT_EQ(dict.value("textBGColor").value<QColor>(), pick);
    // The dictionary has the new colour at once, while the editor is given some event-loop time to
    // follow.
    settle();
    EXPECT_EQ(exprPane->exprTextView()->palette().color(QPalette::Base), pick);

    const QFont before = dict.value("NSFont").value<QFont>();
    auto* name = manager->control<QLineEdit>("textFont");
    ASSERT_NE(name, nullptr);
    name->setText(QStringLiteral("No Such Font Family 42"));
    // Calls the handler directly with the changed field. A family that is not installed must leave
    // the stored font equal to `before`.
    manager->fontAttributeChanged(name);
    EXPECT_EQ(dict.value("NSFont").value<QFont>(), before);
    dict = saved;
}

} // namespace

TEST_F(CSInspsTest, AGridFollowsItsGroupIntoItsPaneWhoseControlsSetFlagsCountsAndForms)
{
    const auto e = std::dynamic_pointer_cast<CSMultiButtonElement>(
        surface->controlSurfaceView()->createItemWithClassTag(QStringLiteral("MultiButtonElement"), QStringLiteral("pads")));
    ASSERT_TRUE(e);
    // What a click on the element does: its group is inspected; the item follows into its pane.
    e->mbg()->setInspected(true);
    ASSERT_EQ(gridPane->firstInspectedObject(), e);
    gridPane->refresh();
    // A new grid has two columns and two rows; the numbers below start from that.
    EXPECT_EQ(gridPane->colsField()->text(), "2");
    EXPECT_EQ(gridPane->rowsField()->text(), "2");
    EXPECT_TRUE(gridPane->publishTypeMatrix()->button(0)->isChecked());
    EXPECT_TRUE(gridPane->publishTypeOSCQMatrix()->button(2)->isChecked());

    type(gridPane->colsField(), "4");
    type(gridPane->rowsField(), "x");   // unreadable: nothing changes
    // Counts are columns by rows. Four columns were taken and "x" was refused, so the second row
    // count stays 2.
    EXPECT_EQ(e->mbg()->buttonCounts(), QSize(4, 2));
    EXPECT_TRUE(gridPane->mutexButton()->isChecked()) << "a new grid is a radio group";
    gridPane->mutexButton()->click();
    EXPECT_FALSE(e->mbg()->mutexFlag());
    gridPane->toggleButton()->click();
    EXPECT_FALSE(e->mbg()->toggleFlag());
    gridPane->publishTypeMatrix()->button(2)->click();
    EXPECT_EQ(e->publishTypeDS(), 2);
    // One node for each button in this publish form: 4 columns by 2 rows make 8.
    EXPECT_EQ(e->buttonNodes().size(), 8);
    gridPane->publishTypeOSCQMatrix()->button(1)->click();
    // "i" is the OSC type tag of a 32-bit integer: the form chosen by button 1 turns the node into
    // a single whole number.
    EXPECT_EQ(e->oscqNode()->typeTagString(), "i");
    gridPane->refresh();
    // Refresh writes the model's count back over the unreadable "x".
    EXPECT_EQ(gridPane->rowsField()->text(), "2");

    e->mbg()->setInspected(false);
    EXPECT_EQ(gridPane->firstInspectedObject(), nullptr);
}

namespace {
// The sliders' own pane, under the name the slider model finds it by.
class SliderModelPane : public InspectorObject {
public:
    // Has to equal the name the model asks for, as the lookup compares class names.
    QString className() const override { return QString::fromLatin1(SliderUIObject::kInspectorName); }

protected:
    // As the items' panes do: the model hears its inspection.
    void _objectInspectedChanged(const std::shared_ptr<MirxObject>& object, bool inspected) override
    {
        // The base class does its own work first; then the flag is passed on to the model. The
        // test below reads that flag through s->slider()->inspected(). Objects that are no
        // PLUIObject are left alone.
        InspectorObject::_objectInspectedChanged(object, inspected);
        if (const auto item = std::dynamic_pointer_cast<PLUIObject>(object))
            item->setInspected(inspected);
    }
};
} // namespace

TEST_F(CSInspsTest, ACellPressEndsTheSlidersInspectionAndShowsTheGridAlone)
{
    const auto modelPane = std::make_shared<SliderModelPane>();
    // Takes the place of the fixture's lookup and asks the extra pane first. The lambda holds the
    // pane by value, so it stays alive as long as the lookup does.
    InspectionSeams::inspectorNamed.set([this, modelPane](const QString& name) -> std::shared_ptr<InspectorPaneProtocol> {
        if (name == modelPane->className())
            return modelPane;
        for (const auto& p : panes())
            if (p->className() == name)
                return p;
        return nullptr;
    });
    // A second grid that is not on the surface. It serves only as the target of the nested
    // inspection, and the test must prepare it for deletion itself.
    const auto other = CSMultiButtonElement::create(QRectF(0, 0, 40, 20));
    int nested = 0;
    // Hooks are stored by class name, and a press runs them to clear what was inspected before.
    ApplicationSeams::uninspectAll.set(QStringLiteral("SliderUIObject"), [] { SliderUIObject::uninspectAll(); });
    ApplicationSeams::uninspectAll.set(QStringLiteral("MultiButtonGroup"), [] { MultiButtonGroup::uninspectAll(); });
    // A kind whose uninspect reaches back into a group's inspection while the pass runs.
    ApplicationSeams::uninspectAll.set(QStringLiteral("MultiSliderGroup"), [&] {
        // Counts the passes. The inspection asked for next arrives in the middle of one, where it
        // must have no effect.
        ++nested;
        MultiButtonGroup::inspectThisObject(other->mbg());
    });

    const auto s = std::dynamic_pointer_cast<CSSlider>(surface->controlSurfaceView()->createSliderForKey("fader"));
    const auto e = std::dynamic_pointer_cast<CSMultiButtonElement>(
        surface->controlSurfaceView()->createItemWithClassTag(QStringLiteral("MultiButtonElement"), QStringLiteral("grid")));
    ASSERT_TRUE(s && e);
    s->slider()->inspectThisItem();
    ASSERT_EQ(sliderPane->firstInspectedObject(), s);

    // Must come before makeElementView, which finds the view for the grid in the registry filled
    // here.
    registerMultiElementViews();
    std::unique_ptr<ElementBoxView> view(ElementViewRegistry::makeElementView(e));
    auto* bv = dynamic_cast<MultiButtonElementView*>(view.get());
    ASSERT_TRUE(bv && !bv->buttonControls().isEmpty());
    for (int round = 0; round < 2; ++round) {   // the second press finds the grid already shown
        // The control's own signals are emitted, so no window or mouse event is needed.
        Q_EMIT bv->buttonControls().at(0)->pressed();
        Q_EMIT bv->buttonControls().at(0)->released();
        EXPECT_EQ(sliderPane->firstInspectedObject(), nullptr) << round;
        EXPECT_FALSE(s->slider()->inspected()) << round;
        // The whole list is compared, so the test fails if `other` has slipped in beside the
        // pressed grid or if the second press has added it twice.
        EXPECT_EQ(mbgPane->inspectedObjects(), (QList<std::shared_ptr<MirxObject>>{e->mbg()})) << round;
        EXPECT_EQ(gridPane->inspectedObjects(), (QList<std::shared_ptr<MirxObject>>{e})) << round;
        EXPECT_TRUE(e->mbg()->inspected()) << round;
        EXPECT_FALSE(other->mbg()->inspected()) << "an inspection asked for inside the pass is ignored";
    }
    // Two rounds with one press each. A higher count would mean that a press, its release or the
    // nested call had started a further pass.
    EXPECT_EQ(nested, 2) << "one uninspect pass a press";

    // The view goes first, while its element is alive. The hooks are then cleared because one of
    // them refers to `nested` and `other`, which end with this function.
    view.reset();
    for (const char* cls : {"SliderUIObject", "MultiButtonGroup", "MultiSliderGroup"})
        ApplicationSeams::uninspectAll.set(QString::fromLatin1(cls), nullptr);
    // This pane is not in panes(), so TearDown would not empty it.
    modelPane->uninspectAll();
    other->prepareToBeDeleted();
}

TEST_F(CSInspsTest, ABankPaneSetsCountsRangeFillAndNormalising)
{
    const auto e = std::dynamic_pointer_cast<CSMultiSliderElement>(
        surface->controlSurfaceView()->createItemWithClassTag(QStringLiteral("MultiSliderElement"), QStringLiteral("ms")));
    ASSERT_TRUE(e);
    e->msg()->setInspected(true);
    ASSERT_EQ(bankPane->firstInspectedObject(), e);
    bankPane->refresh();
    struct Step {
        QLineEdit* field;
        const char* text;
        double wantMin, wantMax;
        const char* shown;
    };
    // From 0 to 1 the maximum goes to 10. A minimum of 10 would meet it and is refused, so the
    // range stays 0 to 10; -10 is taken and gives -10 to 10, the range the fill value below is
    // worked out in.
    const Step steps[] = {
        {bankPane->maxRangeField(), "10", 0, 10, "10.0"},
        {bankPane->minRangeField(), "10", 0, 10, "0.0"},   // meets the maximum: refused
        {bankPane->minRangeField(), "-10", -10, 10, "-10.0"},
    };
    for (const Step& st : steps) {
        type(st.field, QString::fromLatin1(st.text));
        bankPane->refresh();
        EXPECT_EQ(e->msg()->minRange(), st.wantMin) << st.text;
        EXPECT_EQ(e->msg()->maxRange(), st.wantMax) << st.text;
        EXPECT_EQ(st.field->text(), QString::fromLatin1(st.shown)) << st.text;
    }
    type(bankPane->fillValueField(), "5");
    // The field takes the fill in range units, while the model keeps it as a share of the range:
    // (5 - (-10)) / (10 - (-10)) = 15 / 20 = 0.75.
    EXPECT_DOUBLE_EQ(e->msg()->fillValue(), 0.75);
    type(bankPane->colsField(), "3");
    EXPECT_EQ(e->msg()->sliderCounts(), QSize(3, 2));
    // Three columns by the two rows the bank began with make 6 nodes.
    EXPECT_EQ(e->sliderNodes().size(), 6);
    bankPane->normalizeOSCQToggle()->click();
    EXPECT_FALSE(e->publishNormalizedOSCQ());
    // With normalising off, the OSCQuery node states the bank's real bounds, so its minimum is the
    // -10 set above.
    EXPECT_DOUBLE_EQ(e->oscqNode()->range().at(0).toMap().value("MIN").toDouble(), -10.0);
}

namespace {
// A press on a control, as the MIDI input announces it to learning receivers.
void press(const QString& address)
{
    // The node is made if it is missing, so a test can press any address without setting it up
    // first.
    const auto node = OSCAddressSpace::mainAddressSpace()->findNodeForAddress(address, true);
    // The notice carries the node alone and no value: learning needs to know which control moved,
    // not how far.
    NotificationCenter::defaultCenter().post(PLNodeReceiver::kMIDIDetectNotification, nullptr,
                                             {{PLNodeReceiver::kDetectNodeKey, QVariant::fromValue(node)}});
}

// Gives one entry per button in the group's order, with a null string where a button has no
// receiver, so gaps keep their place. Only the first receiver of a button is read.
QStringList sources(const MultiButtonGroup& g)
{
    QStringList out;
    for (const auto& b : g.buttons()) {
        const auto rx = b->receivers();
        out << (rx.isEmpty() ? QString() : rx.first()->srcString());
    }
    return out;
}
} // namespace

TEST_F(CSInspsTest, TwoCornersLearnEveryButtonOfTheGridInRowOrder)
{
    const auto e = std::dynamic_pointer_cast<CSMultiButtonElement>(
        surface->controlSurfaceView()->createItemWithClassTag(QStringLiteral("MultiButtonElement"), QStringLiteral("pads")));
    ASSERT_TRUE(e);
    const auto g = e->mbg();
    g->setButtonCounts(QSize(4, 2), false);
    g->setMutexFlag(true, false);
    g->setInspected(true);
    ASSERT_EQ(mbgPane->group(), g);
    mbgPane->refresh();
    ASSERT_EQ(mbgPane->receiverTable()->rowCount(), 8);
    // Row 5 of a grid four columns wide is column 5 % 4 = 1 and row 5 / 4 = 1, both counted from
    // zero.
    EXPECT_EQ(mbgPane->receiverTable()->item(5, 1)->text(), "1,1");

    // The combo box lists the styles in the order of the enum, so the enum value serves as the
    // index.
    mbgPane->detectStylePUB()->setCurrentIndex(DetectStyleRange);
    mbgPane->detectButton()->click();
    EXPECT_EQ(mbgPane->rangePrompt()->text(), MBGInspector::kPromptTopLeft);
    press("/a/1/1");
    settle();
    EXPECT_EQ(mbgPane->rangePrompt()->text(), MBGInspector::kPromptBottomRight);
    press("/a/1/1");   // the same corner again: still waiting for the second
    settle();
    EXPECT_EQ(mbgPane->rangePrompt()->text(), MBGInspector::kPromptBottomRight);
    press("/a/4/2");
    settle();
    // The corners 1/1 and 4/2 span 1 to 4 in the first number and 1 to 2 in the second. The first
    // runs fastest, giving 4 * 2 = 8 addresses for 8 buttons, row by row.
    EXPECT_EQ(sources(*g), (QStringList{"/a/1/1", "/a/2/1", "/a/3/1", "/a/4/1", "/a/1/2", "/a/2/2", "/a/3/2", "/a/4/2"}));
    // The second corner completes the run, which switches itself and its button off without a
    // click.
    EXPECT_FALSE(mbgPane->detectButton()->isChecked());
    EXPECT_FALSE(mbgPane->detectionRun()->running());
    for (const auto& b : g->buttons())
        EXPECT_TRUE(b->receivers().first()->enabled());

    // The learned controls drive the radio grid: the second lights its button alone.
    const auto hit = [](const char* address) {
        auto m = OSCMessage::createWithAddress(QString::fromLatin1(address));
        m->addValue(OSCValue::createWithFloat(1));
        OSCAddressSpace::mainAddressSpace()->dispatchMessage(m);
        // Lets deliveries that wait in the event queue reach the receivers before the caller
        // checks the grid.
        QCoreApplication::processEvents();
    };
    hit("/a/1/1");
    hit("/a/2/1");
    // The mutex was set above, so lighting the second button puts out the first; both hits without
    // it would leave two buttons on.
    EXPECT_EQ(g->normalizedValArray(), (QList<double>{0, 1, 0, 0, 0, 0, 0, 0}));

    // Echo differs between buttons: mixed; a click turns it on for all.
    g->buttons().at(0)->receivers().first()->setEchoEnabled(true);
    mbgPane->refresh();
    // One receiver of eight echoes. The click on a mixed box must end with all on, not all off.
    EXPECT_EQ(mbgPane->echoItemsButton()->checkState(), Qt::PartiallyChecked);
    mbgPane->echoItemsButton()->click();
    for (const auto& b : g->buttons())
        EXPECT_TRUE(b->receivers().first()->echoEnabled());

    // Corners the enumeration cannot pair end the run with nothing made.
    mbgPane->clearButtonUsed();
    // The old receivers were cleared just before, so an empty list at the end proves that this run
    // made none.
    mbgPane->detectButton()->click();
    press("/x/btn9");
    settle();
    press("/y/btn12");
    settle();
    // Eight null strings: every button is still there and none has a receiver.
    EXPECT_EQ(sources(*g), QStringList(8, QString()));
    EXPECT_FALSE(mbgPane->detectionRun()->running());

    // Showing another grid ends a run.
    mbgPane->detectButton()->click();
    ASSERT_TRUE(mbgPane->detectionRun()->running());
    const auto other = std::dynamic_pointer_cast<CSMultiButtonElement>(
        surface->controlSurfaceView()->createItemWithClassTag(QStringLiteral("MultiButtonElement"), QStringLiteral("other")));
    // The first group is let go before the other is shown, so the pane changes from one grid to
    // the next while its run is still on.
    g->setInspected(false);
    other->mbg()->setInspected(true);
    mbgPane->refresh();
    EXPECT_FALSE(mbgPane->detectionRun()->running());
    EXPECT_FALSE(mbgPane->detectButton()->isChecked());
}

TEST_F(CSInspsTest, ABankLearnsItsSlidersContinuouslySkippingARepeatedControl)
{
    const auto e = std::dynamic_pointer_cast<CSMultiSliderElement>(
        surface->controlSurfaceView()->createItemWithClassTag(QStringLiteral("MultiSliderElement"), QStringLiteral("ms")));
    ASSERT_TRUE(e);
    e->msg()->setInspected(true);
    ASSERT_EQ(msgPane->group(), e->msg());
    msgPane->refresh();
    // A new bank has two columns and two rows, so four sliders can learn.
    ASSERT_EQ(msgPane->receiverTable()->rowCount(), 4);
    // This style asks for no corners: each new control goes to the next slider in turn, and the
    // run stays on between them.
    EXPECT_EQ(msgPane->detectStylePUB()->currentIndex(), int(DetectStyleContinuous));
    msgPane->detectButton()->click();
    // Five presses with two repeats, as a moving fader sends many notices in a row. Each repeat of
    // the control just learned must be skipped, or the second slider would learn cc [1] again.
    for (const char* a : {"/MIDI/ch. 1/cc [1]", "/MIDI/ch. 1/cc [1]", "/MIDI/ch. 1/cc [2]", "/MIDI/ch. 1/cc [2]", "/MIDI/ch. 1/cc [7]"}) {
        press(QString::fromLatin1(a));
        settle();
    }
    QStringList got;
    for (const auto& s : e->msg()->sliders()) {
        const auto rx = s->receivers();
        got << (rx.isEmpty() ? QString() : rx.first()->srcString());
    }
    // Three different controls fill the first three sliders; the fourth stays without a receiver.
    EXPECT_EQ(got, (QStringList{"/MIDI/ch. 1/cc [1]", "/MIDI/ch. 1/cc [2]", "/MIDI/ch. 1/cc [7]", QString()}));
    EXPECT_EQ(msgPane->receiverTable()->item(2, 0)->text(), "/MIDI/ch. 1/cc [7]");
    // One slider is still free, so the run waits for more; the click below is what ends it.
    EXPECT_TRUE(msgPane->detectionRun()->running());
    msgPane->detectButton()->click();
    EXPECT_FALSE(msgPane->detectionRun()->running());
}

TEST_F(CSInspsTest, TheNavTabSetsTheGroupWideReceiversAndTheSendTabItsOwnSenders)
{
    const auto e = std::dynamic_pointer_cast<CSMultiButtonElement>(
        surface->controlSurfaceView()->createItemWithClassTag(QStringLiteral("MultiButtonElement"), QStringLiteral("pads")));
    ASSERT_TRUE(e);
    const auto g = e->mbg();
    g->setButtonCounts(QSize(4, 2), false);
    g->setInspected(true);
    mbgPane->refresh();
    ASSERT_NE(mbgPane->tabView(), nullptr);
    QStringList tabs;
    for (int i = 0; i < mbgPane->tabView()->count(); ++i)
        tabs << mbgPane->tabView()->tabText(i);
    EXPECT_EQ(tabs, (QStringList{"Triggers", "Nav", "Send", "Echo"}));

    // The tab is chosen before its controller is fetched, so the checks work on the tab that is
    // showing.
    mbgPane->tabView()->setCurrentIndex(MBGInspector::NavTab);
    const auto nav = mbgPane->navController();
    ASSERT_EQ(nav->tableModel()->rowCount(), 3);
    QStringList names;
    for (int row = 0; row < 3; ++row)
        names << nav->objectValue(ItemNavReceiversTab::NameColumn, row).toString();
    EXPECT_EQ(names, (QStringList{"Choose Random", "Choose by float", "Choose by index"}));
    // Makes the nodes first, so that the paths entered below name addresses that exist in the main
    // space.
    for (const char* a : {"/nav/float", "/nav/index"})
        OSCAddressSpace::mainAddressSpace()->findNodeForAddress(QString::fromLatin1(a), true);
    // Rows 1 and 2 are the float and index choosers, in the order of the names checked above.
    nav->setObjectValue(QStringLiteral("/nav/float"), ItemNavReceiversTab::PathColumn, 1);
    nav->setObjectValue(QStringLiteral("/nav/index"), ItemNavReceiversTab::PathColumn, 2);
    EXPECT_EQ(g->floatReceiver()->srcString(), "/nav/float");
    EXPECT_TRUE(g->indexReceiver()->enabled());
    nav->selectRow(1);
    EXPECT_EQ(nav->latentTableSelectionIndex(), 1);

    const auto hit = [](const char* address, float v) {
        auto m = OSCMessage::createWithAddress(QString::fromLatin1(address));
        m->addValue(OSCValue::createWithFloat(v));
        OSCAddressSpace::mainAddressSpace()->dispatchMessage(m);
        QCoreApplication::processEvents();
    };
    hit("/nav/float", 0.5f);   // 0.5 of 8 buttons
    // The float is a share of the grid: 0.5 * 8 = 4, so the button with index 4 is chosen.
    EXPECT_EQ(g->doubleValue(), 4.0);
    hit("/nav/index", 7.0f);
    EXPECT_EQ(g->doubleValue(), 7.0);
    // The last index is 7, so 30 is held to it. The button there is on already, and the hit must
    // neither switch it off nor light a second one.
    hit("/nav/index", 30.0f);   // past the last: the last, already on
    EXPECT_EQ(g->activeButtons().size(), 1);

    mbgPane->tabView()->setCurrentIndex(MBGInspector::SendTab);
    // Calls what the tab's new button does; the group must then own one sender, shown as one table
    // row and stored in its snapshot.
    mbgPane->senderController()->newButtonUsed();
    ASSERT_EQ(g->senderArray().size(), 1);
    EXPECT_EQ(mbgPane->senderController()->tableView()->model()->rowCount(), 1);
    EXPECT_TRUE(e->createSnapshot().value("mbg").toMap().contains("sndrs"));

    // Echo velocities typed into the echo tab: sums are worked out, values held to 0..127.
    mbgPane->tabView()->setCurrentIndex(MBGInspector::EchoTab);
    QCoreApplication::processEvents();
    const auto echo = mbgPane->echoController();
    ASSERT_TRUE(echo && echo->echoMIDINoteOnVelField());
    EXPECT_EQ(echo->echoMIDINoteOnVelField()->stringValue(), "127");
    // One entry: the field, its text and both velocities wanted afterwards. Checking both shows
    // that editing one leaves the other alone.
    struct Typed {
        PLNSTextField* field;
        const char* text;
        qint32 on, off;
    };
    // The entries build on each other. The note-on value goes to 90 and then to 100 + 27 = 127,
    // where it stays; the note-off value is held to 127 for 500 and to 0 for -4, and ends at 12.
    for (const Typed& t : {Typed{echo->echoMIDINoteOnVelField(), "90", 90, 0}, Typed{echo->echoMIDINoteOnVelField(), "100+27", 127, 0},
                           Typed{echo->echoMIDINoteOffVelField(), "500", 127, 127}, Typed{echo->echoMIDINoteOffVelField(), "-4", 127, 0},
                           Typed{echo->echoMIDINoteOffVelField(), "12", 127, 12}}) {
        SCOPED_TRACE(t.text);
        t.field->setStringValue(QString::fromLatin1(t.text));
        // The handler is called directly with the field that was edited, and it tells from that
        // field which velocity to set.
        echo->echoItemUsed(t.field);
        EXPECT_EQ(g->echoNoteOnVel(), t.on);
        EXPECT_EQ(g->echoNoteOffVel(), t.off);
    }
    const QVariantMap stored = e->createSnapshot().value("mbg").toMap();
    // The note-off value the last entry left is stored because it differs from the default.
    EXPECT_EQ(stored.value("echNOff").toInt(), 12);
    EXPECT_FALSE(stored.contains("echNOn")) << "127 is the default";
    g->setInspected(false);
}
