// The sender inspectors over real senders: what each pane shows for the stored settings, what its
// controls store (typed numbers as pure arithmetic, the OSC address cleaned, the OSC expression
// tested first), the pages the owner's mask enables, undo, and how the senders reach the panes.
#include "control/routing/panels/SenderInsps.h"

#include "control/routing/DMXSender.h"
#include "control/routing/DataSender.h"
#include "control/routing/MIDISender.h"
#include "control/routing/OSCSender.h"
#include "control/routing/SenderPaneProtocol.h"
#include "control/routing/SenderSeams.h"
#include "control/routing/panels/CellInspSupport.h"
#include "control/routing/panels/SenderPanelsSetUp.h"
#include "ui/items/UIItemsSetUp.h"
#include "ui/items/slider/SliderUIObject.h"
#include "ui/workspace/models/PLUndoManager.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// CellInsp gets a raw pointer to the undo manager member, so each test has its own undo history,
// and TearDown() must take the pointer back before the member dies.
class SenderInspTest : public ::testing::Test {
protected:
    void SetUp() override { CellInsp::setUndoManager(&undo); }
    void TearDown() override { CellInsp::setUndoManager(nullptr); }
    // Brings a pane up in the order it needs: controls made, sender inspected, stored values
    // copied into the controls.
    template <class Insp, class Sender>
    void show(Insp& insp, const std::shared_ptr<Sender>& s)
    {
        insp.awakeFromNib();
        insp.inspectThisObject(s);
        insp.refresh();
    }
    // One flag for each tab page, in tab order. The expected lists match the bits of the types
    // mask read from the lowest up: 6 is binary 110, giving false, true, true.
    static QList<bool> enabledPages(SenderInspectorBase& insp)
    {
        QList<bool> out;
        for (int i = 0; i < insp.tabView()->numberOfTabViewItems(); ++i)
            out << insp.tabView()->isTabEnabled(i);
        return out;
    }
    PLUndoManager undo;
};

TEST_F(SenderInspTest, TypedIntegersArePureArithmeticWithinRange)
{
    // 2*3+0.4 is 6.4 and gives 6. Results that are not finite, do not fit 32 bits (1e10) or cannot
    // be worked out (x+1, empty text) give no value; the smallest 32-bit number is still in range.
    const struct {
        const char* text;
        std::optional<std::int32_t> value;
    } cases[] = {{"16", 16}, {"2*3+0.4", 6}, {"  7 ", 7}, {"nan", std::nullopt}, {"1/0", std::nullopt}, {"1e10", std::nullopt},
                 {"x+1", std::nullopt}, {"", std::nullopt}, {"-2147483648", std::numeric_limits<std::int32_t>::min()}};
    for (const auto& c : cases)
        EXPECT_EQ(SenderInspectorBase::intForText(QString::fromLatin1(c.text)), c.value) << c.text;
}

TEST_F(SenderInspTest, MIDIPaneShowsAndStoresItsSettings)
{
    auto midi = std::make_shared<MIDISenderInspector>();
    auto s = std::make_shared<MIDISender>();
    s->setSupportedTypesMask(6);   // a pop-up button's
    s->setSenderType(MIDISender::TypeSingleNote);   // a page the mask disables is still shown
    s->setStaticVelFlag(false);
    show(*midi, s);
    // The stored channel counts from 0 and the shown one from 1: a new sender shows 1, and
    // choosing item 16 below stores 15.
    EXPECT_EQ(midi->channel.field->stringValue(), "1");
    // Button 1 stands for the flag being off, and the label then takes the velocity field's place;
    // button 0, used further down, turns the flag on and swaps them back.
    EXPECT_EQ(midi->singleNoteVelMatrix->checkedId(), 1);
    EXPECT_TRUE(midi->singleNoteVel.field->isHidden());
    EXPECT_FALSE(midi->singleNoteVelLabel->isHidden());
    EXPECT_EQ(enabledPages(*midi), (QList<bool>{false, true, true}));

    midi->channelItemUsed(16);
    EXPECT_EQ(s->channel(), 15);
    midi->staticVelMatrixUsed(0);
    midi->refresh();
    EXPECT_TRUE(s->staticVelFlag());
    EXPECT_FALSE(midi->singleNoteVel.field->isHidden());
    EXPECT_TRUE(midi->singleNoteVelLabel->isHidden());

    // A typed channel that is no number changes nothing.
    midi->channel.field->setStringValue(QStringLiteral("ch"));
    midi->channel.field->setAction({});
    EXPECT_FALSE(SenderInspectorBase::intForText(midi->channel.field->stringValue()));

    midi->tabViewUsed(1);
    EXPECT_EQ(s->senderType(), MIDISender::TypeNoteRange);
    midi->noteRangeItemUsed(MIDISenderInspector::RangeControl::SendNoteoffs, 0);
    midi->refresh();
    EXPECT_EQ(midi->tabView()->indexOfSelectedTabViewItem(), 1);
    EXPECT_TRUE(midi->noteRangeMutexNoteoffsBox->isHidden());
    EXPECT_TRUE(midi->noteRangeNoteOffVel.field->isHidden());
    EXPECT_TRUE(midi->noteRangeNoteOffVelLabel->isHidden());

    // Each edit is one undo step.
    ASSERT_TRUE(undo.undo());
    // Steps come back newest first: the note-off switch, then the page change. The channel and
    // velocity edits made earlier stay in force.
    EXPECT_TRUE(s->noteRangeSendNoteoffs());
    ASSERT_TRUE(undo.undo());
    EXPECT_EQ(s->senderType(), MIDISender::TypeSingleNote);
    midi->uninspectAll();
}

