/*
 * Drives and inspects one X11 window from outside its program, partly by running xdotool and
 * partly over short-lived xcb connections. A successful findWindow has to come first, because it
 * stores the window id and geometry that the input, capture, property and close calls work from.
 * Both routes reach the server named by DISPLAY, which useDisplayOf can set beforehand. The
 * xdotool and xcb helpers leave their error text in m_error, while useDisplayOf and findWindow
 * report through the caller's string.
 */
#include "Desktop.h"

#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QPixmap>
#include <QProcess>
#include <QScreen>
#include <QThread>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>

namespace e2e {

bool Desktop::useDisplayOf(const QString& xvfbDir, QString* error)
{
    if (xvfbDir.isEmpty())
        return true;
    QFile f(xvfbDir + "/display");
    if (!f.open(QIODevice::ReadOnly)) {
        *error = "no X server: " + f.fileName() + " is missing (the Xvfb fixture did not run)";
        return false;
    }
    bool ok = false;
    // Trimming drops the line's newline; an empty first line leaves ok false.
    const int number = f.readLine().trimmed().toInt(&ok);
    if (!ok) {
        *error = "no display number in " + f.fileName();
        return false;
    }
    // A file holding 99 gives DISPLAY=":99", which xdotool inherits as a child process and
    // xcb_connect reads when passed a null name.
    qputenv("DISPLAY", ":" + QByteArray::number(number));
    return true;
}

bool Desktop::xdotool(const QStringList& args, QByteArray* out, int timeoutMs)
{
    QProcess p;
    p.start(QStringLiteral("xdotool"), args);
    if (!p.waitForFinished(timeoutMs)) {
        p.kill();
        // Gives the killed process up to a second to be reaped before p is destroyed.
        p.waitForFinished(1000);
        m_error = "xdotool " + args.join(' ') + " did not finish within " + QString::number(timeoutMs) + " ms";
        return false;
    }
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        m_error = "xdotool " + args.join(' ') + " failed: " + QString::fromLocal8Bit(p.readAllStandardError());
        return false;
    }
    // Written only on success, so after a failure the caller's buffer keeps its earlier contents.
    if (out)
        *out = p.readAllStandardOutput();
    return true;
}

bool Desktop::findWindow(qint64 pid, const QString& caption, int timeoutMs, QString* error)
{
    // Forget any earlier window, so that after a failed search close() refuses instead of acting
    // on the old one.
    m_window = 0;
    QByteArray out;
    // --all: the window must match both the pid and the caption; the toolkit
    // has other, unmapped windows of its own.
    QStringList search{"search", "--all", "--onlyvisible"};
    if (pid > 0)
        search << "--pid" << QString::number(pid);
    // xdotool takes the name as a regular expression; the anchors keep a longer title that merely
    // contains the caption from matching.
    search << "--name"
           << "^" + caption + "$";
    // xdotool search exits with a failure status while nothing matches, so a false result below
    // means look again. The time is checked only after a failed search, so even a timeout of 0
    // gets one look.
    QElapsedTimer waited;
    waited.start();
    // xdotool's own --sync looks only twice a second.
    while (!xdotool(search, &out)) {
        if (waited.elapsed() > timeoutMs) {
            *error = "no window captioned \"" + caption + "\" appeared within " + QString::number(timeoutMs) + " ms";
            return false;
        }
        QThread::msleep(20);
    }
    // One id per line; without the trim, the final newline would make a single match look like
    // two.
    const QList<QByteArray> ids = out.trimmed().split('\n');
    if (ids.size() != 1) {
        *error = "expected one window captioned \"" + caption + "\", found: " + QString::fromLatin1(out);
        return false;
    }
    m_window = ids.first().toUInt();
    if (!xdotool({"getwindowgeometry", "--shell", QString::number(m_window)}, &out)) {
        *error = m_error;
        return false;
    }
    int x = -1, y = -1, w = -1, h = -1;
    for (const QByteArray& line : out.split('\n')) {
        // The output is KEY=value lines; the empty piece after the last newline has no '=' and is
        // skipped.
        const QList<QByteArray> kv = line.split('=');
        if (kv.size() != 2)
            continue;
        const int v = kv[1].toInt();
        if (kv[0] == "X")
            x = v;
        else if (kv[0] == "Y")
            y = v;
        else if (kv[0] == "WIDTH")
            w = v;
        else if (kv[0] == "HEIGHT")
            h = v;
    }
    // No window manager here, so the X window is the client area itself.
    m_geometry = QRect(x, y, w, h);
    return true;
}

bool Desktop::focus()
{
    // With --sync xdotool returns only once the focus has changed, so a following key() does not
    // run ahead of it.
    return xdotool({"windowfocus", "--sync", QString::number(m_window)});
}

bool Desktop::click(QPoint client)
{
    // --delay 0: otherwise xdotool waits 100 ms after the click before it
    // returns, and the test would take the click for later than it was.
    return xdotool({"mousemove", "--window", QString::number(m_window), QString::number(client.x()),
                    QString::number(client.y()), "click", "--delay", "0", "1"});
}

bool Desktop::key(const QStringList& keys)
{
    // Through XTEST to the window that has the X focus, as a keyboard would.
    return xdotool(QStringList{"key"} + keys);
}

