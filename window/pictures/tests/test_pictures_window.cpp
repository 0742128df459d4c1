/*
 * Shows a real frmTune and compares its icon, its diagram and the dot lit by a click with expected
 * pixels. Qt Test calls init before and cleanup after each test row, so no row sees a dot left by
 * an earlier one. Each _data function fills the table from which its namesake fetches one row per
 * run. Positions are client coordinates of the grabbed window, so boardOrigin is already included
 * in them.
 */
#include "FakeSoundPlayers.h"
#include "PictureFacts.h"
#include "Pictures.h"
#include "SoundPlayer.h"
#include "frmTune.h"

#include <QAbstractButton>
#include <QImageReader>
#include <QTest>

#include <string>
#include <vector>

using namespace picturefacts;

namespace {

// Where the window puts the diagram's top-left pixel.
constexpr QPoint boardOrigin(72, 8);
constexpr QRgb black = 0xFF000000;
constexpr QRgb white = 0xFFFFFFFF;
constexpr QRgb pureRed = 0xFFFF0000;

} // namespace

class TestPicturesInWindow : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void windowIconIsInstrumentIcon();
    void diagramDrawnUnscaledAtItsPlace();
    void stringLineAtClientRow_data();
    void stringLineAtClientRow();
    void nutAndFretAtClientColumn_data();
    void nutAndFretAtClientColumn();
    void litDotLeftOfNutBesideItsString_data();
    void litDotLeftOfNutBesideItsString();

private:
    // RGB32 makes every pixel's alpha 0xFF, so pixel() can be compared directly with the opaque
    // constants above. Image and client coordinates agree only at a device pixel ratio of 1.
    QImage render() { return window->grab().toImage().convertToFormat(QImage::Format_RGB32); }

    tonewick::testing::RecordingSoundPlayer sound;
    frmTune* window = nullptr;
};

void TestPicturesInWindow::init()
{
    // The recorder outlives each window; emptied here, it lets a test count its own clicks alone.
    sound.played.clear();
    window = new frmTune(sound, "/nowhere");
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window));
}

void TestPicturesInWindow::cleanup()
{
    delete window;
    window = nullptr;
}

void TestPicturesInWindow::windowIconIsInstrumentIcon()
{
    const QImage shown = window->windowIcon().pixmap(32, 32).toImage().convertToFormat(QImage::Format_ARGB32);
    const QImage icon = QImageReader(QStringLiteral(":/pictures/tonewick.ico"), "ICO").read();
    // A failed read yields a null image, so stop before comparing with it.
    QVERIFY(!icon.isNull());
    const QString diff = firstDifference(shown, icon.convertToFormat(QImage::Format_ARGB32));
    QVERIFY2(diff.isEmpty(), qPrintable(diff));
}

void TestPicturesInWindow::diagramDrawnUnscaledAtItsPlace()
{
    const QImage shot = render();
    const QString diff = firstDifference(shot.copy(QRect(boardOrigin, QSize(boardWidth, boardHeight))),
                                         expectedBoard());
    QVERIFY2(diff.isEmpty(), qPrintable(diff));
}

void TestPicturesInWindow::stringLineAtClientRow_data()
{
    QTest::addColumn<int>("row");
    // Less boardOrigin's 8, these are rows 8, 33, 60 and 83 of the diagram; the gaps are uneven,
    // so each is listed.
    QTest::newRow("1st") << 16;
    QTest::newRow("2nd") << 41;
    QTest::newRow("3rd") << 68;
    QTest::newRow("4th") << 91;
}

void TestPicturesInWindow::stringLineAtClientRow()
{
    QFETCH(int, row);
    const QImage shot = render();
    // From the nut to past the third fret, one pixel thick.
    for (int x = 80; x <= 207; ++x)
        QCOMPARE(shot.pixel(x, row), black);
    QCOMPARE(shot.pixel(79, row), white);
    QCOMPARE(shot.pixel(208, row), white);
    // Column 96 lies midway between the nut at 80 and the fret at 112, so only a thick string
    // could blacken these neighbours.
    QCOMPARE(shot.pixel(96, row - 1), white);
    QCOMPARE(shot.pixel(96, row + 1), white);
}

void TestPicturesInWindow::nutAndFretAtClientColumn_data()
{
    QTest::addColumn<int>("column");
    QTest::newRow("nut") << 80;
    QTest::newRow("1st fret") << 112;
    QTest::newRow("2nd fret") << 144;
    QTest::newRow("3rd fret") << 176;
}

void TestPicturesInWindow::nutAndFretAtClientColumn()
{
    QFETCH(int, column);
    const QImage shot = render();
    // From the 1st string's row to the 4th's, both included.
    for (int y = 16; y <= 91; ++y)
        QCOMPARE(shot.pixel(column, y), black);
    QCOMPARE(shot.pixel(column, 15), white);
    QCOMPARE(shot.pixel(column, 92), white);
    // Row 30 lies between the strings at 16 and 41, which would otherwise make these neighbours
    // black.
    QCOMPARE(shot.pixel(column - 1, 30), white);
    QCOMPARE(shot.pixel(column + 1, 30), white);
}

void TestPicturesInWindow::litDotLeftOfNutBesideItsString_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<int>("stringRow");
    QTest::newRow("1st") << "cmd1stA" << 16;
    QTest::newRow("2nd") << "cmd2ndE" << 41;
    QTest::newRow("3rd") << "cmd3rdC" << 68;
    QTest::newRow("4th") << "cmd4thG" << 91;
}

void TestPicturesInWindow::litDotLeftOfNutBesideItsString()
{
    QFETCH(QString, button);
    QFETCH(int, stringRow);
    auto* b = window->findChild<QAbstractButton*>(button);
    QVERIFY(b);
    QTest::mouseClick(b, Qt::LeftButton);
    QCOMPARE(sound.played.size(), std::size_t(1));

    const QImage shot = render();
    // Grows into the box around all exactly red pixels; blended edge pixels don't count.
    QRect red;
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x)
            if (shot.pixel(x, y) == pureRed)
                red |= QRect(x, y, 1, 1);
    QVERIFY(!red.isEmpty());
    // right() is the last column inside the box: 79 passes, 80 is the nut itself.
    QVERIFY2(red.right() < 80, "the dot reaches the nut");
    QVERIFY2(red.top() <= stringRow && stringRow <= red.bottom(),
             qPrintable(QStringLiteral("dot spans rows %1 to %2").arg(red.top()).arg(red.bottom())));
}

QTEST_MAIN(TestPicturesInWindow)
#include "test_pictures_window.moc"
