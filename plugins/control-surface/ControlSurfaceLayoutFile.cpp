/*
 * Turns a panel's layout snapshot into JSON text and back through ControlSurfaceInspRules, with a
 * file in between. Both directions return false on failure, and the panel is changed only once a
 * file has been read and parsed in full.
 */
#include "plugins/control-surface/ControlSurfaceLayoutFile.h"

#include "app/services/ModalVisibility.h"
#include "platform/foundation/PLLog.h"
#include "platform/foundation/PLRunAlertPanel.h"
#include "plugins/control-surface/models/ControlSurfaceInspRules.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <optional>

namespace {

// Callers log before calling this, so a failure leaves a trace even when the alert is skipped.
void alert(const QString& title, const QString& message)
{
    if (!PLWillFullscreenHideAModal())
        PLRunAlertPanel(title, message);
}

} // namespace

QByteArray ControlSurfaceLayoutFile::jsonOfView(const ControlSurfaceView::Ptr& view)
{
    return view ? ControlSurfaceInspRules::layoutJSON(view->createLocalPresetSnapshot()) : QByteArray();
}

bool ControlSurfaceLayoutFile::write(const ControlSurfaceView::Ptr& view, const QString& path)
{
    const QByteArray text = jsonOfView(view);
    // Tested before the file is opened, so an empty text cannot replace an existing layout.
    if (text.isEmpty()) {
        PLLog("\t\terr: couldn't make JSON string, %s", "-[ControlSurfaceViewInspector exportJSONButtonUsed:]");
        return false;
    }
    QSaveFile file(path);
    // A short write counts as a failure. QSaveFile replaces the target only in commit(), so any
    // earlier failure leaves the old file as it was.
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size() || !file.commit()) {
        PLLog("\t\terr: couldn't export JSON to file %s", qPrintable(path));
        alert(QStringLiteral("Export JSON Layout"), QStringLiteral("Could not write the layout to %1: %2").arg(path, file.errorString()));
        return false;
    }
    return true;
}

bool ControlSurfaceLayoutFile::read(const ControlSurfaceView::Ptr& view, const QString& path)
{
    static const char* const method = "-[ControlSurfaceViewInspector _loadJSONFromPath:]";
    if (path.isEmpty())
        return false;
    const QFileInfo info(path);
    if (!info.isFile()) {
        PLLog("\t\terr: template missing at %s, %s", qPrintable(path), method);
        alert(QStringLiteral("Import JSON Layout"), QStringLiteral("There is no file at %1.").arg(path));
        return false;
    }
    if (!view)
        return false;
    QString why;
    std::optional<QVariantMap> layout;
    if (info.size() > ControlSurfaceInspRules::kMaxLayoutFileBytes) {
        why = QStringLiteral("the file is larger than %1 bytes").arg(ControlSurfaceInspRules::kMaxLayoutFileBytes);
    } else {
        // The read is capped too, so a file that grows after the size check still cannot fill
        // memory.
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            why = file.errorString();
        else
            layout = ControlSurfaceInspRules::layoutFromJSON(file.read(ControlSurfaceInspRules::kMaxLayoutFileBytes + 1), &why);
    }
    // Too large, unopenable and unparsable files all end here with `layout` still unset.
    if (!layout) {
        PLLog("\t\terr: couldn't parse JSON template at %s, %s", qPrintable(path), method);
        alert(QStringLiteral("Import JSON Layout"), QStringLiteral("Could not read a layout from %1: %2").arg(path, why));
        return false;
    }
    view->loadLocalPresetSnapshot(*layout);
    return true;
}
