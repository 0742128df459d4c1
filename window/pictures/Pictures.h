#pragma once

#include <QIcon>
#include <QPixmap>

namespace tonewick::pictures {

// The fingerboard diagram that stands beside the dots, at its natural size;
// on a screen of another device pixel ratio, drawn for that screen's pixels:
// lines of one whole-pixel width, only its own two colours.
QPixmap fingerBoard(qreal devicePixelRatio = 1);
// The instrument icon of the window and of the program: the icon file's
// design, enlarged by whole pixels to the size asked for.
QIcon instrumentIcon();

} // namespace tonewick::pictures
