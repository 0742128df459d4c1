#include "Recording.h"

#include "Bytes.h"
#include "PlayChecks.h"

#include <QFile>
#include <QStringList>
#include <QTest>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <numbers>
#include <sys/stat.h>
#include <unistd.h>

namespace e2e {

namespace {

constexpr int kAmplitude = 16000;
// The null sink is digital silence between plays, so any level well under the
// tones' would do; this one trims under a millisecond off each fade.
constexpr int kThreshold = 3000;
// Quieter stretches shorter than this belong to the tone around them.
constexpr int kHoleSamples = kRate * 20 / 1000;

// Offset and size of the sample data of a WAV header held in `b`; size is -1
// when the header does not say (a file still being written).
bool findData(const QByteArray& b, int64_t* offset, int64_t* size)
{
    if (!tonewick::bytes::isRiffWave(b.constData(), b.size()))
        return false;
    int64_t pos = 12;
    while (pos + 8 <= b.size()) {
        const QByteArray id = b.mid(pos, 4);
        const uint32_t len = tonewick::bytes::readLe(b.constData() + pos + 4, 4);
        if (id == "fmt ") {
            // Mono 16-bit integer PCM at our rate, as parecord was asked for.
            if (len < 16 || pos + 24 > b.size() || tonewick::bytes::readLe(b.constData() + pos + 10, 2) != 1
                || tonewick::bytes::readLe(b.constData() + pos + 12, 4) != kRate
                || tonewick::bytes::readLe(b.constData() + pos + 22, 2) != 16)
                return false;
        }
        if (id == "data") {
            *offset = pos + 8;
            *size = (len == 0 || len == 0xffffffffu) ? -1 : int64_t(len);
            return true;
        }
        pos += tonewick::bytes::chunkHeaderBytes + tonewick::bytes::padded(len);
    }
    return false;
}

struct RawTone {
    int64_t start, end;
    double hz;
};

// Pitch by the time between the first and the last rising zero crossing,
// leaving out the fades.
double pitchOf(const std::vector<int16_t>& s, int64_t start, int64_t end)
{
    const int64_t inset = kRate * 5 / 1000;
    int64_t first = -1, last = -1, count = 0;
    for (int64_t i = start + inset + 1; i < end - inset; ++i) {
        if (s[i - 1] < 0 && s[i] >= 0) {
            if (first < 0)
                first = i;
            last = i;
            ++count;
        }
    }
    if (count < 2)
        return 0;
    return (count - 1) * double(kRate) / double(last - first);
}

std::vector<RawTone> rawTones(const std::vector<int16_t>& s, bool unfinishedToo, int64_t from = 0)
{
    std::vector<RawTone> out;
    int64_t start = -1, lastLoud = -1;
    const int64_t n = int64_t(s.size());
    for (int64_t i = from; i < n; ++i) {
        if (std::abs(int(s[i])) <= kThreshold)
            continue;
        if (start >= 0 && i - lastLoud > kHoleSamples) {
            out.push_back({start, lastLoud + 1, 0});
            start = -1;
        }
        if (start < 0)
            start = i;
        lastLoud = i;
    }
    if (start >= 0 && (unfinishedToo || n - lastLoud > kHoleSamples))
        out.push_back({start, lastLoud + 1, 0});
    for (RawTone& t : out)
        t.hz = pitchOf(s, t.start, t.end);
    return out;
}

// Where the fixture tone of each string first and last passes the threshold.
struct Fade {
    int64_t lead, tail;
};
const std::array<Fade, 4>& fixtureFades()
{
    static const std::array<Fade, 4> fades = [] {
        std::array<Fade, 4> f{};
        for (int i = 0; i < 4; ++i) {
            const std::vector<int16_t> tone = fixtureTone(kPitchHz[i], kToneMs);
            const std::vector<RawTone> r = rawTones(tone, true);
            f[i] = r.size() == 1 ? Fade{r[0].start, int64_t(tone.size()) - r[0].end} : Fade{0, 0};
        }
        return f;
    }();
    return fades;
}

} // namespace

double nowMs()
{
    using namespace std::chrono;
    return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}

std::vector<int16_t> fixtureTone(double hz, int ms)
{
    const int n = kRate * ms / 1000;
    const int fade = kRate * 5 / 1000;
    std::vector<int16_t> s(n);
    for (int i = 0; i < n; ++i) {
        const double gain = std::min({1.0, double(i) / fade, double(n - 1 - i) / fade});
        s[i] = int16_t(std::lround(kAmplitude * gain * std::sin(2 * std::numbers::pi * hz * i / kRate)));
    }
    return s;
}

bool writeWav(const QString& path, const std::vector<int16_t>& samples)
{
    const uint32_t bytes = uint32_t(samples.size() * 2);
    const auto header = tonewick::bytes::pcmWaveHeader(kRate, 1, 16, bytes);
    QByteArray b(reinterpret_cast<const char*>(header.data()), header.size());
    for (int16_t v : samples)
        tonewick::bytes::appendLe(b, uint16_t(v), 2);
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(b) == b.size();
}

std::vector<Tone> tonesIn(const std::vector<int16_t>& samples, bool unfinishedToo, int64_t from)
{
    std::vector<Tone> out;
    for (const RawTone& r : rawTones(samples, unfinishedToo, from)) {
        int string = -1;
        for (int i = 0; i < 4; ++i)
            if (std::abs(r.hz - kPitchHz[i]) < 60)
                string = i;
        const Fade fade = string >= 0 ? fixtureFades()[string] : Fade{0, 0};
        out.push_back({std::max<int64_t>(0, r.start - fade.lead), r.end + fade.tail, r.hz, string});
    }
    return out;
}

Recorder::~Recorder()
{
    if (running()) {
        m_proc.kill();
        m_proc.waitForFinished(2000);
    }
    if (m_fd >= 0)
        ::close(m_fd);
}

bool Recorder::start(const QString& wavPath, QString* error)
{
    m_path = wavPath;
    QFile::remove(wavPath);
    m_proc.setProcessChannelMode(QProcess::MergedChannels);
    m_proc.start(QStringLiteral("parecord"),
                 {"-d", "nul.monitor", "--rate=48000", "--channels=1", "--format=s16le", "--file-format=wav",
                  "--latency-msec=20", wavPath});
    if (!m_proc.waitForStarted(5000)) {
        *error = "parecord did not start: " + m_proc.errorString();
        return false;
    }
    // Recording is under way once samples arrive; then a short stretch of
    // readings settles the clock offset before anything is played.
    const double deadline = nowMs() + 5000;
    while (m_samples.empty() && nowMs() < deadline && running()) {
        m_proc.waitForFinished(10);
        poll();
    }
    if (m_samples.empty()) {
        *error = "parecord recorded nothing: " + QString::fromLocal8Bit(m_proc.readAll());
        return false;
    }
    const double settle = nowMs() + 300;
    while (nowMs() < settle) {
        m_proc.waitForFinished(5);
        poll();
    }
    return true;
}

bool Recorder::readHeader()
{
    if (m_fd < 0) {
        m_fd = ::open(QFile::encodeName(m_path).constData(), O_RDONLY | O_CLOEXEC);
        if (m_fd < 0)
            return false;
    }
    QByteArray head(4096, 0);
    const ssize_t got = ::pread(m_fd, head.data(), head.size(), 0);
    if (got <= 0)
        return false;
    head.resize(got);
    int64_t offset = 0, size = 0;
    // Only once samples follow the header is the header known to be whole.
    if (!findData(head, &offset, &size) || got <= offset)
        return false;
    m_dataOffset = offset;
    return true;
}

void Recorder::readNew()
{
    struct stat st{};
    if (::fstat(m_fd, &st) != 0)
        return;
    const int64_t avail = (int64_t(st.st_size) - m_dataOffset - m_read) & ~int64_t(1);
    if (avail <= 0)
        return;
    std::vector<int16_t> buf(size_t(avail / 2));
    const ssize_t got = ::pread(m_fd, buf.data(), size_t(avail), m_dataOffset + m_read);
    if (got <= 0)
        return;
    buf.resize(size_t(got / 2));
    m_read += (got & ~ssize_t(1));
    m_samples.insert(m_samples.end(), buf.begin(), buf.end());
}

void Recorder::poll()
{
    if (m_dataOffset < 0 && !readHeader())
        return;
    readNew();
    // Every sample read so far was captured before this moment, so this moment
    // less the recorded length bounds the wall time of sample 0 from above.
    // The tightest bound over all readings is the one taken right after
    // parecord wrote a block, off by little more than its 20 ms latency.
    const double t = nowMs();
    if (!m_samples.empty())
        m_offsetMs = std::min(m_offsetMs, t - m_samples.size() * 1000.0 / kRate);
}

std::vector<Tone> Recorder::tones()
{
    if (m_stopped)
        return tonesIn(m_samples, true);
    const std::vector<Tone> fresh = tonesIn(m_samples, false, m_scannedTo);
    if (!fresh.empty()) {
        m_ended.insert(m_ended.end(), fresh.begin(), fresh.end());
        m_scannedTo = fresh.back().end;
    }
    return m_ended;
}

bool Recorder::stop(QString* error)
{
    if (running()) {
        poll();
        // SIGINT lets parecord flush and finish the header.
        ::kill(pid_t(m_proc.processId()), SIGINT);
        if (!m_proc.waitForFinished(5000)) {
            m_proc.kill();
            m_proc.waitForFinished(2000);
            *error = "parecord did not stop on SIGINT";
            return false;
        }
    }
    // Reread the finished file: its data chunk now has its true length.
    QFile f(m_path);
    if (!f.open(QIODevice::ReadOnly)) {
        *error = "no recording at " + m_path;
        return false;
    }
    const QByteArray all = f.readAll();
    int64_t offset = 0, size = 0;
    if (!findData(all, &offset, &size)) {
        *error = "the recording is not a mono 16-bit WAV at 48 kHz: " + m_path;
        return false;
    }
    if (offset != m_dataOffset && m_dataOffset >= 0) {
        *error = "the recording's header moved while it was written";
        return false;
    }
    if (size < 0 || offset + size > all.size())
        size = all.size() - offset;
    std::vector<int16_t> s(size_t(size / 2));
    std::memcpy(s.data(), all.constData() + offset, s.size() * 2);
    m_samples = std::move(s);
    m_stopped = true;
    return true;
}

void Recorder::idle(double untilMs, const std::function<void()>& look)
{
    do {
        poll();
        if (look)
            look();
        QTest::qWait(25);
    } while (nowMs() < untilMs);
}

std::vector<Tone> Recorder::waitForTones(size_t count, double untilMs, const std::function<void()>& look)
{
    std::vector<Tone> found;
    do {
        idle(0, look);
        found = tones();
    } while (found.size() < count && nowMs() < untilMs);
    return found;
}

QString describe(const std::vector<Tone>& tones, const Recorder& rec, double originMs)
{
    static const char* const strings[4] = {"A", "E", "C", "G"};
    QStringList parts;
    for (const Tone& t : tones)
        parts << QStringLiteral("%1 (%2 Hz) at %3 ms for %4 ms")
                     .arg(t.string >= 0 ? strings[t.string] : "?")
                     .arg(t.hz, 0, 'f', 0)
                     .arg(rec.wallMs(t.start) - originMs, 0, 'f', 0)
                     .arg(t.lengthMs(), 0, 'f', 1);
    return parts.isEmpty() ? QStringLiteral("no tones") : parts.join("; ");
}

std::vector<int> stringsOf(const std::vector<Tone>& tones)
{
    std::vector<int> strings;
    for (const Tone& t : tones)
        strings.push_back(t.string);
    return strings;
}

} // namespace e2e
