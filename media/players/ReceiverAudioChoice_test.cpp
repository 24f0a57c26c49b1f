/*
 * Checks ReceiverAudioChoice::followRenamedDevice against one rename, run over a table of choices.
 * Each row sets mode, UID and name on a new choice, applies the rename, and compares all three
 * with what the row expects.
 */
#include "media/players/ReceiverAudioChoice.h"

#include <gtest/gtest.h>

// A renamed device keeps being the choice only when the choice named that device: by UID when
// it has one, by name otherwise, and never outside the device mode.
TEST(ReceiverAudioChoice, FollowsARenamedDeviceOnlyWhenItNamedIt)
{
    // Old and new differ in both UID and name, so a row shows whether the two were replaced
    // together.
    const QVariantMap renamed{{QStringLiteral("oldUID"), QStringLiteral("uid-A")},
                              {QStringLiteral("oldName"), QStringLiteral("Desk Mic")},
                              {QStringLiteral("newUID"), QStringLiteral("uid-B")},
                              {QStringLiteral("newName"), QStringLiteral("Stage Mic")}};
    struct Case {
        const char* what;
        qint64 mode;
        QString uid, name;
        QString expectedUID, expectedName;
    };
    const QString a = QStringLiteral("uid-A"), desk = QStringLiteral("Desk Mic");
    const QString b = QStringLiteral("uid-B"), stage = QStringLiteral("Stage Mic");
    const QString other = QStringLiteral("uid-C");
    // In the third row uid-C is not uid-A, so the equal name Desk Mic does not count and nothing
    // changes; in the fourth there is no UID, the name matches, and the choice gains uid-B as
    // well.
    const Case cases[] = {
        {"same UID", ReceiverAudioChoice::InputDevice, a, desk, b, stage},
        {"same UID, other name", ReceiverAudioChoice::InputDevice, a, QStringLiteral("Old Title"), b, stage},
        {"other UID, same name", ReceiverAudioChoice::InputDevice, other, desk, other, desk},
        {"name only", ReceiverAudioChoice::InputDevice, QString(), desk, b, stage},
        {"name only, other name", ReceiverAudioChoice::InputDevice, QString(), QStringLiteral("Line In"), QString(),
         QStringLiteral("Line In")},
        {"not a device choice", ReceiverAudioChoice::SourceAudio, a, desk, a, desk},
    };
    for (const Case& c : cases) {
        ReceiverAudioChoice choice;
        choice.setMode(c.mode);
        choice.setUID(c.uid);
        choice.setName(c.name);
        choice.followRenamedDevice(renamed);
        EXPECT_EQ(choice.uid(), c.expectedUID) << c.what;
        EXPECT_EQ(choice.name(), c.expectedName) << c.what;
        EXPECT_EQ(choice.mode(), c.mode) << c.what;
    }
}
