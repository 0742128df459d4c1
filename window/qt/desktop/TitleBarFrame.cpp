// Why this exists, and when it can go: TitleBarFrame.h.
#include "TitleBarFrame.h"

#include "CaptionFit.h"
#include "WaylandDecorations.h"

#include <QAbstractButton>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QWindow>

#include <algorithm>

namespace tonewick {
namespace {

constexpr int kBorder = TitleBarFrame::kBorder;

// The title and the room for the close button: the desktop's font, with air.
int titleBarHeight(const QFont& font)
{
    return std::max(TitleBarFrame::kLeastBarHeight, QFontMetrics(font).height() + 8);
}

// The title bar's one button: an X, lit while pointed at, pressed or focused.
class CloseButton : public QAbstractButton {
public:
    explicit CloseButton(QWidget* parent) : QAbstractButton(parent)
    {
        setObjectName(QStringLiteral("closeButton"));
        setAccessibleName(QStringLiteral("Close"));
        // Reached with Tab; a click does not take the focus from the window.
        setFocusPolicy(Qt::TabFocus);
        setAttribute(Qt::WA_Hover);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QPalette& p = palette();
        const bool lit = isDown() || underMouse();
        if (lit)
            painter.fillRect(rect(),
                             isDown() ? p.color(QPalette::Highlight).darker(120) : p.color(QPalette::Highlight));
        if (hasFocus()) {
            painter.setPen(QPen(p.color(QPalette::Highlight), 1));
            painter.setBrush(Qt::NoBrush);
            painter.drawRect(QRectF(rect()).adjusted(2.5, 2.5, -2.5, -2.5));
        }
        const qreal half = height() / 6.0;
        const QPointF c = QRectF(rect()).center();
        painter.setPen(QPen(p.color(lit ? QPalette::HighlightedText : QPalette::WindowText), 1.5));
        painter.drawLine(c + QPointF(-half, -half), c + QPointF(half, half));
        painter.drawLine(c + QPointF(-half, half), c + QPointF(half, -half));
    }

    void keyPressEvent(QKeyEvent* event) override
    {
        // Enter presses a focused button, as on the window's own buttons.
        if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
            click();
            return;
        }
        QAbstractButton::keyPressEvent(event);
    }
};

// The bar: the title on the left, the close button on the right. Dragging it
// moves the window; a double click does nothing, as there is nothing to
// maximise. The title is whole in the desktop's face, bold: smaller only as far
// as the bar makes it, never cut short.
class TitleBar : public QWidget {
public:
    explicit TitleBar(TitleBarFrame* frame) : QWidget(frame), frame_(frame)
    {
        setObjectName(QStringLiteral("titleBar"));
    }

protected:
    bool event(QEvent* event) override
    {
        const bool handled = QWidget::event(event);
        switch (event->type()) {
        case QEvent::FontChange:
        case QEvent::StyleChange:
        case QEvent::ScreenChangeInternal:
#if QT_VERSION >= QT_VERSION_CHECK(6, 6, 0)
        case QEvent::DevicePixelRatioChange:
#endif
        case QEvent::Resize: fitName(); break;
        default: break;
        }
        return handled;
    }

    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        const QPalette& p = palette();
        painter.fillRect(rect(), p.color(QPalette::Window).darker(112));
        painter.fillRect(0, height() - 1, width(), 1, p.color(QPalette::Mid));
        painter.setFont(nameFont_);
        painter.setPen(p.color(QPalette::WindowText));
        const TextRoom name = nameRoom();
        painter.drawText(name.room, name.alignment, name.text);
    }

    void mousePressEvent(QMouseEvent* event) override
    {
        if (event->button() == Qt::LeftButton)
            frame_->startMove();
    }

    void mouseDoubleClickEvent(QMouseEvent* event) override { event->accept(); }

private:
    TitleBarFrame* frame_;

    TextRoom nameRoom() const
    {
        const int margin = 8;
        return {window()->windowTitle(), QRectF(margin, 0, width() - height() - 2 * margin, height() - 1),
                Qt::AlignLeft | Qt::AlignVCenter, false};
    }

    void fitName()
    {
        QFont bold = font();
        bold.setBold(true);
        const TextRoom name = nameRoom();
        const QFont before = fitted_ ? nameFont_ : bold;
        fitted_ = true;
        nameFont_ = wholeFont(this, bold, name);
        tellFit(this, name.text, bold, before, nameFont_);
        update();
    }

    QFont nameFont_;
    bool fitted_ = false;
};

} // namespace

TitleBarFrame::TitleBarFrame(QWidget& window)
    : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint),
      window_(&window),
      windowFlags_(window.windowFlags())
{
    setObjectName(QStringLiteral("titleBarFrame"));
    setWindowTitle(window.windowTitle());
    setWindowIcon(window.windowIcon());
    titleBar_ = new TitleBar(this);
    titleBar_->setAccessibleName(window.windowTitle());
    closeButton_ = new CloseButton(titleBar_);
    connect(closeButton_, &QAbstractButton::clicked, this, &QWidget::close);

    QWidget* first = window.focusWidget();
    window.setParent(this, Qt::Widget);
    window.show();

    layOut();

    // The focus the window chose, lost as it changed parent. Tab walks its
    // controls as before, then the close button, then back.
    if (first)
        first->setFocus();
}

TitleBarFrame::~TitleBarFrame()
{
    if (window_) {
        window_->hide();
        window_->setParent(nullptr, windowFlags_);
    }
}

bool TitleBarFrame::startMove()
{
    return windowHandle() && windowHandle()->startSystemMove();
}

// The bar's height follows the desktop's font.
void TitleBarFrame::layOut()
{
    if (!window_)
        return;
    QWidget& window = *window_;
    const int height = titleBarHeight(font());
    titleBar_->setGeometry(kBorder, kBorder, window.width(), height);
    closeButton_->setGeometry(window.width() - height, 0, height, height);
    window.move(kBorder, kBorder + height);
    setFixedSize(window.width() + 2 * kBorder, kBorder + height + window.height() + kBorder);
}

void TitleBarFrame::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::FontChange)
        layOut();
}

void TitleBarFrame::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), palette().color(QPalette::Dark));
    painter.fillRect(rect().adjusted(kBorder, kBorder, -kBorder, -kBorder), palette().color(QPalette::Window));
}

std::unique_ptr<TitleBarFrame> showOnDesktop(QWidget& window)
{
    return showOnDesktop(window, QGuiApplication::platformName());
}

std::unique_ptr<TitleBarFrame> showOnDesktop(QWidget& window, const QString& platform)
{
    if (compositorDrawsTitleBars(platform)) {
        window.show();
        return nullptr;
    }
    auto frame = std::make_unique<TitleBarFrame>(window);
    frame->show();
    return frame;
}

} // namespace tonewick
