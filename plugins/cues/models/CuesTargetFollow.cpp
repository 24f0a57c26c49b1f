/*
 * Three passes over the cues handed in, each reaching one level down into groups and changing cues
 * in place. They differ in the match: a rename compares target names exactly, a type change
 * compares their keys, and changed values go to every cue along with the data source's name.
 */
#include "plugins/cues/models/CuesTargetFollow.h"

#include "plugins/cues/models/CueTargetNames.h"
#include "plugins/cues/models/CueTypes.h"

void CuesTargetFollow::renamed(const QList<CuePtr>& cues, const QString& oldName, const QString& newName)
{
    // An empty old name would match every cue without a target and give it the new name.
    if (oldName.isEmpty() || newName == oldName)
        return;
    for (const CuePtr& c : cues) {
        // The group itself is in this list too; the isGroup test below passes over it.
        QList<CuePtr> these{c};
        if (c->isGroup())
            these.append(c->subCues());
        for (const CuePtr& cue : these)
            if (cue->type() != CueTypes::Media && !cue->isGroup() && cue->targetName() == oldName)
                cue->setTargetName(newName);
    }
}

void CuesTargetFollow::possibleValsChanged(const QList<CuePtr>& cues, const QString& name, const QVariantList& oldVals,
                                           const QVariantList& newVals)
{
    for (const CuePtr& c : cues) {
        c->cueValueDataSourceNamedPossibleValsChanged(name, oldVals, newVals);
        for (const CuePtr& sub : c->subCues())
            sub->cueValueDataSourceNamedPossibleValsChanged(name, oldVals, newVals);
    }
}

void CuesTargetFollow::typeChanged(const QList<CuePtr>& cues, const QString& name, std::int64_t type)
{
    // Both sides are compared as keys, so two spellings with the same key count as one target.
    const QString key = CueTargetNames::key(name);
    for (const CuePtr& c : cues) {
        const QList<CuePtr> targets = c->isGroup() ? c->subCues() : QList<CuePtr>{c};
        for (const CuePtr& t : targets)
            if (CueTargetNames::key(t->targetName()) == key && t->type() != CueTypes::Media)
                t->justSetType(type);
    }
}
