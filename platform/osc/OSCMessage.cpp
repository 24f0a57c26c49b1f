#include "platform/osc/OSCMessage.h"

#include <QStringList>

namespace {
void appendTags(const QList<OSCValue::Ptr>& values, QString& out)
{
    for (const OSCValue::Ptr& v : values) {
        if (v->type() == OSCValArray) {
            out.append(QLatin1Char('['));
            appendTags(v->valueArray(), out);
            out.append(QLatin1Char(']'));
        } else {
            out.append(QLatin1Char(v->typeTagChar()));
        }
    }
}
} // namespace

OSCMessage::Ptr OSCMessage::createWithAddress(const QString& address)
{
    if (address.isEmpty() || address.at(0) != QLatin1Char('/'))
        return nullptr;
    return std::make_shared<OSCMessage>(address);
}

OSCMessage::OSCMessage(const QString& address) : address_(address), wildcards_(addressHasWildcards(address)) {}

bool OSCMessage::addressHasWildcards(const QString& address)
{
    for (const QChar c : address) {
        switch (c.unicode()) {
        case '?': case '*': case '[': case ']': case '{': case '}':
            return true;
        default:
            break;
        }
    }
    return false;
}

QString OSCMessage::typeTagString() const
{
    QString s;
    appendTags(values_, s);
    return s;
}

void OSCMessage::addValue(const OSCValue::Ptr& v)
{
    if (v)
        values_.append(v);
}

void OSCMessage::addValue(OSCValue::Ptr&& v)
{
    if (v)
        values_.append(std::move(v));
}

QString OSCMessage::description() const
{
    QStringList parts;
    for (const OSCValue::Ptr& v : values_)
        parts.append(v->lengthyDescription());
    return QStringLiteral("<OSCMessage %1 (%2)>").arg(address_, parts.join(QLatin1String(", ")));
}
