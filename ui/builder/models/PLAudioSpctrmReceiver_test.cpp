// The audio-spectrum element over a stub capture: when capture starts and stops, what the pop-up
// shows after non-choices, what audio arriving tells the builder, and the snapshot.
#include "ui/builder/models/PLAudioSpctrmReceiver.h"

#include "ui/builder/models/ElementServiceSeams.h"
#include "ui/builder/models/PLAudioBandLevelsSource.h"
#include "ui/builder/models/UIBuilder.h"
#include "ui/items/popup/PopUpButtonUIObject.h"
#include "ui/workspace/models/PLMenuItemRep.h"

#include <gtest/gtest.h>

namespace {

// A capture with fixed answers. It records stop in a flag, which tests can still read afterwards
// because the fixture keeps a reference of its own.
struct StubSource : PLAudioBandLevelsSource {
    QString name;
    bool stopped = false;
    QString deviceName() const override { return name; }
    std::optional<QList<float>> audioSpectrum() override { return QList<float>(16, 0.5f); }
    float peakValue() const override { return 3.f; }
    void stop() override { stopped = true; }
};

class PLAudioSpectrumReceiverTest : public ::testing::Test {
protected:
    // The seams are static, so they are set before a test creates its element, which fills its
    // menu from them during creation.
    void SetUp() override
    {
        ElementServiceSeams::menuRepForAudioInputs.set([] {
            auto menu = PLMenuRep::create();
            for (const char* t : {"No Audio", "<System Input>", "Mic", "Search"})
                menu->addItemWithTitle(QString::fromLatin1(t));
            return menu;
        });
        // "Search" is an ordinary enabled item of the stub menu; this answer alone makes it a
        // non-choice.
        ElementServiceSeams::handleAudioInputMenuNonChoice.set(
            [](const std::shared_ptr<PLMenuItemRep>& item) { return item->title() == QStringLiteral("Search"); });
        ElementServiceSeams::startAudioBandLevelsSource.set(
            [this](const QString& name, std::function<void()> arrived) -> std::shared_ptr<PLAudioBandLevelsSource> {
                if (name == QStringLiteral("Gone"))
                    return nullptr;
                auto s = std::make_shared<StubSource>();
                s->name = name;
                started.append(s);
                // Keeps the callback of the latest capture, so a test can call it in place of
                // arriving audio.
                audioArrived = std::move(arrived);
                return s;
            });
        ElementServiceSeams::noteAudioInputChosen.set([this](const QString& name) { chosen.append(name); });
    }
    // The lambdas set above capture this fixture; left in place they would point to a destroyed
    // object when the next test ran.
    void TearDown() override
    {
        ElementServiceSeams::menuRepForAudioInputs.reset();
        ElementServiceSeams::handleAudioInputMenuNonChoice.reset();
        ElementServiceSeams::startAudioBandLevelsSource.reset();
        ElementServiceSeams::noteAudioInputChosen.reset();
    }
    QList<std::shared_ptr<StubSource>> started;
    std::function<void()> audioArrived;
    QStringList chosen;
};

} // namespace

