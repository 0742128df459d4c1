#include "Pictures.h"
#include "PictureFacts.h"
#include "Product.h"

#include "Bytes.h"

#include <QFile>
#include <QImageReader>
#include <QSet>
#include <QTest>

using namespace picturefacts;

namespace {

QByteArray resource(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

// Little-endian fields; out-of-range reads give 0 so a short file fails the
// checks instead of crashing.
quint32 u32(const QByteArray& b, qsizetype at)
{
    return tonewick::bytes::readLe(b, at, 4);
}
qint32 s32(const QByteArray& b, qsizetype at)
{
    return qint32(u32(b, at));
}
quint16 u16(const QByteArray& b, qsizetype at)
{
    return quint16(tonewick::bytes::readLe(b, at, 2));
}
quint8 u8(const QByteArray& b, qsizetype at)
{
    return quint8(tonewick::bytes::readLe(b, at, 1));
}

// A BITMAPINFOHEADER at `at` for a 4-bit BI_RGB image, followed by the
// standard palette as 16 RGBQUADs.
void checkFourBitDib(const QByteArray& b, qsizetype at, int width, int heightField)
{
    QCOMPARE(u32(b, at), 40u);
    QCOMPARE(s32(b, at + 4), width);
    QCOMPARE(s32(b, at + 8), heightField);
    QCOMPARE(u16(b, at + 12), quint16(1)); // planes
    QCOMPARE(u16(b, at + 14), quint16(4)); // bits a pixel
    QCOMPARE(u32(b, at + 16), 0u);         // BI_RGB: uncompressed
    const quint32 used = u32(b, at + 32);
    QVERIFY2(used == 0 || used == 16, qPrintable(QString::number(used)));
    for (int i = 0; i < 16; ++i) {
        const qsizetype e = at + 40 + 4 * i;
        const QRgb rgb = qRgb(u8(b, e + 2), u8(b, e + 1), u8(b, e));
        QVERIFY2(rgb == standardPalette[i] && u8(b, e + 3) == 0,
                 qPrintable(QStringLiteral("palette entry %1 is #%2").arg(i).arg(rgb, 8, 16, QChar('0'))));
    }
}

int nibble(const QByteArray& b, qsizetype rowStart, int x)
{
    const quint8 byte = u8(b, rowStart + x / 2);
    return x % 2 == 0 ? byte >> 4 : byte & 0x0F;
}

constexpr int fourBitStride(int width)
{
    return (width * 4 + 31) / 32 * 4;
}

const QString boardPath = QStringLiteral(":/pictures/fingerboard.bmp");
const QString icoPath = QStringLiteral(":/pictures/tonewick.ico");
const QString pngPath = QStringLiteral(":/pictures/" TONEWICK_APP_ID ".png");

QImage readIco()
{
    return QImageReader(icoPath, "ICO").read();
}

} // namespace

class TestPictures : public QObject {
    Q_OBJECT
private slots:
    void boardIsFourBitBmpWithStandardPalette();
    void boardPixelsFollowLineTable();
    void boardAsTheProgramLoadsIt();

