/*
 * Checks the editor's decisions without any controls: the key built for each source type, when
 * Apply is allowed while creating or editing, and how keys and detected addresses are read back.
 * Tests configure a form, change its public fields as a user would, and compare the verdict or the
 * fields. Two tests share kDedicated, whose entries serve as the taken keys and names. The editing
 * cases treat its "Master" entry as the source being edited.
 */
#include "control/input/DedicatedMIDISourceForm.h"

#include <gtest/gtest.h>

#include <functional>
#include <tuple>

namespace {

// Both keys are in normalized form, because verdict looks them up by exact text.
const QVariantMap kDedicated{{"/ch. 1/ctrl [7]", "Master"}, {"/ch. 2/note [64]", "Kick"}};

} // namespace

TEST(DedicatedMIDISourceForm, KeysOfEachTypeAndWhatIsMissing)
{
    // The path " a/b/ " shows the normalizing: outer spaces and the last slash go, and a leading
    // slash is added. Pitch wheel ignores its number, so 200 does no harm there, while controller
    // 128 is out of range and makes no key.
    const struct {
        int type, channel, number;
        const char* device;
        const char* path;
        const char* preview;
        const char* status;
    } cases[] = {
        {1, 1, 60, "", "", "/ch. 1/note [60]", ""},
        {2, 16, 0, "", "", "/ch. 16/ctrl [0]", ""},
        {3, 3, 200, "", "", "/ch. 3/pitch wheel", ""},   // no number shown: none needed
        {4, 4, 0, "", "", "/ch. 4/channel pressure", ""},
        {5, 5, 0, "", "", "/ch. 5/pgm.chg.", ""},
        {6, 1, 0, "Keys:Out", "", "/Keys:Out/MTC", ""},
        {0, 1, 0, "", " a/b/ ", "/a/b", ""},
        {2, 1, 128, "", "", "—", ""},
        {0, 1, 0, "", " / ", "—", "Enter a source path."},
        {6, 1, 0, "", "", "—", "Select a device."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.preview);
        DedicatedMIDISourceForm f;
        f.configureForCreate();
        f.type = c.type;
        f.channel = c.channel;
        f.number = c.number;
        f.device = QString::fromLatin1(c.device);
        f.customPath = QString::fromLatin1(c.path);
        // With nothing dedicated yet, no key or name can clash, so the result depends on the key
        // alone.
        const auto v = f.verdict({});
        EXPECT_EQ(v.preview, QString::fromUtf8(c.preview));
        EXPECT_EQ(v.status, QString::fromLatin1(c.status));
        // When creating, Apply follows directly from having a key; the dash marks its absence.
        EXPECT_EQ(v.applyEnabled, QString::fromUtf8(c.preview) != QStringLiteral("—"));
    }
}

TEST(DedicatedMIDISourceForm, CreatingAllowsAnEmptyNameButNoTakenKeyOrName)
{
    DedicatedMIDISourceForm f;
    f.configureForCreate();
    EXPECT_EQ(f.verdict(kDedicated).preview, "/ch. 1/note [60]");
    EXPECT_TRUE(f.verdict(kDedicated).applyEnabled) << "Create before a name is typed";

    // Controller 7 on channel 1 is the key held by "Master", so the key check refuses it before
    // the name matters.
    f.type = 2;
    f.number = 7;
    EXPECT_EQ(f.verdict(kDedicated).status, "Source already dedicated as \"Master\".");
    EXPECT_FALSE(f.verdict(kDedicated).applyEnabled);

    // Controller 8 is free, which lets the verdict get as far as the name. The spaces around
    // "Kick" are trimmed before comparing, so it still counts as taken.
    f.number = 8;
    f.name = QStringLiteral(" Kick ");
    EXPECT_EQ(f.verdict(kDedicated).status, "That name is already in use.");
    EXPECT_FALSE(f.verdict(kDedicated).applyEnabled);
    f.name = QStringLiteral("kick");   // names compare exactly
    EXPECT_TRUE(f.verdict(kDedicated).applyEnabled);
}

