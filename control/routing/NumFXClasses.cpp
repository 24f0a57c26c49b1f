/*
 * Ties each modifier class to its names and a maker in one constant table, and finds rows by exact
 * class name. NumFXClassInfoNamed scans the rows in order; SafeNumFXClassFromString puts a null
 * check and a log line around that scan and returns just the maker. The strings come from
 * constants of the classes themselves, so the table repeats none of them.
 */
#include "control/routing/NumFXClasses.h"

#include "control/routing/AverageWith.h"
#include "control/routing/Crop.h"
#include "control/routing/DelayNumFX.h"
#include "control/routing/Fall.h"
#include "control/routing/LookupCurve.h"
#include "control/routing/MinMax.h"
#include "control/routing/Modulus.h"
#include "control/routing/Multiply.h"
#include "control/routing/Offset.h"
#include "control/routing/OffsetWrap.h"
#include "control/routing/Randomize.h"
#include "control/routing/Smooth.h"
#include "control/routing/SmoothWrap.h"
#include "control/routing/Snap.h"
#include "control/routing/Threshold.h"
#include "platform/foundation/PLLog.h"
#include "platform/foundation/PLLogBounded.h"

#include <array>

namespace {

template <class T> NumFXObject::Ptr make()
{
    return ObjectChainObject::create<T>();
}

template <class T> constexpr NumFXClassInfo entry()
{
    return {T::kClassName, T::kObjectName, T::kFxName, T::kObjectDescription, &make<T>};
}

// The size is spelled out: a sixteenth entry would not compile, while one too few would leave a
// last row of null pointers.
constexpr std::array<NumFXClassInfo, 15> kTable = {
    entry<AverageWith>(), entry<Crop>(),       entry<DelayNumFX>(), entry<Fall>(),   entry<LookupCurve>(),
    entry<MinMax>(),      entry<Modulus>(),    entry<Multiply>(),   entry<Offset>(), entry<OffsetWrap>(),
    entry<Randomize>(),   entry<Smooth>(),     entry<SmoothWrap>(), entry<Snap>(),   entry<Threshold>(),
};

} // namespace

std::span<const NumFXClassInfo> NumFXClassTable()
{
    return kTable;
}

const NumFXClassInfo* NumFXClassInfoNamed(const QString& className)
{
    for (const NumFXClassInfo& info : kTable)
        if (className == QLatin1String(info.className))
            return &info;
    return nullptr;
}

NumFXFactory SafeNumFXClassFromString(const QString& name)
{
    // A null name returns before the log; an empty but non-null one goes on to the scan and is
    // logged.
    if (name.isNull())
        return nullptr;
    if (const NumFXClassInfo* info = NumFXClassInfoNamed(name))
        return info->create;
    PLLog("*****************ERR: %s UNRECOGNZED %s", "SafeNumFXClassFromString", PLLogBounded(name).constData());
    return nullptr;
}
