/*
 * Runs the cue search filter and the target-name comparison over small tables of cases. The helper
 * cue() builds cues that share one target name, and names() reduces the filtered result to cue
 * names, so a case compares plain string lists, order included. Both tables print their input on
 * failure, which tells which row broke.
 */
#include "plugins/cues/models/CueTargetNames.h"
#include "plugins/cues/models/CueTypes.h"
#include "plugins/cues/models/CuesSearchFilter.h"

#include <gtest/gtest.h>

namespace {

CueValue::Ptr cue(const char* name, std::int64_t type, const QVariant& value = {})
{
    auto c = CueValue::createAtStartTime(0);
    c->setCueName(QString::fromUtf8(name));
    c->setTargetName(QStringLiteral("Target"));
    c->setType(type);
    // A string cue gets its text even without a value, while the other types get a number only
    // when one was given, so the event and group cues stay without one.
    if (type == CueTypes::String)
        c->setStringValue(value.toString());
    else if (value.isValid())
        c->setNumberValue(value);
    return c;
}

QStringList names(const QList<CueValue::Ptr>& cues)
{
    QStringList out;
    for (const auto& c : cues)
        out << c->cueName();
    return out;
}

} // namespace

TEST(CuesSearchFilter, KeepsCuesWhoseTextOrValueAnswersTheSearch)
{
    const auto group = cue("g", CueTypes::Group);
    // The value 7 occurs only in this inner cue, so a search for "7" can keep the group only by
    // looking inside it.
    group->insertSubCue(cue("inner", CueTypes::Index, 7));
    const QList<CueValue::Ptr> cues{cue("half", CueTypes::Float, 0.5), cue("two", CueTypes::Index, 2),
                                    cue("on", CueTypes::Bool, 1), cue("off", CueTypes::Bool, 0),
                                    cue("words", CueTypes::String, QStringLiteral("Hello World")),
                                    cue("bang", CueTypes::Event), group};
    struct Case {
        const char* text;
        QStringList kept;
    };
    const Case cases[] = {
        {"", {"half", "two", "on", "off", "words", "bang", "g"}},
        {"0.5", {"half"}},                      // a float between 0 and 1
        {"2", {"two"}},                         // a whole number: index cues
        {"7", {"g"}},                           // a group by one of its cues
        {"2.5", {}},                            // neither a unit float nor a whole index
        {"yes", {"on"}},
        {"OFF", {"off"}},                       // also the name "off" itself
        {"world", {"words"}},                   // a string cue's text, any case
        {"-", {"bang"}},
        {"targ", {"half", "two", "on", "off", "words", "bang", "g"}},   // the target's name
        {"ha", {"half"}},                       // the cue's name
    };
    for (const Case& c : cases)
        EXPECT_EQ(names(CuesSearchFilter::filter(cues, QString::fromUtf8(c.text))), c.kept) << c.text;
}

TEST(CueTargetNames, MatchLiterallyIgnoringCaseAndDiacritics)
{
    struct Case {
        const char* a;
        const char* b;
        bool match;
    };
    // The comparison is of whole, literal names: "Float.*" is no pattern, "[" would be an invalid
    // one, and "Layer 1" is not taken as the start of "Layer 10". Two empty names do not match.
    const Case cases[] = {
        {"Float 1", "float 1", true}, {"Caf\u00e9", "CAFE", true}, {"Clip (A)", "clip (a)", true},
        {"Float.*", "Float 1", false}, {"[", "[", true},           {"", "", false},
        {"Layer 1", "Layer 10", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CueTargetNames::match(QString::fromUtf8(c.a), QString::fromUtf8(c.b)), c.match) << c.a << " / " << c.b;
}
