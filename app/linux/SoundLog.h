#pragma once

namespace tonewick {

// Sends the sound facility's notes to the logging category
// org.tonewick.sound, at debug level: QT_LOGGING_RULES=org.tonewick.sound.debug=true
// shows them.
void logSoundThroughQt();

} // namespace tonewick
