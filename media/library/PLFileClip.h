#pragma once
// The clip kind. Threads as PLFile.
#include "media/library/PLFile.h"

#include <memory>
#include <mutex>

// A clip: a saved set of attributes pointing at a media file.
class PLFileClip : public PLFile {
public:
    PLFileClip();
    static const PLFileClass& fileClass();
    std::shared_ptr<PLFile> mediaFile() const;
    void setMediaFile(std::shared_ptr<PLFile> file);
    bool isReadOnly() const override { return false; }

private:
    void generalInit();

    mutable std::mutex mediaLock_;
    std::shared_ptr<PLFile> mediaFile_;
};
