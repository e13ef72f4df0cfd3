// Whether the desktop names a program for an address, read from its files: each way a desktop names one
// counts, and a desktop with none of them has none.
#include "platform/DesktopHandlers.h"
#include "support/ScopedDesktop.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Makes the parent directories, then writes the text; an executable file gets owner read and
// execute only. A failed open ends only this helper, not the test case, though the assertion still
// marks the test failed.
void write(const QString &path, const QByteArray &text, bool executable = false) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text);
    file.close();
    if (executable) file.setPermissions(QFileDevice::ReadOwner | QFileDevice::ExeOwner);
}

} // namespace

// Each case gets a fresh temporary root, made the desktop by ScopedDesktop, with at most one file
// and optionally $BROWSER. The expected answer is whether any program is named for the scheme.
TEST(DesktopHandlers, EachWayADesktopNamesAProgramCounts) {
    const struct {
        const char *name;
        const char *file;     // under the test's root; empty: none
        const char *contents; // of the file
        bool executable;
        const char *browser; // $BROWSER; empty: unset
        const char *scheme;
        bool found;
    } cases[] = {
        {"nothing", "", "", false, "", "http", false},
        {"$BROWSER", "", "", false, "netsurf", "https", true},
        {"member's choice", "config/mimeapps.list",
         "[Default Applications]\nx-scheme-handler/http=web.desktop;\n", false, "", "http", true},
        {"system's cache", "share/applications/mimeinfo.cache",
         "[MIME Cache]\ntext/plain=vim.desktop;\nx-scheme-handler/mailto=mail.desktop;\n", false, "",
         "mailto", true},
        {"another scheme only", "share/applications/mimeinfo.cache",
         "[MIME Cache]\nx-scheme-handler/mailto=mail.desktop;\n", false, "", "http", false},
        {"an empty choice", "data/applications/mimeapps.list",
         "[Default Applications]\nx-scheme-handler/http=;\n", false, "", "http", false},
        {"a fallback browser", "bin/x-www-browser", "#!/bin/sh\n", true, "", "http", true},
        {"a fallback that cannot run", "bin/lynx", "", false, "", "http", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir root;
        ASSERT_TRUE(root.isValid());
        const ScopedDesktop desktop(root.path());
        if (*c.file) write(root.filePath(QLatin1String(c.file)), c.contents, c.executable);
        if (*c.browser) qputenv("BROWSER", c.browser);
        // A handler for mailto does not count for http, and a choice with nothing after = names no
        // program. A fallback without execute permission does not count either.
        EXPECT_EQ(desktophandlers::hasHandlerForScheme(QLatin1String(c.scheme)), c.found);
    }
}
