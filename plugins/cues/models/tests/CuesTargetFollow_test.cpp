#include "plugins/cues/models/CueTypes.h"
#include "plugins/cues/models/CuesTargetFollow.h"

#include <gtest/gtest.h>

namespace {

CueValue::Ptr cue(const char* target, std::int64_t type)
{
    auto c = CueValue::createAtStartTime(0);
    c->setTargetName(QString::fromUtf8(target));
    c->setType(type);
    return c;
}

} // namespace

// A float cue, a media cue on a layer of the same name, and a group holding an index cue and a
// cue of another target: the data source's cues follow it, inside groups too; media cues and the
// other target keep theirs.
TEST(CuesTargetFollow, ARenameAndATypeChangeReachTheDataSourcesCuesOnly)
{
    const auto plain = cue("Dimmer", CueTypes::Float);
    const auto media = cue("Dimmer", CueTypes::Media);
    const auto group = cue("", CueTypes::Group);
    const auto inner = cue("dimmer", CueTypes::Index);
    const auto other = cue("Speed", CueTypes::Float);
    group->insertSubCues({inner, other});
    const QList<CueValue::Ptr> cues{plain, media, group};

    CuesTargetFollow::typeChanged(cues, QStringLiteral("Dimmer"), CueTypes::Bool);
    EXPECT_EQ(plain->type(), CueTypes::Bool);
    EXPECT_EQ(inner->type(), CueTypes::Bool) << "targets match ignoring case";
    EXPECT_EQ(media->type(), CueTypes::Media);
    EXPECT_EQ(other->type(), CueTypes::Float);
    EXPECT_EQ(group->type(), CueTypes::Group);

    CuesTargetFollow::renamed(cues, QStringLiteral("Dimmer"), QStringLiteral("Level"));
    EXPECT_EQ(plain->targetName(), QStringLiteral("Level"));
    EXPECT_EQ(media->targetName(), QStringLiteral("Dimmer")) << "a layer's cue keeps its layer";
    EXPECT_EQ(inner->targetName(), QStringLiteral("dimmer")) << "a rename matches the name exactly";
    EXPECT_EQ(other->targetName(), QStringLiteral("Speed"));

    CuesTargetFollow::renamed(cues, QString(), QStringLiteral("Gone"));
    EXPECT_EQ(group->targetName(), QString()) << "an unnamed data source renames nothing";
}
