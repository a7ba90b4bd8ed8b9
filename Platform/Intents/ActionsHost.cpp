/*
 * Runs the command-line actions host. runActionsHost reads the command word, finds the action with
 * findAction, and turns the remaining words into values through parseParameterValues and
 * applyDefaults; readStandardInputLine supplies a text value given as "-". It then either prints a
 * summary or performs the action. A run sends perform to the global dispatch queue and serves the
 * Qt event loop on the main thread until the result comes back through the main queue. Meanwhile
 * InterruptWatch turns SIGINT or SIGTERM into a cancel of the shared progress. Results are printed
 * one a line through resultLines, escaped by escapedLine unless the run is NUL-separated.
 */
#include "Platform/Intents/ActionsHost.h"

#include "Platform/Dispatch/Dispatch.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSocketNotifier>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <iomanip>
#include <mutex>
#include <ostream>
#include <sstream>
#include <termios.h>
#include <unistd.h>

namespace Intents {

namespace {

// Printed after each usage error, just before runActionsHost returns 2.
constexpr const char* kUsage =
    "usage: kelvora actions list\n"
    "       kelvora actions summary \"<title>\" [--<parameter> <value>]...\n"
    "       kelvora actions run [--null] \"<title>\" [--<parameter> <value>]...\n"
    "An action is named by its title or its intent class name. A value may also\n"
    "be given as --<parameter>=<value>; a text value \"-\" is read as one line\n"
    "from standard input, without echo on a terminal (for a passphrase); a file\n"
    "may also be given as a file:// URL. Results are printed one a line, a name\n"
    "holding a backslash or a control character with C escapes (\\\\, \\n, \\t,\n"
    "\\r, \\xHH); with --null each result ends with a NUL byte instead, unescaped.\n";

QString qs(const std::string& s) { return QString::fromStdString(s); }

// One result on one line: a backslash or a control character is escaped
// (\\, \n, \t, \r, \xHH), so that every line is one whole name.
std::string escapedLine(const std::string& text)
{
    std::string line;
    for (unsigned char c : text) {
        switch (c) {
        case '\\': line += "\\\\"; break;
        case '\n': line += "\\n"; break;
        case '\t': line += "\\t"; break;
        case '\r': line += "\\r"; break;
        default:
            // The remaining control bytes and DEL become two lowercase hex digits: 0x1b has high
            // nibble 1 and low nibble 11, which gives "\x1b".
            if (c < 0x20 || c == 0x7f) {
                static const char digits[] = "0123456789abcdef";
                line += "\\x";
                line += digits[c >> 4];
                line += digits[c & 15];
            } else {
                // Bytes 0x80 and above pass through unchanged, so UTF-8 names and other non-ASCII
                // bytes print as they are.
                line += char(c);
            }
        }
    }
    return line;
}

const ActionDefinition* findAction(const std::vector<ActionDefinition>& actions, const std::string& title)
{
    // All titles are searched before any class name, so a title wins even when another action's
    // intent class name is the same word; the result is null when neither matches.
    for (const auto& a : actions)
        if (a.title == title)
            return &a;
    for (const auto& a : actions)
        if (a.intentClassName == title)
            return &a;
    return nullptr;
}

// Fills only parameters that have a default and were not given, so an explicit value always wins.
void applyDefaults(const ActionDefinition& action, ParameterValues& values)
{
    for (const auto& p : action.parameters)
        if (p.defaultValue && !values.count(p.name))
            values[p.name] = *p.defaultValue;
}

std::optional<std::string> readStandardInputLine(const HostStreams& streams, const ParameterDefinition& parameter)
{
    // Returns nothing when no input stream is attached or when no line can be read at the end of
    // input; parseParameterValues reports either case as an error.
    if (!streams.in)
        return std::nullopt;
    std::string line;
    bool read = false;
    if (streams.inIsTerminal) {
        // On a terminal the prompt goes to standard error, so standard output carries results
        // only.
        streams.err << parameter.title << ": " << std::flush;
        termios saved{};
        // Echo is turned off only if the terminal settings could be read, and those same settings
        // are restored afterwards. TCSAFLUSH also discards any input typed ahead of the switch.
        const bool quiet = ::tcgetattr(STDIN_FILENO, &saved) == 0;
        if (quiet) {
            termios silent = saved;
            silent.c_lflag &= ~static_cast<tcflag_t>(ECHO);
            ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &silent);
        }
        read = static_cast<bool>(std::getline(*streams.in, line));
        if (quiet)
            ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
        // The user's Enter was not echoed, so this newline ends the prompt line.
        streams.err << "\n";
    } else {
        read = static_cast<bool>(std::getline(*streams.in, line));
    }
    if (!read)
        return std::nullopt;
    // A trailing carriage return from CRLF input is dropped, so "secret\r" yields "secret".
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    return line;
}

// SIGINT and SIGTERM cancel the running action; the engine cleans up and
// the run ends with 128 + the signal. A second signal ends the process at once.
class InterruptWatch {
public:
    // Uses a self-pipe. The handler only writes a byte, and the notifier reads it in the event
    // loop, where the progress is cancelled. If the pipe cannot be made, no handler is installed
    // and both signals keep their previous behaviour.
    explicit InterruptWatch(Foundation::ProgressPtr progress) : progress_(std::move(progress))
    {
        // Non-blocking, so the draining loop stops once the pipe is empty and the handler's write
        // does not wait.
        if (::pipe2(pipe_, O_CLOEXEC | O_NONBLOCK) != 0)
            return;
        writeEnd = pipe_[1];
        notifier_ = std::make_unique<QSocketNotifier>(pipe_[0], QSocketNotifier::Read);
        QObject::connect(notifier_.get(), &QSocketNotifier::activated, [this] {
            unsigned char signal = 0;
            // Several signals may be queued; all bytes are drained and the last one is kept.
            while (::read(pipe_[0], &signal, 1) == 1)
                signal_ = signal;
            if (signal_)
                progress_->cancel();
        });
        struct sigaction action{};
        action.sa_handler = &InterruptWatch::handle;
        sigemptyset(&action.sa_mask);
        // SA_RESETHAND restores the default for the signal that fired; SA_RESTART lets interrupted
        // system calls resume.
        action.sa_flags = SA_RESETHAND | SA_RESTART;
        for (int signal : {SIGINT, SIGTERM})
            ::sigaction(signal, &action, &saved_[signal == SIGINT ? 0 : 1]);
    }
    ~InterruptWatch()
    {
        // A null notifier means no handler was installed, so there is nothing to restore.
        if (!notifier_)
            return;
        ::sigaction(SIGINT, &saved_[0], nullptr);
        ::sigaction(SIGTERM, &saved_[1], nullptr);
        // Clearing writeEnd before the pipe closes leaves the handler no descriptor to write to
        // from here on.
        writeEnd = -1;
        ::close(pipe_[0]);
        ::close(pipe_[1]);
    }
    // The signal that arrived, or 0.
    int signal() const { return signal_; }

private:
    static void handle(int signal)
    {
        // errno is saved and restored because write and sigaction may change it under the
        // interrupted code.
        const int saved = errno;
        const unsigned char byte = static_cast<unsigned char>(signal);
        // writeEnd is -1 while no pipe exists. The byte written is the signal number itself.
        if (writeEnd >= 0)
            [[maybe_unused]] auto written = ::write(writeEnd, &byte, 1);
        // The second of either ends the process: the handlers reset themselves.
        struct sigaction reset{};
        reset.sa_handler = SIG_DFL;
        sigemptyset(&reset.sa_mask);
        ::sigaction(signal == SIGINT ? SIGTERM : SIGINT, &reset, nullptr);
        errno = saved;
    }

