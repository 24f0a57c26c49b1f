#pragma once
// Lookups over a flat list of parameters (children are not searched). Null entries are skipped.
// Any thread.
#include "libs/parameter/KXParameter.h"

#include <QList>
#include <memory>

namespace KXParameterAdditions {

// The first parameter whose name (identifier) is set and equal; null for a null argument.
KXPARAMETER_EXPORT std::shared_ptr<KXParameter> parameterWithName(const QList<std::shared_ptr<KXParameter>>& params,
                                                                  const QString& name);
KXPARAMETER_EXPORT std::shared_ptr<KXParameter>
parameterWithIdentifier(const QList<std::shared_ptr<KXParameter>>& params, const QString& identifier);
// The parameters of that kind, in order; empty when none.
KXPARAMETER_EXPORT QList<std::shared_ptr<KXParameter>>
parametersWithType(const QList<std::shared_ptr<KXParameter>>& params, KXPType type);

} // namespace KXParameterAdditions
