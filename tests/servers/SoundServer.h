#pragma once

#include <QFile>
#include <QString>
#include <QtGlobal>

namespace tonewick::testing {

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

} // namespace tonewick::testing
