/*
 * Streams a marked range, forces one wrap with filler, and reads the marked range back from its
 * buffer through the context the guard made current.
 */
#include "platform/gpu/PLGLContextObjects.h"

#include "platform/gpu/PLGL.h"
#include "platform/gpu/PLGLContextGuard.h"
#include "tests/GpuTestSupport.h"

#include <QOpenGLFunctions_4_5_Core>
#include <gtest/gtest.h>

#include <vector>

// Bytes streamed for a draw that is not issued yet must survive the stream wrapping under them.
TEST(PLGLContextObjects, ARangeKeepsItsBytesAcrossAWrap)
{
    REQUIRE_GPU();
    PLGLContextGuard guard;
    ASSERT_TRUE(guard);
    auto* gl = PLGL::functions();
    ASSERT_NE(gl, nullptr);
    PLGLContextObjects* objects = PLGLContextObjects::current();
    ASSERT_NE(objects, nullptr);

    const std::vector<unsigned char> first(256, 0xAB);
    PLGLContextObjects::Range kept;
    ASSERT_TRUE(objects->streamBytes(first.data(), first.size(), &kept));

    const std::vector<unsigned char> filler(PLGLContextObjects::maxStreamBytes, 0x11);
    PLGLContextObjects::Range r;
    int wraps = 0;
    // The marked range already took the start of the stream or a later place, so offset 0 can only
    // come from a wrap. 64 fillers of 64 KiB are 4 MiB against a 1 MiB buffer, so one must occur;
    // the loop stops there because a second wrap would re-specify the marked range's buffer.
    for (int i = 0; i < 64 && wraps == 0; ++i) {
        ASSERT_TRUE(objects->streamBytes(filler.data(), filler.size(), &r));
        wraps += r.offset == 0 ? 1 : 0;
    }
    ASSERT_EQ(wraps, 1);

    std::vector<unsigned char> back(first.size(), 0);
    gl->glGetNamedBufferSubData(kept.buffer, kept.offset, GLsizeiptr(back.size()), back.data());
    EXPECT_EQ(back, first);
}
