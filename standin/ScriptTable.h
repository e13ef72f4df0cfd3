#pragma once

#include "standin/ScriptReply.h"
#include "standin/ScriptRequest.h"

#include <QMap>
#include <QString>
#include <QStringList>
#include <functional>

// The web-service scripts the stand-in answers, by name ("authenticateUser"). A new script is one add():
// its handler gets the decoded request and answers a reply.
class ScriptTable {
public:
    using Handler = std::function<ScriptReply(const ScriptRequest &)>;

    void add(const QString &script, Handler handler);
    // The script's handler regardless of the name's case, or nullptr.
    const Handler *find(const QString &script) const;
    // The script's name as it was added, for a name in any case.
    QString canonicalName(const QString &script) const;
    QStringList names() const;

private:
    QMap<QString, std::pair<QString, Handler>> handlers_; // by lower-case name
};
