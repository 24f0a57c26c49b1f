// The gamma stand-in against the test's X server: what it writes is what the server's CRTC
// holds when asked on another connection, and the tables it read are the server's.
#include "platform/display/PLXRandRGammaDisplay.h"

#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

#include <gtest/gtest.h>

#include <vector>

namespace {

// The main CRTC's ramps as the server answers them on a connection of the test's own.
struct ServerRamps {
    std::vector<unsigned short> r, g, b;
};

ServerRamps serverRamps()
{
    ServerRamps out;
    Display* d = XOpenDisplay(nullptr);
    if (!d)
        return out;
    const Window root = DefaultRootWindow(d);
    XRRScreenResources* res = XRRGetScreenResourcesCurrent(d, root);
    RRCrtc crtc = None;
    const RROutput primary = XRRGetOutputPrimary(d, root);
    if (primary != None) {
        XRROutputInfo* info = XRRGetOutputInfo(d, res, primary);
        crtc = info ? info->crtc : None;
        if (info)
            XRRFreeOutputInfo(info);
    }
    for (int i = 0; crtc == None && i < res->ncrtc; ++i) {
        XRRCrtcInfo* info = XRRGetCrtcInfo(d, res, res->crtcs[i]);
        if (info && info->mode != None)
            crtc = res->crtcs[i];
        if (info)
            XRRFreeCrtcInfo(info);
    }
    XRRFreeScreenResources(res);
    if (crtc != None) {
        if (XRRCrtcGamma* gamma = XRRGetCrtcGamma(d, crtc)) {
            out.r.assign(gamma->red, gamma->red + gamma->size);
            out.g.assign(gamma->green, gamma->green + gamma->size);
            out.b.assign(gamma->blue, gamma->blue + gamma->size);
            XRRFreeGamma(gamma);
        }
    }
    XCloseDisplay(d);
    return out;
}

} // namespace

TEST(PLXRandRGammaDisplay, WritesTheMainCRTCsTablesAndReadsThemBack)
{
    QString error;
    auto display = PLXRandRGammaDisplay::open(&error);
    ASSERT_NE(display, nullptr) << "needs an X server with RandR: " << error.toStdString();
    const uint32_t n = display->gammaSize();
    ASSERT_GT(n, 1u);
    // Xvfb starts its CRTC with ramps it never set (they change from one read to the next): the
    // case gives it known ones first.
    std::vector<float> r(n), g(n), b(n);
    for (uint32_t i = 0; i < n; ++i) {
        r[i] = float(i) / float(n - 1);
        g[i] = 1.0f - r[i];
        b[i] = 0.25f;
    }
    ASSERT_TRUE(display->writeGamma(r.data(), g.data(), b.data()));
    ASSERT_TRUE(display->readGamma(r.data(), g.data(), b.data()));
    const ServerRamps before = serverRamps();
    ASSERT_EQ(before.r.size(), n);
    EXPECT_NEAR(r[n - 1], before.r[n - 1] / 65535.0, 1e-6);

    // Out-of-range values are clamped, not wrapped.
    std::vector<float> wr(n), wg(n), wb(n);
    for (uint32_t i = 0; i < n; ++i) {
        wr[i] = 0.5f;
        wg[i] = float(i) / float(n - 1);
        wb[i] = i % 2 ? 1.7f : -0.2f;
    }
    ASSERT_TRUE(display->writeGamma(wr.data(), wg.data(), wb.data()));
    const ServerRamps after = serverRamps();
    ASSERT_EQ(after.r.size(), n);
    EXPECT_EQ(after.r[3], 32768);
    EXPECT_EQ(after.g[0], 0);
    EXPECT_EQ(after.g[n - 1], 65535);
    EXPECT_EQ(after.b[0], 0);
    EXPECT_EQ(after.b[1], 65535);

    ASSERT_TRUE(display->writeGamma(r.data(), g.data(), b.data()));
    const ServerRamps restored = serverRamps();
    EXPECT_EQ(restored.r, before.r);
    EXPECT_EQ(restored.g, before.g);
    EXPECT_EQ(restored.b, before.b);
}
