// tonewick.exe under Wine on a scaled screen: the prefix's LogPixels set to
// 144 and then 192 dpi, restored to 96 at the end (and by the prefix's
// fixture at its start, should this test be killed). Each run checks the
// client area's size, the diagram drawn sharp at its scaled place, every
// caption whole, the window's icon, a lit dot, and that clicks and keys at
// the scaled places play the right strings, each once.

#include "ControlTable.h"
#include "Desktop.h"
#include "OnWineDesktop.h"
#include "PictureFacts.h"
#include "PlayChecks.h"
#include "Pictures.h"
#include "Recording.h"
#include "SoundServer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHash>
#include <QProcess>
#include <QTest>

#include <cstdio>
#include <memory>

using namespace e2e;
namespace layout = tonewick::layout;

namespace {

QPoint scaled(QPoint p, int dpi)
{
    return {layout::scaled(p.x(), dpi), layout::scaled(p.y(), dpi)};
}
QRect scaled(QRect r, int dpi)
{
    return {layout::scaled(r.x(), dpi), layout::scaled(r.y(), dpi), layout::scaled(r.width(), dpi),
            layout::scaled(r.height(), dpi)};
}

// Whether a control's caption shows whole on the screen: its ink, every pixel
// not of the control's commonest colour, keeps a pixel clear of where the
// control clips its text, which a cut caption runs up to. A button's 3D edge
// and the focus rectangle inside it (Wine draws both the same few pixels wide
// at every dpi) are left out; a check box's box stands at its left edge.
QString captionCutFault(const QImage& shot, const layout::Control& c)
{
    QHash<QRgb, int> count;
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x)
            ++count[shot.pixel(x, y)];
    QRgb ground = 0;
    for (auto it = count.begin(); it != count.end(); ++it)
        if (it.value() > count.value(ground))
            ground = it.key();
    const int edge = c.kind == layout::Kind::CommandButton ? 4 : 0;
    const QRect inside = shot.rect().adjusted(edge, edge, -edge, -edge);
    QRect ink;
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x)
            if (shot.pixel(x, y) != ground)
                ink |= QRect(x, y, 1, 1);
    if (ink.isEmpty())
        return QStringLiteral("no caption shows");
    const bool boxAtLeft = c.kind == layout::Kind::CheckBox;
    if ((!boxAtLeft && ink.left() == inside.left()) || ink.right() == inside.right() || ink.top() == inside.top()
        || ink.bottom() == inside.bottom())
        return QStringLiteral("the caption runs to the edge in its %1 x %2 pixels (ink at %3, %4, %5 x %6)")
            .arg(shot.width())
            .arg(shot.height())
            .arg(ink.x())
            .arg(ink.y())
            .arg(ink.width())
            .arg(ink.height());
    return {};
}

// The screen's dpi as Wine reads it at a program's start, set in the prefix
// as its fixture sets it.
bool setLogPixels(int dpi)
{
    return QProcess::execute(QStringLiteral(TONEWICK_WINE_PREFIX_SCRIPT),
                             {QStringLiteral("dpi"), qEnvironmentVariable("WINEPREFIX"), QString::number(dpi)})
        == 0;
}

} // namespace

class tst_wine_dpi : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void cleanup();
    void scaledWindow_data();
    void scaledWindow();

private:
    // Waits until a tone of `string` has ended, the wall time of its end;
    // 0 when none did by `untilMs`.
    double waitForString(int string, double untilMs);

    QString m_work, m_folder;
    QProcess m_app;
    std::unique_ptr<Recorder> m_rec;
    Desktop m_desk;
};

void tst_wine_dpi::initTestCase()
{
    QVERIFY2(!qEnvironmentVariableIsEmpty("WINEPREFIX"), "run through ctest: the Wine fixture sets WINEPREFIX");
    m_work = qEnvironmentVariable("TONEWICK_E2E_WORK_DIR", QDir::tempPath() + "/tonewick-wine-dpi");
    m_folder = m_work + "/program";
    QDir(m_work).removeRecursively();
    QVERIFY(QDir().mkpath(m_folder));
    QVERIFY(QFile::copy(qEnvironmentVariable("TONEWICK_WINDOWS_EXE"), m_folder + "/tonewick.exe"));
    for (int i = 0; i < 4; ++i)
        QVERIFY(writeWav(m_folder + "/" + kToneFiles[i], fixtureTone(kPitchHz[i], kToneMs)));
}

void tst_wine_dpi::cleanup()
{
    e2e::endWineRun(m_app, m_desk, m_rec.get());
}

void tst_wine_dpi::cleanupTestCase()
{
    // The prefix is shared with the other Wine tests, which expect 96 dpi.
    QVERIFY(setLogPixels(layout::kBaseDpi));
}

void tst_wine_dpi::scaledWindow_data()
{
    QTest::addColumn<int>("dpi");
    QTest::newRow("144 dpi") << 144;
    QTest::newRow("192 dpi") << 192;
}

double tst_wine_dpi::waitForString(int string, double untilMs)
{
    size_t seen = 0;
    while (nowMs() < untilMs) {
        const std::vector<Tone> tones = m_rec->waitForTones(seen + 1, untilMs);
        const std::vector<int> strings = stringsOf(tones);
        for (size_t i = seen; i < tones.size(); ++i)
            if (strings[i] == string)
                return m_rec->wallMs(tones[i].end);
        seen = tones.size();
    }
    return 0;
}

