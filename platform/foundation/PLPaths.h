#pragma once
// The folders Mirx reads and writes. Each is created when missing (except the installed one; a
// folder that cannot be made is logged and still answered). Any thread.
//   support    $XDG_DATA_HOME/Mirx/<kind>     (MIRX_SUPPORT_DIR/<kind> in tests)
//   installed  <prefix>/share/mirx/<kind>     (read-only content shipped with the program)
//   user       $XDG_DATA_HOME/Mirx            ("UserPath": content the user keeps)
//   cache      $XDG_CACHE_HOME/Mirx/<kind>
//   documents  the XDG documents folder; projects in "<documents>/Mirx Projects"
//   movies     the XDG videos folder
#include <QString>

QString PLSupportFolder(const QString& kind = {});
QString PLInstalledSupportFolder(const QString& kind = {});
QString PLUserFolder();
QString PLCacheFolder(const QString& kind = {});
QString PLDocumentsFolder();
QString PLProjectsFolder();
QString PLMoviesFolder();
// resources/ beside the executable's install, or the source tree's when run from a build tree.
QString PLResourcesFolder();
// Moves a file or folder to the user's trash. Qt finds no trash when the user's data folder is
// missing and then trashes into the working folder; that folder is made first.
bool PLMoveToTrash(const QString& path, QString* error = nullptr);
