#pragma once

#include <QFont>
#include <QRectF>
#include <QString>

class QWidget;

namespace tonewick {

// A line of text as a widget lays it out: what it says, the box it is placed
// in (the widget's own pixels) and how it sits there.
struct TextRoom {
    QString text;
    QRectF room;
    int alignment = Qt::AlignCenter;
    // Inside a frame (a push button's): the ink keeps clear of the room's
    // edges. Otherwise it may reach the widget's last device pixel.
    bool framed = false;
};

// Where a push button, a check box or a label places its text; an empty text
// for any other widget. Push buttons keep 2 pixels (at 96 dpi) inside their
// contents, clear of the frame.
TextRoom captionRoom(const QWidget* control);

// Whether the text shows whole in the widget with the font: every glyph's ink
// drawn, on the screen's device pixels, and within the room.
bool textFits(const QWidget* widget, const QFont& font, const TextRoom& text);

// The font that shows the text whole: `natural` where it fits, else the same
// face half a point smaller at a time, so that half a point more would cut
// it. A font sized in pixels steps in points all the same.
QFont wholeFont(const QWidget* widget, const QFont& natural, const TextRoom& text);

// Tells how a widget's text changed size, from `before` to `now`: smaller
// than `natural`, or back at it. Only a change is told, through the logging
// category org.tonewick.captions, which is off unless QT_LOGGING_RULES turns
// it on ("org.tonewick.captions.debug=true").
void tellFit(const QWidget* widget, const QString& text, const QFont& natural, const QFont& before, const QFont& now);

// Every captioned control of the window in the control table, with its text
// whole: each takes the font it would have of itself (the labels
// `labelFont`, the others the window's), made smaller only where it must be.
// A caption that fits again gets its full size back.
void keepCaptionsWhole(QWidget& window, const QFont& labelFont);

} // namespace tonewick
