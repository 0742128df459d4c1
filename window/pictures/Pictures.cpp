#include "Pictures.h"

namespace tonewick::pictures {

QPixmap fingerBoard()
{
    return QPixmap(QStringLiteral(":/pictures/fingerboard.bmp"), "BMP");
}

QIcon instrumentIcon()
{
    // The PNG holds the ICO's pixels. Qt reads PNG itself, whereas an ICO
    // would load every image-format plugin at start-up.
    return QIcon(QPixmap(QStringLiteral(":/pictures/org.tonewick.Tonewick.png"), "PNG"));
}

} // namespace tonewick::pictures
