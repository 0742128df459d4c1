#pragma once

// A program run to its end, its output kept, for the package tests.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>

#include "Product.h"

namespace packaging {

struct Run {
    int exitCode = -1;
    QByteArray out;
};

inline Run run(const QString& program, const QStringList& args, int timeoutMs = 120000)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, args);
    if (!p.waitForFinished(timeoutMs)) {
        p.kill();
        p.waitForFinished();
        return {-1, "timed out: " + p.readAll()};
    }
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, p.readAll()};
}

inline QByteArray contents(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The one package of this version that scripts/package deb left in folder,
// or an empty string.
inline QString builtPackage(const QString& folder)
{
    const QStringList debs = QDir(folder).entryList({"tonewick_" TONEWICK_VERSION "_*.deb"}, QDir::Files);
    return debs.size() == 1 ? folder + "/" + debs.first() : QString();
}

} // namespace packaging
