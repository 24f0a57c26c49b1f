/*
 * Clicks and chooses on the model as the widget would, with a small address space behind it. The
 * tests change the space between clicks, or between a click and a choice, to show that the menu is
 * a snapshot while the node is looked up at the moment of choosing.
 */
#include "control/input/OSCNSPopUpButtonModel.h"

#include <gtest/gtest.h>

namespace {

class ChoiceRecorder : public OSCNSPopUpButtonDelegate {
public:
    // Null is recorded too, so being told of no node differs from not being told.
    void oscNodeChosen(const OSCNode::Ptr& node) override { chosen.append(node); }
    QList<OSCNode::Ptr> chosen;
};

// Flattens the menu depth first, two spaces per level, so that one list comparison checks titles,
// order and nesting.
QStringList titles(const QList<OSCNodeMenuEntry>& items, const QString& indent = QString())
{
    QStringList out;
    for (const OSCNodeMenuEntry& i : items) {
        out.append(indent + i.title);
        out.append(titles(i.children, indent + "  "));
    }
    return out;
}

TEST(OSCNSPopUpButtonModel, EachClickShowsTheSpaceOfThatMoment)
{
    const auto space = OSCAddressSpace::createWithName();
    OSCNSPopUpButtonModel popUp(space);
    EXPECT_EQ(popUp.title(), "Pick a Src");
    popUp.mouseDown();
    EXPECT_FALSE(popUp.menu().has_value()) << "an empty space makes no menu";

    space->findNodeForAddress("/OSC/fader", true);
    space->findNodeForAddress("/OSC/knob", true);
    // Hides the parent, not x itself: the whole subtree must stay out of the menu.
    space->findNodeForAddress("/hidden/x", true)->parentNode()->setHiddenInMenu(true);
    popUp.mouseDown();
    ASSERT_TRUE(popUp.menu().has_value());
    EXPECT_EQ(titles(*popUp.menu()), QStringList({"OSC", "  fader", "  knob"}));

    space->findNodeForAddress("/MIDI", true);
    popUp.mouseDown();
    EXPECT_EQ(titles(*popUp.menu()), QStringList({"OSC", "  fader", "  knob", "MIDI"}));
}

TEST(OSCNSPopUpButtonModel, ChoosingTellsTheDelegateOnceAndResetsTheTitle)
{
    const auto space = OSCAddressSpace::createWithName();
    const OSCNode::Ptr knob = space->findNodeForAddress("/OSC/knob", true);
    auto recorder = std::make_shared<ChoiceRecorder>();
    OSCNSPopUpButtonModel popUp(space);
    popUp.setDelegate(recorder);
    popUp.setTitle("/OSC/knob");
    popUp.mouseDown();
    ASSERT_TRUE(popUp.menu().has_value());
    // The argument is a reference into the menu that this very call discards.
    popUp.oscNodeChosen(popUp.menu()->first().children.first());
    EXPECT_EQ(recorder->chosen, QList<OSCNode::Ptr>({knob}));
    EXPECT_EQ(popUp.title(), "Pick a Src");
    EXPECT_FALSE(popUp.menu().has_value()) << "no menu is kept between clicks";

    // Without a delegate the choice only resets the title.
    recorder.reset();
    popUp.setTitle("x");
    popUp.mouseDown();
    popUp.oscNodeChosen(popUp.menu()->first());
    EXPECT_EQ(popUp.title(), "Pick a Src");
}

TEST(OSCNSPopUpButtonModel, ItemOfANodeThatWentCarriesNoNode)
{
    const auto space = OSCAddressSpace::createWithName();
    space->findNodeForAddress("/gone", true);
    auto recorder = std::make_shared<ChoiceRecorder>();
    OSCNSPopUpButtonModel popUp(space);
    popUp.setDelegate(recorder);
    popUp.mouseDown();
    const OSCNodeMenuEntry item = popUp.menu()->first();
    // Removed while the menu still lists it. The entry carries just the address, which no longer
    // leads anywhere.
    space->setNode(nullptr, "/gone");
    popUp.oscNodeChosen(item);
    ASSERT_EQ(recorder->chosen.size(), 1);
    EXPECT_EQ(recorder->chosen.first(), nullptr);
}

} // namespace
