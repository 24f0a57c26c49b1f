/*
 * Formats into a fixed 512-byte buffer, so longer messages are cut to 511 characters.
 */
#include "libs/dsp/DSPLog.h"

#include <cstdarg>
#include <cstdio>

void DSPLog(const char* format, ...)
{
    char line[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    std::fprintf(stderr, "%s\n", line);
}
