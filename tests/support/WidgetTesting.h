#pragma once

// What the Qt window's widget tests share: the desktop's look put on and put
// back, and the lookups of a window's controls.

#include <QApplication>
#include <QFont>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QScreen>
#include <QStyle>
#include <QStyleFactory>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <initializer_list>
#include <optional>
#include <utility>

namespace tonewick::testing {

// A desktop's style and font for the application, put back as they were when
// it goes, however the test ends: a check that fails returns at once.
class DesktopLook {
public:
    DesktopLook() : font_(QApplication::font()), style_(QApplication::style()->name()) {}
    // Only what changed: a style set anew reaches every widget as a change.
    ~DesktopLook()
    {
        if (QApplication::font() != font_)
            QApplication::setFont(font_);
        if (QApplication::style()->name() != style_)
            QApplication::setStyle(style_);
    }
    DesktopLook(const DesktopLook&) = delete;
    DesktopLook& operator=(const DesktopLook&) = delete;

    // An empty style, or no font, leaves that one as it is. Empty when the
    // machine has them, else why not.
    QString use(const QString& style, const std::optional<QFont>& font)
    {
        if (!style.isEmpty()) {
            if (!QStyleFactory::keys().contains(style, Qt::CaseInsensitive))
                return QStringLiteral("the %1 style is not installed").arg(style);
            QApplication::setStyle(style);
        }
        if (font) {
            if (!QFontDatabase::families().contains(font->family()))
                return QStringLiteral("the font %1 is not installed").arg(font->family());
            QApplication::setFont(*font);
        }
        return {};
    }

private:
    QFont font_;
    QString style_;
};

// The desktops a window is tried on: columns style, family (empty: the
// platform's default font) and points, a row for each desktop.
inline void addDesktopRows()
{
    QTest::addColumn<QString>("style");
    QTest::addColumn<QString>("family");
    QTest::addColumn<qreal>("points");
    QTest::newRow("default font") << QString() << QString() << 0.0;
    for (const char* style : {"Fusion", "Breeze"})
        for (const auto& [family, points] : std::initializer_list<std::pair<const char*, qreal>>{
                 {"DejaVu Sans", 9}, {"Noto Sans", 10}, {"Cantarell", 11}, {"Liberation Sans", 10}})
            QTest::addRow("%s, %s %g pt", style, family, points)
                << QString::fromLatin1(style) << QString::fromLatin1(family) << points;
}

// A row's font for DesktopLook::use: none for the default font.
inline std::optional<QFont> desktopFont(const QString& family, qreal points)
{
    std::optional<QFont> font;
    if (!family.isEmpty())
        font.emplace(family).setPointSizeF(points);
    return font;
}

// The look of the row of addDesktopRows that runs, put on: empty, or why the
// machine cannot give it.
inline QString useRowLook(DesktopLook& look)
{
    QFETCH(QString, style);
    QFETCH(QString, family);
    QFETCH(qreal, points);
    return look.use(style, desktopFont(family, points));
}

// A control of the window by its name; the test run stops where there is
// none, as no check after it could mean anything.
template <typename T = QWidget> T* control(const QWidget& window, const QString& name)
{
    T* w = window.findChild<T*>(name);
    if (!w)
        qFatal("no control %s", qPrintable(name));
    return w;
}

// The name of the widget that has the keyboard's focus; empty for none.
inline QString focusName()
{
    QWidget* w = QApplication::focusWidget();
    return w ? w->objectName() : QString();
}

// `top` (the window, or a frame about it) shown and active, so that keys reach
// the focused control, and the window's start-up tick stopped: it has tests of
// its own, and must not sound in the middle of another.
inline bool showActive(QWidget& top, const QWidget& window)
{
    top.show();
    if (!QTest::qWaitForWindowActive(&top))
        return false;
    control<QTimer>(window, QStringLiteral("timRepeat"))->stop();
    return true;
}

// From Qt 6.6 on, the offscreen platform gives its windows a ratio of 1
// whatever their screen's, so there a screen's native ratio cannot be had
// (weston's scale 2 shows it instead). Why not, where it is so.
inline QString nativeRatioUnavailable(QWidget& window)
{
    if (!qEnvironmentVariableIsEmpty("QT_SCALE_FACTOR"))
        return {};
    const QPoint start = window.pos();
    QString why;
    for (QScreen* screen : QGuiApplication::screens()) {
        if (screen->devicePixelRatio() == 1)
            continue;
        window.move(screen->geometry().topLeft() + QPoint(100, 100));
        QCoreApplication::processEvents();
        if (window.devicePixelRatioF() != screen->devicePixelRatio())
            why = QStringLiteral("this Qt's offscreen windows keep a ratio of 1 on a screen of %1")
                      .arg(screen->devicePixelRatio());
    }
    window.move(start);
    QCoreApplication::processEvents();
    return why;
}

} // namespace tonewick::testing
