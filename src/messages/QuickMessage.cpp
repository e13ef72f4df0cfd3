#include "messages/QuickMessage.h"

#include "foundation/OrvoUtils.h"

namespace quickmessage {

namespace {
QString oneLine(QString text) {
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    text.replace(QLatin1Char('\t'), QLatin1Char(' '));
    return text;
}
} // namespace

QString composedSubject(const QString &text) {
    return oneLine(orvoutils::truncateToUTF8Length(text, kMaxSubjectLength));
}

QString composedBody(const QString &text) {
    return orvoutils::truncateToUTF8Length(text, kMaxBodyLength);
}

QString awaySubject(const QString &text) {
    return oneLine(orvoutils::truncateToLength(text, kMaxSubjectLength));
}

QString awayBody(const QString &text) {
    return orvoutils::truncateToLength(text, kMaxBodyLength);
}

bool boolValue(const QVariantMap &record, const QString &key) {
    return record.value(key).toBool();
}

int intValue(const QVariantMap &record, const QString &key) {
    return record.value(key).toInt();
}

QVariantMap sendStatus(const QString &uuid, int returnCode, const QString &reason) {
    QVariantMap status{{qmstatuskeys::uuid, uuid}, {qmstatuskeys::returnCode, returnCode}};
    if (!reason.isNull()) status.insert(qmstatuskeys::reason, reason);
    return status;
}

} // namespace quickmessage