    // Static because a signal handler receives no object; volatile sig_atomic_t lets the handler
    // read it as one value.
    static inline volatile sig_atomic_t writeEnd = -1;
    Foundation::ProgressPtr progress_;
    int pipe_[2] = {-1, -1};
    std::unique_ptr<QSocketNotifier> notifier_;
    struct sigaction saved_[2]{};
    int signal_ = 0;
};

} // namespace

// Builds one JSON object per action with its parameters and predictions. A parameter without a
// default gets JSON null, and typeDisplayText is left out when empty.
std::string actionsJSON(const std::vector<ActionDefinition>& actions)
{
    QJsonArray list;
    for (const auto& action : actions) {
        QJsonObject a;
        a["title"] = qs(action.title);
        a["intentClassName"] = qs(action.intentClassName);
        a["reportsProgress"] = action.reportsProgress;
        QJsonArray params;
        for (const auto& p : action.parameters) {
            QJsonObject o;
            o["name"] = qs(p.name);
            o["title"] = qs(p.title);
            o["type"] = parameterTypeName(p.type);
            o["emptyAllowed"] = p.emptyAllowed;
            o["default"] = p.defaultValue ? QJsonValue(qs(*p.defaultValue)) : QJsonValue();
            QJsonArray types;
            for (const auto& t : p.supportedTypeIdentifiers)
                types.append(qs(t));
            o["supportedTypeIdentifiers"] = types;
            if (!p.typeDisplayText.empty())
                o["typeDisplayText"] = qs(p.typeDisplayText);
            QJsonArray offered;
            for (const auto& v : p.offeredValues)
                offered.append(QJsonObject{{"rawValue", qs(v.rawValue)}, {"displayText", qs(v.displayText)}});
            o["offeredValues"] = offered;
            params.append(o);
        }
        a["parameters"] = params;
        QJsonArray predictions;
        for (const auto& prediction : action.predictions) {
            QJsonArray names;
            for (const auto& n : prediction.parameters)
                names.append(qs(n));
            predictions.append(QJsonObject{{"parameters", names}});
        }
        a["predictions"] = predictions;
        list.append(a);
    }
    return QJsonDocument(list).toJson(QJsonDocument::Indented).toStdString();
}

