#include "LogCategories.h"

// Notes for whoever looks into a fault, not for every run: debug, off unless
// asked for.
namespace tonewick {

Q_LOGGING_CATEGORY(lcCaptions, "org.tonewick.captions", QtWarningMsg)
Q_LOGGING_CATEGORY(lcTitleBar, "org.tonewick.titlebar", QtWarningMsg)
Q_LOGGING_CATEGORY(lcSound, "org.tonewick.sound", QtWarningMsg)
Q_LOGGING_CATEGORY(lcListening, "org.tonewick.listening", QtWarningMsg)

} // namespace tonewick
