#pragma once
// A three-dimensional colour table: `size` entries along each axis, each entry four floats (red,
// green, blue, alpha). The first axis (red input) varies fastest, then green, then blue, so one
// row is size-x entries and one image size-x × size-y entries: the layout a 3D texture upload
// copies. Inputs 0…1 map onto the grid ends. Immutable once made; any thread.
#include <array>
#include <cstdint>
#include <memory>
#include <vector>

class PLLUT {
public:
    // nullptr when an axis is below 2 or the data does not hold size-x × size-y × size-z entries.
    static std::shared_ptr<PLLUT> create(unsigned order, std::array<int64_t, 3> size, std::vector<float> lutData);
    // The table that maps every colour to itself.
    static std::shared_ptr<PLLUT> createIdentityWithOrder(unsigned order, std::array<int64_t, 3> size);

    unsigned order() const { return order_; }
    std::array<int64_t, 3> size() const { return size_; }
    const std::vector<float>& lutData() const { return lutData_; }
    // The entry at grid point (r, g, b), four floats.
    const float* entry(int64_t r, int64_t g, int64_t b) const;

private:
    PLLUT(unsigned order, std::array<int64_t, 3> size, std::vector<float> data)
        : order_(order), size_(size), lutData_(std::move(data))
    {
    }
    unsigned order_;
    std::array<int64_t, 3> size_;
    std::vector<float> lutData_;
};