TEST(DedicatedMIDISourceForm, EditingEnablesApplyOnlyForAChange)
{
    // Each change starts from "Master" on controller 7 with an empty note. A note of spaces trims
    // to empty and is no change, and returning the number from 9 to 7 restores the original key.
    // Moving to controller 9 is allowed although "Master" is in the map, since an unchanged name
    // is not searched for.
    const struct {
        const char* what;
        std::function<void(DedicatedMIDISourceForm&)> change;
        const char* status;
        bool apply;
    } cases[] = {
        {"nothing", [](DedicatedMIDISourceForm&) {}, "", false},
        {"the note", [](DedicatedMIDISourceForm& f) { f.note = QStringLiteral("left hand"); }, "", true},
        {"a blank note", [](DedicatedMIDISourceForm& f) { f.note = QStringLiteral("  "); }, "", false},
        {"the name", [](DedicatedMIDISourceForm& f) { f.name = QStringLiteral("Volume"); }, "", true},
        {"no name", [](DedicatedMIDISourceForm& f) { f.name = QStringLiteral(" "); }, "Enter a name.", false},
        {"another's name", [](DedicatedMIDISourceForm& f) { f.name = QStringLiteral("Kick"); }, "That name is already in use.", false},
        {"another's key", [](DedicatedMIDISourceForm& f) { f.type = 1; f.channel = 2; f.number = 64; },
         "Source already dedicated as \"Kick\".", false},
        {"away and back to its own key", [](DedicatedMIDISourceForm& f) { f.number = 9; f.number = 7; }, "", false},
        {"the key", [](DedicatedMIDISourceForm& f) { f.number = 9; }, "", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        DedicatedMIDISourceForm f;
        // The spaces and trailing slash check that the original key is normalized; otherwise it
        // would differ from the key built from the fields and Apply would be on without a change.
        f.configureForSourceKey(QStringLiteral(" /ch. 1/ctrl [7]/ "), QStringLiteral("Master"), QStringLiteral(""));
        // The cases mean nothing in create mode, so the test stops here if the key was not taken
        // as an original.
        ASSERT_TRUE(f.editing());
        EXPECT_EQ(f.originalKey(), "/ch. 1/ctrl [7]");
        EXPECT_EQ(f.type, 2);
        EXPECT_EQ(f.channel, 1);
        EXPECT_EQ(f.number, 7);
        c.change(f);
        const auto v = f.verdict(kDedicated);
        EXPECT_EQ(v.status, QString::fromUtf8(c.status));
        EXPECT_EQ(v.applyEnabled, c.apply);
    }
}

TEST(DedicatedMIDISourceForm, FillsFromKeysAndDetectedNodes)
{
    DedicatedMIDISourceForm f;
    f.configureForCreate();
    // One form is filled three times in a row, which also checks that a new key replaces the type
    // left by the one before.
    f.fillFromSourceKey(QStringLiteral("/ch. 5/ctrl [7]"));
    EXPECT_EQ(std::tuple(f.type, f.channel, f.number), std::tuple(2, 5, 7));
    f.fillFromSourceKey(QStringLiteral("/Keys:Out/MTC"));
    EXPECT_EQ(f.type, 6);
    EXPECT_EQ(f.device, "Keys:Out");
    // A path of no known form is kept word for word as type 0.
    f.fillFromSourceKey(QStringLiteral("/my/own"));
    EXPECT_EQ(f.type, 0);
    EXPECT_EQ(f.customPath, "/my/own");

    const struct {
        const char* address;
        const char* key;   // null: ignored
    } nodes[] = {
        {"/MIDI/ch. 5/ctrl [7]", "/ch. 5/ctrl [7]"},
        {"/MIDI/Keys:Out/MTC", "/Keys:Out/MTC"},
        {"/MIDI", nullptr},
        {"/OSC/ch. 5/ctrl [7]", nullptr},
        {"/Dedicated MIDI/Master", nullptr},
    };
    for (const auto& n : nodes) {
        SCOPED_TRACE(n.address);
        const QString key = DedicatedMIDISourceForm::sourceKeyFromDetectedAddress(QString::fromUtf8(n.address));
        // Null is tested apart from the text, because Qt treats a null and an empty string as
        // equal when comparing.
        EXPECT_EQ(key.isNull(), n.key == nullptr);
        if (n.key)
            EXPECT_EQ(key, QString::fromUtf8(n.key));
    }
}
