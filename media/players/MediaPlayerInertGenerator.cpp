#include "media/players/MediaPlayerInertGenerator.h"

#include "platform/foundation/PLLog.h"

// Out of the template, so that its many users need not include the log.
void InertGeneratorPlayerProtocol::logRefusal(const char* operation)
{
    PLLog("\t\terr, default- returning %s", operation);
}

void InertGeneratorPlayerProtocol::logTaken(const QString& className, const QString& notice, const QString& path)
{
    PLLog("%s: %s (%s)", qPrintable(className), qPrintable(notice), qPrintable(QFileInfo(path).fileName()));
}
