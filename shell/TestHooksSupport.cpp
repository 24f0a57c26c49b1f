#include "shell/TestHooksSupport.h"

#include "platform/foundation/PLPropertyList.h"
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
            const QList<QByteArray> lines = commands.readAll().split('\n');
            // The last piece is a line still being written (or empty).
            while (*done < lines.size() - 1)
                run(QJsonDocument::fromJson(lines[(*done)++]).object());
        }
        const QByteArray bytes = PLPropertyList::write(state(), PLPropertyListFormat::XML);
        if (!statePath.isEmpty() && !bytes.isEmpty() && bytes != *last && writeBytes(statePath, bytes))
            *last = bytes;
        *busy = false;
    });
    timer->start(200);
}
