// A second call member in its own process, for the two-process call tests. It plays a host or a
// guest through the real call session and peer data link, and reports what happens on stdout, one
// line per event. Commands arrive on stdin: "end" ends the call, "quit" leaves without ending, and
// "say n:hex n:hex..." writes one chat line to every member it has a link with, made of each piece's
// UTF-8 bytes (in hex) n times over, one piece after the other.
#include "media/VoiceEngine.h"
#include "platform/UserDefaults.h"
#include "session/LoginSession.h"
#include "videochat/InCallChat.h"
#include "videochat/VCDataClientController.h"
#include "videochat/VCDataServerController.h"
#include "videochat/VideoChatController.h"
#include "videochat/VideoChatView.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QSocketNotifier>
#include <QTextStream>
#include <QTimer>
#include <cstdio>
#include <unistd.h>

namespace {
// Flushes after every line so the test reading the pipe gets each event as it happens, not when
// the buffer fills.
void say(const QString &line) {
    std::fprintf(stdout, "%s\n", line.toUtf8().constData());
    std::fflush(stdout);
}

// Acts as both the call's chat and its view: main hands this one object to setChat and setView,
// and each callback becomes one stdout event line.
class Reporter : public InCallChat, public VideoChatView {
public:
    void processAdminMessage(const QString &text, int type) override {
        // The type comes before the text, and trimmed() drops leading and trailing whitespace,
        // breaks included.
        say(QStringLiteral("ADMIN %1 %2").arg(type).arg(text.trimmed()));
    }
    void processChatMessage(const QString &text, const QString &from, bool,
                            VCDataClientController *) override {
        // The sender comes first, then the text untrimmed, so the test sees what arrived.
        say(QStringLiteral("TEXT %1: %2").arg(from, text));
    }
    // One entry per participant, in the controller's order, as userID:name:voice or a dash when
    // the voice channel is negative. For example, members 7 "Ann" on channel 3 and 8 "Bo" without
    // one give "MEMBERS 7:Ann:voice,8:Bo:-"; no members give "MEMBERS none".
    void setupForParticipants() override {
        auto *call = VideoChatController::sharedInstance();
        QStringList members;
        for (const auto &p : call->participants())
            members << QStringLiteral("%1:%2:%3")
                           .arg(p->userID())
                           .arg(p->name())
                           .arg(p->voiceChannel() >= 0 ? "voice" : "-");
        const QString line =
            QStringLiteral("MEMBERS %1")
                .arg(members.isEmpty() ? QStringLiteral("none") : members.join(QLatin1Char(',')));
        // Only a change is printed: calls that rebuild the same list stay silent, so the test sees
        // one line per real change of members.
        if (line != last_) say(line);
        last_ = line;
    }

private:
    // The last MEMBERS line printed. It starts empty and every built line begins with "MEMBERS",
    // so the first call always prints.
    QString last_;
};
// A chat line from its pieces: "n:hex", the UTF-8 bytes n times over.
QString lineOf(const QString &pieces) {
    // For each blank-separated piece, the text before the first colon is the count and everything
    // after it is hex. "2:6869 1:21" gives "hi" twice and then "!", which is "hihi!". A count that
    // is not a number reads as 0 and adds nothing. The bytes are joined before the single UTF-8
    // decode, so one character's bytes may be split over pieces.
    QByteArray line;
    for (const QString &piece : pieces.split(QLatin1Char(' '), Qt::SkipEmptyParts))
        line += QByteArray::fromHex(piece.section(QLatin1Char(':'), 1).toLatin1())
                    .repeated(piece.section(QLatin1Char(':'), 0, 0).toInt());
    return QString::fromUtf8(line);
}

// Participants with no data link are skipped. The line goes out over each link with the peer's own
// name as sender.
void sayToEveryone(const VideoChatController &call, const QString &name, const QString &line) {
    for (const auto &p : call.participants())
        if (auto link = p->dataController()) link->sendTXT(line, name);
}
} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addOptions({
        {"user-id", "own user ID", "id"},
        {"name", "own display name", "name"},
        {"base-port", "own base port", "port"},
        {"audio", "open voice channels"},
        {"host", "join the host at address:basePort:userID:name:voicePort", "host"},
        {"invite", "host: invite userID:name:address:basePort (repeatable)", "guest"},
    });
    // Exits here on an unknown option or --help. A value missing later reads as empty, which makes
    // a number 0.
    parser.process(app);

    // Defaults, not settings: the base port comes from the command line, and real-time audio
    // follows --audio.
    UserDefaults::standardUserDefaults().registerDefaults({
        {QStringLiteral("basePort"), parser.value("base-port").toInt()},
        {QStringLiteral("highQualityVideo"), true},
        {QStringLiteral("useRealTimeAudio"), parser.isSet("audio")},
        {QStringLiteral("audioCodec"), QStringLiteral("PCMU")},
    });
    // Parented to the application. The user name is "peer" plus the user ID, and the session is
    // marked Running before the call is built.
    auto *session = new LoginSession(&app);
    session->setUserName(QStringLiteral("peer%1").arg(parser.value("user-id")));
    session->setUserID(parser.value("user-id").toInt());
    session->setDisplayName(parser.value("name"));
    session->setLoginState(LoginSession::Running);

    // Declared before the call, so the call is destroyed first and never outlives the chat and
    // view it was given.
    Reporter reporter;
    VideoChatController call;
    call.setChat(&reporter);
    call.setView(&reporter);

    // Host side. The data server must be listening before any guest is added; if it cannot listen,
    // the peer exits with status 2.
    if (parser.isSet("invite")) {
        auto *server = new VCDataServerController;
        if (!server->startListening()) return 2;
        for (const QString &entry : parser.values("invite")) {
            const QStringList f = entry.split(QLatin1Char(':'));
            auto guest =
                std::make_shared<VideoChatParticipant>(f.value(0).toInt(), f.value(1), f.value(2),
                                                       f.value(3).toUShort(), QString(), false, false, false);
            // Each --invite entry is userID:name:address:basePort. The VOICEPORT line tells the
            // test the voice port set up for that guest, which it can pass on in the guest's
            // --host value.
            call.addParticipant(guest);
            say(QStringLiteral("VOICEPORT %1 %2")
                    .arg(guest->userID())
                    .arg(call.setupNonHostVoiceForParticipant(guest)));
        }
    }
    if (parser.isSet("host")) {
        // Guest side. --host is address:basePort:userID:name:voicePort, reordered here into the
        // participant's arguments. If the call refuses the host, the peer exits with status 3.
        const QStringList f = parser.value("host").split(QLatin1Char(':'));
        auto host = std::make_shared<VideoChatParticipant>(
            f.value(2).toInt(), f.value(3), f.value(0), f.value(1).toUShort(), QString(), false, true, false);
        if (!call.addParticipant(host)) return 3;
        VCDataClientController::initWithHost(host->ipAddress(), host->basePort());
        call.setupHostVoicePort(f.value(4).toUShort(), host);
    }
    // Printed only after every option is applied, so the test can wait for it before sending
    // commands.
    say(QStringLiteral("READY"));

    // What the first participant's voice channel plays, so the test can hear the call.
    QTimer levels;
    QObject::connect(&levels, &QTimer::timeout, [&] {
        // Nothing is printed while there are no participants, while the first one has no voice
        // channel, or while there is no voice engine.
        if (call.participants().isEmpty() || call.participants().first()->voiceChannel() < 0) return;
        if (auto *engine = VoiceEngine::sharedInstance())
            say(QStringLiteral("LEVEL %1")
                    .arg(engine->outputLevel(call.participants().first()->voiceChannel())));
    });
    // Level lines come only with --audio, five a second.
    if (parser.isSet("audio")) levels.start(200);

    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        char buffer[256];
        // Each read is taken as one command of at most 255 bytes. A read of zero bytes or an
        // error, as when the test closes the pipe, counts as "quit", so the peer never outlives
        // its test.
        const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer - 1);
        const QString command = n > 0 ? QString::fromUtf8(buffer, n).trimmed() : QStringLiteral("quit");
        if (command == QLatin1String("end"))
            call.endCall();
        else if (command.startsWith(QLatin1String("say ")))
            sayToEveryone(call, parser.value("name"), lineOf(command.mid(4)));
        else if (command == QLatin1String("quit"))
            app.quit();
    });
    const int status = app.exec();
    // Runs after the event loop has ended, whichever command ended it.
    VCDataServerController::dispose();
    return status;
}
