#pragma once
// Where a plugin's templates go and how one is written: the user template folder of its kind
// (made owner-writable 0755 when missing) and the plugin's snapshot as an XML property list.
// Failures are logged and alerted (one "Problem creating template" alert). Main thread (alerts).
#include <QString>
#include <QVariantMap>

namespace PluginTemplateFiles {

// The kind's folder in the user's plugin templates; empty on failure.
QString templateFolderForPluginClass(const QString& className);
// Writes `snapshot` to `file` with its extension replaced by "plist"; false when the snapshot is
// empty or the file cannot be written.
bool writeTemplate(const QVariantMap& snapshot, const QString& file);

} // namespace PluginTemplateFiles
