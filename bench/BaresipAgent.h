#pragma once

#include "ProcStat.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

// A baresip user agent beside our programs, set up as they are: it records its microphone and plays
// its voice through the sound server, on devices of its own, sends H.264 at 320 x 240, 15 frames a
// second and about 150 kbit/s from the same test pattern as our camera, and shows the picture it
// receives in a window on the display. Voice is PCMU.
class BaresipAgent {
public:
    BaresipAgent(const QString &name, const QString &address, int port, const QString &microphone,
                 const QString &speaker)
        : name_(name)
        , address_(address)
        , port_(port)
        , microphone_(microphone)
        , speaker_(speaker) {}
    ~BaresipAgent() {
        if (process_.state() == QProcess::NotRunning) return;
        process_.terminate();
        if (!process_.waitForFinished(5000)) process_.kill();
        process_.waitForFinished(5000);
    }
    BaresipAgent(const BaresipAgent &) = delete;
    BaresipAgent &operator=(const BaresipAgent &) = delete;

    QString uri() const { return QStringLiteral("sip:%1@%2:%3").arg(name_, address_).arg(port_); }

    // Starts it; with dial, it calls that address at once. The other answers by itself.
    bool start(const QString &dial = {}) {
        if (!folder_.isValid()) return false;
        const QString config =
            QStringLiteral("poll_method\tepoll\n"
                           "net_interface\t%1\n"
                           "sip_listen\t%1:%2\n"
                           "audio_player\tpulse,%3\n"
                           "audio_source\tpulse,%4\n"
                           "audio_alert\tpulse,%3\n"
                           "video_source\tavformat,lavfi,testsrc=size=320x240:rate=15,format=yuv420p\n"
                           "video_display\tx11,nil\n"
                           "video_size\t320x240\nvideo_bitrate\t150000\nvideo_fps\t15.00\n"
                           "rtp_tos\t0\n"
                           "module_path\t/usr/lib/baresip/modules\n"
                           "module\tg711.so\nmodule\tavcodec.so\nmodule\tavformat.so\n"
                           "module\tx11.so\nmodule\tpulse.so\n"
                           "module_app\taccount.so\nmodule_app\tmenu.so\n")
                .arg(address_)
                .arg(port_)
                .arg(speaker_, microphone_);
        const QString account =
            QStringLiteral("<%1>;regint=0;answermode=auto;audio_codecs=PCMU;video_codecs=H264\n").arg(uri());
        QFile configFile(folder_.filePath(QStringLiteral("config")));
        QFile accountsFile(folder_.filePath(QStringLiteral("accounts")));
        if (!configFile.open(QIODevice::WriteOnly) || configFile.write(config.toUtf8()) < 0 ||
            !accountsFile.open(QIODevice::WriteOnly) || accountsFile.write(account.toUtf8()) < 0)
            return false;
        configFile.close();
        accountsFile.close();
        QStringList arguments{QStringLiteral("-f"), folder_.path()};
        if (!dial.isEmpty()) arguments << QStringLiteral("-e") << QStringLiteral("/dial ") + dial;
        process_.setProcessChannelMode(QProcess::MergedChannels);
        process_.setStandardOutputFile(folder_.filePath(QStringLiteral("output.log")));
        process_.start(QStringLiteral("baresip"), arguments);
        return process_.waitForStarted(10000);
    }
    qint64 processId() const { return process_.processId(); }
    bool isRunning() const { return process_.state() == QProcess::Running; }
    bool isInCall() const { return output().contains(QLatin1String("Call established")); }
    QString output() const {
        return QString::fromUtf8(procstat::readAll(folder_.filePath(QStringLiteral("output.log"))));
    }

private:
    QString name_;
    QString address_;
    int port_;
    QString microphone_;
    QString speaker_;
    QTemporaryDir folder_;
    QProcess process_;
};