int runActionsHost(const std::vector<ActionDefinition>& actions, const std::vector<std::string>& args,
                   HostStreams streams)
{
    if (args.empty()) {
        streams.err << kUsage;
        return 2;
    }
    const std::string& command = args[0];
    // "list" takes no further words; "list x" falls through to the usage message.
    if (command == "list" && args.size() == 1) {
        streams.out << actionsJSON(actions);
        return 0;
    }
    // "--null" is recognised only as the first word after "run", and it moves the title one word
    // to the right.
    const bool nulSeparated = command == "run" && args.size() > 1 && args[1] == "--null";
    const size_t titleAt = nulSeparated ? 2 : 1;
    if ((command != "summary" && command != "run") || args.size() < titleAt + 1) {
        streams.err << kUsage;
        return 2;
    }
    const ActionDefinition* action = findAction(actions, args[titleAt]);
    if (!action) {
        streams.err << "error: no action titled \"" << args[titleAt] << "\"\n" << kUsage;
        return 2;
    }
    // "summary" with only a title lists the parameters; with further words it renders the summary
    // text for those values.
    if (command == "summary" && args.size() == 2) {
        printParameters(*action, streams.out);
        return 0;
    }
    ParameterValues values;
    // Parses the words after the title. A "-" text value is read through the reader, which prompts
    // on standard error.
    std::string problem = parseParameterValues(*action, {args.begin() + long(titleAt) + 1, args.end()}, values,
                                               [&streams](const ParameterDefinition& parameter) {
                                                   return readStandardInputLine(streams, parameter);
                                               });
    if (!problem.empty()) {
        streams.err << "error: " << problem << "\n" << kUsage;
        return 2;
    }
    // Applied after parsing; the required check inside parseParameterValues already accepts a
    // default as supplying the value.
    applyDefaults(*action, values);

    if (command == "summary") {
        ParameterSummary summary = action->summary(values);
        streams.out << fillSummaryTemplate(summary.text, values, *action) << "\n";
        for (const auto& p : summary.furtherParameters)
            streams.out << "  " << p << "\n";
        return 0;
    }

    auto progress = Foundation::Progress::make(-1);
    // Serialises the observer's writes to standard error, since progress is reported while perform
    // runs on the global queue.
    std::mutex progressMutex;
    Foundation::Progress::Observation observation;
    if (streams.showProgress) {
        observation = progress->observe([&](const Foundation::Progress& p, Foundation::Progress::Key) {
            std::lock_guard lock(progressMutex);
            // Rewrites one line in place: a fraction of 0.42 prints " 42% " followed by the
            // description.
            streams.err << "\r" << std::setw(3) << static_cast<int>(p.fractionCompleted() * 100) << "% "
                        << p.localizedAdditionalDescription() << std::flush;
        });
    }

    // Installed before the work is queued, so a signal at any point in the run cancels this
    // progress. The old handlers come back when runActionsHost returns.
    InterruptWatch interrupts(progress);
    std::optional<PerformResult> result;
    std::atomic<bool> done{false};
    // The lambdas capture these locals by reference. They stay alive because the main thread
    // remains in exec until the main-queue block has stored the result and called exit.
    Dispatch::globalQueue()->async([&] {
        PerformResult r = action->perform(values, progress);
        // The result is moved to the main thread, so result and done are written only there.
        Dispatch::mainQueue()->async([&, r = std::move(r)]() mutable {
            result.emplace(std::move(r));
            done = true;
            QCoreApplication::exit(0);
        });
    });
    // The loop is entered only while no result has been stored; exit(0) from the main-queue block
    // ends it.
    if (!done)
        QCoreApplication::exec();
    // Observation ends before the closing line break, so no progress text follows it.
    observation.reset();
    if (streams.showProgress)
        streams.err << "\r\n";

    if (result->isFailure()) {
        const auto& error = result->error();
        // A parameter's unusable value is the reason itself; the action's own
        // errors carry no text of their own.
        const auto explanation = interrupts.signal() ? std::nullopt : explainFailure(*action, values);
        streams.err << "error: " << error->domain() << " " << error->code() << ": "
                    << explanation.value_or(error->localizedDescription()) << "\n";
        // An interrupted run reports 128 plus the signal instead of 1, so SIGINT (2) gives 130.
        return interrupts.signal() ? 128 + interrupts.signal() : 1;
    }
    // With --null each name is written raw and NUL-terminated; otherwise each is escaped, so one
    // line holds one name.
    for (const auto& line : resultLines(result->value())) {
        if (nulSeparated)
            streams.out << line << '\0';
        else
            streams.out << escapedLine(line) << "\n";
    }
    // Even a successful result exits with 128 plus the signal when a signal arrived during the
    // run.
    return interrupts.signal() ? 128 + interrupts.signal() : 0;
}

} // namespace Intents
