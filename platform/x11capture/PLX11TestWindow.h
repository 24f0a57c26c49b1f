#pragma once
// Tests: a top-level window of one colour, with a title and WM_CLASS, on a connection of its own.
#include <QString>

#include <cstdint>

struct xcb_connection_t;

class PLX11TestWindow {
public:
    // On `display` (empty: $DISPLAY).
    PLX11TestWindow(const QString& appName, const QString& title, uint32_t rgb, int x, int y, int w, int h,
                    const QString& display = {});
    ~PLX11TestWindow();
    uint32_t window() const { return window_; }
    bool ok() const { return window_ != 0; }
    void setTitle(const QString& title);
    void resize(int w, int h);
    void unmap();
    void sync();

private:
    xcb_connection_t* c_ = nullptr;
    uint32_t window_ = 0;
};