    void icoIsOpaqueFourBitIcon();
    void iconImage_data();
    void iconImage();
    void iconArtwork();
};

void TestPictures::boardIsFourBitBmpWithStandardPalette()
{
    const QByteArray b = resource(boardPath);
    QVERIFY(!b.isEmpty());
    QCOMPARE(b.left(2), QByteArray("BM"));
    QCOMPARE(u32(b, 2), quint32(b.size()));
    QCOMPARE(u32(b, 10), 14u + 40u + 16u * 4u);      // pixels follow the palette
    checkFourBitDib(b, 14, boardWidth, boardHeight); // positive height: bottom-up rows
    QVERIFY(b.size() >= qsizetype(u32(b, 10)) + fourBitStride(boardWidth) * boardHeight);
}

void TestPictures::boardPixelsFollowLineTable()
{
    const QByteArray b = resource(boardPath);
    const qsizetype offset = u32(b, 10);
    QVERIFY(offset > 0 && b.size() >= offset + fourBitStride(boardWidth) * boardHeight);

    int black = 0;
    for (int y = 0; y < boardHeight; ++y) {
        const qsizetype row = offset + qsizetype(boardHeight - 1 - y) * fourBitStride(boardWidth);
        for (int x = 0; x < boardWidth; ++x) {
            const int index = nibble(b, row, x);
            const int expected = boardPixelIsBlack(x, y) ? 0 : 15;
            if (index != expected)
                QFAIL(qPrintable(QStringLiteral("pixel (%1, %2) has palette entry %3, expected %4")
                                     .arg(x)
                                     .arg(y)
                                     .arg(index)
                                     .arg(expected)));
            black += index == 0;
        }
    }
    QCOMPARE(black, 800);
}

void TestPictures::boardAsTheProgramLoadsIt()
{
    const QPixmap board = tonewick::pictures::fingerBoard();
    QCOMPARE(board.size(), QSize(boardWidth, boardHeight));
    QCOMPARE(board.devicePixelRatio(), 1.0);
    const QString diff = firstDifference(board.toImage().convertToFormat(QImage::Format_RGB32), expectedBoard());
    QVERIFY2(diff.isEmpty(), qPrintable(diff));
}

void TestPictures::icoIsOpaqueFourBitIcon()
{
    const QByteArray b = resource(icoPath);
    QCOMPARE(u16(b, 0), quint16(0));
    QCOMPARE(u16(b, 2), quint16(1)); // an icon, not a cursor
    QCOMPARE(u16(b, 4), quint16(1)); // one image
    QCOMPARE(u8(b, 6), quint8(32));
    QCOMPARE(u8(b, 7), quint8(32));
    QCOMPARE(u8(b, 8), quint8(16));   // colours
    QCOMPARE(u16(b, 12), quint16(4)); // bits a pixel
    const qsizetype length = u32(b, 14);
    const qsizetype at = u32(b, 18);
    QCOMPARE(at + length, b.size());

    checkFourBitDib(b, at, 32, 64); // the height counts the colour bits and the mask
    const qsizetype mask = at + 40 + 16 * 4 + fourBitStride(32) * 32;
    const qsizetype maskLength = 4 * 32;
    QCOMPARE(mask + maskLength, b.size());
    for (qsizetype i = mask; i < mask + maskLength; ++i)
        QVERIFY2(b[i] == 0, "a transparent pixel in the AND mask");
}

void TestPictures::iconImage_data()
{
    QTest::addColumn<QImage>("image");
    QTest::newRow("ico file") << readIco();
    QTest::newRow("png file") << QImage(pngPath, "PNG");
    QTest::newRow("program's icon") << tonewick::pictures::instrumentIcon().pixmap(32, 32).toImage();
}

void TestPictures::iconImage()
{
    QFETCH(QImage, image);
    QCOMPARE(image.size(), QSize(32, 32));
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) {
            const QRgb c = image.pixel(x, y);
            QVERIFY2(qAlpha(c) == 255 && isStandardColour(c),
                     qPrintable(QStringLiteral("(%1, %2) is #%3").arg(x).arg(y).arg(c, 8, 16, QChar('0'))));
        }
    const QImage ico = readIco();
    QVERIFY2(!ico.isNull(), "Qt's ico plugin could not read the icon");
    const QString diff = firstDifference(image.convertToFormat(QImage::Format_ARGB32),
                                         ico.convertToFormat(QImage::Format_ARGB32));
    QVERIFY2(diff.isEmpty(), qPrintable(diff));
}

void TestPictures::iconArtwork()
{
    const QImage icon = readIco();
    QVERIFY(!icon.isNull());
    const QRgb black = standardPalette[0], darkRed = standardPalette[1];
    const QRgb darkGreen = standardPalette[2], green = standardPalette[10];

    for (int i = 1; i < 31; ++i)
        for (const QPoint p : {QPoint(i, 0), QPoint(i, 31), QPoint(0, i), QPoint(31, i)})
            QCOMPARE(icon.pixel(p), darkGreen);
    for (const QPoint p : {QPoint(0, 0), QPoint(31, 0), QPoint(0, 31), QPoint(31, 31)})
        QCOMPARE(icon.pixel(p), black);

    QSet<QRgb> inside;
    for (int y = 1; y < 31; ++y)
        for (int x = 1; x < 31; ++x)
            inside.insert(icon.pixel(x, y));
    QCOMPARE(inside, (QSet<QRgb>{green, darkRed, black}));

    // The instrument lies on the rising diagonal, the bulk of its body in the
    // lower-left quarter and its neck in the upper-right one.
    auto redIn = [&](int x0, int y0) {
        int n = 0;
        for (int y = y0; y < y0 + 15; ++y)
            for (int x = x0; x < x0 + 15; ++x)
                n += icon.pixel(x, y) == darkRed;
        return n;
    };
    const int lowerLeft = redIn(1, 16), upperRight = redIn(16, 1);
    QVERIFY(lowerLeft > upperRight);
    QVERIFY(upperRight > redIn(1, 1));
    QVERIFY(upperRight > redIn(16, 16));
}

QTEST_MAIN(TestPictures)
#include "test_pictures.moc"
