/*
 * Cuts a kernel release string down to its leading major and minor numbers, and keeps the result
 * of a single uname call for the kernel getters. The system version getters don't consult it and
 * answer fixed numbers.
 */
#include "platform/basics/PLSysVersion.h"

#include <QStringList>
#include <sys/utsname.h>

namespace {

struct Version {
    int major = 0;
    int minor = 0;
};

const Version& running()
{
    static const Version v = [] {
        Version out;
        utsname u{};
        if (uname(&u) == 0)
            PLSysVersion::parseRelease(QString::fromLocal8Bit(u.release), &out.major, &out.minor);
        return out;
    }();
    return v;
}

int leadingNumber(const QString& part)
{
    qsizetype n = 0;
    // Stopping at nine digits keeps toInt within a 32-bit int: 99999999999999 gives 999999999.
    // With no leading digit, as in "linux", n stays 0.
    while (n < part.size() && n < 9 && part.at(n) >= QLatin1Char('0') && part.at(n) <= QLatin1Char('9'))
        ++n;
    return n ? part.left(n).toInt() : 0;
}

} // namespace

int PLSysVersion::majorSysVersion() { return kCurrentMajorSysVersion; }

int PLSysVersion::minorSysVersion() { return 0; }

int PLSysVersion::kernelMajorVersion() { return running().major; }

int PLSysVersion::kernelMinorVersion() { return running().minor; }

void PLSysVersion::parseRelease(const QString& release, int* major, int* minor)
{
    const QStringList parts = release.trimmed().split(QLatin1Char('.'));
    if (major)
        *major = parts.isEmpty() ? 0 : leadingNumber(parts.at(0));
    if (minor)
        *minor = parts.size() < 2 ? 0 : leadingNumber(parts.at(1));
}
