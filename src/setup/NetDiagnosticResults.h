#pragma once

#include "protocols/NetDiagnosticRun.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QList>
#include <QString>

// What the network diagnostic window shows of a finished run: the three verdict fields, the summary
// line and the paragraphs of the log's results, with advice in plain words.
struct NetDiagnosticResults {
    Q_DECLARE_TR_FUNCTIONS(NetDiagnosticResults)

public:
    struct Paragraph {
        QString text;
        bool alert = false; // shown in red
    };

    QString firewall;
    QString proxy;
    QString nat;
    QString summary;
    QList<Paragraph> log;

    // The UDP ports of the call's voice: three channels, each with its control port.
    static constexpr int kFirstVoicePort = 2020;
    static constexpr int kLastVoicePort = 2025;

    static NetDiagnosticResults forRun(const NetDiagnosticRun::Record &record, const QString &nameServers);

    // The name servers of a resolver configuration: every line that is exactly "nameserver", one blank
    // and an address gives the address; joined with ", ".
    static QString nameServers(const QByteArray &resolvConf);
    // Those of this computer ("/etc/resolv.conf"); empty when it cannot be read.
    static QString dnsServersString(const QString &path = QStringLiteral("/etc/resolv.conf"));
};
