/*
 * Finds the table rate whose frame period is closest to a given one; both lookups share the search
 * and differ in their table and result type.
 */
#include "platform/basics/PLNominalFPS.h"

#include <cmath>

namespace {
double nearestByPeriod(const QList<double>& table, double period)
{
    if (!std::isfinite(period) || period <= 0)
        return 30;
    double best = 99999999;
    double result = 30;
    for (double rate : table) {
        // Comparing periods is not the same as comparing rates: 78 Hz gives 100, although 60 is
        // closer in Hz.
        const double d = std::fabs(1.0 / rate - period);
        if (d < best) {
            best = d;
            result = rate;
        }
    }
    return result;
}
} // namespace

const QList<double>& PLNominalFPSTable()
{
    static const QList<double> t = {24, 25, 29.97, 30, 48, 50, 59.94, 60, 100, 120};
    return t;
}

const QList<double>& PLNominalNonDropFPSTable()
{
    static const QList<double> t = {24, 25, 30, 48, 50, 60, 100, 120};
    return t;
}

double NominalRenderingFPSForRefreshPeriod(double periodSeconds)
{
    return nearestByPeriod(PLNominalFPSTable(), periodSeconds);
}

qint64 NominalNonDropRenderingFPSForRefreshPeriod(double periodSeconds)
{
    // This table holds whole rates only, so the cast loses nothing.
    return qint64(nearestByPeriod(PLNominalNonDropFPSTable(), periodSeconds));
}
