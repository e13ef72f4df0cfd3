/*
 * Maps script names to handlers regardless of letter case, while keeping the spelling given to
 * add() for logs and replies.
 */
#include "standin/ScriptTable.h"

void ScriptTable::add(const QString &script, Handler handler) {
    // A second add() of a name that differs only in case replaces both the earlier handler and its
    // spelling.
    handlers_.insert(script.toLower(), {script, std::move(handler)});
}

const ScriptTable::Handler *ScriptTable::find(const QString &script) const {
    const auto found = handlers_.constFind(script.toLower());
    return found == handlers_.constEnd() ? nullptr : &found->second;
}

QString ScriptTable::canonicalName(const QString &script) const {
    const auto found = handlers_.constFind(script.toLower());
    return found == handlers_.constEnd() ? script : found->first;
}

// Names come out in the order of their lower-case keys.
QStringList ScriptTable::names() const {
    QStringList names;
    for (const auto &entry : handlers_)
        names << entry.first;
    return names;
}
