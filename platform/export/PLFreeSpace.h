#pragma once
// Free space of the drive holding a folder, in decimal gigabytes (10^9 bytes) available to this
// user; -1 when the folder does not exist or the drive does not say.
#include <QString>

double PLFreeSpaceGigabytes(const QString& folder);
