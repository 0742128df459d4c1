#include "frmTune.h"

#include "CaptionFit.h"
#include "ControlTable.h"
#include "Pictures.h"
#include "Product.h"

#include <QAccessibleWidget>
#include <QCheckBox>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QTimer>

namespace {

namespace layout = tonewick::layout;

QString text(std::string_view utf8)
{
    return QString::fromUtf8(utf8.data(), qsizetype(utf8.size()));
}

// One of the red dots beside the strings: a filled circle, no outline. While
// lit it tells a screen reader which string is chosen; a dark dot has no name.
class Dot : public QWidget {
public:
    Dot(const QString& chosenName, QWidget* parent) : QWidget(parent), chosenName_(chosenName) {}

    void setVisible(bool visible) override
    {
        // Named before it appears and unnamed once it is gone, so that the
        // show and hide events carry the name. Qt announces every name set,
        // even an unchanged one, and Stop puts out dots never lit.
        if (visible && accessibleName() != chosenName_)
            setAccessibleName(chosenName_);
        QWidget::setVisible(visible);
        if (!visible && !accessibleName().isEmpty())
            setAccessibleName(QString());
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        // Qt's aliased ellipse leans a pixel down and right; the smoothed
        // one stays centred in the square.
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        const layout::Rgb c = layout::dotColour;
        painter.setBrush(QColor(c.red, c.green, c.blue));
        painter.drawEllipse(QRectF(rect()));
    }

private:
    QString chosenName_;
};

// The fingerboard diagram. A label for what it is; it paints the diagram drawn
// for its screen's device pixels, so that a scaled screen gets sharp lines
// rather than a smoothed enlargement.
class FingerBoard : public QLabel {
public:
    // Drawn once for the screen it starts on, and shared with the label, whose
    // picture makes it read as a graphic.
    explicit FingerBoard(QWidget* parent) : QLabel(parent), drawn_(tonewick::pictures::fingerBoard(devicePixelRatioF()))
    {
        setPixmap(drawn_);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const qreal ratio = devicePixelRatioF();
        if (drawn_.isNull() || drawn_.devicePixelRatio() != ratio)
            drawn_ = tonewick::pictures::fingerBoard(ratio);
        QPainter(this).drawPixmap(0, 0, drawn_);
    }

private:
    QPixmap drawn_;
};

// A dot reads as a line of text, as its label does, not as a nameless filler.
QAccessibleInterface* dotAccessible(const QString&, QObject* object)
{
    if (auto* dot = dynamic_cast<Dot*>(object))
        return new QAccessibleWidget(dot, QAccessible::StaticText);
    return nullptr;
}

QFont labelFont()
{
    // The face the labels were drawn in; where it is missing, fontconfig picks
    // a bold sans face of the same size.
    const layout::Font& f = layout::labelFont;
    QFont font;
    font.setFamilies({text(f.face), text(f.fallbackFace)});
    font.setStyleHint(QFont::SansSerif);
    font.setPointSize(f.points);
    font.setWeight(QFont::Weight(f.weight));
    return font;
}

template <typename W> W* place(W* widget, const layout::Control& c)
{
    widget->setObjectName(text(c.name));
    widget->setGeometry(c.left, c.top, c.width, c.height);
    return widget;
}

QPushButton* button(QWidget* parent, const layout::Control& c)
{
    auto* b = place(new QPushButton(text(c.caption), parent), c);
    // A focused button takes Enter itself, as on the platform's dialogs.
    b->setAutoDefault(true);
    return b;
}

QLabel* stringLabel(QWidget* parent, const layout::Control& c)
{
    auto* label = place(new QLabel(text(c.caption), parent), c);
    label->setFont(labelFont());
    label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    return label;
}

} // namespace

