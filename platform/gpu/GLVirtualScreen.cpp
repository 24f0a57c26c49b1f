/*
 * Lists the DRI render nodes as selectable GPUs and keeps the user's choice among them.
 * virtualScreens builds the list, and the index functions read and store a position in it, so they
 * need a list built from the same machine state. applyChoiceBeforeGL chains these steps and hands
 * the result to Mesa through the environment, which is why it must run before GL starts.
 */
#include "platform/gpu/GLVirtualScreen.h"

#include "platform/foundation/PLLog.h"
#include "platform/foundation/UserDefaults.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

namespace {

const QString kIndexKey = QStringLiteral("virtualScreenRendererIndex");
const QString kNameKey = QStringLiteral("virtualScreenRendererName");

int nodeNumber(const QString& name)
{
    // Sorting by number rather than by text puts renderD99 before renderD128.
    return name.mid(int(qstrlen("renderD"))).toInt();
}

} // namespace

QList<GLVirtualScreen::Screen> GLVirtualScreen::virtualScreens(const QString& rendererName, const Roots& roots)
{
    QStringList nodes;
    // Device nodes are listed under System, ordinary files under Files. A suffix that is not a
    // number, as in renderDx, converts to 0 and is skipped.
    for (const QString& n : QDir(roots.dev).entryList({QStringLiteral("renderD*")}, QDir::System | QDir::Files))
        if (n.size() > 7 && n.mid(7).toUInt() > 0)
            nodes.append(n);
    std::sort(nodes.begin(), nodes.end(), [](const QString& a, const QString& b) { return nodeNumber(a) < nodeNumber(b); });
    QList<Screen> screens;
    for (const QString& n : nodes) {
        const QString device = roots.sys + QLatin1Char('/') + n + QStringLiteral("/device");
        // Following the link leads to the PCI device directory, whose name is the slot, such as
        // 0000:01:00.0. A missing target gives an empty string.
        const QString slot = QFileInfo(QFileInfo(device).canonicalFilePath()).fileName();
        const QString driver = QFileInfo(QFileInfo(device + QStringLiteral("/driver")).canonicalFilePath()).fileName();
        Screen s;
        s.name = driver.isEmpty() ? n : slot.isEmpty() ? QStringLiteral("%1 (%2)").arg(driver, n)
                                                       : QStringLiteral("%1 (%2)").arg(driver, slot);
        // A path that still ends in "device" was no link, so its name says nothing about the slot.
        if (!slot.isEmpty() && slot != QLatin1String("device")) {
            QString tag = slot;
            tag.replace(QLatin1Char(':'), QLatin1Char('_')).replace(QLatin1Char('.'), QLatin1Char('_'));
            s.primeTag = QStringLiteral("pci-") + tag;
        }
        screens.append(s);
    }
    // The list is therefore never empty, and index 0 is valid for it.
    if (screens.isEmpty())
        screens.append({rendererName.isEmpty() ? QStringLiteral("Software renderer") : rendererName, QString()});
    return screens;
}

QStringList GLVirtualScreen::names(const QList<Screen>& screens)
{
    QStringList out;
    for (const Screen& s : screens)
        out.append(s.name);
    return out;
}

int GLVirtualScreen::currentVirtualScreenIndex(const QList<Screen>& screens, UserDefaults& defaults)
{
    const QVariant stored = defaults.objectForKey(kIndexKey);
    if (!stored.isValid())
        return 0;
    // Kept in 64 bits until the range is checked, so a huge stored value cannot wrap round to a
    // valid index.
    const qint64 i = defaults.integerForKey(kIndexKey);
    if (i < 0 || i >= screens.size() || screens[int(i)].name != defaults.stringForKey(kNameKey))
        return 0;
    return int(i);
}

bool GLVirtualScreen::setCurrentVirtualScreenIndex(int index, const QList<Screen>& screens, UserDefaults& defaults)
{
    if (index < 0 || index >= screens.size())
        return false;
    defaults.setInteger(index, kIndexKey);
    // Stored with the index because reading the choice back requires both to match.
    defaults.setObject(screens[index].name, kNameKey);
    defaults.synchronize();
    return true;
}

QString GLVirtualScreen::applyChoiceBeforeGL(UserDefaults& defaults, const Roots& roots)
{
    if (qEnvironmentVariableIsSet("DRI_PRIME"))
        return QString();
    const QList<Screen> screens = virtualScreens(QString(), roots);
    const int i = currentVirtualScreenIndex(screens, defaults);
    // Index 0 means either the first GPU or no valid choice; both leave DRI_PRIME unset.
    if (i <= 0 || screens[i].primeTag.isEmpty())
        return QString();
    qputenv("DRI_PRIME", screens[i].primeTag.toLatin1());
    PLLog("\t\tGPU: %s (DRI_PRIME=%s)", qPrintable(screens[i].name), qPrintable(screens[i].primeTag));
    return screens[i].primeTag;
}
