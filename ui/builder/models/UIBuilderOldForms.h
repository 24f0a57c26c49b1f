#pragma once
// Older builder snapshots: each entry is offered to the item kinds in a fixed order, and the first
// that recognises it converts it; entries no kind knows are dropped. Pure functions; any thread.
#include <QVariantMap>

#include <functional>
#include <optional>
#include <vector>

namespace UIBuilderOldForms {

struct Converter {
    std::function<bool(const QVariantMap&)> recognises;
    std::function<std::optional<QVariantMap>(const QVariantMap&)> convert;
};
// The item kinds' converters, in the order they are asked.
std::vector<Converter> converters();
// Null for an empty snapshot. Without grid keys.
std::optional<QVariantMap> convert(const QVariantMap& snapshot, const std::vector<Converter>& converters);

} // namespace UIBuilderOldForms
