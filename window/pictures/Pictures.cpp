#include "Pictures.h"

namespace tonewick::pictures {

QPixmap fingerBoard()
{
    return {};
}

QIcon instrumentIcon()
{
    return {};
}

} // namespace tonewick::pictures