TEST_F(SenderInspTest, OSCPaneCleansTheAddressAndTestsTheExpression)
{
    auto osc = std::make_shared<OSCSenderInspector>();
    auto s = std::make_shared<OSCSender>();
    // 39 is 32 + 4 + 2 + 1, so pages 0, 1, 2 and 5 are enabled and pages 3 and 4 are not.
    s->setSupportedTypesMask(39);   // a button's
    s->setSenderType(OSCSender::TypeFloat);
    s->setExprFlag(true);
    show(*osc, s);
    EXPECT_EQ(osc->exprField->stringValue(), "$VAL");
    EXPECT_EQ(enabledPages(*osc), (QList<bool>{true, true, true, false, false, true}));

    // Cleaning adds the leading slash, folds the double slash into one, turns # into an underscore
    // and drops the slash at the end.
    osc->msgAddressFieldUsed(QStringLiteral("my//fader#1/"));
    osc->refresh();
    EXPECT_EQ(s->msgAddress(), "/my/fader_1");
    EXPECT_EQ(osc->msgAddressField->stringValue(), "/my/fader_1");
    const QString cleaned = s->msgAddress();
    osc->msgAddressFieldUsed(QString());
    EXPECT_EQ(s->msgAddress(), cleaned);

    osc->exprFieldUsed(QStringLiteral("$VAL*2"));
    EXPECT_EQ(s->exprString(), "$VAL*2");
    // Three ways to fail: text that does not parse, a result that is not a number and an infinite
    // one. The field is given the bad text first, so the last check shows that refresh() puts the
    // stored expression back.
    for (const char* bad : {"$VAL*(", "log(-1)", "1/0"}) {
        osc->exprField->setStringValue(QString::fromLatin1(bad));
        osc->exprFieldUsed(QString::fromLatin1(bad));
        EXPECT_EQ(s->exprString(), "$VAL*2") << bad;
        osc->refresh();
        EXPECT_EQ(osc->exprField->stringValue(), "$VAL*2") << bad;
    }
    osc->exprButtonUsed(false);
    osc->refresh();
    EXPECT_TRUE(osc->exprField->isHidden());
    // A mixed check box changes nothing.
    osc->flagButtonUsed(OSCSenderInspector::Flag::FloatInvert, -1);
    EXPECT_FALSE(s->floatInvertFlag());
    osc->uninspectAll();
}

TEST_F(SenderInspTest, DMXPaneShowsTheWhitePopUpOnlyForRGBW)
{
    auto dmx = std::make_shared<DMXSenderInspector>();
    auto s = std::make_shared<DMXSender>();
    s->setSupportedTypesMask(2);
    s->setSenderType(DMXSender::TypeColor);
    // Mode 4 brings up the white pop-up and its label; mode 1 hides both.
    s->setColorMode(4);
    show(*dmx, s);
    EXPECT_EQ(dmx->tabView()->indexOfSelectedTabViewItem(), 1);
    EXPECT_FALSE(dmx->colorModeRGBWPopUpButton->isHidden());
    EXPECT_FALSE(dmx->colorModeRGBWLabel->isHidden());
    dmx->modePopUpButtonUsed(DMXSenderInspector::Mode::Color, 1);
    dmx->refresh();
    EXPECT_TRUE(dmx->colorModeRGBWPopUpButton->isHidden());
    EXPECT_TRUE(dmx->colorModeRGBWLabel->isHidden());
    dmx->modePopUpButtonUsed(DMXSenderInspector::Mode::Color, -1);
    EXPECT_EQ(s->colorMode(), 1);

    // Channels start at 1, so 0 is raised to it. Typed text may be a sum: 100+1 stores 101, and an
    // infinite result leaves that in place.
    dmx->chanStepperUsed(0);
    EXPECT_EQ(s->channel(), 1);
    dmx->channelTextFieldUsed(QStringLiteral("100+1"));
    EXPECT_EQ(s->channel(), 101);
    dmx->channelTextFieldUsed(QStringLiteral("inf"));
    EXPECT_EQ(s->channel(), 101);
    // Item 1 raises the top value from 255 to 65535; a single undo brings back both the depth and
    // the top value.
    dmx->bitDepthMenuUsed(1);
    EXPECT_EQ(s->highIntVal(), 65535);
    ASSERT_TRUE(undo.undo());
    EXPECT_EQ(s->bitDepth(), 0);
    EXPECT_EQ(s->highIntVal(), 255);
    dmx->uninspectAll();
}

TEST_F(SenderInspTest, SendersReachTheirPanesThroughTheSetUp)
{
    UIItemsSetUp::classSetUp();
    SenderPanels::SenderPanelsSetUp();
    for (const char* name : {"MIDISenderInspector", "OSCSenderInspector", "DMXSenderInspector"}) {
        // value_or(nullptr) makes a seam with no function set fail here just as a null pane does.
        ASSERT_TRUE(SenderSeams::inspectorInstance(QString::fromLatin1(name)).value_or(nullptr)) << name;
        EXPECT_TRUE(SenderPanels::senderInspectorNamed(QString::fromLatin1(name)));
    }
    auto slider = SliderUIObject::create();
    auto h = slider->createNewSender();
    h->useOSC();
    slider->inspectSenderAtIndex(0);
    const auto osc = SenderPanels::senderInspectorNamed(QStringLiteral("OSCSenderInspector"));
    EXPECT_EQ(osc->firstInspectedObject(), h->oscSender());
    EXPECT_TRUE(h->oscSender()->inspected());
    // Index -1 ends the inspection; the shared panes outlive this test and would otherwise keep
    // the slider's sender inspected.
    slider->inspectSenderAtIndex(-1);
    EXPECT_FALSE(osc->firstInspectedObject());
    EXPECT_FALSE(h->oscSender()->inspected());
}

} // namespace
