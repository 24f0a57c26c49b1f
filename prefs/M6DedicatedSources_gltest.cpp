// The MIDI pane's dedicated sources with their widgets: the source editor's controls, Listen fed
// by a virtual MIDI source, creating and editing through the editor, and Detect New stopped by
// the editor's Listen.
#include "prefs/M6DedicatedMIDISourcePopoverController.h"
#include "prefs/M6DedicatedSourcesBox.h"
#include "prefs/M6PrefsDataIOPanes.h"

#include "platform/foundation/UserDefaults.h"
#include "platform/midi/PLMIDIVirtualBackend.h"

#include <QApplication>
#include <QComboBox>
#include <QDeadlineTimer>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Runs the event loop until the test holds; false when it never did (a bound, not a timing).
bool settle(const std::function<bool()>& test)
{
    // Ten seconds at most. The condition is tried before the bound, so one that already holds
    // returns without running any events.
    QDeadlineTimer bound(10000);
    while (!test()) {
        if (bound.hasExpired())
            return false;
        QApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

void typeKeys(QWidget* w, const QString& text)
{
    // Each character is sent straight to the widget, so no keyboard focus is needed and the
    // widget's own input checks still apply. The key code is 0, leaving the text as the only thing
    // that counts.
    for (QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(w, &press);
    }
}

// Gives each test a shown MIDI pane on a real manager whose one MIDI source is virtual, so
// messages can be sent without a device. The pane has to be shown, because the tests ask for
// isVisible().
class DedicatedMIDIPane : public testing::Test {
protected:
    void SetUp() override
    {
        backend = std::make_shared<PLMIDIVirtualBackend>();
        // The id is what sendFromSource() wants; in the editor's device list the same source reads
        // "Knobs:Out".
        knobsId = backend->addSource("Knobs", "Out");
        M5MIDIManagerSettings s;
        s.midi.clientName = QStringLiteral("Test");
        s.midi.backends = {backend};
        s.space = OSCAddressSpace::createWithName();
        // Settings go to a file in the temporary directory, so a test starts empty and leaves the
        // user's own preferences alone. The manager gets a bare pointer; the fixture stays the
        // owner.
        s.defaults = defaults.get();
        midi = M5MIDIManager::create(std::move(s));
        pane = std::make_unique<M6MIDIPrefsController>(nullptr, midi);
        pane->show();
        box = pane->dedicatedBox();
    }
    void TearDown() override
    {
        // The pane goes first, while the manager it was given is still working. box belongs to the
        // pane and must not be used after this.
        pane.reset();
        midi->prepareToBeDeleted();
    }
    template <class T> T* in(QWidget* w, const char* name) { return w->findChild<T*>(QString::fromLatin1(name)); }
    QStringList names() const
    {
        QStringList out;
        for (int r = 0; r < box->table()->rowCount(); ++r)
            out << box->table()->item(r, 0)->text();
        return out;
    }
    M6DedicatedMIDISourcePopoverController* openEditor()
    {
        // The MIDI pane gives the box an add handler, so this click opens the editor instead of
        // adding a row.
        box->addButton()->click();
        return pane->sourcePopover();
    }

    // Declared before defaults, whose initialiser takes its path from here, and therefore
    // destroyed after it.
    QTemporaryDir dir;
    std::unique_ptr<UserDefaults> defaults = std::make_unique<UserDefaults>(dir.filePath("Defaults.plist"));
    std::shared_ptr<PLMIDIVirtualBackend> backend;
    QString knobsId;
    M5MIDIManager::Ptr midi;
    std::unique_ptr<M6MIDIPrefsController> pane;
    M6DedicatedSourcesBox* box = nullptr;
};

} // namespace

TEST_F(DedicatedMIDIPane, TheEditorsControlsFollowTheTypeAndRefuseNumbersPast127)
{
    M6DedicatedMIDISourcePopoverController* editor = openEditor();
    ASSERT_TRUE(editor && editor->isVisible());
    auto* preview = in<QLabel>(editor, "rawPreviewField");
    auto* number = in<QSpinBox>(editor, "numberField");
    auto* type = in<QComboBox>(editor, "typePopUp");
    EXPECT_EQ(preview->text(), "/ch. 1/note [60]");
    EXPECT_EQ(in<QPushButton>(editor, "applyButton")->text(), "Create");
    EXPECT_TRUE(editor->applyEnabled());

    // Selected first, so that the typed digits replace the 60 instead of joining it.
    number->selectAll();
    typeKeys(number, QStringLiteral("200"));
    // Which number is left after the refused digit does not matter, as long as it is no more than
    // 127 and 200 never reaches the preview.
    EXPECT_LE(number->value(), 127);
    EXPECT_NE(preview->text(), "/ch. 1/note [200]");

    // The tags are item data, not positions, and 4 does not occur, so findData() looks up the
    // index. The row for 6 has to stay last: the device checks after the loop use the type it
    // leaves selected.
    const struct {
        int tag;
        const char* label;
        bool channel, numberShown, device, path;
    } modes[] = {
        {0, "Path:", false, false, false, true},  {1, "Channel:", true, true, false, false},
        {2, "Channel:", true, true, false, false}, {3, "Channel:", true, false, false, false},
        {5, "Channel:", true, false, false, false}, {6, "Device:", false, false, true, false},
    };
    for (const auto& m : modes) {
        SCOPED_TRACE(m.tag);
        type->setCurrentIndex(type->findData(m.tag));
        EXPECT_EQ(in<QLabel>(editor, "channelLabel")->text(), QString::fromLatin1(m.label));
        EXPECT_EQ(in<QComboBox>(editor, "channelPopUp")->isVisible(), m.channel);
        EXPECT_EQ(number->isVisible(), m.numberShown);
        EXPECT_EQ(in<QComboBox>(editor, "devicePopUp")->isVisible(), m.device);
        EXPECT_EQ(in<QLineEdit>(editor, "customField")->isVisible(), m.path);
    }
    // The manager's own source first, then the sources it knows.
    auto* devices = in<QComboBox>(editor, "devicePopUp");
    ASSERT_EQ(devices->count(), 2);
    EXPECT_EQ(devices->itemText(0), "To Mirx");
    EXPECT_EQ(preview->text(), "/To Mirx/MTC");
    devices->setCurrentIndex(1);
    EXPECT_EQ(preview->text(), "/Knobs:Out/MTC");

    // Type 0 with an empty path gives a prompt instead of a source.
    type->setCurrentIndex(type->findData(0));
    EXPECT_EQ(in<QLabel>(editor, "statusField")->text(), "Enter a source path.");
    // The path is tidied on the way: "a/b/" gains a leading slash and loses the trailing one,
    // giving "/a/b". No name is entered, so the source is later found under the default "Ded. MIDI
    // 1".
    in<QLineEdit>(editor, "customField")->setText(QStringLiteral("a/b/"));
    EXPECT_EQ(preview->text(), "/a/b");
    in<QPushButton>(editor, "applyButton")->click();
    EXPECT_FALSE(editor->isVisible()) << "the pane closes it after applying";
    EXPECT_EQ(midi->dedicatedSourcesSnapshot(), QVariantMap({{"/a/b", "Ded. MIDI 1"}}));
    EXPECT_EQ(names(), QStringList{"Ded. MIDI 1"});
}

TEST_F(DedicatedMIDIPane, ListenFillsTheEditorAndStopsTheDetection)
{
    ASSERT_TRUE(midi->dedicateSourceKey("/ch. 1/ctrl [7]", "Master"));
    // The source was dedicated through the manager directly; this brings the table up to date
    // before detection starts.
    box->refresh();
    box->startDetecting();
    ASSERT_TRUE(box->model().detecting());
    M6DedicatedMIDISourcePopoverController* editor = openEditor();
    in<QPushButton>(editor, "listenButton")->click();
    EXPECT_FALSE(box->model().detecting()) << "Listen and Detect New never run together";
    EXPECT_EQ(editor->statusText(), "Move a control on your MIDI device…");

    // A dedicated knob is said and listening goes on; a free one fills the controls.
    ASSERT_TRUE(backend->sendFromSource(knobsId, QByteArray::fromHex("b00740")));
    // The message arrives by way of the event loop, hence the waiting. b0 07 40 is a control
    // change on channel 1 for controller 7, the key dedicated above as "Master".
    EXPECT_TRUE(settle([&] { return editor->statusText() == "That control is already dedicated as \"Master\"."; }))
        << qPrintable(editor->statusText());
    EXPECT_TRUE(editor->listening());
    // b4 is a control change on the fifth channel, since the low half counts from 0, and hex 21 is
    // controller 33: hence "/ch. 5/ctrl [33]" and type 2 below.
    ASSERT_TRUE(backend->sendFromSource(knobsId, QByteArray::fromHex("b42140")));
    EXPECT_TRUE(settle([&] { return !editor->listening(); }));
    EXPECT_EQ(in<QLabel>(editor, "rawPreviewField")->text(), "/ch. 5/ctrl [33]");
    EXPECT_EQ(in<QComboBox>(editor, "typePopUp")->currentData().toInt(), 2);
    EXPECT_EQ(editor->statusText(), "Heard it — review, then Apply.");
    EXPECT_EQ(in<QPushButton>(editor, "listenButton")->text(), "Listen");
    // The spaces around the name must be gone in the stored "Knob".
    in<QLineEdit>(editor, "nameField")->setText(QStringLiteral(" Knob "));
    in<QPushButton>(editor, "applyButton")->click();
    EXPECT_EQ(midi->dedicatedSourcesSnapshot().value("/ch. 5/ctrl [33]"), "Knob");
    // "Knob" was dedicated last and yet stands first, so the rows do not follow the order of
    // adding.
    EXPECT_EQ(names(), (QStringList{"Knob", "Master"}));
}

TEST_F(DedicatedMIDIPane, TheEditColumnEditsItsRow)
{
    ASSERT_TRUE(midi->dedicateSourceKey("/ch. 1/ctrl [7]", "Master"));
    // Same controller on channel 2, there to be run into when the first source's channel is
    // changed below.
    ASSERT_TRUE(midi->dedicateSourceKey("/ch. 2/ctrl [7]", "Other"));
    box->refresh();
    QTableWidget* t = box->table();
    ASSERT_EQ(t->columnCount(), 4);
    EXPECT_EQ(t->item(0, 3)->toolTip(), "Edit this source…");
    // Emitted by hand in place of a mouse click; the box's handler sees row 0 and the edit column.
    emit t->cellClicked(0, 3);
    M6DedicatedMIDISourcePopoverController* editor = pane->sourcePopover();
    ASSERT_TRUE(editor && editor->isVisible());
    EXPECT_EQ(in<QPushButton>(editor, "applyButton")->text(), "Apply");
    EXPECT_EQ(in<QLineEdit>(editor, "nameField")->text(), "Master");
    EXPECT_FALSE(editor->applyEnabled()) << "nothing changed";
    // Index 1 is channel 2, which turns the key into "/ch. 2/ctrl [7]", the one "Other" holds.
    // Index 0 brings back the row's own key, which is no conflict.
    in<QComboBox>(editor, "channelPopUp")->setCurrentIndex(1);
    EXPECT_EQ(editor->statusText(), "Source already dedicated as \"Other\".");
    in<QComboBox>(editor, "channelPopUp")->setCurrentIndex(0);
    in<QLineEdit>(editor, "noteField")->setText(QStringLiteral("left fader"));
    EXPECT_TRUE(editor->applyEnabled());
    in<QPushButton>(editor, "applyButton")->click();
    EXPECT_EQ(midi->dedicatedNotesSnapshot().value("/ch. 1/ctrl [7]"), "left fader");
    // Read without a refresh by the test: applying has to update the table by itself.
    EXPECT_EQ(t->item(0, 2)->text(), "left fader");
}

TEST_F(DedicatedMIDIPane, TheGearMenuOffersExportAndClearOnlyWithSources)
{
    // Opens the menu, writes down its entries with " (off)" after a disabled one, and closes it
    // again, so both states can be compared as plain lists.
    const auto shown = [&] {
        box->sprocketPressed();
        // The newest: a closed one may wait for its deferred delete.
        const QList<QMenu*> menus = box->findChildren<QMenu*>(QStringLiteral("dedicatedSprocketMenu"));
        QMenu* menu = menus.isEmpty() ? nullptr : menus.last();
        EXPECT_TRUE(menu);
        QStringList items;
        for (QAction* a : menu ? menu->actions() : QList<QAction*>())
            if (!a->isSeparator())
                items << a->text() + (a->isEnabled() ? "" : " (off)");
        if (menu)
            menu->close();
        QApplication::processEvents();
        return items;
    };
    EXPECT_EQ(shown(), (QStringList{"Import CSV…", "Export CSV… (off)", "Clear All Dedicated Sources… (off)"}));
    ASSERT_TRUE(midi->dedicateSourceKey("/ch. 1/ctrl [7]", "Master"));
    // The box is not refreshed in between: the menu asks the model for its count when it opens.
    EXPECT_EQ(shown(), (QStringList{"Import CSV…", "Export CSV…", "Clear All Dedicated Sources…"}));
}
