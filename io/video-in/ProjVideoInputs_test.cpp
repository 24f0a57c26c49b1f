#include "io/video-in/ProjVideoInputs.h"

#include <gtest/gtest.h>

TEST(ProjVideoInputs, KeepsTheLoadedSnapshotWholeUntilANewProject)
{
    ProjVideoInputs inputs;
    EXPECT_TRUE(inputs.createSnapshot().isEmpty());
    const QVariantMap snap{{QStringLiteral("capture"), QVariantList{QVariantMap{{QStringLiteral("uid"), QStringLiteral("cam-1")},
                                                                                {QStringLiteral("run"), true}}}},
                           {QStringLiteral("unknownKind"), QByteArray("\x01\x02", 2)}};
    inputs.loadSnapshot(snap);
    EXPECT_EQ(inputs.createSnapshot(), snap);
    inputs.newProject();
    EXPECT_TRUE(inputs.createSnapshot().isEmpty());
}
