#pragma once

// What the end-to-end tests know of the window, what they hold the
// program's plays to, and the checks they share, for a test class with a
// Recorder.

#include "ControlTable.h"
#include "Product.h"
#include "Recording.h"
#include "ToneFiles.h"

#include <QPoint>
#include <QRect>
#include <QString>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <vector>

namespace e2e {

inline const QString kCaption = QStringLiteral(TONEWICK_PRODUCT_NAME);
using tonewick::testing::kToneFiles;

// Client-area places of the controls the tests touch, from the control table.
inline QRect placeOf(const tonewick::layout::Control& c)
{
    return {c.left, c.top, c.width, c.height};
}
inline QPoint stringButton(int index)
{
    return placeOf(*tonewick::layout::stringButtons[size_t(index)]).center();
}
inline const QPoint kStop = placeOf(tonewick::layout::cmdStop).center();
// On the box itself, at the left end of the control.
inline const QPoint kRepeatBox = placeOf(tonewick::layout::chkRepeat).topLeft() + QPoint(6, 8);
// On the diagram's blank top-right corner: no control, no hover.
inline const QPoint kAside = placeOf(tonewick::layout::imgFingerBoard).topRight() + QPoint(-4, 4);
// The dots stand in one column; the centre 5 x 5 pixels of each are inside
// the circle whatever the drawing's rounding.
inline const QRect kDotColumn = placeOf(tonewick::layout::maru[0]).united(placeOf(tonewick::layout::maru[3]));
inline QRect dotPlace(int i)
{
    return placeOf(tonewick::layout::maru[size_t(i)]);
}
inline QPoint dotCentreInColumn(int i)
{
    return dotPlace(i).center() - kDotColumn.topLeft();
}
inline const QRect kDiagram = placeOf(tonewick::layout::imgFingerBoard);

// A play must start within this of the click or key that asked for it; the
// recording's clock is known to a few tens of ms, so a little negative is
// allowed as well.
constexpr double kAtOnceMs = 150;
constexpr double kClockSlackMs = 30;
// The pause between plays: never short of 2 s, and late by no more than a
// tenth of it, about the least change of a pause of a second or two that a
// listener hears (a loaded machine has made it 2110 ms, which nobody hears).
constexpr double kGapMinMs = 1990, kGapMaxMs = 2200;
constexpr double kDotChangeMs = 300;   // a dot changes this soon after the event loop is free
constexpr double kWatchAfterMs = 2500; // silence watched for after the last expected play

// The tones found, their times from the wall time `originMs`.
QString describe(const std::vector<Tone>& tones, const Recorder& rec, double originMs);
// The string of each tone, -1 where no fixture pitch is near.
std::vector<int> stringsOf(const std::vector<Tone>& tones);

// The string of each play. The sound system may break one tone in two with
// a gap of a few ms; such pieces are one play. A longer gap, or pieces
// longer together than the tone (it started again from its attack), are two;
// so is one tone as long as two, a play that followed another with no gap.
inline std::vector<int> playedStrings(const std::vector<Tone>& tones, double toneMs = kToneMs)
{
    constexpr double kSplitGapMs = 50, kLengthSlackMs = 20;
    std::vector<int> strings;
    const std::vector<int> of = stringsOf(tones);
    double playMs = 0; // of the play so far
    for (size_t i = 0; i < tones.size(); ++i) {
        if (i > 0 && of[i] == of[i - 1] && tones[i].startMs() - tones[i - 1].endMs() < kSplitGapMs
            && playMs + tones[i].lengthMs() <= toneMs + kLengthSlackMs) {
            playMs += tones[i].lengthMs();
            continue;
        }
        strings.insert(strings.end(), std::max<size_t>(1, size_t(std::lround(tones[i].lengthMs() / toneMs))), of[i]);
        playMs = tones[i].lengthMs();
    }
    return strings;
}

} // namespace e2e

// The recorded tones are of these strings, in this order.
#define COMPARE_TONES(rec, originMs, tones, ...)                                                                       \
    do {                                                                                                               \
        const std::vector<int> want_{__VA_ARGS__};                                                                     \
        QVERIFY2(e2e::stringsOf(tones) == want_,                                                                       \
                 qPrintable("recorded: " + e2e::describe((tones), (rec), (originMs))));                                \
    } while (0)
// The play began at once after it was asked for at the wall time `askedMs`.
#define VERIFY_AT_ONCE(rec, tone, askedMs)                                                                             \
    do {                                                                                                               \
        const double delay_ = (rec).wallMs((tone).start) - (askedMs);                                                  \
        qInfo().noquote() << QStringLiteral("play started %1 ms after it was asked for").arg(delay_, 0, 'f', 1);       \
        QVERIFY2(delay_ >= -e2e::kClockSlackMs && delay_ <= e2e::kAtOnceMs,                                            \
                 qPrintable(QStringLiteral("the play started %1 ms after it was asked for").arg(delay_)));             \
    } while (0)
