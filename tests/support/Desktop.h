#pragma once

// The X server the program runs in, as a user meets it: find its window, click
// and type at it (xdotool), read what it shows, close it like a close box.

#include <QImage>
#include <QPoint>
#include <QList>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>

#include <cstdint>

namespace e2e {

class Desktop {
public:
    // Points DISPLAY at the server the Xvfb fixture wrote down in `xvfbDir`
    // (left alone when empty). Call before the application object exists.
    static bool useDisplayOf(const QString& xvfbDir, QString* error);

    // The visible top-level window of process `pid` captioned `caption`; with
    // pid 0, of any process (a program under Wine runs in a process of its
    // own). Looks every 20 ms, so the moment it returns is when the window
    // appeared, give or take that.
    bool findWindow(qint64 pid, const QString& caption, int timeoutMs, QString* error);
    QRect geometry() const { return m_geometry; } // client area on the screen

    // X input focus to the window, as a window manager gives it on a click;
    // keys typed with key() go to it.
    bool focus();
    // A left click at a point of the client area.
    bool click(QPoint client);
    // Keys by xdotool's names ("Tab", "shift+Tab", "space", "Return").
    bool key(const QStringList& keys);
    // What the screen shows of the client area.
    QImage grab(QRect client) const;
    // WM_DELETE_WINDOW, which a window manager sends when the close box is clicked.
    bool close();
    // The smallest and largest size the window asks a window manager for
    // (WM_NORMAL_HINTS); invalid sizes when it sets none.
    bool sizeHints(QSize* minimum, QSize* maximum);
    // The icons the window offers a window manager (_NET_WM_ICON), as ARGB.
    QList<QImage> icons();

    QString lastError() const { return m_error; }

private:
    // A property of the window as 32-bit items; false when it has none.
    bool property32(const char* name, QList<uint32_t>* items);
    bool xdotool(const QStringList& args, QByteArray* out = nullptr, int timeoutMs = 5000);

    uint32_t m_window = 0;
    QRect m_geometry;
    QString m_error;
};

} // namespace e2e
