// Feeds arbitrary text to the .cube colour-table reader. A table it accepts must be whole: the
// size it names, every entry finite (inputs 0…1 map onto it, so render threads sample it as is).
#include "render/fx/lut/PLCubeLUT.h"

#include <QString>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 1 << 20)
        return 0;
    QString error;
    const auto lut = PLCubeLUT::readCube(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)), &error);
    if (!lut) {
        if (error.isEmpty())
            std::abort();   // every refusal says why
        return 0;
    }
    const auto s = lut->size();
    if (s[0] < 2 || s[0] > PLCubeLUT::kMaxSize || s[1] != s[0] || s[2] != s[0]
        || lut->lutData().size() != size_t(s[0] * s[1] * s[2] * 4))
        std::abort();
    for (float v : lut->lutData())
        if (!std::isfinite(v))
            std::abort();
    return 0;
}
