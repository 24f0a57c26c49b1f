#pragma once
// The kit's log: printf-style lines to stderr. The kit links nothing of the application, so it
// cannot use the application's logger. Any thread.
void DSPLog(const char* format, ...) __attribute__((format(printf, 1, 2)));
