#include "SoundLog.h"

#include "SoundDiagnostics.h"

#include <QLoggingCategory>

namespace {

Q_LOGGING_CATEGORY(lcSound, "org.tonewick.sound")

void toCategory(const std::string& note)
{
    qCDebug(lcSound, "%s", note.c_str());
}

} // namespace

void tonewick::logSoundThroughQt()
{
    setSoundDiagnosticSink(toCategory);
}