#define VERIFY_OK(expr) QVERIFY2((expr), qPrintable(m_desk.lastError()))
void tst_wine_dpi::scaledWindow()
{
    QFETCH(int, dpi);
    QVERIFY2(setLogPixels(dpi), "could not set LogPixels in the prefix");

    QString error;
    m_rec = std::make_unique<Recorder>();
    QVERIFY2(m_rec->start(m_work + QStringLiteral("/sound-%1.wav").arg(dpi), &error), qPrintable(error));
    m_app.setProcessChannelMode(QProcess::MergedChannels);
    m_app.setWorkingDirectory(QDir::tempPath());
    m_app.start(QStringLiteral("wine"), {m_folder + "/tonewick.exe"});
    QVERIFY2(m_app.waitForStarted(5000), qPrintable(m_app.errorString()));
    QVERIFY2(m_desk.findWindow(0, kCaption, 30000, &error), qPrintable(error));
    const double windowMs = nowMs();

    const QSize client(layout::scaled(layout::kClientWidth, dpi), layout::scaled(layout::kClientHeight, dpi));
    QCOMPARE(m_desk.geometry().size(), client);
    QSize minimum, maximum;
    VERIFY_OK(m_desk.sizeHints(&minimum, &maximum));
    QCOMPARE(minimum, client);
    QCOMPARE(maximum, client);

    // The big icon at the size for this dpi: the design enlarged, nothing
    // smoothed.
    const int iconSize = layout::scaled(32, dpi);
    const QImage design = tonewick::pictures::instrumentIcon().pixmap(32, 32).toImage().convertToFormat(
        QImage::Format_ARGB32);
    QString iconFault = QStringLiteral("no %1 x %1 icon").arg(iconSize);
    for (const QImage& icon : m_desk.icons())
        if (icon.size() == QSize(iconSize, iconSize))
            iconFault = picturefacts::enlargedIconFault(icon.convertToFormat(QImage::Format_ARGB32), design);
    QVERIFY2(iconFault.isEmpty(), qPrintable("the icon: " + iconFault));

    // The diagram, once Wine has painted it.
    QString boardFault;
    const double lookUntil = nowMs() + 2000;
    do {
        m_rec->idle(0);
        boardFault = picturefacts::enlargedBoardFault(m_desk.grab(scaled(kDiagram, dpi)), dpi);
    } while (!boardFault.isEmpty() && nowMs() < lookUntil);
    QVERIFY2(boardFault.isEmpty(), qPrintable("the diagram: " + boardFault));
    // Every caption whole, as the screen shows it.
    for (const layout::Control* c : layout::creationOrder)
        if (!c->caption.empty()) {
            const QImage shot = m_desk.grab(scaled(QRect(c->left, c->top, c->width, c->height), dpi));
            const QString cut = captionCutFault(shot, *c);
            QVERIFY2(cut.isEmpty(), qPrintable(QString::fromLatin1(c->name.data(), int(c->name.size())) + ": " + cut));
        }

    // The start-up tone first, so that it stands apart from what follows.
    double ended = waitForString(0, windowMs + 3300 + 2000);
    QVERIFY2(ended > 0, "the start-up tone did not sound");
    m_rec->idle(ended + 300);

    // Clicks at the scaled places: the box cleared, then the third string,
    // which therefore plays once, not again after its pause.
    VERIFY_OK(m_desk.focus());
    VERIFY_OK(m_desk.click(scaled(kRepeatBox, dpi)));
    VERIFY_OK(m_desk.click(scaled(stringButton(2), dpi)));
    ended = waitForString(2, nowMs() + 3000);
    QVERIFY2(ended > 0, "the third string's button did not play it");
    m_rec->idle(ended + kGapMaxMs + kToneMs + kClockSlackMs);
    QVERIFY2((playedStrings(m_rec->tones()) == std::vector<int>{0, 2}),
             qPrintable("the box was not cleared? recorded: " + describe(m_rec->tones(), *m_rec, windowMs)));
    const layout::Control& lit = layout::maru[2];
    const QRect dot = scaled(QRect(lit.left, lit.top, lit.width, lit.height), dpi);
    const QImage shot = m_desk.grab(QRect(QPoint(0, 0), client));
    // Left of the dots, between them and the labels: the window's ground.
    const QString dotFault = picturefacts::litDotFault(shot, dot, shot.pixel(scaled(QPoint(44, 4), dpi)));
    QVERIFY2(dotFault.isEmpty(), qPrintable(dotFault));

    // Keys: on to the fourth string's button and Space; back to the second's
    // and Enter.
    VERIFY_OK(m_desk.key({"Tab", "space"}));
    ended = waitForString(3, nowMs() + 3000);
    QVERIFY2(ended > 0, "Space on the fourth string's button did not play it");
    m_rec->idle(ended + 300);
    VERIFY_OK(m_desk.key({"shift+Tab", "shift+Tab", "Return"}));
    ended = waitForString(1, nowMs() + 3000);
    QVERIFY2(ended > 0, "Enter on the second string's button did not play it");
    // Time for a wrong second play at once; one after the pause is the box's
    // test, above.
    m_rec->idle(ended + kToneMs + 200);

    VERIFY_OK(m_desk.close());
    QVERIFY2(m_app.waitForFinished(10000), "the program went on after its window was closed");
    QVERIFY(m_rec->stop(&error));
    const std::vector<Tone> tones = m_rec->tones();
    // Which strings sounded, in order, each once; a tone that Wine's sound
    // output broke in two under load is one play.
    QVERIFY2((playedStrings(tones) == std::vector<int>{0, 2, 3, 1}),
             qPrintable("recorded: " + describe(tones, *m_rec, windowMs)));
}

int main(int argc, char* argv[])
{
    return e2e::runOnWineDesktop<tst_wine_dpi>(argc, argv, "TONEWICK_WINDOWS_EXE");
}

#include "tst_wine_dpi.moc"
