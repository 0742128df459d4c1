/*
 * Sorts the arguments before any Qt application exists and answers the ones that end the program
 * at once. It copies the words it owns into a list of its own, has QCommandLineParser judge that
 * list, and turns the outcome into a CommandLine. argv is only read, so Qt's options are still
 * there when the application is built from it later. Help, version and error text are printed
 * here, which leaves the caller just the status to return.
 */
#include "CommandLine.h"

#include "Product.h"

#include <QCommandLineParser>
#include <QCoreApplication>

#include <cstdio>

namespace tonewick {

namespace {

const char kUsage[] = "Usage: tonewick [--listen] [--help] [--version]";

// Single-dash words such as -style fail this test and never reach the parser, nor does a value
// like "fusion" after them. --bogus passes, which is how it comes to be refused.
bool ours(const QString& arg)
{
    return arg.startsWith(QLatin1String("--")) || arg == QLatin1String("-h") || arg == QLatin1String("-v");
}

} // namespace

CommandLine readCommandLine(int argc, char** argv)
{
    // No application object yet: one made and gone here would run Qt's
    // teardown before the window's application exists.
    QCoreApplication::setApplicationName(QStringLiteral("tonewick"));
    QCoreApplication::setApplicationVersion(QStringLiteral(TONEWICK_VERSION));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(TONEWICK_PRODUCT_NAME
                                                    ": plays each string's reference tone, and listens to the "
                                                    "string in a second window."));
    const QCommandLineOption listen(QStringLiteral("listen"),
                                    QStringLiteral("Open the Listen window beside the tuning window."));
    parser.addOption(listen);
    const QCommandLineOption help = parser.addHelpOption();
    const QCommandLineOption version = parser.addVersionOption();

    QStringList args{QStringLiteral("tonewick")};
    for (int i = 1; i < argc; ++i) {
        const QString arg = QString::fromLocal8Bit(argv[i]);
        if (arg == QLatin1String("--"))
            break;
        // Qt's help option takes -? on Windows only: here it is -h.
        if (arg == QLatin1String("-?"))
            args << QStringLiteral("-h");
        else if (ours(arg))
            args << arg;
    }

    CommandLine line;
    // parse() only reports a failure, where process() would print and exit by itself.
    if (!parser.parse(args)) {
        std::fprintf(stderr, "tonewick: %s %s\n", qPrintable(parser.errorText()), kUsage);
        line.exitStatus = 2;
        return line;
    }
    // addHelpOption also brings in --help-all, which ours() lets through. Help wins when --version
    // is given too.
    if (parser.isSet(help) || parser.isSet(QStringLiteral("help-all"))) {
        // Without an application object the parser cannot name the program.
        std::fputs(qPrintable(parser.helpText().replace(QLatin1String("<executable_name>"), QLatin1String("tonewick"))),
                   stdout);
        line.exitStatus = 0;
    } else if (parser.isSet(version)) {
        std::printf("tonewick %s\n", TONEWICK_VERSION);
        line.exitStatus = 0;
    }
    line.listen = parser.isSet(listen);
    return line;
}

} // namespace tonewick