TEST_F(PLAudioSpectrumReceiverTest, CaptureFollowsTheChoice)
{
    auto element = PLAudioSpectrumReceiver::create(QRectF(0, 0, 200, 27));
    EXPECT_EQ(element->title(), QStringLiteral("Choose Audio Input:"));
    EXPECT_EQ(element->popUpButton()->titleOfSelectedItem(), QStringLiteral("<System Input>"));
    // "<System Input>" is shown, yet nothing is captured until bang.
    EXPECT_TRUE(started.isEmpty());
    EXPECT_FALSE(element->audioSpectrum());
    EXPECT_EQ(element->peakValue(), 0.0);

    element->bang();
    ASSERT_EQ(started.size(), 1);
    EXPECT_EQ(element->audioSpectrum()->size(), 16);
    EXPECT_EQ(element->peakValue(), 3.0);
    element->bang();   // the device already captured
    EXPECT_EQ(started.size(), 1);

    struct Step {
        const char* choose;
        QString captured;   // null: none
        QString shown;
        int starts;
    };
    // The starts column counts from the bang above, which made the first capture. "Mic" makes the
    // second, "Search" and "No Audio" add none, and the last "Mic" makes the third, because "No
    // Audio" had stopped the capture in between.
    const Step steps[] = {
        {"Mic", QStringLiteral("Mic"), QStringLiteral("Mic"), 2},
        {"Search", QStringLiteral("Mic"), QStringLiteral("Mic"), 2},   // a non-choice puts the device back
        {"No Audio", QString(), QStringLiteral("No Audio"), 2},
        {"Search", QString(), QStringLiteral("No Audio"), 2},
        {"Mic", QStringLiteral("Mic"), QStringLiteral("Mic"), 3},
    };
    for (const Step& s : steps) {
        // Selecting with output runs the element's popUpButtonUsed, which the silent form would
        // skip.
        element->popUpButton()->selectItemWithTitle(QString::fromLatin1(s.choose), true);
        EXPECT_EQ(element->capturedDeviceName(), s.captured) << s.choose;
        EXPECT_EQ(element->popUpButton()->titleOfSelectedItem(), s.shown) << s.choose;
        EXPECT_EQ(started.size(), s.starts) << s.choose;
    }
    // Two entries for five steps: the device captured by the direct bang was not chosen in the
    // pop-up, "Search" is a non-choice and "No Audio" has no device name to note.
    EXPECT_EQ(chosen, QStringList({QStringLiteral("Mic"), QStringLiteral("Mic")}));
    // Moving to "Mic" must stop the system input's capture, not merely drop it.
    EXPECT_TRUE(started[0]->stopped);
    element->setEnabled(false);
    EXPECT_TRUE(started.last()->stopped);
    EXPECT_TRUE(element->capturedDeviceName().isNull());
    // "Mic" is still selected and nothing is captured, so bang gets as far as _start, where the
    // disabled flag ends it.
    element->bang();
    EXPECT_EQ(started.size(), 3);   // disabled: no capture
    element->setEnabled(true);
    // Enabling bangs by itself, so the fourth capture needs no further call.
    EXPECT_EQ(started.size(), 4);
    element->prepareToBeDeleted();
    EXPECT_TRUE(started.last()->stopped);
    EXPECT_FALSE(element->audioSpectrum());
}

TEST_F(PLAudioSpectrumReceiverTest, TheBuilderMakesItAndHearsItsAudio)
{
    auto builder = UIBuilder::create();
    auto element = builder->createAudioSpectrumReceiverForKey(QStringLiteral("inputAudio"));
    ASSERT_TRUE(element);
    EXPECT_EQ(element->key(), QStringLiteral("inputAudio"));
    // Without the colon of the element's own default title: the builder gives it another one.
    EXPECT_EQ(element->title(), QStringLiteral("Choose Audio Input"));
    // Shared pointers compare by address, so the expected one is the ElementBoxDelegate part
    // reached through the spectrum delegate interface, the same way the element got it.
    EXPECT_EQ(element->delegate(), std::dynamic_pointer_cast<ElementBoxDelegate>(std::static_pointer_cast<PLAudioSpectrumReceiverDelegate>(builder)));
    element->setUIItemDescription(QStringLiteral("Comp"));
    EXPECT_EQ(element->uiItemDescription(), QStringLiteral("Comp -> Audio Spectrum UI 'inputAudio'"));

    // The snapshot keeps the choice; loading it starts capture.
    element->popUpButton()->selectItemWithTitle(QStringLiteral("Mic"), true);
    ASSERT_TRUE(audioArrived);
    // Plays the audio side: the callback finds the element, which tells the builder, which records
    // the element's key as triggered.
    audioArrived();
    EXPECT_TRUE(builder->takeTriggeredItems().contains(QStringLiteral("inputAudio")));
    const QVariantMap snap = element->createSnapshot();
    EXPECT_TRUE(snap.contains(QStringLiteral("PUB")));
    auto other = PLAudioSpectrumReceiver::create(QRectF(0, 0, 200, 27));
    // The fresh element has "<System Input>" selected; the load must switch it to "Mic" and start
    // that capture with no separate bang.
    other->loadSnapshot(snap);
    EXPECT_EQ(other->capturedDeviceName(), QStringLiteral("Mic"));
    // A load followed by a save must give the same pop-up snapshot back.
    EXPECT_EQ(other->createSnapshot().value(QStringLiteral("PUB")), snap.value(QStringLiteral("PUB")));
    // Both are torn down while the seams are still set and the fixture's list still exists.
    builder->prepareToBeDeleted();
    other->prepareToBeDeleted();
}
