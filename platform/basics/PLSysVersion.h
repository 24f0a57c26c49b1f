#pragma once
// The running system's version: on Linux the kernel release (uname), e.g. 6 and 1 for
// "6.1.0-18-amd64". Read once. Any thread.
#include <QString>

class PLSysVersion {
public:
    static int majorSysVersion();
    static int minorSysVersion();
    // Leading "major.minor" numbers of a release string; 0 for a part that is not a number.
    static void parseRelease(const QString& release, int* major, int* minor);
};
