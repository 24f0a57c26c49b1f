#pragma once
// The nominal rate of a display from its refresh period: the table rate whose frame period is
// nearest (ties go to the earlier entry). An unknown period (not finite, or 0 or less) gives 30.
// Pure functions: any thread.
#include <QList>
#include <QtGlobal>

// 24, 25, 29.97, 30, 48, 50, 59.94, 60, 100, 120.
const QList<double>& PLNominalFPSTable();
// 24, 25, 30, 48, 50, 60, 100, 120.
const QList<double>& PLNominalNonDropFPSTable();

double NominalRenderingFPSForRefreshPeriod(double periodSeconds);
qint64 NominalNonDropRenderingFPSForRefreshPeriod(double periodSeconds);
