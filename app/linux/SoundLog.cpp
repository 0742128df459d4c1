#include "SoundLog.h"

#include "SoundDiagnostics.h"

#include <QLoggingCategory>

namespace {

// Notes for whoever looks into the sound, not for every run: debug, off
// unless asked for.
Q_LOGGING_CATEGORY(lcSound, "org.tonewick.sound", QtWarningMsg)

void toCategory(const std::string& note)
{
    qCDebug(lcSound, "%s", note.c_str());
}

} // namespace

void tonewick::logSoundThroughQt()
{
    setSoundDiagnosticSink(toCategory);
}