frmTune::frmTune(tonewick::SoundPlayer& sound, const std::string& exeFolder, QWidget* parent)
    : QWidget(parent),
      controller_(*this, sound)
{
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                   | Qt::WindowCloseButtonHint);
    setWindowTitle(QStringLiteral(TONEWICK_PRODUCT_NAME));
    setWindowIcon(tonewick::pictures::instrumentIcon());
    setFixedSize(layout::kClientWidth, layout::kClientHeight);

    cmdStop = button(this, layout::cmdStop);
    cmdStop->setDefault(true);
    chkRepeat = place(new QCheckBox(text(layout::chkRepeat.caption), this), layout::chkRepeat);
    chkRepeat->setChecked(true);

    // The start-up tick counts from the window's creation. A coarse timer may
    // be 5 % off, far more than a tuning aid's rhythm allows.
    timRepeat = new QTimer(this);
    timRepeat->setObjectName(QStringLiteral("timRepeat"));
    timRepeat->setTimerType(Qt::PreciseTimer);
    timRepeat->start(layout::kStartupTickMs);

    cmd4thG = button(this, layout::cmd4thG);
    cmd3rdC = button(this, layout::cmd3rdC);
    cmd2ndE = button(this, layout::cmd2ndE);
    cmd1stA = button(this, layout::cmd1stA);

    // The factory serves the whole process: installed once.
    static const bool dotsSpeak = (QAccessible::installFactory(dotAccessible), true);
    Q_UNUSED(dotsSpeak);
    for (int i = tonewick::TuningController::kStrings - 1; i >= 0; --i) {
        maru[i] = place(new Dot(text(layout::chosenStringName(i)), this), layout::maru[i]);
        maru[i]->hide();
    }

    lbl4th = stringLabel(this, layout::lbl4th);
    lbl3rd = stringLabel(this, layout::lbl3rd);
    lbl2nd = stringLabel(this, layout::lbl2nd);
    lbl1st = stringLabel(this, layout::lbl1st);

    imgFingerBoard = place(new FingerBoard(this), layout::imgFingerBoard);
    imgFingerBoard->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    imgFingerBoard->setAccessibleName(text(layout::fingerBoardName));
    imgFingerBoard->setAccessibleDescription(text(layout::fingerBoardDescription));

    controlsBuilt_ = true;
    // Measuring loads the font database, which the first paint loads anyway:
    // done then, the window maps as early as a bare one, before its first frame.
    QMetaObject::invokeMethod(this, &frmTune::keepCaptionsWhole, Qt::QueuedConnection);

    // The controls were created bottom band first; focus moves by tab index.
    for (size_t i = 1; i < layout::focusOrder.size(); ++i)
        setTabOrder(findChild<QWidget*>(text(layout::focusOrder[i - 1]->name)),
                    findChild<QWidget*>(text(layout::focusOrder[i]->name)));
    cmdStop->setFocus();

    connect(cmdStop, &QPushButton::clicked, this, [this] { controller_.stop(); });
    connect(cmd1stA, &QPushButton::clicked, this, [this] { controller_.stringButton(1); });
    connect(cmd2ndE, &QPushButton::clicked, this, [this] { controller_.stringButton(2); });
    connect(cmd3rdC, &QPushButton::clicked, this, [this] { controller_.stringButton(3); });
    connect(cmd4thG, &QPushButton::clicked, this, [this] { controller_.stringButton(4); });
    // Only the user's toggle counts, not a change made from code.
    connect(chkRepeat, &QCheckBox::clicked, this, [this] { controller_.repeatToggled(); });
    connect(timRepeat, &QTimer::timeout, this, [this] { controller_.tick(); });

    controller_.load(exeFolder);
}

// The table's sizes were made for a small system font of long ago; a
// desktop's font of today may be wider, or stand higher. This runs at every
// start, so each caption is judged by its font's measures, which are cheap;
// only one that they put at its edge is drawn to decide.
void frmTune::keepCaptionsWhole()
{
    if (controlsBuilt_)
        tonewick::keepCaptionsWhole(*this, labelFont());
}

bool frmTune::event(QEvent* event)
{
    const bool handled = QWidget::event(event);
    switch (event->type()) {
    case QEvent::FontChange: // the desktop's font, or ours
    case QEvent::ApplicationFontChange:
    case QEvent::StyleChange:          // another style lays the controls out anew
    case QEvent::ScreenChangeInternal: // moved to a screen of another scale
#if QT_VERSION >= QT_VERSION_CHECK(6, 6, 0)
    case QEvent::DevicePixelRatioChange: // the screen's scale changed
#endif
        keepCaptionsWhole();
        break;
    default: break;
    }
    return handled;
}

void frmTune::keyPressEvent(QKeyEvent* event)
{
    // Enter that no focused button took goes to the default button, as on the
    // platform's dialogs. Escape is left alone: it never closes the window.
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    const bool plain = event->modifiers() == Qt::NoModifier
        || (event->modifiers() == Qt::KeypadModifier && event->key() == Qt::Key_Enter);
    if (enter && plain) {
        if (cmdStop->isEnabled())
            cmdStop->click();
        return;
    }
    QWidget::keyPressEvent(event);
}

int frmTune::repeatValue() const
{
    switch (chkRepeat->checkState()) {
    case Qt::Unchecked: return 0;
    case Qt::Checked: return 1;
    case Qt::PartiallyChecked: return 2;
    }
    return 0;
}

void frmTune::setStopEnabled(bool enabled)
{
    cmdStop->setEnabled(enabled);
}

void frmTune::setDotVisible(int index, bool visible)
{
    maru[index]->setVisible(visible);
}

void frmTune::setTimerInterval(int milliseconds)
{
    if (milliseconds > 0)
        timRepeat->start(milliseconds); // restarts the count from now
    else
        timRepeat->stop();
}
