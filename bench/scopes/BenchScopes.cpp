// bench_scopes: 200 decoded 1920x1080 frames through the scopes, against the ffmpeg tool's filters
// on the same raw frames in the same run. One comparison a scope: our parade scope against
// "waveform=d=parade" on 10-bit planar RGB, which draws its levels on as many rows as ours (the
// plugin's scope height, 1024) in the one pass, without a scale after it: both draw a 1920 x 1024
// picture from every pixel; our point scope against "vectorscope=m=color3" and our
// vector scope against "vectorscope=m=color", both on 4:4:4 YUV; ffmpeg's conversion to those
// counts, as ours converts in its shaders. ffmpeg's vectorscope plots into a square of 2^depth
// on a side, 256 for 8-bit input, where ours bin (point) and draw (both) into 1024 x 1024; so
// those two get 10-bit YUV, the setting that gives ffmpeg our picture's size. It still plots a
// point a pixel where our vector scope draws a line between neighbouring samples and a 4 x 4 dot
// on each: there is no ffmpeg setting nearer to that. The frames are a testsrc2 clip encoded to
// H.264 and decoded once to raw RGBA (10 distinct frames, played 20 times: 200 frames without
// 1.6 GB of raw pictures); ffmpeg reads that file, ours uploads the same bytes into an RGBA
// texture (BGRA bytes would cost the software renderer a swizzle of every byte, which the
// canvas's frames, drawn on the GPU, never pay). Ours runs as the scopes' own
// thread does: one command buffer a frame, at most two in flight, all finished before the clock
// stops. The sides alternate round by round; each comparison prints its medians, and the last line
// is the worse ratio, ours / ffmpeg in time per frame (below 1 is faster than ffmpeg; the aim is 1
// or less). The CPU line is the scope thread's own time a frame, the frame's upload left out (the
// plugin gets its frames from the canvas), then that of every thread of ours (the scopes'
// workers and llvmpipe's; the upload left out too) beside ffmpeg's: the canvas pass itself only
// wakes the scope thread. A last line gives the scope thread's time a frame at 1280x720 (every
// thread's in brackets). On the shared 15-core machine (load 30-48, llvmpipe), medians of three
// runs of this code and the one before taking turns, both uploading BGRA then: the scope thread
// at 1280x720 waveform 0.64 ms,
// point 1.43, vector 1.31 (1.06, 1.89, 2.70 before the parallel jobs' workers stayed on their
// threads between calls and a call woke them all at once, the vector's bands went busiest first
// and the point scope's dots were filed by band), at 1920x1080 1.08, 1.68, 1.83 (1.96, 3.01,
// 4.64); every thread's time 9.41, 10.77, 21.51 ms (8.44, 9.67, 20.80: more workers wake for a
// call), ffmpeg's 12.0, 12.2, 12.8; the last line 1.09 (1.27), the vector scope's. Uploading
// RGBA (ffmpeg still reading BGRA), three runs: the last line 0.75-0.94 (1.01-1.04 in the runs
// between, uploading BGRA); with ffmpeg reading the same RGBA bytes, on the quiet machine, 0.65.
// Uploading RGBA, the waveform's time a frame is 5.1-6.1 ms where it was 8.8-9.2. What is left on the point
// scope's thread: the upload of the float picture (16 MB at 1024 x 1024, about 0.75 ms, a copy
// at the memory's speed), the reduced read (0.2-0.4 ms) and its share of the jobs, about a
// fifteenth. Clearing the texture on the GPU and uploading only the columns the dots reach
// (60% of the picture) cost the thread more than the copy it saved.
// Now the point and vector scopes on the CPU keep two pictures each and send up, by bands of 32
// rows, only the columns the frame's dots (and lines) reach and those the picture last showed:
// 61% of the point scope's picture on these frames, 78% of the vector's. On the shared machine
// (load 4-10), medians of three runs taking turns with the code before: the scope thread at
// 1280x720 point 1.40 ms (1.81 before), vector 2.07 (2.23), waveform 0.86 (0.92, its code
// unchanged); at 1920x1080 point 1.71 (2.13), vector 2.92 (3.14); every thread's time at
// 1920x1080 point 11.57 (12.76), vector 25.31 (25.58), waveform 11.70 (11.83); the time a frame
// point 3.02 (3.51), vector 4.51 (5.31); the last line 0.62 (0.62, the waveform's). The point
// scope's upload went from the whole picture's 0.83-0.93 ms to 0.56-0.69, the vector's from 1.06
// to 0.91. Still on the thread: the reduced read, 0.35 ms (its pass 0.13, the
// commit 0.11, the read 0.18), the upload, and the thread's share of the jobs as one of fifteen
// (the vector's bands about 1 ms at 1920x1080). Tried and left: a pass drawing the picture from
// the buffer took the copy off the thread (the point scope's 0.99 ms at 1920x1080) but cost
// llvmpipe's threads 8.6 ms a frame more; a pass clearing the texture before the spans went up
// cost the thread 0.3 ms of waiting and llvmpipe 5.5 ms of clearing; whole rows in a few uploads
// (94% of the picture) cost more than the spans.
// The vector scope on the CPU, profiled at 1920x1080 (a 960 x 540 grid): its bands' drawing is
// about 40% of the process's CPU while it runs, the filing of runs about 10%; a frame files 133k
// runs under 30 ranges, which draw 3.25M line pixels and 2M dot pixels, the add of each line pixel
// the hot spot. It now files under one range a thread (15) instead of two: medians of five runs
// taking turns with the code before, every thread's time 23.52 ms (23.85), the scope thread 2.02
// (2.02), at 1280x720 1.38 (1.43): a gain of 1-4%, about the noise between runs.
// Tried and left, each slower or no faster over three pairs: a band summing the runs of one
// colour pair that several ranges found before drawing (only 7% of the runs were such: 26.96 ms
// against 26.33, then 25.00 against 23.50), a line's pixels found four at a time (29.61 against
// 25.13) and a band's runs drawn from left to right (30-31 against 25).
// The CPU scopes' frame, up to twice the read limits (1920 x 1080 and below), now comes back
// whole, a plain copy for both 8-bit formats (their storage is RGBA), and is reduced on the CPU:
// the point scope counts every second texel where it lies, the waveform and vector scopes take
// a reduced copy made on the scope thread on their first asking (0.13 ms at 1280x720; made by
// the workers it cost every thread's time 1.2-2 ms more a frame, for waking them). The pass that
// drew the reduced frame cost the scope thread its set-up, commit and wait (0.08, 0.14 and 0.07
// ms at 1280x720) and llvmpipe's threads about 2 ms a frame; the copy costs the thread 0.10 ms
// at 1280x720, 0.13-0.25 at 1920x1080. Medians of three pairs taking turns with the code before
// on the shared machine (load 5-12): the scope thread at 1280x720 point 1.07 ms (1.26), waveform
// 0.79 (0.89), vector 1.89 (2.00); at 1920x1080 point 1.53 (1.61), waveform 1.50 (1.43) and
// vector 3.05 (2.90), which make the reduced copy; every thread's time at 1920x1080 point 6.63
// ms (10.43), waveform 7.22 (11.39), vector 19.34 (23.56); the time a frame point 2.04 (2.83);
// the last line 0.53 (0.69). Still on the point scope's thread at 1280x720: the upload, 0.45-0.5
// ms, and its part in three calls of jobs (the counts' two and the bands'), about 0.45: a call
// wakes the workers at 0.04-0.05 ms of the caller's time, which works alone until they come.
// Tried and left: uploads cut to blocks of 8-32 columns where dots lie (45-53% of the picture
// against 61%), as each call costs 1.5-2.5 us more than its bytes save; the picture drawn in
// memory of huge pages and sent from there (the thread 1.30 ms against 1.21). A half-float
// picture would halve the upload but change the values the tests hold to the GPU road's.
// The vector scope on the CPU, profiled again (a frame at 1920x1080 files 39k runs, 22k at
// 1280x720, which its bands visit 132k and 73k times): the add of a steep line's pixels was the
// hot spot, a cache line missed a pixel as the line climbs the rows, then the x-major lines' and
// each run's setup again in every band it crosses. Steep lines now add into a thread's columns of
// the band (four of a line's pixels a cache line), folded into the rows four at a time after the
// band's runs; a band notes the columns its dots and lines reach within its rows instead of the
// whole runs' ends (60% of the picture's width where it noted 81%), so less goes up; and the
// vertices the GPU draws from, a vertex a grid sample, are no longer built (74 MB at 1080p) when
// the CPU draws. A line after the scope thread's at 1280x720 now gives every thread's there.
// Medians of seven runs taking turns with the code before, on the shared machine (load 3-18):
// every thread's time at 1920x1080 21.11 ms (22.97), the scope thread 2.70 (2.89); at 1280x720 the
// scope thread 1.90 (2.11), every thread 13.18 (13.73, three runs); the time a frame 5.74 (5.66).
// On the scope thread at 1280x720 the copies (the picture's upload and the read) are about 40% of
// its time, waking the workers for the two calls 10-15%, its share of the jobs about a quarter.
// Tried and left, no faster over four pairs: each run's dot, line sides, pixels and rows worked
// out once where it is filed instead of in each band (21.16 against 21.30), clearing only the
// columns the band's last draw left, 8 or 4 ranges instead of 15.
// The point scope on the CPU now finds its runs, counts its shares and draws its bands in one
// call of the jobs, each thread going on to the next phase once the items taken of the one
// before are done (it spins a little, then sleeps), so the scope thread wakes the workers once a
// frame instead of three times; and a band adds a dot's four floats to a pixel in one go (the
// compiler added them one at a time, the dot's colour being possibly in the picture). Medians of
// four pairs taking turns with the code before on the shared machine (load 2-3): the scope
// thread at 1280x720 point 0.93 ms (1.08), every thread's 4.24 (4.77); at 1920x1080 1.42 (1.52),
// every thread's 5.93 (6.71), the time a frame 1.94 (2.09). Of the two, the one call took the
// thread from 1.13 to 0.99 ms with every thread's time unchanged (4.87 against 4.86); the adds
// took every thread's time at 1280x720 from 4.9 to 4.2 ms. Tried and left: the bands' items
// copying the shares' bins into the list instead of the scope thread, no gain above the noise.
// The vector scope now samples a frame read whole where its texels lie, as the point scope
// counts them, so no reduced copy is made for it. Medians of seven runs taking turns with the
// code before, on the shared machine (load 3-4): the scope thread at 1280x720 1.71 ms (1.75),
// every thread 10.38 (10.42); at 1920x1080 the scope thread 2.66 (2.87), every thread 17.18
// (17.56): the workers reading the whole frame's lines instead of the copy's cost no more than
// the noise. What the scope thread does a frame at 1280x720, by its own clock (three runs): the
// read with its kept picture 0.15-0.16 ms, the upload of the spans 0.41-0.45, its part in the
// runs' call 0.38 and in the bands' 0.54-0.57 (of fifteen jobs each, the wake included); the
// setup before the calls (ranges, columns and rows of the grid) 0.012 and the bands' sort
// between them 0.002: what is left is the copies and its share of the jobs.
// The vector scope on the CPU, profiled again at 1280x720 (its jobs' CPU time summed by phase,
// three runs): the bands took 7.9-8.1 ms a frame, the runs' call 2.1. A frame there draws 1.41M
// steep line pixels, 0.41M flat ones and 86k of dots in 71k visits of 21k runs by the bands; the
// steep lines' pixels were about 40% of the bands' time, mostly the float work of each pixel's
// place and colour rather than misses (bands of 16 rows, whose rows and columns fit a core's cache,
// cost every thread 12.54 ms against 10.83). A band is now drawn whole, dots and both kinds of
// line, into the thread's own copy kept column by column, all zeros between draws, and only the
// columns that go up are copied into the picture's rows, with stores that pass the cache: the rows
// are no longer cleared (16 MB a frame) and nothing but the upload reads them. A line's pixels step
// in 32.32 fixed point, one add for the other coordinate and one for the colour, the coordinate a
// function of the pixel alone, so that a line crossing bands puts each pixel in one of them. The
// bands now take 5.0-5.4 ms at 1280x720, the runs' call the same 2.0-2.1. Medians of five pairs
// taking turns with the code before on the shared machine (load 5-13): every thread's time at
// 1280x720 8.77 ms (11.08), at 1920x1080 13.99 (18.08); the scope thread 1.59 (1.75) and 2.49
// (2.72); the time a frame at 1920x1080 3.64 (4.47); the last line 0.47 (0.50). Step by step, three
// pairs of the bench drawing the vector scope alone, every thread's time at 1280x720 and 1920x1080:
// the copy 10.87 and 17.70 ms (10.91, 18.63), the fixed point 9.58 and 15.21 (10.89, 18.37), the
// stores past the cache 8.03 and 13.25 (9.05, 13.92). Nearly half the runs' call is its filing by
// band, 71k indices a frame at 1280x720: without the lists by band it took 1.13 ms, with every run
// filed in one list 1.75, by band 2.05. Tried and left, no faster over two or three runs: the lists
// by band kept twice and used in turn, fetching ahead the next slots of a range's runs and lists
// and the frame's texels along a row, the runs' table and keys kept by the thread instead of the
// range, runs of 32 bytes that keep their two texels for the bands to tint, the run copied into its
// range's list field by field, and each band picking its runs by their first and last band instead
// of lists filed by band (the bands 5.8-6.3 ms against 5.3-5.7, the runs' call 1.9-2.0 against
// 2.1).
// The vector scope's two calls at 1280x720 by the wall clock (two runs, load 2-3): the runs' call
// 0.46-0.47 ms, its items' mean 0.14-0.15, the longest 0.32-0.33; the bands' call 0.53, the mean
// 0.15-0.17, the busiest band 0.43-0.45, which bounds the call (at 1920x1080 0.78-0.81, 0.25,
// 0.62-0.64 and 0.77-0.83, 0.27-0.29, 0.64-0.71). The scope thread spends 0.38-0.43 ms of CPU in
// the runs' call, 0.26-0.30 of it its own range, and 0.44-0.45 in the bands', 0.30-0.33 its two
// bands: about 0.13 a call is the wake and the wait. Its first item is on average the 10th or 11th:
// the woken workers take the first ones while it is still waking the rest. A frame there files
// 21.4k runs under 71k entries, 10.6k of its runs in one band, the others in 5.6 on average (at
// 1920x1080 38k under 130k, 17k in one band). Of the filing's time about 60% is the copy of a new
// run into its range's list, a load of the run just written that waits for the stores before it,
// the entries' among them. Tried and left: each range taking two stretches of the samples half the
// frame apart, which evens the runs' call (its items' ends 0.20 ms apart at 1920x1080 where they
// were 0.65, the scope thread's range 0.26 ms where it was 0.60) for 3.4% more runs at 1920x1080
// and 5.7% at 1280x720: the scope thread at 1920x1080 1.92-2.11 ms (2.33-2.51), at 1280x720
// 1.34-1.44 (1.52-1.61), every thread's time at 1920x1080 the same (13.46-14.24 against
// 13.40-14.42), but at 1280x720 0.15-0.26 ms more (the pairs' differences over 21 pairs at load 9,
// 16 of them higher); three or four stretches a range no better. No faster over nine pairs: new
// runs stored past the cache with their counts kept apart, and entries of two bytes for a range's
// first 65536 runs (every thread at 1280x720 9.24 ms against 9.04).
// The point scope's thread at 1280x720, by its own clock on the shared machine (four runs, load
// 2-9): the read 0.14-0.15 ms, the one call of the jobs 0.31-0.37, the upload 0.42-0.48, 0.90-1.00
// in all. A frame there draws 9.1k dots (583k pixels added), lights 213k pixels, 246k with those
// the picture showed two frames before, and sends 634k (60%) in 30 calls; of 5012 bands sent, none
// had the dots the picture last got (the moving parts change the counts of most bins), so skipping
// unchanged bands saves nothing on these frames. An upload call costs about 1 us (each band's rect
// sent as four: 0.07-0.13 ms more). Tried and left: bands sent in pieces, tiles of 8 columns a
// band's dots or the picture's reach, split where 16 or more tiles lie empty between (540k pixels
// in 45 calls), the pieces alone cleared: over eight pairs taking turns with the code before (load
// 6-12) the scope thread 1.19 ms (1.23), every thread 4.86 (4.64), and in the whole bench over four
// pairs 1.10 (1.07), every thread 4.71 (4.63); clearing the band from its first piece to its last
// instead drew no faster. The read's whole frame kept without clearing it first (the vector not
// emptied and sized again) made the read 0.26 ms from 0.14: the clear seems to take the lines the
// workers read the frame before, which the copy into them then need not fetch. With the pieces, the
// picture drawn in memory of huge pages and sent from there was slower again than from the buffer,
// and sending the buffer's own memory as client memory instead of through the unpack buffer cost
// the thread more (0.975 ms against 0.925, six pairs, load 3-5). A profile of the point scope
// alone, of its phases' CPU: the bands' adds about 27% and their clears 14%, finding the runs 24%,
// counting and making the dots 31% (makeDot with its atan2 17%). The thread's share of the phases
// is about a fifteenth and the wake, so what is left on it is the copies, which go at the memory's
// speed.
// A dot's places along each axis are now worked out once a size (a table of the bins' columns and
// one of their rows) and its angle by a polynomial (within 3e-7 radians) instead of the library's
// atan2. Medians of three pairs taking turns with the code before, the whole suite running beside
// them (load 26-29): every thread's time at 1280x720 4.46 ms (5.02), at 1920x1080 6.57 (7.12); the
// scope thread at 1280x720 1.28 (1.44), at 1920x1080 2.09 (2.12).
// The point and vector scopes on the CPU now hold and send up their pictures as half floats
// (RGBA16Float, 8 bytes a texel; what lies above the halves' range, as a flat frame's dot does,
// is stored as the largest half): the vector scope's bands and the point scope's, drawn in
// floats in a thread's own copy, convert as they are copied out (F16C where the CPU has it), the
// point scope's band now drawn in such a copy instead of the buffer. The display pass clamps to
// 0-1 and quantises to 8 bits, so the pixels shown move by less than a level. The upload a frame
// by the scope thread's own clock, both frame sizes (two pairs, load 6-8): the point's 0.35-0.38 ms
// (0.63-0.72 before), the vector's 0.33-0.36 (0.67-0.74). Medians of seven pairs taking turns
// with the code before on the shared machine (load 4-13): the scope thread at 1280x720 point
// 0.99 ms (1.13), vector 1.35 (1.65); every thread's time there point 4.64 (4.88), vector 8.80
// (9.09), the waveform's unchanged, 4.13 both; at 1920x1080 the scope thread point 1.46 (1.83),
// vector 2.25 (2.68), every thread point 6.89 (7.25), vector 14.29 (15.16); the time a frame
// point 2.31 (2.96), vector 3.58 (3.91); the last line 0.55 (0.55). In four of those rounds the
// vector scope alone in halves took turns too: its point scope's thread at 1280x720 1.18 ms, so
// the point scope's own halves are worth about 0.2 ms there. Still on the vector scope's thread
// at 1280x720: the read, its share of the two calls of jobs and their wakes, about 1 ms.
// Tried and left: the vector scope's two calls made one, its runs filed, its bands ordered and
// drawn as the point scope's phases run. Medians of seven pairs taking turns with the two calls
// (load 2-3): the scope thread at 1280x720 1.41 ms (1.49), at 1920x1080 2.58 (2.62), but every
// thread's time at 1920x1080 15.80 (15.19), at 1280x720 9.25 (9.23): the thread's wake saved goes
// to the others' waits.
// The vector scope's bands now go up one by one as the workers finish them, the scope thread
// sending each while the others are drawn, instead of drawing its share and then sending all:
// it runs a band itself only while none is waiting to go up and no worker has come (the last
// first, the bands being sorted busiest first). Medians of four pairs taking turns with the code
// before on the shared machine (load 1-3): the scope thread at 1280x720 1.09 ms (1.33), at
// 1920x1080 1.83 (2.25); the time a frame at 1920x1080 2.70 (2.91); every thread's time at
// 1280x720 8.26 (8.45), at 1920x1080 14.3 (14.5). By its own clock at 1280x720 the thread now
// spends 0.14 ms on the read, 0.40 in the runs' call (its own range 0.26-0.28), 0.47 in the
// bands' (0.33 of it the sends, the rest the wake and the waits for bands to finish). Tried and
// left: the frame read back in bands of rows while the workers found the runs in the rows in (the
// thread's range then the workers'): the read of 1280x720 in 8 bands took 0.43 ms where the
// whole took 0.15 (0.34 in one band while the workers waited), the time a frame at 1920x1080 3.1
// ms against 2.6-2.8, every thread's 0.3-0.5 ms more.
// The vector scope's runs and bands are now one call of the workers, the bands handed on as
// before, and the call wakes two workers itself, those that come waking the rest: waking all
// fourteen cost the thread 0.12 ms a call (about 8 us a wake), and its own range took 0.27-0.30
// ms with every worker starting at once, 0.10-0.25 with a few. Medians of four pairs taking turns
// with the code before (load 3-6): the scope thread at 1280x720 0.65 ms (1.03), at 1920x1080 0.96
// (1.58); every thread's time at 1280x720 7.76 (8.42), at 1920x1080 13.8 (13.7); the time a frame
// at 1920x1080 2.48 (2.47); the last line 0.55 (0.54, the waveform's). By its own clock at
// 1280x720 the thread spends 0.14 ms on the read and 0.48-0.64 in the call: the wake 0.02, its
// range 0.12-0.25, the sends 0.31-0.33.
// The waveform on the CPU now counts its shades and draws its picture from them in one call of
// the jobs (the point scope's phases) instead of two. Medians of five pairs taking turns with the
// code before (load 0.2-3.7): the scope thread at 1280x720 0.76 ms (0.86), at 1920x1080 1.53
// (1.60); every thread's time at 1280x720 4.07 (4.17), at 1920x1080 7.54 (7.61); the time a frame
// at 1920x1080 2.06 (2.09); the last line 0.56 (0.56).
// A canvas the CPU blends (two movies added, the demo show) now hands its frames kept in BGRA
// order, the output window's own, and the scopes read those with a swap on the CPU. With the
// frames here kept so, six runs taking turns with RGBA ones (load 1-4): the scope threads at
// 1280x720 0.05-0.15 ms more, within the spread of these runs; turning only the texels the
// scopes take (a quarter) after a plain read was slower than swapping every texel.
//
//     xvfb-run -a build/bench/scopes/bench_scopes [rounds, default 3]
//     xvfb-run -a build/bench/scopes/bench_scopes --baseline [rounds]
// The second runs only the ffmpeg side.
#include "analysis/models/PLMTLParadeScope.h"
#include "analysis/models/PLMTLPointScope.h"
#include "analysis/models/PLMTLVectorScope.h"
#include "analysis/models/ScopesLayout.h"
#include "analysis/models/ScopesState.h"
#include "bench/common/BenchArgs.h"
#include "bench/common/BenchFolders.h"
#include "bench/common/BenchTiming.h"
#include "platform/foundation/PLExitWork.h"
#include "platform/gpu/PLMTLCommandBuffer.h"
#include "platform/gpu/PLMTLCommandQueue.h"
#include "platform/gpu/PLMTLDevice.h"
#include "platform/gpu/PLMTLPool.h"
#include "platform/gpu/PLMTLTexture.h"
#include "platform/gpu/PLMTLTextureImage.h"
#include "platform/gpu/RenderProperties.h"

