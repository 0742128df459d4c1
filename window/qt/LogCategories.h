#pragma once

#include <QLoggingCategory>

// Every logging category of the program, so that each name is written once and
// the README's troubleshooting table can list them from one place. All are off
// below warnings unless QT_LOGGING_RULES turns them on, e.g.
// QT_LOGGING_RULES='org.tonewick.captions.debug=true'.
namespace tonewick {

// A caption drawn smaller than its size so as to show whole, and back.
Q_DECLARE_LOGGING_CATEGORY(lcCaptions)
// Whose title bar the window gets on Wayland, and why.
Q_DECLARE_LOGGING_CATEGORY(lcTitleBar)
// The sound modules loaded, and each trouble with a device.
Q_DECLARE_LOGGING_CATEGORY(lcSound)
// What the Listen window hears and makes of it.
Q_DECLARE_LOGGING_CATEGORY(lcListening)

} // namespace tonewick
