#pragma once
// A TouchDesigner component (extension "tox"), kind "TouchDesigner Generator", type 45. There is
// no TouchEngine on this platform: the component is never opened, run or expanded, `protocol`
// stays 0 (not known to be a generator) and it gets no thumbnail of its own. The library marks it
// with the notice that it cannot run here.
// Threads as PLFile.
#include "media/library/PLInertGeneratorFile.h"

class PLTDGeneratorFile : public PLInertGeneratorFile {
public:
    // The protocol of a component with the image output "outputImage".
    static constexpr quint64 kGeneratorProtocol = 1;
    static const PLFileClass& fileClass();
    PLTDGeneratorFile();
    bool showWarning() const override { return true; }
    QString errorDescription() const override;
};
