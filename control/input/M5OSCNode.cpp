/*
 * Keeps the typed value of a node behind its own lock and finds, creates and filters nodes of this
 * kind. Populating builds a fresh value and swaps the pointer; readers copy that pointer out first
 * and use the value after the lock is released. Lookups and renames run the base class code and
 * add what the typed value needs.
 */
#include "control/input/M5OSCNode.h"

#include "platform/foundation/PLLog.h"

namespace {

// Case and diacritics folded away: "Fädér" and "fader" compare equal.
QString folded(const QString& s)
{
    // Decomposition splits "ä" into "a" and a combining mark, which the loop drops; case is folded
    // last, so "FÄDER" ends as "fader". Compatibility forms are split too: the single character
    // "ﬁ" becomes "fi".
    const QString d = s.normalized(QString::NormalizationForm_KD);
    QString out;
    out.reserve(d.size());
    for (const QChar c : d) {
        if (c.category() != QChar::Mark_NonSpacing)
            out += c;
    }
    return out.toCaseFolded();
}

// The filters must already be folded; only the text is folded here.
bool containsAny(const QString& text, const QStringList& foldedFilters)
{
    if (text.isEmpty())
        return false;
    const QString t = folded(text);
    for (const QString& f : foldedFilters) {
        if (t.contains(f))
            return true;
    }
    return false;
}

} // namespace

M5OSCNode::Ptr M5OSCNode::createWithName(const QString& name)
{
    return std::make_shared<M5OSCNode>(name);
}

M5OSCNode::M5OSCNode(const QString& name) : OSCNode(name) {}

void M5OSCNode::populateNodeValueWithTypeString(const QString& typeString, const QJsonValue& jsonValArray,
                                                const QJsonValue& jsonRangeArray)
{
    // A node outside any space has no address: its value answers none until the node is renamed.
    const QString address = fullName();
    M5OSCNodeValue::Ptr v = M5OSCNodeValue::createWithTypeString(typeString, jsonValArray, jsonRangeArray,
                                                                 address.isNull() ? QStringLiteral("") : address);
    // The value is parsed before the lock is taken, so readers wait only for the pointer swap. A
    // null type string gives no value and thus clears the old one.
    std::lock_guard g(valueLock_);
    nodeValue_ = std::move(v);
}

M5OSCNodeValue::Ptr M5OSCNode::nodeValue() const
{
    std::lock_guard g(valueLock_);
    return nodeValue_;
}

OSCMessage::Ptr M5OSCNode::createOSCMessage() const
{
    const M5OSCNodeValue::Ptr v = nodeValue();
    return v ? v->createOSCMessage() : nullptr;
}

bool M5OSCNode::matchesFilterStringArray(const QStringList& filters) const
{
    QStringList f;
    for (const QString& s : filters) {
        if (!s.isEmpty())
            f.append(folded(s));
    }
    if (f.isEmpty())
        return false;
    if (containsAny(fullName(), f) || containsAny(oscDescription(), f))
        return true;
    const M5OSCNodeValue::Ptr v = nodeValue();
    return v && containsAny(v->typeAndUIItemString(), f);
}

OSCNode::Ptr M5OSCNode::findLocalNodeNamed(const QString& name, bool createIfMissing)
{
    if (name.isEmpty())
        return nullptr;
    // Passing false keeps the base class from creating the child itself; a missing one is made
    // below with createWithName, so it can carry a value.
    if (OSCNode::Ptr c = OSCNode::findLocalNodeNamed(name, false))
        return c;
    if (!createIfMissing)
        return nullptr;
    const Ptr child = createWithName(name);
    if (!addLocalNode(child))
        return OSCNode::findLocalNodeNamed(name, false);   // refused (torn down, bad name)
    return child;
}

OSCNode::Ptr M5OSCNode::findNodeForAddressArray(const QStringList& path, bool createIfMissing)
{
    if (path.isEmpty()) {
        PLLog("\terr: a was %s in %s", "()", __func__);
        return nullptr;
    }
    // The framework's walk asks each node for its children through findLocalNodeNamed, so the
    // nodes it creates below this one are of this kind.
    return OSCNode::findNodeForAddressArray(path, createIfMissing);
}

void M5OSCNode::informDelegatesOfNameChange()
{
    // The base class goes first; the address is read afterwards and handed on only if there is
    // one, so a node without an address leaves its value's old address in place.
    OSCNode::informDelegatesOfNameChange();
    const QString address = fullName();
    if (const M5OSCNodeValue::Ptr v = nodeValue(); v && !address.isNull())
        v->setAddress(address);
}
