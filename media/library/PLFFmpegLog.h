#pragma once
// FFmpeg's own messages go through PLLog instead of straight to stderr: errors as "\t\terr: FFmpeg
// [h264] …", warnings as "FFmpeg warning [mov] …", everything below a warning dropped. A damaged
// movie makes the decoder complain on every frame, so each kind of message (its format string)
// is written once and then counted (PLLogRepeats); its text is bounded and escaped, as it may
// carry a file's metadata. Installed once per process by whatever first uses FFmpeg (the movie
// backends at launch, the media library's movie reader); later calls do nothing.
//
// Threads: install from any; the callback runs on FFmpeg's threads (decoders, probes) and only
// formats into a bounded buffer and takes PLLogRepeats' short lock.
void PLFFmpegLogInstall();

// What a message of FFmpeg `level` becomes: its prefix, or nullptr when it is dropped.
const char* PLFFmpegLogPrefix(int level);
