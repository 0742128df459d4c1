#include "Pictures.h"

#include "Bytes.h"
#include "WholePixels.h"

#include <QFile>
#include <QImage>

namespace tonewick::pictures {

namespace {

// Both pictures are 4-bit Windows DIBs: the diagram in a BMP file, the icon
// in an ICO. Decoding them here keeps QImageReader out of start-up; it loads
// every image-format plugin installed to find one for a file.

using bytes::readLe;
namespace layout = tonewick::layout;

// An uncompressed 4-bit DIB (BITMAPINFOHEADER, palette, bottom-up rows) at
// `at`. With andMask, the rows are followed by the ICO's 1-bit transparency
// mask and the header's height counts both. Null on anything else.
QImage decodeFourBitDib(const QByteArray& b, qsizetype at, bool andMask)
{
    if (at < 0 || at + 40 > b.size() || readLe(b, at, 4) != 40 || readLe(b, at + 14, 2) != 4
        || readLe(b, at + 16, 4) != 0)
        return {};
    const int width = int(readLe(b, at + 4, 4));
    const int height = int(readLe(b, at + 8, 4)) / (andMask ? 2 : 1);
    const int colours = readLe(b, at + 32, 4) ? int(readLe(b, at + 32, 4)) : 16;
    const int stride = (width * 4 + 31) / 32 * 4;
    const int maskStride = (width + 31) / 32 * 4;
    const qsizetype pixels = at + 40 + 4 * colours;
    if (width <= 0 || width > 256 || height <= 0 || height > 256 || colours > 16
        || pixels + qsizetype(stride + (andMask ? maskStride : 0)) * height > b.size())
        return {};

    QList<QRgb> palette;
    for (int i = 0; i < colours; ++i)
        palette.append(qRgb(quint8(b.at(pixels - 4 * colours + 4 * i + 2)),
                            quint8(b.at(pixels - 4 * colours + 4 * i + 1)),
                            quint8(b.at(pixels - 4 * colours + 4 * i))));
    QImage image(width, height, QImage::Format_ARGB32);
    const qsizetype mask = pixels + qsizetype(stride) * height;
    for (int y = 0; y < height; ++y) {
        const int row = height - 1 - y;
        const auto* in = reinterpret_cast<const quint8*>(b.constData() + pixels + qsizetype(stride) * row);
        const auto* clear = reinterpret_cast<const quint8*>(b.constData() + mask + qsizetype(maskStride) * row);
        auto* out = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            const int index = x % 2 ? in[x / 2] & 0x0F : in[x / 2] >> 4;
            out[x] = andMask && (clear[x / 8] >> (7 - x % 8) & 1) ? qRgba(0, 0, 0, 0)
                : index < colours                                 ? palette[index]
                                                                  : qRgb(0, 0, 0);
        }
    }
    return image;
}

QByteArray resource(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

QPixmap fingerBoard(qreal devicePixelRatio)
{
    const QByteArray bmp = resource(QStringLiteral(":/pictures/fingerboard.bmp"));
    if (bmp.size() < 14 || !bmp.startsWith("BM"))
        return {};
    const QImage board = decodeFourBitDib(bmp, 14, false);
    const int dpi = qRound(devicePixelRatio * layout::kBaseDpi);
    if (board.isNull() || dpi == layout::kBaseDpi)
        return QPixmap::fromImage(board);

    // Format_ARGB32 and RGB32 rows are whole 32-bit pixels with no padding.
    QImage big(layout::scaled(board.width(), dpi), layout::scaled(board.height(), dpi), QImage::Format_RGB32);
    enlargeLinePicture({reinterpret_cast<const quint32*>(board.constBits()), size_t(board.sizeInBytes() / 4)},
                       board.width(), board.height(), dpi,
                       {reinterpret_cast<quint32*>(big.bits()), size_t(big.sizeInBytes() / 4)});
    QPixmap pixmap = QPixmap::fromImage(big);
    pixmap.setDevicePixelRatio(devicePixelRatio);
    return pixmap;
}

QIcon instrumentIcon()
{
    // Each image's directory entry says where it lies.
    const QByteArray ico = resource(QStringLiteral(":/pictures/tonewick.ico"));
    if (ico.size() < 22 || readLe(ico, 0, 4) != 0x00010000)
        return {};
    QIcon icon;
    const int count = int(readLe(ico, 4, 2));
    for (int i = 0; i < count && 6 + 16 * (i + 1) <= ico.size(); ++i) {
        const QImage image = decodeFourBitDib(ico, readLe(ico, 6 + 16 * i + 12, 4), true);
        if (!image.isNull())
            icon.addPixmap(QPixmap::fromImage(image));
    }
    return icon;
}

} // namespace tonewick::pictures
