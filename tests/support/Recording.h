#pragma once

// What the program played: fixture tones written for it, the sink's monitor
// recorded while it runs, and the tones found in that recording.

#include <QProcess>
#include <QString>

#include <cstdint>
#include <functional>
#include <vector>

namespace e2e {

constexpr int kRate = 48000;

// One pitch a string, far enough apart that the nearest one is never in doubt.
constexpr double kPitchHz[4] = {500, 700, 900, 1100};
constexpr int kToneMs = 300;

// Milliseconds on the steady clock; every wall time in these tests is one.
double nowMs();

// A 16-bit mono sine with 5 ms fades; the same samples tonesIn() sees when played.
std::vector<int16_t> fixtureTone(double hz, int ms);
bool writeWav(const QString& path, const std::vector<int16_t>& samples);

struct Tone {
    int64_t start; // first sample of the played file
    int64_t end;   // one past its last sample
    double hz;
    int string; // by the nearest fixture pitch; -1 when none is near
    double startMs() const { return start * 1000.0 / kRate; }
    double endMs() const { return end * 1000.0 / kRate; }
    double lengthMs() const { return endMs() - startMs(); }
};

// The tones in a mono recording from sample `from` on. A tone still sounding
// at the end counts only when `unfinishedToo` is set. Bounds are widened by the
// fixture's own fade, so they stand for the file's bounds rather than where it
// first gets loud.
std::vector<Tone> tonesIn(const std::vector<int16_t>& samples, bool unfinishedToo, int64_t from = 0);

// parecord on the null sink's monitor, read while it grows.
class Recorder {
public:
    ~Recorder();
    bool start(const QString& wavPath, QString* error);
    // Reads what has arrived and refines the sample-to-wall-time offset.
    void poll();
    bool stop(QString* error);
    bool running() const { return m_proc.state() != QProcess::NotRunning; }

    const std::vector<int16_t>& samples() const { return m_samples; }
    // While recording: the tones that have ended so far. Once stopped: all
    // of them, one cut off by the end included.
    std::vector<Tone> tones();
    // Wall time at which a recorded sample was captured.
    double wallMs(int64_t sample) const { return m_offsetMs + sample * 1000.0 / kRate; }

    // Lets time pass until `untilMs`, reading what arrives; `look` runs at
    // every turn, about every 25 ms.
    void idle(double untilMs, const std::function<void()>& look = {});
    // Waits until `count` whole tones are recorded or `untilMs` passes.
    std::vector<Tone> waitForTones(size_t count, double untilMs, const std::function<void()>& look = {});

private:
    bool readHeader();
    void readNew();

    QProcess m_proc;
    QString m_path;
    int m_fd = -1;
    int64_t m_dataOffset = -1;
    int64_t m_read = 0; // bytes of sample data taken so far
    std::vector<int16_t> m_samples;
    bool m_stopped = false;
    // Tones followed by silence never change, so a live look scans only after them.
    std::vector<Tone> m_ended;
    int64_t m_scannedTo = 0;
    double m_offsetMs = 1e300;
};

} // namespace e2e
