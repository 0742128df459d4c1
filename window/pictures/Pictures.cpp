#include "Pictures.h"

#include "Bytes.h"
#include "WholePixels.h"

#include <QIconEngine>
#include <QImage>
#include <QPainter>
#include <QResource>

#include <algorithm>
#include <array>
#include <utility>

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

    // An index past the file's own palette draws black.
    std::array<QRgb, 16> palette;
    palette.fill(qRgb(0, 0, 0));
    for (int i = 0; i < colours; ++i)
        palette[i] = qRgb(quint8(b.at(pixels - 4 * colours + 4 * i + 2)),
                          quint8(b.at(pixels - 4 * colours + 4 * i + 1)), quint8(b.at(pixels - 4 * colours + 4 * i)));
    // In the formats a pixmap keeps, so that none is converted on its way
    // there: a transparent pixel is 0 premultiplied as well.
    QImage image(width, height, andMask ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
    const qsizetype mask = pixels + qsizetype(stride) * height;
    for (int y = 0; y < height; ++y) {
        const int row = height - 1 - y;
        const auto* in = reinterpret_cast<const quint8*>(b.constData() + pixels + qsizetype(stride) * row);
        auto* out = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x)
            out[x] = palette[x % 2 ? in[x / 2] & 0x0F : in[x / 2] >> 4];
        if (!andMask)
            continue;
        const auto* clear = reinterpret_cast<const quint8*>(b.constData() + mask + qsizetype(maskStride) * row);
        for (int x = 0; x < width; ++x)
            if (clear[x / 8] >> (7 - x % 8) & 1)
                out[x] = 0;
    }
    return image;
}

// The icon as whole-pixel enlargements of its design, made when asked for.
// A window manager is offered the sizes it shows, the design and its double:
// Qt sends the window icon to the X server in every size offered, and the
// file's 128 and 256 pixel images held 17 times the pixels of these two,
// decoded, converted and sent at every start.
class EnlargingIconEngine : public QIconEngine {
public:
    explicit EnlargingIconEngine(QImage design) : design_(std::move(design)) {}

    QPixmap pixmap(const QSize& size, QIcon::Mode, QIcon::State) override
    {
        const int side = std::min(size.width(), size.height());
        if (side <= 0)
            return {};
        if (side < design_.width())
            return QPixmap::fromImage(design_.scaled(side, side, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
        // Never larger than asked, as QIcon promises: the largest whole multiple.
        const int n = side / design_.width();
        if (n == 1)
            return QPixmap::fromImage(design_);
        // Each pixel repeated n times across and down; QImage::scaled takes its
        // general path for this, at some ten times the cost.
        QImage big(design_.width() * n, design_.height() * n, design_.format());
        for (int y = 0; y < big.height(); ++y) {
            const auto* in = reinterpret_cast<const QRgb*>(design_.constScanLine(y / n));
            auto* out = reinterpret_cast<QRgb*>(big.scanLine(y));
            for (int x = 0; x < big.width(); ++x)
                out[x] = in[x / n];
        }
        return QPixmap::fromImage(std::move(big));
    }

    QSize actualSize(const QSize& size, QIcon::Mode, QIcon::State) override
    {
        const int side = std::min(size.width(), size.height());
        const int n = side < design_.width() ? side : side / design_.width() * design_.width();
        return {n, n};
    }

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override
    {
        const qreal ratio = painter->device() ? painter->device()->devicePixelRatio() : 1;
        painter->drawPixmap(rect, pixmap(rect.size() * ratio, mode, state));
    }

    QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override { return {design_.size(), design_.size() * 2}; }

    QIconEngine* clone() const override { return new EnlargingIconEngine(design_); }
    QString key() const override { return QStringLiteral("tonewick-enlarging"); }

private:
    QImage design_;
};

// A resource's bytes where the program holds them. The pictures are stored
// uncompressed (CMakeLists.txt), so that nothing is inflated or copied for the
// few hundred bytes the icon's design takes.
QByteArray resource(const QString& path)
{
    const QResource r(path);
    if (r.isValid() && r.compressionAlgorithm() == QResource::NoCompression)
        return QByteArray::fromRawData(reinterpret_cast<const char*>(r.data()), qsizetype(r.size()));
    return r.uncompressedData();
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
    // Each image's directory entry says where it lies; the first is the
    // design, the others are its enlargements.
    const QByteArray ico = resource(QStringLiteral(":/pictures/tonewick.ico"));
    if (ico.size() < 22 || readLe(ico, 0, 4) != 0x00010000 || readLe(ico, 4, 2) < 1)
        return {};
    QImage design = decodeFourBitDib(ico, readLe(ico, 6 + 12, 4), true);
    if (design.isNull())
        return {};
    return QIcon(new EnlargingIconEngine(std::move(design)));
}

} // namespace tonewick::pictures
