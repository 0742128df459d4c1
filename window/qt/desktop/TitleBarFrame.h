#pragma once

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
    QWidget* titleBar_;
    QAbstractButton* closeButton_;
};

// Shows the window as the desktop needs it: as it is where the desktop draws
// its title bar, or else inside a TitleBarFrame, returned for the caller to
// keep as long as the window (nullptr when none is needed).
std::unique_ptr<TitleBarFrame> showOnDesktop(QWidget& window);

} // namespace tonewick
