#pragma once
// The names of a cue list's target data sources: finding one by name (exactly, or as targets match:
// case and diacritics ignored) and the next free name for a new one ("Float 1", "Float 2", …;
// "Value N" counts from the number of data sources). Reads the list's locked array; any thread.
#include "plugins/cues/models/CueValueDataSource.h"
#include "platform/basics/MutLockArray.h"

#include <QString>

#include <cstdint>

class CueDataSourceNames {
public:
    using DataSourcePtr = CueValueDataSource::Ptr;
    // `sources` outlives this reader (non-owning: the engine's array).
    explicit CueDataSourceNames(const MutLockArray<DataSourcePtr>& sources) : sources_(sources) {}

    DataSourcePtr withName(const QString& name) const;       // null for none or an empty name
    DataSourcePtr matchingName(const QString& name) const;   // exact first, then as targets match
    bool isUnique(const QString& name) const;                // false for a null name
    // `given` itself when free; else the base (`given`, or the type's) numbered.
    QString nextUnique(const QString& given, std::int64_t type) const;

private:
    const MutLockArray<DataSourcePtr>& sources_;
};
