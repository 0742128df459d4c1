#pragma once

// Which files a running process holds open, from /proc: how a test tells that
// a play into ALSA's file plugin is over, which closes its output at the end.

#include <QDir>
#include <QFile>
#include <QString>

namespace tonewick::testing {

// The descriptor number under which process pid has path open, or -1.
inline int openDescriptor(qint64 pid, const QString& path)
{
    const QString fds = QStringLiteral("/proc/%1/fd").arg(pid);
    for (const QString& fd : QDir(fds).entryList(QDir::Files | QDir::System)) {
        if (QFile::symLinkTarget(fds + '/' + fd) == path)
            return fd.toInt();
    }
    return -1;
}

// The plugin makes its file when the play opens the device, and closes it
// when the play lets the device go: the file there and no longer open is a
// play that is over.
inline bool playedAndClosed(qint64 pid, const QString& path)
{
    return QFile::exists(path) && openDescriptor(pid, path) < 0;
}

} // namespace tonewick::testing
