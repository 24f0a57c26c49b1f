#pragma once
// The running system's version, in the numbering the callers compare against: the original
// platform's, where 15 stands for its release 10.15 and 18 for Ventura, the first release the
// callers treat as current (no "Early Metal Drivers" alert, no old-drawing workarounds, the
// shared-directory and tap features on). The callers' thresholds are about features and
// workarounds of releases older than that, none of which apply on Linux, so majorSysVersion
// answers kCurrentMajorSysVersion (18, minor 0) on every Linux system.
// The kernel release (uname), e.g. 6 and 1 for "6.1.0-18-amd64", is kernelMajorVersion /
// kernelMinorVersion, for logs and for code that needs the real number. Read once. Any thread.
#include <QString>

class PLSysVersion {
public:
    static constexpr int kCurrentMajorSysVersion = 18;

    static int majorSysVersion();
    static int minorSysVersion();
    static int kernelMajorVersion();
    static int kernelMinorVersion();
    // Leading "major.minor" numbers of a release string; 0 for a part that is not a number.
    static void parseRelease(const QString& release, int* major, int* minor);
};
