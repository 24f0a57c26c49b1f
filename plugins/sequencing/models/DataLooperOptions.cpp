/*
 * Forwards snapshot calls to the looper while it is alive, and turns inspector input into stored
 * values: threshold text into a number, ticked boxes into a pop-up snapshot and back. Both box
 * conversions walk the same table, so its order is the order of the boxes.
 */
#include "plugins/sequencing/models/DataLooperOptions.h"

#include "libs/expression/ExprtkExpression.h"

#include <QVariantList>

#include <algorithm>

namespace {

struct PresetBox {
    const char* name;
    const char* item;
};
// Each item string has to equal a title in DataLooperTrack::modeTitles, since pop-up snapshots
// name the selection by title.
constexpr PresetBox kBoxes[DataLooperOptions::kPresetBoxes] = {
    {"Solo", "Solo"}, {"Play", "Play"}, {"R.New", "Rec(New)"}, {"R.Add", "Rec(Add)"}, {"R.Over", "Rec(Over)"}};

} // namespace

bool DataLooperOptions::setInspected(bool inspected)
{
    if (inspected_ == inspected)
        return false;
    inspected_ = inspected;
    return true;
}

QVariantMap DataLooperOptions::createSnapshot() const
{
    const auto p = plugin();
    return p ? p->createLocalPresetSnapshot() : QVariantMap();
}

void DataLooperOptions::loadSnapshot(const QVariantMap& snapshot)
{
    if (const auto p = plugin())
        p->loadLocalPresetSnapshot(snapshot);
}

std::optional<double> DataLooperOptions::truncateThresholdFromText(const QString& text)
{
    // Tested before parsing, so that a blank field means 0 rather than a rejected entry.
    if (text.trimmed().isEmpty())
        return 0.0;
    const std::optional<double> v = ExprtkExpression::numberFromText(text);
    if (!v)
        return std::nullopt;
    // "1.7" gives 1 and "-2" gives 0.
    return std::clamp(*v, 0.0, 1.0);
}

QVariantMap DataLooperOptions::modePUBSnapForBoxes(const PresetBoxes& boxes)
{
    QVariantList presets;
    for (int i = 0; i < kPresetBoxes; ++i)
        if (boxes[std::size_t(i)])
            presets.append(QVariantMap{{QStringLiteral("nam"), QString::fromLatin1(kBoxes[i].name)},
                                       {QStringLiteral("snap"), QVariantMap{{QStringLiteral("selectedItemName"),
                                                                              QString::fromLatin1(kBoxes[i].item)}}}});
    // "Play" is selected even when its box is unticked; with no box ticked the preset list is
    // empty.
    return {{QStringLiteral("selectedItemName"), QStringLiteral("Play")}, {QStringLiteral("prsts"), presets}};
}

DataLooperOptions::PresetBoxes DataLooperOptions::boxesForModePUBSnap(const QVariantMap& snapshot)
{
    PresetBoxes boxes{};
    for (const QVariant& p : snapshot.value(QStringLiteral("prsts")).toList()) {
        // Matching goes by the item, not by "nam", so a relabelled preset still ticks its box.
        // Missing keys give an empty string, which matches none.
        const QString item = p.toMap().value(QStringLiteral("snap")).toMap().value(QStringLiteral("selectedItemName")).toString();
        for (int i = 0; i < kPresetBoxes; ++i)
            if (item == QLatin1String(kBoxes[i].item))
                boxes[std::size_t(i)] = true;
    }
    return boxes;
}
