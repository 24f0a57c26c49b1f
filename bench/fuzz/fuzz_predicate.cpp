// Feeds arbitrary text to the predicate parser in both its grammars (predicate format and metadata
// query) and to the search-line additions built on it. Every predicate read is evaluated against a
// small item, and its format text must parse back to a predicate of the same format text.
#include "bench/fuzz/FuzzSupport.h"
#include "platform/metadata/PLPredicateParser.h"
#include "platform/metadata/PLPredicateSynopsis.h"

#include <QDateTime>

#include <cstdlib>

namespace {
const QVariantMap& item()
{
    static const QVariantMap m = {
        {QStringLiteral("kMDItemFSName"), QStringLiteral("Clip \u00e9t\u00e9 01.mov")},
        {QStringLiteral("kMDItemDisplayName"), QStringLiteral("Clip 01")},
        {QStringLiteral("kMDItemContentType"), QStringLiteral("com.apple.quicktime-movie")},
        {QStringLiteral("kMDItemDurationSeconds"), 12.5},
        {QStringLiteral("kMDItemPixelWidth"), 1920},
        {QStringLiteral("kMDItemKeywords"), QStringList{QStringLiteral("fire"), QStringLiteral("loop")}},
        {QStringLiteral("kMDItemContentCreationDate"), QDateTime::fromSecsSinceEpoch(1700000000, Qt::UTC)},
        {QStringLiteral("name"), QStringLiteral("a*b?c")},
    };
    return m;
}

void exercise(const PLPredicatePtr& p)
{
    if (!p)
        return;
    (void)p->evaluateWithObject(item());
    const QString format = p->predicateFormat();
    QString error;
    const PLPredicatePtr back = PLPredicateParser::parse(format, PLPredicateParser::Grammar::Predicate, {}, &error);
    fuzz::check(back != nullptr);
    fuzz::check(back->predicateFormat() == format);
    fuzz::check(back->evaluateWithObject(item()) == p->evaluateWithObject(item()));
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 4096)
        return 0;   // typed lines and stored queries are short; longer ones only take longer
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    // %K and %@ take a key and a value from the arguments, one each in order; a text with more
    // than a few is not worth a run.
    QVariantList arguments;
    const QVariantList values = {QStringLiteral("*clip*"), 3, QStringList{QStringLiteral("fire")}, QVariant()};
    for (qsizetype at = text.indexOf(QLatin1Char('%')); at >= 0 && at + 1 < text.size();
         at = text.indexOf(QLatin1Char('%'), at + 2)) {
        if (arguments.size() == 16)
            return 0;
        if (text.at(at + 1) == QLatin1Char('K'))
            arguments.append(QStringLiteral("kMDItemFSName"));
        else if (text.at(at + 1) == QLatin1Char('@'))
            arguments.append(values.at(arguments.size() % values.size()));
    }
    for (auto grammar : {PLPredicateParser::Grammar::Predicate, PLPredicateParser::Grammar::MetadataQuery}) {
        QString error;
        const PLPredicatePtr p = PLPredicateParser::parse(text, grammar, arguments, &error);
        if (!p)
            fuzz::check(!error.isEmpty());   // every refusal says where
        exercise(p);
    }
    (void)PLPredicateSynopsis::searchStringForString(text);
    exercise(PLPredicateSynopsis::searchPredicateForString(text));
    exercise(PLPredicateSynopsis::filterPredicateForString(text));
    return 0;
}
