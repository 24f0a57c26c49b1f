// The date a shader's DATE reads, from the wall clock and the zone's offsets around a minute's end:
// the C library's local date, across changes of summer time, of day and of year, in a zone off by
// half an hour and before 1970, also when the offsets were taken a minute late; and the
// published read is today's date.
#include "platform/isf/ISFLocalDate.h"

#include <QDateTime>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <string>

namespace {

qint64 utcMs(int y, int mo, int d, int h, int mi, int s, int ms)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s, ms), Qt::UTC).toMSecsSinceEpoch();
}

ISFLocalDate cLibraryDate(qint64 wallMs)
{
    const qint64 secs = wallMs >= 0 ? wallMs / 1000 : -((-wallMs + 999) / 1000);
    const std::time_t t = std::time_t(secs);
    std::tm tm{};
    localtime_r(&t, &tm);
    return {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
            tm.tm_hour * 3600 + tm.tm_min * 60 + tm.tm_sec + double(wallMs - secs * 1000) / 1000.0};
}

// Sets a zone for the case and puts the one before back after it.
class InZone {
public:
    explicit InZone(const char* tz)
    {
        if (const char* was = std::getenv("TZ"))
            before_ = was, had_ = true;
        setenv("TZ", tz, 1);
        tzset();
    }
    ~InZone()
    {
        if (had_)
            setenv("TZ", before_.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }

private:
    std::string before_;
    bool had_ = false;
};

} // namespace

TEST(ISFLocalDate, IsTheCLibrarysLocalDateAcrossMinutesThatChangeIt)
{
    struct Row {
        const char* what;
        const char* tz;
        qint64 at;
    };
    const char* central = "CET-1CEST,M3.5.0,M10.5.0/3";
    const Row rows[] = {
        {"before summer time", central, utcMs(2026, 3, 29, 0, 59, 59, 500)},
        {"summer time begun", central, utcMs(2026, 3, 29, 1, 0, 0, 200)},
        {"before summer time ends", central, utcMs(2026, 10, 25, 0, 59, 59, 900)},
        {"summer time ended", central, utcMs(2026, 10, 25, 1, 0, 30, 0)},
        {"the year's last moment", central, utcMs(2026, 12, 31, 22, 59, 59, 900)},
        {"the new year", central, utcMs(2026, 12, 31, 23, 0, 0, 100)},
        {"a leap day", central, utcMs(2028, 2, 29, 12, 0, 0, 0)},
        {"before 1970", central, utcMs(1969, 12, 31, 22, 30, 0, 250)},
        {"half an hour off, before midnight", "IST-5:30", utcMs(2026, 6, 30, 18, 29, 59, 0)},
        {"half an hour off, midnight", "IST-5:30", utcMs(2026, 6, 30, 18, 30, 0, 0)},
    };
    for (const Row& r : rows) {
        const InZone zone(r.tz);
        const ISFLocalDate want = cLibraryDate(r.at);
        // Taken in time, and a minute late (the keeping thread woke late): the same date.
        for (const qint64 takenAt : {r.at, r.at - 60000}) {
            const ISFLocalDate got = ISFLocalDateClock::dateAt(r.at, ISFLocalDateClock::windowAt(takenAt));
            const std::string late = takenAt == r.at ? "" : " (taken a minute late)";
            EXPECT_EQ(got.year, want.year) << r.what << late;
            EXPECT_EQ(got.month, want.month) << r.what << late;
            EXPECT_EQ(got.day, want.day) << r.what << late;
            EXPECT_NEAR(got.seconds, want.seconds, 1e-6) << r.what << late;
        }
    }
}

TEST(ISFLocalDate, ThePublishedReadIsTheLocalDateNow)
{
    ISFLocalDateClock::start();
    const qint64 wallMs =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch()).count();
    const ISFLocalDate got = ISFLocalDateClock::now(wallMs);
    const ISFLocalDate want = cLibraryDate(wallMs);
    EXPECT_EQ(got.year, want.year);
    EXPECT_EQ(got.month, want.month);
    EXPECT_EQ(got.day, want.day);
    EXPECT_NEAR(got.seconds, want.seconds, 1e-6);
}
