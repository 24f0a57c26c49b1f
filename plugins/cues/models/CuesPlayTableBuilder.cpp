/*
 * Sorts the cues of one resort into a list per target and works out the slider's span, its marks
 * and the cues' time indexes. It relies on the order it is given: the flat list must run by start
 * time, since each target's cues, the marks and the indexes are taken from it in one pass. Besides
 * filling the result it writes the time indexes into the cues themselves.
 */
#include "plugins/cues/models/CuesPlayTableBuilder.h"

#include "plugins/cues/models/CueTargetNames.h"
#include "plugins/cues/models/CueTypes.h"

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

CuesPlayTableBuilder::Result CuesPlayTableBuilder::build(const Input& in)
{
    using CuePtr = CueValue::Ptr;
    Result r;
    std::vector<std::pair<QString, CuePtr>> keyedFlat;
    keyedFlat.reserve(std::size_t(in.flat.size()));
    // Each cue's key is made once here, since every target below runs through all the cues.
    for (const CuePtr& c : in.flat)
        keyedFlat.emplace_back(CueTargetNames::key(c->targetName()), c);
    auto table = std::make_shared<CuesPlayTable>();
    const auto addTarget = [&](const QString& name, const CueValueDataSource::Ptr& ds) {
        CuesPlayTable::Target target;
        target.name = name;
        target.dataSource = ds;
        const QString key = CueTargetNames::key(name);
        QList<CuePtr> list;
        for (const auto& [k, c] : keyedFlat)
            if (!k.isEmpty() && k == key) {
                // Both vectors grow together, so starts[i] belongs to cues[i]. A cue with an empty
                // key plays on no target.
                target.cues.push_back(c);
                target.starts.push_back(c->startTime());
                list.append(c);
            }
        table->byName.insert(name, list);
        table->targets.push_back(std::move(target));
    };
    for (const CueValueDataSource::Ptr& ds : in.dataSources) {
        const QString name = ds->cueNodeName();
        // A layer wins over a data source of the same name; with both, the second insert into
        // byName would replace the first.
        if (name.isEmpty() || in.layers.contains(name))
            continue;
        addTarget(name, ds);
    }
    // Taken before the layers are added, so targets below this index have a data source.
    table->dataSourceCount = table->targets.size();
    for (const QString& layer : in.layers)
        if (!layer.isEmpty())
            addTarget(layer, nullptr);

    // The span: from the start time to the last cue, a media cue's two frames past it.
    double lo = 0, hi = 0;
    if (!in.cues.isEmpty()) {
        const CuePtr& z = in.cues.last();
        hi = z->startTime();
        // At 25 fps a last media cue at 10 ends the span at 10.08.
        if (z->type() == CueTypes::Media && !in.useClockTime)
            hi += in.displayFPS > 0 ? 2.0 / in.displayFPS : 2.0;
        lo = in.startTime;
    }
    table->sliderMax = hi;

    // Marks no closer than a 25th of the span, and the time indexes.
    QList<double> marks = in.marks;
    if (!in.cues.isEmpty()) {
        const double gap = (hi - lo) / 25.0;
        double lastTime = -100000, lastMark = -100000;
        std::int64_t index = -1;
        QList<double> made;
        for (const CuePtr& c : in.flat) {
            const double s = c->startTime();
            if (s > lastTime) {
                ++index;
                // A span of 100 gives a gap of 4: cues at 0, 3, 5 and 8 leave marks at 0 and 5.
                if (in.autoMarks && s - lastMark > gap) {
                    made.append(s);
                    lastMark = s;
                }
                lastTime = s;
            }
            // Cues with the same start share an index: starts 0, 2, 2, 5 give 0, 1, 1, 2. A parent
            // ends up with the index of its last child in the flat list.
            c->setTimeIndex(std::uint64_t(std::max<std::int64_t>(0, index)));
            if (const auto parent = c->parentCue())
                parent->setTimeIndex(std::uint64_t(std::max<std::int64_t>(0, index)));
        }
        if (in.autoMarks)
            marks = made;
    }
    r.table = std::move(table);
    r.lo = lo;
    r.hi = hi;
    r.marks = std::move(marks);
    return r;
}
