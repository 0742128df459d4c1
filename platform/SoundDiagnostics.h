#pragma once

#include <string>

namespace tonewick {

// What the sound facility notes for whoever looks into it, such as where a
// sound library came from and what loading it cost. It stays free of any
// toolkit; the program passes the notes on to its logging. Until a sink is
// set they go nowhere. Set it before the first play.
using SoundDiagnosticSink = void (*)(const std::string& note);
void setSoundDiagnosticSink(SoundDiagnosticSink sink);

// Hands one note to the sink, from any thread.
void noteSound(const std::string& note);

} // namespace tonewick
