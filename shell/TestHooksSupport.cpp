/*
 * Polls on a timer: each tick first runs the newly completed command lines, then takes the state,
 * so that the state can show their effect in the same tick. Progress, last written bytes and the
 * busy flag sit in shared pointers held by the timer's lambda, separate for each call.
 */
#include "shell/TestHooksSupport.h"

#include "platform/foundation/PLPropertyList.h"
#include "platform/osc/OSCAddressSpace.h"
#include "platform/osc/OSCNode.h"
#include "platform/osc/OSCValue.h"
#include "platform/foundation/UserDefaults.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QFile>
#include <QJsonDocument>
#include <QList>
#include <QSaveFile>
#include <QTimer>

#include <memory>

namespace {

bool writeBytes(const QString& path, const QByteArray& bytes)
{
    QSaveFile out(path);
    // Without commit() the temporary file is discarded, so a failed or short write leaves the
    // previous file whole for its reader.
    return out.open(QIODevice::WriteOnly) && out.write(bytes) == bytes.size() && out.commit();
}

} // namespace

bool writeHookPlist(const QString& path, const QVariantMap& plist)
{
    const QByteArray bytes = PLPropertyList::write(plist, PLPropertyListFormat::XML);
    return !bytes.isEmpty() && writeBytes(path, bytes);
}

void driveStateAndCommands(const QString& statePathKey, const QString& commandsPathKey,
                           std::function<QVariantMap()> state, std::function<void(const QJsonObject&)> run)
{
    const QString statePath = UserDefaults::standardUserDefaults().objectForKey(statePathKey).toString();
    const QString commandsPath = UserDefaults::standardUserDefaults().objectForKey(commandsPathKey).toString();
    if (statePath.isEmpty() && commandsPath.isEmpty())
        return;
    auto* timer = new QTimer(QCoreApplication::instance());
    auto last = std::make_shared<QByteArray>();
    auto done = std::make_shared<qsizetype>(0);
    auto busy = std::make_shared<bool>(false);
    QObject::connect(timer, &QTimer::timeout, timer, [statePath, commandsPath, last, done, busy, state, run] {
        if (*busy)
            return;
        *busy = true;
        QFile commands(commandsPath);
        if (!commandsPath.isEmpty() && commands.open(QIODevice::ReadOnly)) {
            // The whole file is reread each tick and done counts the lines already run, so the
            // file must only grow. For example "a\nb\nc" splits into three pieces: a and b run, c
            // waits for its newline.
            const QList<QByteArray> lines = commands.readAll().split('\n');
            // The last piece is a line still being written (or empty).
            while (*done < lines.size() - 1)
                run(QJsonDocument::fromJson(lines[(*done)++]).object());
        }
        const QByteArray bytes = PLPropertyList::write(state(), PLPropertyListFormat::XML);
        // last changes only after a successful write, so a failed one is tried again on the next
        // tick.
        if (!statePath.isEmpty() && !bytes.isEmpty() && bytes != *last && writeBytes(statePath, bytes))
            *last = bytes;
        *busy = false;
    });
    timer->start(200);
}

namespace {
void addNodeValues(const OSCNode::Ptr& node, QVariantMap& into, int depth)
{
    if (!node || depth > 4)
        return;
    for (const auto& child : node->nodeContents().lockCreateArrayCopy()) {
        const auto value = child->lastReceivedValue();
        QVariant shown = QStringLiteral("none");
        if (value)
            shown = value->type() == OSCValString ? QVariant(value->stringValue()) : QVariant(double(value->calculateFloatValue()));
        into.insert(child->fullName(), shown);
        addNodeValues(child, into, depth + 1);
    }
}
} // namespace

QVariantMap lastValuesUnderAddress(const QString& name)
{
    QVariantMap values;
    // Only nodes below the named one are listed, not its own value; a null node leaves the map
    // empty.
    addNodeValues(OSCAddressSpace::mainAddressSpace()->findNodeForAddress(QStringLiteral("/%1").arg(name)), values, 0);
    return values;
}
