#pragma once
// Where the recorder's files go: the dated movie and still paths in the recording folder, the
// folder's check (a missing default folder is made; an unusable one alerts when asked), a still
// of the tap written to its file, and a finished file filed as a clip of the media-bin page (with
// an empty effect chain, quantised to whole measures of the first clock, as the options say).
// The recorder owns one and gives it its options. Main thread.
#include <QString>

#include <memory>

class PLMediaPage;
class PLTapReceive;
class VideoCaptureOptions;

class VCFiling {
public:
    explicit VCFiling(std::shared_ptr<VideoCaptureOptions> options) : opts_(std::move(options)) {}
    VCFiling(const VCFiling&) = delete;
    VCFiling& operator=(const VCFiling&) = delete;

    // "<folder>/<tap name> <date>.<ext>", unique; empty without a tap or a known still type.
    QString createUniqueMoviePath(const PLTapReceive* tap) const;
    QString createUniqueImagePath(const PLTapReceive* tap) const;
    bool destinationUsable(bool alert) const;
    // The tap's picture at the options' size and type, saved whole or not at all; the path
    // written, or empty (logged) when there was no frame, no folder or the write failed.
    QString writeStill(PLTapReceive* tap) const;
    void addToPage(const std::shared_ptr<PLMediaPage>& page, const QString& path, bool movie, double seconds) const;

private:
    std::shared_ptr<VideoCaptureOptions> opts_;
};
