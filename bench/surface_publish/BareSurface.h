#pragma once
// The baseline: the surface's expressions compiled with ExprTk directly, one symbol table each,
// values kept in an unordered_map by name, and each message packed with oscpack.
#include <memory>
#include <string>
#include <vector>

class BareSurface {
public:
    // texts[i] is the expression keyed keys[i]; order is the evaluation order (indexes);
    // reached[i] the item names whose change reaches expression i.
    BareSurface(const std::vector<std::string>& keys, const std::vector<std::string>& texts,
                const std::vector<std::string>& itemNames);
    ~BareSurface();
    bool compiled() const;
    // One pass: the changed items' values are written and packed, then the reached expressions
    // evaluate in order, reading the map and writing their results back, each packed. Returns a
    // checksum.
    double pass(const std::vector<int>& changedItems, const std::vector<double>& values);

private:
    struct Impl;
    std::unique_ptr<Impl> _impl;
};
