// The stand-in service: the service's web host, presence server, directory server, chat server and
// conference manager on
// 127.0.0.1, for end-to-end tests and for trying the client on one machine. It prints one JSON line with its
// ports once everything listens, logs every request as JSON lines, and ends on SIGTERM, SIGINT or SIGHUP.
// Changes on the service's side (a member's profile edited on its web pages, ratings other members gave)
// come as JSON lines on standard input, {"cmd": "editProfile", "login": "alice", "location": "Harbour"} or
// {"cmd": "rate", "login": "alice", "positive": 3}; each is answered by a line on standard output.
#include "standin/ControlInput.h"
#include "standin/RequestLog.h"
#include "standin/StandInService.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QJsonDocument>
#include <QSocketNotifier>
#include <csignal>
#include <cstdio>
#include <sys/signalfd.h>
#include <unistd.h>

namespace {
// Gives 0 when the option is absent, the value the help texts call a free port. It gives nullopt
// when the text is not an unsigned number or is above 65535. For example, "70000" parses but fails
// the range check, and "-1" or "24x" fail to parse.
std::optional<quint16> portOption(const QCommandLineParser &parser, const QString &name) {
    if (!parser.isSet(name)) return quint16(0);
    bool ok = false;
    const uint port = parser.value(name).toUInt(&ok);
    if (!ok || port > 65535) return std::nullopt;
    return quint16(port);
}

// Returns 2 so that main can hand it back at once as the exit status after the prefixed message
// reaches standard error.
int fail(const QString &message) {
    std::fprintf(stderr, "orvo-standin: %s\n", qPrintable(message));
    return 2;
}
} // namespace

