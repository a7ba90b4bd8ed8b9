// The action programs as a shell starts them: help and version are answered
// on standard output, without a window.

#include <gtest/gtest.h>

#include <QProcess>
#include <QString>
#include <QStringList>

namespace {

TEST(ActionProgramCommandLine, HelpAndVersionPrintAndEnd)
{
    struct Row {
        QString program;
        QString name;
        QStringList args;
        QString out;
    };
    // out is a substring that standard output must contain; the version rows end in a newline, so
    // nothing may follow the version on its line.
    const Row rows[] = {
        {SELLWICK_BINARY, "sellwick", {"--help"}, "Usage: sellwick [options] [archives...]"},
        {SELLWICK_BINARY, "sellwick", {"-h"}, "Usage: sellwick"},
        {SELLWICK_BINARY, "sellwick", {"--version"}, "sellwick 1.0\n"},
        {TOLLBECK_BINARY, "tollbeck", {"--help"}, "Usage: tollbeck [options] [items...]"},
        {TOLLBECK_BINARY, "tollbeck", {"--version"}, "tollbeck 1.0\n"},
    };
    for (const auto& row : rows) {
        // Each row's failures are labelled with its program and arguments.
        const std::string trace = (row.name + " " + row.args.join(' ')).toStdString();
        SCOPED_TRACE(trace);
        QProcess p;
        // start returns at once; the run is judged by waitForFinished below.
        p.start(row.program, row.args);
        // A window would wait for the user: the run must end on its own.
        if (!p.waitForFinished(20000)) {
            // Killed and then waited for, so that the hung process is reaped before the next row
            // starts.
            p.kill();
            p.waitForFinished();
            ADD_FAILURE() << "still running";
            continue;
        }
        EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(p.exitCode(), 0);
        const QString out = QString::fromUtf8(p.readAllStandardOutput());
        // Read only after the process has ended, so everything it printed is there.
        EXPECT_TRUE(out.contains(row.out)) << out.toStdString();
    }
}

TEST(ActionProgramCommandLine, AnUnknownOptionIsAnErrorNotAFile)
{
    // Both programs must fail on the option and name it on standard error.
    for (const QString program : {QString(SELLWICK_BINARY), QString(TOLLBECK_BINARY)}) {
        SCOPED_TRACE(program.toStdString());
        QProcess p;
        p.start(program, {"--no-such-option"});
        if (!p.waitForFinished(20000)) {
            p.kill();
            p.waitForFinished();
            ADD_FAILURE() << "still running";
            continue;
        }
        EXPECT_NE(p.exitCode(), 0);
        EXPECT_TRUE(QString::fromUtf8(p.readAllStandardError()).contains("no-such-option"));
    }
}

} // namespace
