#include "frmTune.h"

#include "Pictures.h"
#include "Product.h"

#include <QCheckBox>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QTimer>

namespace {

constexpr int kStartupTickMs = 3000;

// One of the red dots beside the strings: a filled circle, no outline.
class Dot : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        // Qt's aliased ellipse leans a pixel down and right; the smoothed
        // one stays centred in the square.
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(255, 0, 0));
        painter.drawEllipse(QRectF(rect()));
    }
};

QFont labelFont()
{
    // The face the labels were drawn in; where it is missing, fontconfig picks
    // a bold sans face of the same size.
    QFont font;
    font.setFamilies({QStringLiteral("ＭＳ Ｐゴシック"), QStringLiteral("MS PGothic")});
    font.setStyleHint(QFont::SansSerif);
    font.setPointSize(12);
    font.setWeight(QFont::Bold);
    return font;
}

template <typename W>
W* place(W* widget, const char* name, int left, int top, int width, int height)
{
    widget->setObjectName(QString::fromLatin1(name));
    widget->setGeometry(left, top, width, height);
    return widget;
}

QPushButton* button(QWidget* parent, const char* name, const QString& caption,
                    int left, int top, int width, int height)
{
    auto* b = place(new QPushButton(caption, parent), name, left, top, width, height);
    // A focused button takes Enter itself, as on the platform's dialogs.
    b->setAutoDefault(true);
    return b;
}

QLabel* stringLabel(QWidget* parent, const char* name, const QString& caption, int top)
{
    auto* label = place(new QLabel(caption, parent), name, 8, top, 33, 17);
    label->setFont(labelFont());
    label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    return label;
}

} // namespace

frmTune::frmTune(tonewick::SoundPlayer& sound, const std::string& exeFolder, QWidget* parent)
    : QWidget(parent), controller_(*this, sound)
{
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                   | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    setWindowTitle(QStringLiteral(TONEWICK_PRODUCT_NAME));
    setWindowIcon(tonewick::pictures::instrumentIcon());
    setFixedSize(232, 178);

    cmdStop = button(this, "cmdStop", QStringLiteral("Stop"), 128, 144, 89, 25);
    cmdStop->setDefault(true);
    chkRepeat = place(new QCheckBox(QStringLiteral("Repeat Play"), this), "chkRepeat", 8, 144, 89, 17);
    chkRepeat->setChecked(true);

    // The start-up tick counts from the window's creation. A coarse timer may
    // be 5 % off, far more than a tuning aid's rhythm allows.
    timRepeat = new QTimer(this);
    timRepeat->setObjectName(QStringLiteral("timRepeat"));
    timRepeat->setTimerType(Qt::PreciseTimer);
    timRepeat->start(kStartupTickMs);

    cmd4thG = button(this, "cmd4thG", QStringLiteral("4th - G"), 176, 112, 49, 25);
    cmd3rdC = button(this, "cmd3rdC", QStringLiteral("3rd - C"), 120, 112, 49, 25);
    cmd2ndE = button(this, "cmd2ndE", QStringLiteral("2nd - E"), 64, 112, 49, 25);
    cmd1stA = button(this, "cmd1stA", QStringLiteral("1st - A"), 8, 112, 49, 25);

    for (int i = tonewick::TuningController::kStrings - 1; i >= 0; --i) {
        const QByteArray name = "maru(" + QByteArray::number(i) + ")";
        maru[i] = place(new Dot(this), name.constData(), 48, 8 + 24 * i, 17, 17);
        maru[i]->hide();
    }

    lbl4th = stringLabel(this, "lbl4th", QStringLiteral("4th"), 80);
    lbl3rd = stringLabel(this, "lbl3rd", QStringLiteral("3rd"), 56);
    lbl2nd = stringLabel(this, "lbl2nd", QStringLiteral("2nd"), 32);
    lbl1st = stringLabel(this, "lbl1st", QStringLiteral("1st"), 8);

    imgFingerBoard = place(new QLabel(this), "imgFingerBoard", 72, 8, 145, 93);
    imgFingerBoard->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    imgFingerBoard->setPixmap(tonewick::pictures::fingerBoard());

    // The controls were created bottom band first; focus moves top to bottom.
    setTabOrder(cmdStop, cmd1stA);
    setTabOrder(cmd1stA, cmd2ndE);
    setTabOrder(cmd2ndE, cmd3rdC);
    setTabOrder(cmd3rdC, cmd4thG);
    setTabOrder(cmd4thG, chkRepeat);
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
    case Qt::Unchecked:
        return 0;
    case Qt::Checked:
        return 1;
    case Qt::PartiallyChecked:
        return 2;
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
