#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>
#include <functional>
#include <optional>

// The interests documents of the community pane, the mini profile and the profile window, and the links
// in them: "orvo://ShowInterest?<interest>", the interest percent-encoded with blanks as "+". Interests are
// HTML-escaped in text and attribute alike; only this program writes and reads these links.
namespace interestlinks {

QString linkFor(const QString &interest);
// The interest a link names: host "ShowInterest" (any case), "+" read as a blank, then percent-decoded.
// None for any other link.
std::optional<QString> interestFromUrl(const QUrl &url);

// One anchor per interest, separated by ", ". Interests that begin with "-" are left out when
// skipHidden; those isMine says yes to get the class "myInterest" (none when isMine is empty).
QString anchors(const QStringList &interests, bool skipHidden,
                const std::function<bool(const QString &)> &isMine = {});
// A whole document with the shared style sheet around body.
QString document(const QString &body);

} // namespace interestlinks
