/*
 * Keeps a source's optional fields behind one lock and builds storing, loading and comparing on
 * top of them. Readers work on a copy taken by fields(), so a comparison never holds the locks of
 * two objects at once, and comparing a with b while another thread compares b with a cannot
 * deadlock. isEqual rests on the kind and source tests, which in turn rest on the single-field
 * tests.
 */
#include "audio/picker/MultiAudioSourceDescription.h"

namespace {

// False when either side is missing, and also when both are, so two descriptions never match
// through a field neither has.
template <typename T>
bool bothEqual(const std::optional<T>& a, const std::optional<T>& b)
{
    return a && b && *a == *b;
}

// Takes a value only if it is really a string: a number stored under the key gives a missing field
// instead of being converted, while an empty string counts as set.
std::optional<QString> stringOf(const QVariantMap& m, const QString& key)
{
    const QVariant v = m.value(key);
    if (!v.isValid() || v.typeId() != QMetaType::QString)
        return std::nullopt;
    return v.toString();
}

} // namespace

MultiAudioSourceDescriptionPtr MultiAudioSourceDescription::create() { return std::make_shared<MultiAudioSourceDescription>(); }

MultiAudioSourceDescriptionPtr MultiAudioSourceDescription::createFromSnapshot(const QVariantMap& snapshot)
{
    auto d = create();
    d->loadSnapshot(snapshot);
    return d;
}

QVariantMap MultiAudioSourceDescription::createSnapshot() const
{
    // One copy serves the whole map, so a setter on another thread cannot mix old and new fields
    // in it.
    const Fields f = fields();
    QVariantMap m;
    if (f.typeName)
        m.insert(QStringLiteral("srcTypeName"), *f.typeName);
    if (f.typeUID)
        m.insert(QStringLiteral("srcTypeUID"), *f.typeUID);
    if (f.name)
        m.insert(QStringLiteral("srcName"), *f.name);
    if (f.uid)
        m.insert(QStringLiteral("srcUID"), *f.uid);
    if (f.id)
        m.insert(QStringLiteral("srcID"), *f.id);
    return m;
}

void MultiAudioSourceDescription::loadSnapshot(const QVariantMap& snapshot)
{
    std::optional<qint64> id;
    const QVariant v = snapshot.value(QStringLiteral("srcID"));
    bool number = false;
    const qint64 n = v.toLongLong(&number);
    // toLongLong would also convert the text "42", so strings are turned away by type. A number
    // kept as a double, such as 42.0, still loads as 42.
    if (v.isValid() && number && v.typeId() != QMetaType::QString)
        id = n;
    // All five fields change under one lock, so a reader sees the old set or the new one and never
    // a mixture.
    std::lock_guard g(lock_);
    f_.typeName = stringOf(snapshot, QStringLiteral("srcTypeName"));
    f_.typeUID = stringOf(snapshot, QStringLiteral("srcTypeUID"));
    f_.name = stringOf(snapshot, QStringLiteral("srcName"));
    f_.uid = stringOf(snapshot, QStringLiteral("srcUID"));
    f_.id = id;
}

MultiAudioSourceDescription::Fields MultiAudioSourceDescription::fields() const
{
    std::lock_guard g(lock_);
    return f_;
}

std::optional<QString> MultiAudioSourceDescription::srcTypeName() const { return fields().typeName; }
std::optional<QString> MultiAudioSourceDescription::srcTypeUID() const { return fields().typeUID; }
std::optional<QString> MultiAudioSourceDescription::srcName() const { return fields().name; }
std::optional<QString> MultiAudioSourceDescription::srcUID() const { return fields().uid; }
std::optional<qint64> MultiAudioSourceDescription::srcID() const { return fields().id; }
QImage MultiAudioSourceDescription::srcThumbnail() const { return fields().thumbnail; }

void MultiAudioSourceDescription::setSrcTypeName(std::optional<QString> v) { std::lock_guard g(lock_); f_.typeName = std::move(v); }
void MultiAudioSourceDescription::setSrcTypeUID(std::optional<QString> v) { std::lock_guard g(lock_); f_.typeUID = std::move(v); }
void MultiAudioSourceDescription::setSrcName(std::optional<QString> v) { std::lock_guard g(lock_); f_.name = std::move(v); }
void MultiAudioSourceDescription::setSrcUID(std::optional<QString> v) { std::lock_guard g(lock_); f_.uid = std::move(v); }
void MultiAudioSourceDescription::setSrcID(std::optional<qint64> v) { std::lock_guard g(lock_); f_.id = v; }
void MultiAudioSourceDescription::setSrcThumbnail(const QImage& v) { std::lock_guard g(lock_); f_.thumbnail = v; }

// The picture does not count: a description with only a thumbnail is still a separator.
bool MultiAudioSourceDescription::isSeparator() const
{
    const Fields f = fields();
    return !f.typeName && !f.typeUID && !f.name && !f.uid && !f.id;
}

bool MultiAudioSourceDescription::srcTypeNameIsEqual(const MultiAudioSourceDescription& o) const { return bothEqual(srcTypeName(), o.srcTypeName()); }
bool MultiAudioSourceDescription::srcTypeUIDIsEqual(const MultiAudioSourceDescription& o) const { return bothEqual(srcTypeUID(), o.srcTypeUID()); }
bool MultiAudioSourceDescription::srcNameIsEqual(const MultiAudioSourceDescription& o) const { return bothEqual(srcName(), o.srcName()); }
bool MultiAudioSourceDescription::srcUIDIsEqual(const MultiAudioSourceDescription& o) const { return bothEqual(srcUID(), o.srcUID()); }
bool MultiAudioSourceDescription::srcIDIsEqual(const MultiAudioSourceDescription& o) const { return bothEqual(srcID(), o.srcID()); }

// One agreeing field is enough, even if the other differs: type UID "T" on both sides makes the
// same kind although one type name is "Other" and the other is missing.
bool MultiAudioSourceDescription::srcTypeIsEqual(const MultiAudioSourceDescription& o) const
{
    return srcTypeNameIsEqual(o) || srcTypeUIDIsEqual(o);
}

bool MultiAudioSourceDescription::srcIsEqual(const MultiAudioSourceDescription& o) const { return srcNameIsEqual(o) || srcUIDIsEqual(o); }

bool MultiAudioSourceDescription::isEqual(const MultiAudioSourceDescription* o) const
{
    if (!o)
        return false;
    // Needed for separators, which have no field that could match, so the tests below would make
    // them unequal to themselves.
    if (o == this)
        return true;
    if (!srcTypeIsEqual(*o) || !srcIsEqual(*o))
        return false;
    // A missing id matches any id, so equality does not carry over: a description without an id
    // equals those with ids 1 and 2, yet these two differ. It is therefore unfit for grouping or
    // hashing.
    const auto a = srcID(), b = o->srcID();
    return !a || !b || *a == *b;
}

// The address tells apart objects with the same fields; the type name and the id are not part of
// the text.
QString MultiAudioSourceDescription::description() const
{
    const Fields f = fields();
    return QStringLiteral("<MultiAudioSourceDescription %1: %2 - %3 - %4>")
        .arg(QStringLiteral("0x%1").arg(quintptr(this), 0, 16), f.name.value_or(QStringLiteral("(null)")),
             f.uid.value_or(QStringLiteral("(null)")), f.typeUID.value_or(QStringLiteral("(null)")));
}
