#include "Pictures.h"

#include <QImage>
#include <QImageReader>

namespace tonewick::pictures {

QPixmap fingerBoard()
{
    return QPixmap(QStringLiteral(":/pictures/fingerboard.bmp"), "BMP");
}

QIcon instrumentIcon()
{
    // The ICO is the icon's source; the PNG holds the same pixels and stands
    // in where Qt's ico plugin is not installed.
    QImage image = QImageReader(QStringLiteral(":/pictures/tonewick.ico"), "ICO").read();
    if (image.isNull())
        image = QImage(QStringLiteral(":/pictures/org.tonewick.Tonewick.png"), "PNG");
    return QIcon(QPixmap::fromImage(image));
}

} // namespace tonewick::pictures
