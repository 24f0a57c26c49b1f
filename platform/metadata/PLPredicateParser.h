#pragma once
// Reads the two texts that become predicates: the predicate format (PLPredicate.h) and the
// metadata query language (PLMetadataQuery.h). One tokenizer and one precedence (NOT, then AND,
// then OR) for both; only the comparisons differ. Pure functions, any thread.
#include "platform/metadata/PLPredicate.h"

namespace PLPredicateParser {

enum class Grammar { Predicate, MetadataQuery };

// Null when the text does not parse; `error` then says where (when given).
PLPredicatePtr parse(const QString& text, Grammar grammar, const QVariantList& arguments = {},
                     QString* error = nullptr);

} // namespace PLPredicateParser
