/*
 * Takes a snapshot of the layers and one of the plugins, adds the restore flags, archives each
 * separately and writes both into one XML property list. Both snapshots are fetched and checked
 * first, so an empty one ends the work with a file already at the path unchanged. The flags are
 * added to copies held here.
 */
#include "project/templates/windows/TemplateWorkspaceWriter.h"

#include "platform/foundation/PLKeyedArchive.h"
#include "platform/foundation/PLLog.h"
#include "platform/foundation/PLLogBounded.h"
#include "platform/foundation/PLPropertyList.h"
#include "platform/foundation/PLRunAlertPanel.h"
#include "project/templates/TemplateFile.h"
#include "project/templates/windows/TemplateProject.h"

#include <QVariantList>

namespace {
// Fills in missing keys only, so an explicit false survives: a map with "RestWin" false keeps it
// and gains "RestContent" true.
void addRestoreFlags(QVariantMap& dict)
{
    for (const QString& key : {QStringLiteral("RestWin"), QStringLiteral("RestContent")})
        if (!dict.contains(key))
            dict.insert(key, true);
}
} // namespace

void TemplateWorkspaceWriter::updateLayerSnapshot(QVariantMap& snap)
{
    for (const char* key : {"SRCCtrlr", "FXCtrlr", "CmpCtrlr", "GrpCtrlr"}) {
        const QString k = QString::fromLatin1(key);
        // A controller that is absent or no dictionary is skipped; no entry is made for it.
        if (snap.value(k).typeId() != QMetaType::QVariantMap)
            continue;
        // QVariant hands out a copy, so the changed map must be inserted again or the flags would
        // be lost.
        QVariantMap controller = snap.value(k).toMap();
        addRestoreFlags(controller);
        snap.insert(k, controller);
    }
    const QString lyrs = QStringLiteral("lyrs");
    if (snap.value(lyrs).typeId() != QMetaType::QVariantList)
        return;
    QVariantList layers = snap.value(lyrs).toList();
    for (QVariant& layer : layers)
        if (layer.typeId() == QMetaType::QVariantMap) {
            // A layer may hold a "lyrs" list of its own, so the same function runs on it; the
            // recursion ends at a layer without such a list.
            QVariantMap m = layer.toMap();
            updateLayerSnapshot(m);
            layer = m;
        }
    snap.insert(lyrs, layers);
}

void TemplateWorkspaceWriter::updatePluginSnapshot(QVariantMap& snap)
{
    addRestoreFlags(snap);
}

void TemplateWorkspaceWriter::write(const QString& path)
{
    static const char* const kMethod = "-[TemplateWCAllTemplatesController createTemplateWriteToPath:]";
    if (path.isEmpty())
        return;
    TemplateProject& project = TemplateProject::current();
    QVariantMap layerSnap = project.layersSnapshot();
    if (layerSnap.isEmpty()) {
        PLLog("\t\terr, bailing, layerSnap nil %s", kMethod);
        return;
    }
    QVariantMap pluginSnap = project.pluginsSnapshot();
    if (pluginSnap.isEmpty()) {
        PLLog("\t\terr, bailing, pluginSnap nil %s", kMethod);
        return;
    }
    // Unlike the window and content flags, this mark and "RestPlugins" below replace a value that
    // is already there.
    layerSnap.insert(QStringLiteral("RestLayers"), 1);
    updateLayerSnapshot(layerSnap);
    pluginSnap.insert(QStringLiteral("RestPlugins"), 1);
    QVariantList plugins = pluginSnap.value(QStringLiteral("snapArray")).toList();
    for (QVariant& p : plugins)
        if (p.typeId() == QMetaType::QVariantMap) {
            QVariantMap m = p.toMap();
            updatePluginSnapshot(m);
            p = m;
        }
    // Written back only when the key was there, so a snapshot without the list does not gain an
    // empty one.
    if (pluginSnap.contains(QStringLiteral("snapArray")))
        pluginSnap.insert(QStringLiteral("snapArray"), plugins);

    QVariantMap dict;
    const QByteArray layerData = PLKeyedArchive::archivedDataWithRootObject(layerSnap);
    if (!layerData.isEmpty())
        dict.insert(QStringLiteral("layerSnapData"), layerData);
    const QByteArray pluginData = PLKeyedArchive::archivedDataWithRootObject(pluginSnap);
    if (!pluginData.isEmpty())
        dict.insert(QStringLiteral("pluginSnapData"), pluginData);
    dict.insert(QStringLiteral("tvn"), 1);
    // Must come before the write, which replaces the file that still holds the old description and
    // thumbnail.
    WorkspaceTemplateFile::preserveExistingMetadataAtPath(path, dict);

    PLError error;
    if (!PLPropertyList::writeFile(path, dict, PLPropertyListFormat::XML, &error)) {
        PLLog("ERR: %s, unable to save template to %s because %s", kMethod, PLLogBoundedPath(path).constData(),
              PLLogBounded(error.localizedDescription()).constData());
        PLRunAlertPanel(QStringLiteral("Problem Saving Template"),
                        QStringLiteral("Oh no!  There was a problem saving your template (%1).\n\nPlease let us know about "
                                       "this!  \"Help\" menu -> \"Report a Bug\"")
                            .arg(error.localizedDescription()),
                        QStringLiteral("OK"));
    }
}
