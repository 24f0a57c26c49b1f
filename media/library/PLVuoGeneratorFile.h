#pragma once
// A Vuo composition (extension "vuo"), kind "VUO Generator", type 37. There is no Vuo runtime on
// this platform: the composition is never opened or compiled, its protocols stay unknown (0) and
// it gets no thumbnail of its own. The library marks it with the notice that it cannot run here.
// Threads as PLFile.
#include "media/library/PLInertGeneratorFile.h"

class PLVuoGeneratorFile : public PLInertGeneratorFile {
public:
    // The protocol bit of an image generator.
    static constexpr quint64 kImageGeneratorProtocol = 2;
    static const PLFileClass& fileClass();
    PLVuoGeneratorFile();
    bool showWarning() const override { return true; }
    QString errorDescription() const override;
};
