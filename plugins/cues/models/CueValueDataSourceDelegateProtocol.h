#pragma once
// What a cue data source tells and asks its owner (the cue list's engine). Calls come on the
// thread that made the change, never under the data source's lock. All optional.
#include <QString>
#include <QVariantList>

#include <cstdint>

class CueValueDataSource;

class CueValueDataSourceDelegateProtocol {
public:
    virtual ~CueValueDataSourceDelegateProtocol() = default;
    virtual void cueValueDataSourceNameChanged(CueValueDataSource* ds, const QString& oldName)
    {
        (void)ds;
        (void)oldName;
    }
    virtual void cueValueDataSourcePossibleValsChanged(CueValueDataSource* ds, const QVariantList& oldVals)
    {
        (void)ds;
        (void)oldVals;
    }
    virtual void cueValueDataSourceTypeChanged(CueValueDataSource* ds) { (void)ds; }
    virtual void cueValueDataSourceChanged(CueValueDataSource* ds, bool displayNeedsUpdate)
    {
        (void)ds;
        (void)displayNeedsUpdate;
    }
    virtual QString nextUniqueDataSourceNameForBaseString(const QString& base, std::int64_t type)
    {
        (void)type;
        return base;
    }
};
