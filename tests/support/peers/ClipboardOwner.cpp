// Holds the clipboard of an X display with a text, as a program a member copied from does. Its one
// argument is the text's UTF-8, in hexadecimal, so that any control character gets through. Once it owns
// the clipboard it says "owner" on its standard output; it serves the text to whoever pastes until its
// standard input closes.
#include <QByteArray>
#include <QClipboard>
#include <QGuiApplication>
#include <QSocketNotifier>
#include <cstdio>
#include <unistd.h>

int main(int argc, char **argv) {
    qputenv("QT_QPA_PLATFORM", "xcb");
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: ClipboardOwner HEX-UTF8-TEXT\n");
        return 2;
    }
    const QString text = QString::fromUtf8(QByteArray::fromHex(argv[1]));
    QGuiApplication::clipboard()->setText(text, QClipboard::Clipboard);
    if (!QGuiApplication::clipboard()->ownsClipboard()) {
        std::fprintf(stderr, "could not take the clipboard\n");
        return 1;
    }
    std::puts("owner");
    std::fflush(stdout);
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &app, [&] {
        char byte = 0;
        if (::read(STDIN_FILENO, &byte, 1) <= 0) QGuiApplication::quit();
    });
    return QGuiApplication::exec();
}
