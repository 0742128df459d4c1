#pragma once

#include <QIcon>
#include <QPixmap>

namespace tonewick::pictures {

// The fingerboard diagram that stands beside the dots, at its natural size.
QPixmap fingerBoard();
// The instrument icon of the window and of the program.
QIcon instrumentIcon();

} // namespace tonewick::pictures
