#pragma once
// The descriptor-search grammar of a search field: a typed line of words and operator words
// becomes a query string or a predicate over "video_synopsis_descriptors". Pure functions; null
// or nil for a null line or an expression that ends in an operator. Any thread.
#include "platform/metadata/PLPredicate.h"

#include <QString>

class PLPredicateSynopsis {
public:
    static QString searchStringForString(const QString& line);
    static PLPredicatePtr searchPredicateForString(const QString& line);
    static PLPredicatePtr filterPredicateForString(const QString& line);
};
