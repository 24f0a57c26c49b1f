#include "hosts/GeneratorHolder.h"

#include "platform/foundation/PLLog.h"

namespace GeneratorHolder {

// Out of line, so that the many users of the holders' shape do not rebuild with the log.
void logBail(const char* method)
{
    PLLog("\t\terr: %s - BAIL", method);
}

}   // namespace GeneratorHolder
