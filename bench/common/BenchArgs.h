#pragma once
// What every benchmark shares at its ends: its command line ("--baseline" runs the baseline alone,
// as by hand; the other arguments are numbers in the bench's own order) and its last line, the
// headline ratio against the baseline.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

struct BenchArgs {
    bool baselineOnly = false;
    std::vector<const char*> numbers;

    // The i-th number, or `fallback` when it was not given.
    double number(size_t i, double fallback) const { return i < numbers.size() ? std::atof(numbers[i]) : fallback; }
};

inline BenchArgs benchArgs(int argc, char** argv)
{
    BenchArgs args;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--baseline") == 0)
            args.baselineOnly = true;
        else
            args.numbers.push_back(argv[i]);
    }
    return args;
}

// The last line: what the ratio compares (when given, on its own line before), then "ratio: X".
inline void benchPrintRatio(double ratio, const char* meaning = nullptr)
{
    if (meaning)
        std::printf("%s\n", meaning);
    std::printf("ratio: %.2f\n", ratio);
    std::fflush(stdout);
}