#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QTemporaryDir>

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <thread>
#include <vector>

namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
constexpr int kDistinct = 10;
constexpr int kFrames = 200;

// Raw RGBA frames of one size, kDistinct of them: the file the ffmpeg side reads, and here.
struct Clip {
    int width = 0, height = 0;
    QString raw;
    QByteArray frames;
    qsizetype frameBytes() const { return qsizetype(width) * height * 4; }
};

enum class Kind { Waveform, Point, Vector };
const char* const kKindNames[] = {"waveform", "point", "vector"};

bool runFFmpeg(const QStringList& args)
{
    QProcess p;
    p.start(QStringLiteral("ffmpeg"), QStringList{"-v", "error", "-nostdin", "-y"} + args);
    return p.waitForFinished(600000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

double childCpuMs()
{
    rusage u{};
    getrusage(RUSAGE_CHILDREN, &u);
    return (u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1e3 + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e3;
}

double processCpuMs()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return (u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1e3 + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e3;
}

double threadCpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

struct Timing {
    double msPerFrame = 0;
    double cpuMsPerFrame = 0;
    double allCpuMsPerFrame = 0;   // ours: every thread of the process
};

// The ffmpeg side: the raw file looped to 200 frames through the filters, into null outputs.
bool theirs(const QString& raw, Kind kind, Timing* out)
{
    QStringList args{"-f", "rawvideo", "-pix_fmt", "rgba", "-s", QStringLiteral("%1x%2").arg(kWidth).arg(kHeight),
                     "-r", "30", "-stream_loop", QString::number(kFrames / kDistinct - 1), "-i", raw};
    const char* filter = kind == Kind::Waveform ? "format=gbrp10,waveform=d=parade"
                         : kind == Kind::Point  ? "format=yuv444p10,vectorscope=m=color3"
                                                : "format=yuv444p10,vectorscope=m=color";
    args << "-vf" << filter << "-f" << "null" << "-";
    const double cpu0 = childCpuMs();
    const auto t0 = std::chrono::steady_clock::now();
    if (!runFFmpeg(args))
        return false;
    out->msPerFrame = benchMsSince(t0) / kFrames;
    out->cpuMsPerFrame = (childCpuMs() - cpu0) / kFrames;
    return true;
}

// Our side, on a thread of its own as the scopes' thread runs it.
class Ours {
public:
    bool init()
    {
        if (!RenderProperties::global().isConfigured()) {
            auto d = PLMTLDevice::createSystemDefaultDevice();
            if (!d)
                return false;
            RenderProperties::global().configureWithDevice(d);
            PLMTLPool::setGlobal(std::make_shared<PLMTLPool>(d));
        }
        const auto device = RenderProperties::global().device();
        parade_ = PLMTLParadeScope::create(device);
        point_ = PLMTLPointScope::create(device);
        vector_ = PLMTLVectorScope::create(device);
        return parade_ && point_ && vector_ && RenderProperties::global().renderQueue();
    }

    bool run(const Clip& clip, Kind kind, int frames, Timing* out)
    {
        bool ok = false;
        std::thread([&] { ok = frameLoop(clip, kind, frames, out); }).join();
        return ok;
    }

private:
    bool frameLoop(const Clip& clip, Kind kind, int frames, Timing* out)
    {
        const int width = clip.width, height = clip.height;
        // One upload texture a frame in flight, as the tap hands the scope a new frame each pass:
        // refilling the one the GPU still reads would make the upload wait for it.
        std::shared_ptr<PLMTLTextureImage> uploads[2];
        for (auto& u : uploads) {
            u = PLMTLPool::global()->rgba8TexSized(QSizeF(width, height));
            if (!u || !u->texture())
                return false;
        }
        const ScopesState st = ScopesState::create();
        const QSizeF S = st.scopeRenderSize;
        const auto queue = RenderProperties::global().renderQueue();
        const double cpu0 = threadCpuMs(), all0 = processCpuMs();
        double uploadCpu = 0;
        const auto t0 = std::chrono::steady_clock::now();
        std::shared_ptr<PLMTLCommandBuffer> previous;
        for (int i = 0; i < frames; ++i) {
            const char* px = clip.frames.constData() + qsizetype(i % kDistinct) * clip.frameBytes();
            const auto& frame = uploads[i % 2];
            // The canvas hands the plugin its frames: their upload is not the scopes' work.
            const double up0 = threadCpuMs();
            if (!frame->texture()->replaceRegion(QRect(0, 0, width, height), 0, px, width * 4))
                return false;
            uploadCpu += threadCpuMs() - up0;
            const auto cb = queue->commandBuffer();
            bool made = true;
            if (kind == Kind::Waveform) {
                auto ps = st.paradeScopeState;
                ps.srcImgHeight = height;
                ps.analysisWidth = width;
                ps.renderSize = ScopesLayout::paradeRenderSize(width, S);
                parade_->setState(ps);
                made = parade_->createTextureForImage(frame, ps.renderSize, cb.get()) != nullptr;
            } else if (kind == Kind::Point) {
                auto ps = st.pointScopeState;
                ps.analysisSize = QSizeF(1024, 1024);
                point_->setState(ps);
                made = point_->createTextureForImage(frame, S, cb.get()) != nullptr;
            } else {
                auto vs = st.vectorScopeState;
                vs.maxAnalysisResolution = QSizeF(width, height);
                vector_->setState(vs);
                made = vector_->createTextureForImage(frame, S, cb.get()) != nullptr;
            }
            if (!made)
                return false;
            cb->commit();
            // Two in flight, as in the plugin.
            if (previous)
                previous->waitUntilCompleted();
            previous = cb;
        }
        if (previous)
            previous->waitUntilCompleted();
        out->msPerFrame = benchMsSince(t0) / frames;
        out->cpuMsPerFrame = (threadCpuMs() - cpu0 - uploadCpu) / frames;
        out->allCpuMsPerFrame = (processCpuMs() - all0 - uploadCpu) / frames;
        return true;
    }

    std::unique_ptr<PLMTLParadeScope> parade_;
    std::unique_ptr<PLMTLPointScope> point_;
    std::unique_ptr<PLMTLVectorScope> vector_;
};

} // namespace

int main(int argc, char** argv)
{
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    const BenchArgs args = benchArgs(argc, argv);
    const int rounds = std::clamp(int(args.number(0, 3)), 1, 100);
    QTemporaryDir dir;
    if (!dir.isValid()) {
        std::fprintf(stderr, "bench_scopes: no temporary folder\n");
        return 2;
    }
    benchPrivateFolders(dir);
    QGuiApplication app(argc, argv);
    PLExitWork::BeforeTheApplicationGoes exitWork;   // before the application object goes

    const auto makeClip = [&](int w, int h, Clip* out) {
        const QString tag = QStringLiteral("%1x%2").arg(w).arg(h);
        const QString clip = dir.filePath(tag + QStringLiteral(".mp4"));
        out->width = w;
        out->height = h;
        out->raw = dir.filePath(tag + QStringLiteral(".rgba"));
        if (!runFFmpeg({"-f", "lavfi", "-i", QStringLiteral("testsrc2=size=%1:rate=30").arg(tag), "-frames:v",
                        QString::number(kDistinct), "-c:v", "libx264", "-preset", "veryfast", "-pix_fmt", "yuv420p",
                        clip})
            || !runFFmpeg({"-i", clip, "-pix_fmt", "rgba", "-f", "rawvideo", out->raw})) {
            std::fprintf(stderr, "bench_scopes: the ffmpeg tool could not make the frames\n");
            return false;
        }
        QFile file(out->raw);
        out->frames = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        if (out->frames.size() != out->frameBytes() * kDistinct) {
            std::fprintf(stderr, "bench_scopes: the raw frames are %lld bytes, not %lld\n",
                         qlonglong(out->frames.size()), qlonglong(out->frameBytes() * kDistinct));
            return false;
        }
        return true;
    };
    Clip full, hd;
    if (!makeClip(kWidth, kHeight, &full) || (!args.baselineOnly && !makeClip(1280, 720, &hd)))
        return 2;

    Ours ours;
    if (!args.baselineOnly && !ours.init()) {
        std::fprintf(stderr, "bench_scopes: no render device (needs an X server with GL 4.5 core)\n");
        return 2;
    }
    std::printf("baseline by hand: xvfb-run -a %s --baseline %d\n", argv[0], rounds);
    double worst = 0;
    for (const Kind kind : {Kind::Waveform, Kind::Point, Kind::Vector}) {
        const char* name = kKindNames[int(kind)];
        std::vector<double> o, t, oCpu, oAll, tCpu;
        for (int r = 0; r < rounds; ++r) {
            // Alternate which side goes first, so that machine load hits both alike.
            for (int side = 0; side < 2; ++side) {
                const bool mine = (side == 0) == (r % 2 == 0);
                Timing timing;
                if (mine && args.baselineOnly)
                    continue;
                if (mine ? !ours.run(full, kind, kFrames, &timing) : !theirs(full.raw, kind, &timing)) {
                    std::fprintf(stderr, "bench_scopes: %s: the %s side failed\n", name, mine ? "scopes" : "ffmpeg");
                    return 1;
                }
                (mine ? o : t).push_back(timing.msPerFrame);
                (mine ? oCpu : tCpu).push_back(timing.cpuMsPerFrame);
                if (mine)
                    oAll.push_back(timing.allCpuMsPerFrame);
            }
        }
        if (args.baselineOnly) {
            std::printf("%-8s ffmpeg %.2f ms a frame, CPU %.2f ms a frame\n", name, benchMedian(t), benchMedian(tCpu));
            continue;
        }
        const double ratio = benchMedian(o) / benchMedian(t);
        std::printf("%-8s %d frames 1920x1080: ours %.2f ms a frame, ffmpeg %.2f ms, ratio %.2f; CPU a frame: scope "
                    "thread %.2f ms, ours (all threads) %.2f ms, ffmpeg (all threads) %.2f ms\n",
                    name, kFrames, benchMedian(o), benchMedian(t), ratio, benchMedian(oCpu), benchMedian(oAll),
                    benchMedian(tCpu));
        worst = std::max(worst, ratio);
    }
    if (!args.baselineOnly) {
        std::printf("scope thread CPU a frame at 1280x720 (aim under 1 ms):");
        QByteArray allThreads;
        for (const Kind kind : {Kind::Waveform, Kind::Point, Kind::Vector}) {
            std::vector<double> cpu, all;
            for (int r = 0; r < rounds; ++r) {
                Timing timing;
                if (!ours.run(hd, kind, kFrames / 2, &timing)) {
                    std::fprintf(stderr, "bench_scopes: %s at 1280x720 failed\n", kKindNames[int(kind)]);
                    return 1;
                }
                cpu.push_back(timing.cpuMsPerFrame);
                all.push_back(timing.allCpuMsPerFrame);
            }
            std::printf(" %s %.2f ms", kKindNames[int(kind)], benchMedian(cpu));
            allThreads += QByteArray(" ") + kKindNames[int(kind)] + " "
                          + QByteArray::number(benchMedian(all), 'f', 2) + " ms";
        }
        std::printf("\nevery thread's CPU a frame at 1280x720:%s\n", allThreads.constData());
    }
    if (args.baselineOnly)
        return 0;
    std::printf("renderer %s\n", qPrintable(RenderProperties::global().device()->name()));
    benchPrintRatio(worst, "worst of waveform, point and vector; ours / ffmpeg in time per frame, aim 1 or less");
    return 0;
}
