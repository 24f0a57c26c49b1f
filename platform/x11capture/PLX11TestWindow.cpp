/*
 * Puts up one plain window over a raw xcb connection. Creating, retitling, resizing and unmapping
 * end in sync(), so the server has handled the request before the call returns and other clients
 * can see its effect. Closing the connection destroys the window.
 */
#include "platform/x11capture/PLX11TestWindow.h"

#include <xcb/xcb.h>

#include <cstdlib>

PLX11TestWindow::PLX11TestWindow(const QString& appName, const QString& title, uint32_t rgb, int x, int y, int w, int h,
                                 const QString& display)
{
    c_ = xcb_connect(display.isEmpty() ? nullptr : display.toUtf8().constData(), nullptr);
    // window_ stays 0, so ok() is false. Even a failed connection must be disconnected, which the
    // destructor does.
    if (xcb_connection_has_error(c_))
        return;
    xcb_screen_t* s = xcb_setup_roots_iterator(xcb_get_setup(c_)).data;
    const uint32_t win = xcb_generate_id(c_);
    // In the order of the mask bits: background, then override-redirect, which keeps window
    // managers away.
    const uint32_t values[] = {rgb, 1};
    xcb_create_window(c_, XCB_COPY_FROM_PARENT, win, s->root, int16_t(x), int16_t(y), uint16_t(w), uint16_t(h), 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, s->root_visual, XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT, values);
    const QByteArray cls = appName.toUtf8().toLower() + '\0' + appName.toUtf8() + '\0';
    xcb_change_property(c_, XCB_PROP_MODE_REPLACE, win, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8, uint32_t(cls.size()), cls.constData());
    // Set before setTitle(), which uses it.
    window_ = win;
    setTitle(title);
    xcb_map_window(c_, win);
    sync();
}

PLX11TestWindow::~PLX11TestWindow()
{
    if (c_)
        xcb_disconnect(c_);
}

void PLX11TestWindow::setTitle(const QString& title)
{
    const QByteArray t = title.toUtf8();
    xcb_change_property(c_, XCB_PROP_MODE_REPLACE, window_, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8, uint32_t(t.size()), t.constData());
    sync();
}

void PLX11TestWindow::resize(int w, int h)
{
    const uint32_t v[] = {uint32_t(w), uint32_t(h)};
    xcb_configure_window(c_, window_, XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT, v);
    sync();
}

void PLX11TestWindow::unmap()
{
    xcb_unmap_window(c_, window_);
    sync();
}

void PLX11TestWindow::sync()
{
    // Waiting for any reply makes the server work through the earlier requests first.
    std::free(xcb_get_input_focus_reply(c_, xcb_get_input_focus(c_), nullptr));
}
