/*
 * Validates sizes and data length before a table exists, and sends identity tables through the
 * same check. The identity loops and entry() must agree on one order: red innermost, then green,
 * then blue.
 */
#include "render/fx/lut/PLLUT.h"

std::shared_ptr<PLLUT> PLLUT::create(unsigned order, std::array<int64_t, 3> size, std::vector<float> lutData)
{
    // The upper bound also keeps the product below from overflowing: 4096³ × 4 is 2³⁸, well inside
    // 64 bits.
    for (int64_t s : size)
        if (s < 2 || s > 4096)
            return nullptr;
    if (lutData.size() != size_t(size[0] * size[1] * size[2] * 4))
        return nullptr;
    return std::shared_ptr<PLLUT>(new PLLUT(order, size, std::move(lutData)));
}

std::shared_ptr<PLLUT> PLLUT::createIdentityWithOrder(unsigned order, std::array<int64_t, 3> size)
{
    // Repeated ahead of create() because an axis of 1 would divide by zero below.
    for (int64_t s : size)
        if (s < 2 || s > 4096)
            return nullptr;
    std::vector<float> data;
    data.reserve(size_t(size[0] * size[1] * size[2] * 4));
    for (int64_t b = 0; b < size[2]; ++b)
        for (int64_t g = 0; g < size[1]; ++g)
            for (int64_t r = 0; r < size[0]; ++r) {
                data.push_back(float(double(r) / double(size[0] - 1)));
                data.push_back(float(double(g) / double(size[1] - 1)));
                data.push_back(float(double(b) / double(size[2] - 1)));
                data.push_back(1.0f);
            }
    return create(order, size, std::move(data));
}

const float* PLLUT::entry(int64_t r, int64_t g, int64_t b) const
{
    // On a 2×2×2 grid (1, 0, 1) starts at float ((1 × 2 + 0) × 2 + 1) × 4 = 20.
    return lutData_.data() + size_t(((b * size_[1] + g) * size_[0] + r) * 4);
}
