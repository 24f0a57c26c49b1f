#include "platform/basics/PLInternedString.h"

#include <QSet>

#include <mutex>

QString PLInternedString(const QString& text)
{
    static std::mutex lock;
    static QSet<QString>* const texts = new QSet<QString>;   // never torn down: copies outlive exit
    std::lock_guard g(lock);
    return *texts->insert(text);
}
