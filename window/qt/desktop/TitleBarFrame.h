#pragma once

// Workaround. Symptom: on a Wayland compositor that leaves title bars to the
// program (GNOME's mutter, weston), Qt's own title bar offers maximise and
// minimise whatever the window's flags; maximising the fixed-size window makes
// the compositor end the program (Qt 6.4), or fills the screen with it (Qt
// 6.8's Adwaita bar, which also maximises on a double click).
// Upstream: none filed by us; Qt's decorations take their buttons from the
// desktop's settings, not from the window.
// Remove when: every Qt we build against (Debian 12's and 13's) draws a
// client-side title bar without maximise for a fixed-size window and lets no
// maximise request through, or the compositors we support all draw title bars
// themselves. docs/wayland.md has the measurements.

#include <QPointer>
#include <QWidget>

#include <memory>

class QAbstractButton;

namespace tonewick {

// A frameless top-level window holding `window` at its own size below a title
// bar of ours: the window's title and a close button, nothing that maximises
// or minimises. For Wayland compositors that leave the title bar to the
// client, where Qt's own offers both and maximising a fixed-size window makes
// the compositor end the program. The window becomes a child: calls on it that
// would maximise or minimise a top-level window reach no compositor.
class TitleBarFrame : public QWidget {
public:
    // A line of the frame's own about it, so that it stands apart from
    // whatever lies behind: a frameless window gets no border from the
    // compositor. And the bar's least height. Both in the window's pixels.
    static constexpr int kBorder = 1;
    static constexpr int kLeastBarHeight = 24;

    explicit TitleBarFrame(QWidget& window);
    // The window is not ours to delete: it is given back.
    ~TitleBarFrame() override;

    QWidget* titleBar() const { return titleBar_; }
    QAbstractButton* closeButton() const { return closeButton_; }

    // Hands the window to the compositor to move with the pointer, as a drag
    // on the title bar does; false where the window system cannot.
    virtual bool startMove();

protected:
    void changeEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void layOut();

    QPointer<QWidget> window_;
    // The window's own flags, which becoming a child replaces: given back
    // with it, lest it come back able to maximise.
    Qt::WindowFlags windowFlags_;
    QWidget* titleBar_;
    QAbstractButton* closeButton_;
};

// Shows the window as the desktop needs it: as it is where the desktop draws
// its title bar, or else inside a TitleBarFrame, returned for the caller to
// keep as long as the window (nullptr when none is needed). On the platform
// Qt runs on, or on the one named.
std::unique_ptr<TitleBarFrame> showOnDesktop(QWidget& window);
std::unique_ptr<TitleBarFrame> showOnDesktop(QWidget& window, const QString& platform);

} // namespace tonewick