// The steps run in a fixed order. Signals are blocked, then options are parsed and members loaded,
// ports and log are checked, and the service starts. Only after that are signals watched, the
// ready line printed and control input read. Every setup failure leaves through fail with status 2
// before the event loop runs.
int main(int argc, char **argv) {
    // Blocked before any thread starts, so every thread leaves them to the descriptor below.
    sigset_t endSignals;
    sigemptyset(&endSignals);
    for (const int s : {SIGTERM, SIGINT, SIGHUP})
        sigaddset(&endSignals, s);
    pthread_sigmask(SIG_BLOCK, &endSignals, nullptr);
    // The descriptor becomes readable when a blocked end signal arrives. It is non-blocking so
    // that the drain loop below stops once no signal is pending. If it cannot be made (-1), no
    // watcher is set up.
    const int signalDescriptor = signalfd(-1, &endSignals, SFD_CLOEXEC | SFD_NONBLOCK);

    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("orvo-standin"));
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("A stand-in for the video-chat service, on 127.0.0.1."));
    parser.addHelpOption();
    parser.addOptions({
        {QStringLiteral("accounts"), QStringLiteral("Members from a JSON file."), QStringLiteral("file")},
        {QStringLiteral("member"),
         QStringLiteral("A member, login:password:userID[:pal,pal...]; repeatable."),
         QStringLiteral("entry")},
        {QStringLiteral("web-port"), QStringLiteral("Port of the web host (default: a free one)."),
         QStringLiteral("port")},
        {QStringLiteral("presence-port"),
         QStringLiteral("Port of the presence server (default: a free one)."), QStringLiteral("port")},
        {QStringLiteral("chat-port"), QStringLiteral("Port of the chat server (default: a free one)."),
         QStringLiteral("port")},
        {QStringLiteral("directory-port"),
         QStringLiteral("Port of the directory server (default: a free one)."), QStringLiteral("port")},
        {QStringLiteral("conference-port"),
         QStringLiteral("Port of the conference manager (default: a free one)."), QStringLiteral("port")},
        {QStringLiteral("diagnostic-port"),
         QStringLiteral("Port of the diagnostic server (default: a free one)."), QStringLiteral("port")},
        {QStringLiteral("no-chat"), QStringLiteral("Start no chat server.")},
        {QStringLiteral("sessions"),
         QStringLiteral("Keep the web sessions in this file; a stand-in started again on it knows them."),
         QStringLiteral("file")},
        {QStringLiteral("log"),
         QStringLiteral("Append the request log to this file instead of standard output."),
         QStringLiteral("file")},
    });
    // QCommandLineParser::process answers --help and stops the program on unknown options before
    // any member is loaded.
    parser.process(app);

    AccountBook accounts;
    // Account files load before --member entries, and the first error of either kind ends the
    // program.
    for (const QString &file : parser.values(QStringLiteral("accounts")))
        if (auto error = accounts.loadFile(file)) return fail(*error);
    for (const QString &entry : parser.values(QStringLiteral("member")))
        if (auto error = accounts.addArgument(entry)) return fail(*error);
    if (accounts.size() == 0) return fail(QStringLiteral("no members: give --accounts or --member"));
    // Pals are checked only after every source is loaded, so a pal may name a member given by any
    // file or entry.
    if (auto error = accounts.checkPals()) return fail(*error);
    if (parser.isSet(QStringLiteral("sessions")))
        if (auto error = accounts.keepSessionsIn(parser.value(QStringLiteral("sessions"))))
            return fail(*error);

    StandInService::Ports ports;
    const auto web = portOption(parser, QStringLiteral("web-port"));
    const auto presence = portOption(parser, QStringLiteral("presence-port"));
    const auto chat = portOption(parser, QStringLiteral("chat-port"));
    const auto directory = portOption(parser, QStringLiteral("directory-port"));
    const auto conference = portOption(parser, QStringLiteral("conference-port"));
    const auto diagnostic = portOption(parser, QStringLiteral("diagnostic-port"));
    // All six ports are parsed before the check, so any single bad one stops the start with one
    // message.
    if (!web || !presence || !chat || !directory || !conference || !diagnostic)
        return fail(QStringLiteral("a port is not a number from 0 to 65535"));
    ports = {*web, *presence, *chat, *directory, *conference, *diagnostic};

    RequestLog log;
    // Without --log the log stays on standard output, sharing it with the ready line and control
    // answers.
    if (parser.isSet(QStringLiteral("log")) && !log.openFile(parser.value(QStringLiteral("log"))))
        return fail(QStringLiteral("cannot write the log: %1").arg(log.errorString()));

    // The account book is moved into the service, so it must not be used after this line.
    StandInService service(std::move(accounts), log);
    if (auto error = service.start(ports, !parser.isSet(QStringLiteral("no-chat")))) return fail(*error);

    std::unique_ptr<QSocketNotifier> endWatch;
    if (signalDescriptor >= 0) {
        endWatch = std::make_unique<QSocketNotifier>(signalDescriptor, QSocketNotifier::Read);
        QObject::connect(endWatch.get(), &QSocketNotifier::activated, &app, [signalDescriptor] {
            signalfd_siginfo info;
            // Reads every pending signal record until the non-blocking read comes up short. This
            // empties the descriptor so the notifier does not fire again for the same signals, and
            // then the event loop ends.
            while (::read(signalDescriptor, &info, sizeof info) == sizeof info) {
            }
            QCoreApplication::quit();
        });
    }
    std::fprintf(stdout, "%s\n", QJsonDocument(service.ready()).toJson(QJsonDocument::Compact).constData());
    // Flushed because standard output to a pipe is block-buffered and a test waits for this line.
    std::fflush(stdout);
    // Each command line gets one answer line of the form {"event":"control","ok":...}. When the
    // service refuses, ok is false and the refusal text is added as "error".
    ControlInput control(STDIN_FILENO, [&service](const QJsonObject &command) {
        const std::optional<QString> refusal = service.control(command);
        QJsonObject answer{{QStringLiteral("event"), QStringLiteral("control")},
                           {QStringLiteral("ok"), !refusal}};
        if (refusal) answer.insert(QStringLiteral("error"), *refusal);
        std::fprintf(stdout, "%s\n", QJsonDocument(answer).toJson(QJsonDocument::Compact).constData());
        std::fflush(stdout);
    });
    const int status = app.exec();
    // The notifier goes before its descriptor is closed, so it never watches a closed descriptor.
    endWatch.reset();
    if (signalDescriptor >= 0) ::close(signalDescriptor);
    return status;
}
