/*
 * Registers a sink that passes each sound note on to Qt's debug logging.
 */
#include "SoundLog.h"

#include "LogCategories.h"
#include "SoundDiagnostics.h"

namespace {

void toCategory(const std::string& note)
{
    qCDebug(tonewick::lcSound, "%s", note.c_str());
}

} // namespace

void tonewick::logSoundThroughQt()
{
    setSoundDiagnosticSink(toCategory);
}
