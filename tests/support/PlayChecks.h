#pragma once

// What the end-to-end tests hold the program's plays to, and the checks they
// share, for a test class with a Recorder.

#include "Recording.h"

#include <QString>
#include <QTest>

#include <vector>

namespace e2e {

// A play must start within this of the click or key that asked for it; the
// recording's clock is known to a few tens of ms, so a little negative is
// allowed as well.
constexpr double kAtOnceMs = 150;
constexpr double kClockSlackMs = 30;
constexpr double kGapMinMs = 1990, kGapMaxMs = 2100;
constexpr double kDotChangeMs = 300;   // a dot changes this soon after the event loop is free
constexpr double kWatchAfterMs = 2500; // silence watched for after the last expected play

// The tones found, their times from the wall time `originMs`.
QString describe(const std::vector<Tone>& tones, const Recorder& rec, double originMs);
// The string of each tone, -1 where no fixture pitch is near.
std::vector<int> stringsOf(const std::vector<Tone>& tones);

} // namespace e2e

// The recorded tones are of these strings, in this order.
#define COMPARE_TONES(rec, originMs, tones, ...)                                                                   \
    do {                                                                                                           \
        const std::vector<int> want_{__VA_ARGS__};                                                                 \
        QVERIFY2(e2e::stringsOf(tones) == want_,                                                                   \
                 qPrintable("recorded: " + e2e::describe((tones), (rec), (originMs))));                            \
    } while (0)
// The play began at once after it was asked for at the wall time `askedMs`.
#define VERIFY_AT_ONCE(rec, tone, askedMs)                                                                         \
    do {                                                                                                           \
        const double delay_ = (rec).wallMs((tone).start) - (askedMs);                                              \
        qInfo().noquote() << QStringLiteral("play started %1 ms after it was asked for").arg(delay_, 0, 'f', 1);   \
        QVERIFY2(delay_ >= -e2e::kClockSlackMs && delay_ <= e2e::kAtOnceMs,                                        \
                 qPrintable(QStringLiteral("the play started %1 ms after it was asked for").arg(delay_)));         \
    } while (0)