QImage Desktop::grab(QRect client) const
{
    // From client to screen coordinates: with the window at (100, 50), client point (10, 20) is
    // (110, 70).
    const QRect r = client.translated(m_geometry.topLeft());
    return QGuiApplication::primaryScreen()
        ->grabWindow(0, r.x(), r.y(), r.width(), r.height())
        .toImage()
        .convertToFormat(QImage::Format_RGB32);
}

bool Desktop::property32(const char* name, QList<uint32_t>* items)
{
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    // xcb_connect returns a connection object even on failure, and that too must be released with
    // xcb_disconnect.
    if (xcb_connection_has_error(c)) {
        xcb_disconnect(c);
        m_error = "cannot connect to the X server";
        return false;
    }
    xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(c, xcb_intern_atom(c, 1, uint16_t(std::strlen(name)), name),
                                                          nullptr);
    bool ok = false;
    if (atom && atom->atom != XCB_ATOM_NONE) {
        // The length limit counts 32-bit units, so 1 << 20 reads up to 4 MiB; the 0 after the
        // connection leaves the property in place.
        xcb_get_property_reply_t* r = xcb_get_property_reply(
            c, xcb_get_property(c, 0, m_window, atom->atom, XCB_GET_PROPERTY_TYPE_ANY, 0, 1 << 20), nullptr);
        if (r && r->format == 32 && xcb_get_property_value_length(r) > 0) {
            const auto* v = static_cast<const uint32_t*>(xcb_get_property_value(r));
            items->clear();
            // The value length is in bytes, hence the division by 4.
            for (int i = 0; i < xcb_get_property_value_length(r) / 4; ++i)
                items->append(v[i]);
            ok = true;
        }
        std::free(r);
    }
    std::free(atom);
    xcb_disconnect(c);
    if (!ok)
        m_error = QStringLiteral("the window has no %1").arg(QLatin1String(name));
    return ok;
}

bool Desktop::sizeHints(QSize* minimum, QSize* maximum)
{
    // WM_SIZE_HINTS: flags, 4 obsolete fields, then minimum and maximum size.
    constexpr uint32_t kMinSize = 1 << 4, kMaxSize = 1 << 5;
    QList<uint32_t> h;
    // Items up to index 8 are read below, so nine are needed; otherwise both outputs stay
    // untouched.
    if (!property32("WM_NORMAL_HINTS", &h) || h.size() < 9)
        return false;
    *minimum = (h[0] & kMinSize) ? QSize(int(h[5]), int(h[6])) : QSize();
    *maximum = (h[0] & kMaxSize) ? QSize(int(h[7]), int(h[8])) : QSize();
    return true;
}

QList<QImage> Desktop::icons()
{
    // Width, height, then width x height ARGB pixels; one icon after another.
    QList<uint32_t> v;
    QList<QImage> images;
    if (!property32("_NET_WM_ICON", &v))
        return images;
    for (qsizetype at = 0; at + 2 <= v.size();) {
        const int w = int(v[at]), h = int(v[at + 1]);
        at += 2;
        // A bad or cut-off size ends the walk but keeps the icons already read. A 2 x 2 icon takes
        // 2 + 4 items, so the next starts at item 6. Widening to qsizetype keeps the product from
        // overflowing int.
        if (w <= 0 || h <= 0 || at + qsizetype(w) * h > v.size())
            break;
        QImage image(w, h, QImage::Format_ARGB32);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                image.setPixel(x, y, v[at + qsizetype(y) * w + x]);
        at += qsizetype(w) * h;
        images.append(image);
    }
    return images;
}

bool Desktop::close()
{
    if (m_window == 0) {
        m_error = "no window to close";
        return false;
    }
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c)) {
        xcb_disconnect(c);
        m_error = "cannot connect to the X server";
        return false;
    }
    auto atom = [c](const char* name) {
        // The 0 creates the atom if it is not there yet, unlike the lookup in property32.
        xcb_intern_atom_reply_t* r = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(std::strlen(name)), name),
                                                           nullptr);
        const xcb_atom_t a = r ? r->atom : xcb_atom_t(XCB_ATOM_NONE);
        std::free(r);
        return a;
    };
    xcb_client_message_event_t ev{};
    ev.response_type = XCB_CLIENT_MESSAGE;
    ev.format = 32;
    ev.window = m_window;
    // A close request is a WM_PROTOCOLS message whose first item names the protocol and whose
    // second is a timestamp.
    ev.type = atom("WM_PROTOCOLS");
    ev.data.data32[0] = atom("WM_DELETE_WINDOW");
    ev.data.data32[1] = XCB_CURRENT_TIME;
    // With an empty event mask the server sends the event to the client that created the window,
    // whatever events it selected.
    xcb_send_event(c, 0, m_window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&ev));
    // A round trip: once its reply is here the server has sent the message on.
    xcb_get_input_focus_reply_t* sync = xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr);
    // True means the server handled the request; the window may still be open.
    const bool ok = sync != nullptr;
    std::free(sync);
    xcb_disconnect(c);
    if (!ok)
        m_error = "could not send WM_DELETE_WINDOW";
    return ok;
}

} // namespace e2e
