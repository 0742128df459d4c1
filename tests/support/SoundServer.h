#pragma once

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTest>
#include <QtGlobal>

#include <csignal>
#include <cstdio>
#include <sys/types.h>

namespace tonewick::testing {

// How late a play may return after its sound's end. The pause after a play
// counts from its return: late by more than a tenth of the 2 s pause is
// where a listener would start to hear it (the end-to-end tests' gap,
// PlayChecks.h). A loaded machine has made it 155 ms.
constexpr double kPlayEndsLateMostMs = 200;

// For a test run with tonewick_use_sound_server(): empty when the private
// sound server is up, else the reason it is not, for a plain skip message.
inline QString soundServerUnavailable()
{
    const QString dir = qEnvironmentVariable("TONEWICK_SOUND_SERVER_DIR");
    if (dir.isEmpty())
        return QStringLiteral("not run under the sound-server fixture (tonewick_use_sound_server)");
    QFile status(dir + QStringLiteral("/status"));
    if (!status.open(QIODevice::ReadOnly))
        return QStringLiteral("the sound-server fixture did not run");
    const QString text = QString::fromUtf8(status.readAll()).trimmed();
    return text == QLatin1String("ready") ? QString() : text;
}

// "pulseaudio" or "pipewire": the private server that runs.
inline QString soundServerKind()
{
    QFile kind(qEnvironmentVariable("TONEWICK_SOUND_SERVER_DIR") + QStringLiteral("/kind"));
    return kind.open(QIODevice::ReadOnly) ? QString::fromUtf8(kind.readAll()).trimmed() : QString();
}

// Suspends or resumes the private server's null sink: a sink that stops
// taking samples. PipeWire wakes a suspended sink for any stream, so there
// the sink is paused instead; it stops a play under way, but PipeWire starts
// it again for the next stream.
inline bool suspendSink(bool suspend)
{
    if (soundServerKind() == QLatin1String("pipewire"))
        return QProcess::execute(QStringLiteral("pw-cli"),
                                 {QStringLiteral("send-command"), QStringLiteral("nul"),
                                  suspend ? QStringLiteral("Pause") : QStringLiteral("Start"), QStringLiteral("{}")})
            == 0;
    return QProcess::execute(QStringLiteral("pactl"),
                             {QStringLiteral("suspend-sink"), QStringLiteral("nul"),
                              suspend ? QStringLiteral("1") : QStringLiteral("0")})
        == 0;
}

// The private server's streams, by their indexes, which it never gives twice.
inline QStringList soundStreams()
{
    QProcess pactl;
    pactl.start(QStringLiteral("pactl"),
                {QStringLiteral("list"), QStringLiteral("short"), QStringLiteral("sink-inputs")});
    if (!pactl.waitForFinished())
        return {};
    QStringList indexes;
    for (const QByteArray& line : pactl.readAllStandardOutput().split('\n'))
        if (!line.isEmpty())
            indexes << QString::fromUtf8(line.split('\t').first());
    return indexes;
}

// Whether the null sink is playing a stream now.
inline bool sinkRunning()
{
    QProcess pactl;
    pactl.start(QStringLiteral("pactl"), {QStringLiteral("list"), QStringLiteral("short"), QStringLiteral("sinks")});
    if (!pactl.waitForFinished())
        return false;
    for (const QByteArray& line : pactl.readAllStandardOutput().split('\n'))
        if (line.startsWith("nul\t") || line.contains("\tnul\t"))
            return line.trimmed().endsWith("RUNNING");
    return false;
}

// Waits until the server plays a stream that was not among `before`: a play
// under way, its samples taken. False if none comes within the time given.
inline bool waitForNewStream(const QStringList& before, int timeoutMs = 10000)
{
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < timeoutMs) {
        for (const QString& index : soundStreams())
            if (!before.contains(index) && sinkRunning())
                return true;
        QTest::qSleep(2);
    }
    return false;
}

// Stops or continues the private server's process (SIGSTOP, SIGCONT): a
// server that still accepts connections and then never answers.
inline bool stopServer(bool stop)
{
    QFile file(qEnvironmentVariable("TONEWICK_SOUND_SERVER_DIR") + QStringLiteral("/server-pid"));
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const pid_t pid = file.readAll().trimmed().toInt();
    return pid > 0 && ::kill(pid, stop ? SIGSTOP : SIGCONT) == 0;
}

// Milliseconds that player.play(path) took, by a monotonic clock.
template <class Player> double timedPlay(Player& player, const QString& path)
{
    QElapsedTimer clock;
    clock.start();
    player.play(QFile::encodeName(path).toStdString());
    return clock.nsecsElapsed() / 1e6;
}

// main() of a QTest class that needs the private server: skipped (exit code
// 77) when the server is not up.
template <class Test> int execWithSoundServer(int argc, char** argv)
{
    if (const QString why = soundServerUnavailable(); !why.isEmpty()) {
        std::printf("Skipped: %s\n", qPrintable(why));
        return 77;
    }
    Test test;
    return QTest::qExec(&test, argc, argv);
}

} // namespace tonewick::testing
