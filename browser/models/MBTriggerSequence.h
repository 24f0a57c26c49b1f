#pragma once
// Which clip of a page the step buttons and their receivers trigger next: the one after (or
// before) a layer's clip, wrapping round, past clips other layers show when asked, and the random
// step's candidates. Choices only; the model triggers them. Pure functions, any thread.
#include "media/library/PLFile.h"

namespace MBTriggerSequence {

// The clip after `ref` among `clips` (the page's clips, in order), the first when `ref` is not a
// clip of `page`; with `skipOtherLayers`, the first from there that no player shows. Null for no
// clips.
PLFilePtr next(const PLFileArray& clips, const PLFilePtr& ref, const PLFilePtr& page, bool skipOtherLayers);
// The clip before `current`, the last when `current` is not a clip of `page` or is the first.
PLFilePtr previous(const PLFileArray& clips, const PLFilePtr& current, const PLFilePtr& page, bool skipOtherLayers);
// The random step's candidates: `clips` without `settled` and without the recently triggered.
PLFileArray randomCandidates(const PLFileArray& clips, const PLFilePtr& settled, const PLFileArray& recent);

} // namespace MBTriggerSequence
