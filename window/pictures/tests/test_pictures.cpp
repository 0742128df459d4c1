/*
 * Checks the embedded board and icon both as stored bytes and as the pixmaps that fingerBoard and
 * instrumentIcon make of them. The byte tests read header fields through u32, s32, u16 and u8 and
 * leave the part both formats share to checkFourBitDib. The picture tests compare whole images
 * with firstDifference, using expectedBoard or Qt's own reading of the icon as the reference.
 * Slots ending in _data fill the rows that the slot of the same name then runs through, one call a
 * row. No slot leaves state for another, so each can be run alone.
 */
#include "Pictures.h"
#include "PictureFacts.h"
#include "Product.h"

#include "Bytes.h"
#include "WholePixels.h"

#include <QFile>
#include <QImageReader>
#include <QSet>
#include <QTest>

using namespace picturefacts;

namespace {

// Empty when the file can't be opened. The field readers turn that into zeros, so callers that
// walk pixels check the size first.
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
// DIB width and height are signed: a negative height would mean rows stored top first, which an
// unsigned read would show as a huge number.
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
    // A failed check returns from this helper only; the calling test goes on to its own next check
    // with the failure already recorded.
    QCOMPARE(u32(b, at), 40u);
    QCOMPARE(s32(b, at + 4), width);
    QCOMPARE(s32(b, at + 8), heightField);
    QCOMPARE(u16(b, at + 12), quint16(1)); // planes
    QCOMPARE(u16(b, at + 14), quint16(4)); // bits a pixel
    QCOMPARE(u32(b, at + 16), 0u);         // BI_RGB: uncompressed
    const quint32 used = u32(b, at + 32);
    // Zero means the full palette of the depth, 16 entries at 4 bits, and decodeFourBitDib reads
    // it the same way.
    QVERIFY2(used == 0 || used == 16, qPrintable(QString::number(used)));
    for (int i = 0; i < 16; ++i) {
        // Entries are four bytes each, stored blue, green, red, reserved, hence the reversed
        // offsets into qRgb. Entry 1 starts at at + 44.
        const qsizetype e = at + 40 + 4 * i;
        const QRgb rgb = qRgb(u8(b, e + 2), u8(b, e + 1), u8(b, e));
        QVERIFY2(rgb == standardPalette[i] && u8(b, e + 3) == 0,
                 qPrintable(QStringLiteral("palette entry %1 is #%2").arg(i).arg(rgb, 8, 16, QChar('0'))));
    }
}

// Two pixels share a byte, the left one in the high half: x = 4 is the high half of byte 2 in the
// row, x = 5 its low half.
int nibble(const QByteArray& b, qsizetype rowStart, int x)
{
    const quint8 byte = u8(b, rowStart + x / 2);
    return x % 2 == 0 ? byte >> 4 : byte & 0x0F;
}

// Bytes in a row, padded to a multiple of four. A width of 32 needs 128 bits and gives 16; a width
// of 33 needs 132 bits and gives 20.
constexpr int fourBitStride(int width)
{
    return (width * 4 + 31) / 32 * 4;
}

const QString boardPath = QStringLiteral(":/pictures/fingerboard.bmp");
const QString icoPath = QStringLiteral(":/pictures/tonewick.ico");
const QString pngPath = QStringLiteral(":/pictures/" TONEWICK_APP_ID ".png");

// The reference for the icon tests: Qt's plugin decodes the file without any of the program's own
// decoder. It gives the first image in the file, the 32 x 32 design, or a null image on failure.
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
    void boardForScaledScreens_data();
    void boardForScaledScreens();
    void linesEnlargedOnAnyGround_data();
    void linesEnlargedOnAnyGround();

    void icoIsOpaqueFourBitIcon();
    void iconImage_data();
    void iconImage();
    void iconArtwork();
    void iconEnlargements_data();
    void iconEnlargements();
    void iconSizesOffered();
};

void TestPictures::boardIsFourBitBmpWithStandardPalette()
{
    const QByteArray b = resource(boardPath);
    QVERIFY(!b.isEmpty());
    QCOMPARE(b.left(2), QByteArray("BM"));
    QCOMPARE(u32(b, 2), quint32(b.size()));
    // The sum is 118: file header, info header and 16 palette entries with nothing between them.
    // decodeFourBitDib works out the start of the pixels from that layout and never reads this
    // field.
    QCOMPARE(u32(b, 10), 14u + 40u + 16u * 4u);      // pixels follow the palette
    checkFourBitDib(b, 14, boardWidth, boardHeight); // positive height: bottom-up rows
    QVERIFY(b.size() >= qsizetype(u32(b, 10)) + fourBitStride(boardWidth) * boardHeight);
}

