/*
 * Checks the folder, then asks statvfs about its drive; either failure is logged and gives -1.
 */
#include "platform/export/PLFreeSpace.h"

#include "platform/foundation/PLLog.h"

#include <QFileInfo>
#include <sys/statvfs.h>

double PLFreeSpaceGigabytes(const QString& folder)
{
    if (folder.isEmpty() || !QFileInfo(folder).isDir()) {
        PLLog("ERR: %s, folder (%s) doesn't exist", __func__, qPrintable(folder));
        return -1;
    }
    struct statvfs st {};
    if (statvfs(QFile::encodeName(folder).constData(), &st) != 0) {
        PLLog("ERR: %s, no size for %s", __func__, qPrintable(folder));
        return -1;
    }
    // f_bavail counts units of f_frsize bytes; converting to double first keeps the product from
    // overflowing.
    return double(st.f_bavail) * double(st.f_frsize) / 1000.0 / 1000.0 / 1000.0;
}
