/*
 * CommandLine bundles a QCommandLineParser with the help and version options and one positional
 * argument named after info.itemsName. Each function builds a fresh one from the same info, so
 * both accept the same options. answerHelpOrVersion works on the raw argv before any application
 * exists, printing and returning 0 for help or version. itemPaths runs once the application
 * exists, on its arguments, and turns the positional arguments into absolute paths.
 */
#include "Platform/Extension/ExtensionCommandLine.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFileInfo>
#include <QStringList>

#include <iostream>

namespace Extension {

namespace {

struct CommandLine {
    QCommandLineParser parser;
    // Members initialise in declaration order, so the parser exists before these options are added
    // to it.
    QCommandLineOption help = parser.addHelpOption();
    QCommandLineOption version = parser.addVersionOption();

    explicit CommandLine(const ExtensionInfo& info)
    {
        parser.setApplicationDescription(QString::fromStdString(info.description));
        const QString items = QString::fromStdString(info.itemsName);
        parser.addPositionalArgument(items, "The files and folders the file manager hands over.",
                                     "[" + items + "...]");
    }
};

} // namespace

std::optional<int> answerHelpOrVersion(int argc, char** argv, const ExtensionInfo& info)
{
    CommandLine commandLine(info);
    // Arguments are decoded from the local 8-bit encoding; the first is kept because the parser
    // treats it as the program name.
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    // Errors wait for the full parse, once Qt has taken its own options.
    commandLine.parser.parse(arguments);
    // parse, unlike process, reports an unknown option by its return value, which is ignored, so
    // only help and version are acted on here.
    if (commandLine.parser.isSet(commandLine.help)) {
        // Without an application the parser cannot know the program's name.
        std::cout << commandLine.parser.helpText()
                         .replace("<executable_name>", QString::fromStdString(info.programName))
                         .toStdString();
        return 0;
    }
    if (commandLine.parser.isSet(commandLine.version)) {
        // The program name followed by the build's version.
        std::cout << info.programName << " " << KELVORA_VERSION << "\n";
        return 0;
    }
    return std::nullopt;
}

std::vector<std::string> itemPaths(const ExtensionInfo& info)
{
    CommandLine commandLine(info);
    // process ends the program on an unknown option; help and version have been answered earlier.
    commandLine.parser.process(QCoreApplication::arguments());
    std::vector<std::string> paths;
    for (const QString& argument : commandLine.parser.positionalArguments())
        paths.push_back(QFileInfo(argument).absoluteFilePath().toStdString());
    return paths;
}

} // namespace Extension