void TestPictures::boardPixelsFollowLineTable()
{
    const QByteArray b = resource(boardPath);
    const qsizetype offset = u32(b, 10);
    // Needed before the loop, since a read past the end gives 0, which is also the palette entry
    // for black.
    QVERIFY(offset > 0 && b.size() >= offset + fourBitStride(boardWidth) * boardHeight);

    int black = 0;
    for (int y = 0; y < boardHeight; ++y) {
        // Rows are stored bottom first, so y = 0, the top of the picture, is the last row in the
        // file.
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
    // Every pixel has matched boardPixelIsBlack by now, so this total checks that function against
    // a separately stated count.
    QCOMPARE(black, boardBlackPixels);
}

void TestPictures::boardAsTheProgramLoadsIt()
{
    const QPixmap board = tonewick::pictures::fingerBoard();
    QCOMPARE(board.size(), QSize(boardWidth, boardHeight));
    QCOMPARE(board.devicePixelRatio(), 1.0);
    // A pixmap may hand back its image in another format, so it is brought to RGB32 before the
    // comparison.
    const QString diff = firstDifference(board.toImage().convertToFormat(QImage::Format_RGB32), expectedBoard());
    QVERIFY2(diff.isEmpty(), qPrintable(diff));
}

void TestPictures::boardForScaledScreens_data()
{
    QTest::addColumn<qreal>("ratio");
    for (qreal ratio : {1.25, 1.5, 1.75, 2.0, 3.0})
        QTest::newRow(qPrintable(QString::number(ratio))) << ratio;
}

void TestPictures::boardForScaledScreens()
{
    QFETCH(qreal, ratio);
    const QPixmap board = tonewick::pictures::fingerBoard(ratio);
    QCOMPARE(board.devicePixelRatio(), ratio);
    // The dpi is rounded as fingerBoard rounds it, from a base of 96: a ratio of 1.25 gives 120
    // and 1.75 gives 168.
    const QString fault = enlargedBoardFault(board.toImage(), qRound(96 * ratio));
    QVERIFY2(fault.isEmpty(), qPrintable(fault));
}

void TestPictures::linesEnlargedOnAnyGround_data()
{
    QTest::addColumn<QRgb>("ground");
    QTest::addColumn<QRgb>("ink");
    QTest::addColumn<int>("dpi");
    QTest::newRow("black on white, 144 dpi") << QRgb(0xFFFFFFFF) << QRgb(0xFF000000) << 144;
    QTest::newRow("white on black, 144 dpi") << QRgb(0xFF000000) << QRgb(0xFFFFFFFF) << 144;
    QTest::newRow("red on blue, 120 dpi") << QRgb(0xFF0000FF) << QRgb(0xFFFF0000) << 120;
}

void TestPictures::linesEnlargedOnAnyGround()
{
    // The diagram's lines in other colours: the ground is whatever colour
    // the corner has, and every line keeps its own.
    QFETCH(QRgb, ground);
    QFETCH(QRgb, ink);
    QFETCH(int, dpi);
    // Rows run top first with no gap, as enlargeLinePicture expects. It takes the first pixel as
    // the ground, so the board's top left corner must not be black.
    std::vector<quint32> design(size_t(boardWidth) * boardHeight);
    for (int y = 0; y < boardHeight; ++y)
        for (int x = 0; x < boardWidth; ++x)
            design[size_t(y) * boardWidth + x] = boardPixelIsBlack(x, y) ? ink : ground;
    const int width = tonewick::layout::scaled(boardWidth, dpi), height = tonewick::layout::scaled(boardHeight, dpi);
    // The filler is neither ground nor ink in any row of the data, so a pixel left unwritten is
    // caught by the search below.
    std::vector<quint32> big(size_t(width) * height, 0x12345678);
    tonewick::pictures::enlargeLinePicture(design, boardWidth, boardHeight, dpi, big);
    const auto other = std::find_if(big.begin(), big.end(), [&](quint32 p) { return p != ground && p != ink; });
    QVERIFY2(other == big.end(),
             qPrintable(QStringLiteral("pixel %1 is #%2")
                            .arg(other - big.begin())
                            .arg(other == big.end() ? 0 : *other, 8, 16, QChar('0'))));
    // Places outside the picture count as not ink, so the checker can ask about neighbours beyond
    // an edge without reading outside the vector.
    const std::string fault = boardLinesFault(width, height, dpi, [&](int x, int y) {
        return x >= 0 && y >= 0 && x < width && y < height && big[size_t(y) * width + x] == ink;
    });
    QVERIFY2(fault.empty(), fault.c_str());
}

void TestPictures::icoIsOpaqueFourBitIcon()
{
    const QByteArray b = resource(icoPath);
    QCOMPARE(u16(b, 0), quint16(0));
    QCOMPARE(u16(b, 2), quint16(1)); // an icon, not a cursor
    // The 32 x 32 design first, then its enlargements, one after another.
    const int sizes[] = {32, 64, 128, 256};
    QCOMPARE(u16(b, 4), quint16(std::size(sizes)));
    // Images must start right after the directory, at 6 + 16 * 4 = 70, and follow each other
    // without gaps; next holds where the coming one has to begin.
    qsizetype next = 6 + 16 * qsizetype(std::size(sizes));
    for (int i = 0; i < int(std::size(sizes)); ++i) {
        const int n = sizes[i];
        const qsizetype entry = 6 + 16 * i;
        QCOMPARE(u8(b, entry), quint8(n % 256)); // 0 stands for 256
        QCOMPARE(u8(b, entry + 1), quint8(n % 256));
        QCOMPARE(u8(b, entry + 2), quint8(16));  // colours
        QCOMPARE(u16(b, entry + 6), quint16(4)); // bits a pixel
        const qsizetype length = u32(b, entry + 8);
        const qsizetype at = u32(b, entry + 12);
        QCOMPARE(at, next);

        checkFourBitDib(b, at, n, 2 * n); // the height counts the colour bits and the mask
        // For the 32 x 32 image the colour rows take 16 * 32 = 512 bytes, so the mask starts at +
        // 616. With its 128 bytes the image is 744 long and the next one starts at 814.
        const qsizetype mask = at + 40 + 16 * 4 + qsizetype(fourBitStride(n)) * n;
        const qsizetype maskLength = qsizetype((n + 31) / 32 * 4) * n;
        QCOMPARE(mask + maskLength, at + length);
        // This i is a byte offset and hides the directory index of the outer loop.
        for (qsizetype i = mask; i < mask + maskLength; ++i)
            QVERIFY2(b[i] == 0, "a transparent pixel in the AND mask");
        next = at + length;
    }
    QCOMPARE(next, b.size());
}

void TestPictures::iconImage_data()
{
    QTest::addColumn<QImage>("image");
    QTest::newRow("ico file") << readIco();
    QTest::newRow("png file") << QImage(pngPath, "PNG");
    // At 32 the engine returns its design unscaled, so this row tests decodeFourBitDib itself,
    // mask included.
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
    // The pixmap's image may be premultiplied, so both sides are converted to one format first.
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
    // Comparing sets fails on a fourth colour as well as on one of the three missing.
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

// Expected sizes are whole multiples of 32. The request for 100 gives 100 / 32 = 3 and so an image
// of 96.
void TestPictures::iconEnlargements_data()
{
    QTest::addColumn<QImage>("image");
    QTest::addColumn<int>("size");
    QImageReader ico(icoPath, "ICO");
    for (int i = 1; i <= 3; ++i) {
        // Image 0 is the design, so 1 to 3 are the enlargements, with expected sides 32 << i: 64,
        // 128 and 256. A failure here leaves the later rows unadded.
        QVERIFY(ico.jumpToImage(i));
        const QImage image = ico.read();
        QTest::addRow("ico %d", image.width()) << image << (32 << i);
    }
    for (int size : {64, 128})
        QTest::addRow("png %d", size) << QImage(QStringLiteral(":/pictures/" TONEWICK_APP_ID "-%1.png").arg(size),
                                                "PNG")
                                      << size;
    for (int size : {64, 128, 256})
        QTest::addRow("program's icon %d", size)
            << tonewick::pictures::instrumentIcon().pixmap(size, size).toImage() << size;
    // Between two multiples, the smaller one: never larger than asked, and sharp.
    QTest::addRow("program's icon asked for 100")
        << tonewick::pictures::instrumentIcon().pixmap(100, 100).toImage() << 96;
}

void TestPictures::iconEnlargements()
{
    // Each pixel of the design repeated whole, nothing smoothed.
    QFETCH(QImage, image);
    QFETCH(int, size);
    const QImage design = readIco().convertToFormat(QImage::Format_ARGB32);
    QCOMPARE(image.size(), QSize(size, size));
    // At a whole multiple, fast scaling only repeats pixels, which gives a reference made without
    // the engine's own loop.
    const QImage expected = design.scaled(size, size, Qt::IgnoreAspectRatio, Qt::FastTransformation);
    const QString diff = firstDifference(image.convertToFormat(QImage::Format_ARGB32), expected);
    QVERIFY2(diff.isEmpty(), qPrintable(diff));
}

void TestPictures::iconSizesOffered()
{
    // Qt gives a window manager the window icon in every size the icon offers,
    // at each start; the larger enlargements are made only when asked for.
    const QList<QSize> sizes{{32, 32}, {64, 64}};
    QCOMPARE(tonewick::pictures::instrumentIcon().availableSizes(), sizes);
}

// The tests make pixmaps, which need a GUI application object; this main creates one before any
// slot runs. The moc output is included below because the Q_OBJECT class is defined in a source
// file.
QTEST_MAIN(TestPictures)
#include "test_pictures.moc"
