/*
 * Posts each script's request to the web host and turns the HTTP client's callbacks into handler
 * calls. sendASPCommand keeps the request record in pendingRequests_ under its handle; each
 * callback takes that record back, reads the reply's first line to find the script in kScripts,
 * builds a typed reply record from form-encoded lines or multipart parts under the script's
 * ReplyFieldBounds, and calls the handler through its member pointer. Failed loads, refused
 * replies and handler exceptions fall back to failSequenceStep, which ends a login or account
 * creation with an error sheet, or to a built reply carrying return code 999. Because a handler
 * may destroy the controller, the steps after one check a QPointer first.
 */
#include "protocols/ASPScriptsController.h"

#include "foundation/OrvoUtils.h"
#include "foundation/StringUtils.h"
#include "foundation/URLEncoding.h"
#include "platform/HTTPClient.h"
#include "platform/Log.h"
#include "protocols/ASPErrorTable.h"
#include "protocols/ASPValues.h"
#include "protocols/AlertSheetPresenter.h"
#include "protocols/CommunityScriptServices.h"
#include "protocols/CreateAccountAssistant.h"
#include "protocols/LoginProgress.h"
#include "protocols/PalScriptWindows.h"
#include "protocols/PresenceConnection.h"
#include "protocols/ReplyFieldBounds.h"
#include "protocols/ServiceAddresses.h"
#include "protocols/SessionServices.h"
#include "session/MessageEventReporter.h"
#include "session/SessionFacade.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <QUrl>
#include <algorithm>
#include <exception>

// Set by every constructor and cleared only by the destructor of the client it still names, so
// destroying an older client leaves a newer one shared.
ASPScriptsController *ASPScriptsController::s_instance = nullptr;

namespace {

const QString kLog = QStringLiteral("[ASP]");

// A failed load whose bytes are fewer than this is not read as a reply.
constexpr qsizetype kMinFailedReplyBytes = 26;

struct ReplyLine {
    QByteArray fileName;
    QByteArray type;
    QByteArrayView rest; // the reply's bytes after the line, read where they are
};

// Where the CR LF that ends the line from `from` stands, or -1. A line feed alone ends no line.
qsizetype lineEndFrom(QByteArrayView rest, qsizetype from) {
    // The search starts one past from, so lf - 1 never falls below from and the index stays in
    // range. For "a:1\r\nb" with from 0 the line feed at 4 is found, '\r' stands at 3, and 3 is
    // returned; a line feed with no carriage return before it is passed over and the next one is
    // tried.
    for (qsizetype lf = rest.indexOf('\n', from + 1); lf >= 0; lf = rest.indexOf('\n', lf + 1))
        if (rest[lf - 1] == '\r') return lf - 1;
    return -1;
}

// The key-value lines after a reply's first line that are read, where they lie; nullopt when the reply is
// refused. A line without a colon names no field and is passed over.
std::optional<QList<QByteArrayView>> keyValueLines(QByteArrayView rest, ReplyFieldBounds &bounds) {
    QList<QByteArrayView> lines;
    // A last line end ends the last line: nothing follows it.
    for (qsizetype from = 0; from < rest.size();) {
        const qsizetype end = lineEndFrom(rest, from);
        // Without a CR LF the rest of the reply is the last line; otherwise the next line starts
        // two bytes past the CR. For "a:1\r\nb:2" the first pass reads "a:1" and moves from to 5,
        // the second reads "b:2" and ends the loop.
        const QByteArrayView line = rest.sliced(from, (end < 0 ? rest.size() : end) - from);
        from = end < 0 ? rest.size() : end + 2;
        const qsizetype colon = line.indexOf(':');
        if (colon < 0) continue;
        // Each key counts against the script's bounds: a read field is kept, a skipped one is
        // dropped alone, and a refused one drops the whole reply, which parseResponse then answers
        // through refuseTooLarge.
        switch (bounds.take(line.first(colon))) {
        case ReplyFieldBounds::Entry::Read:
            lines.append(line);
            break;
        case ReplyFieldBounds::Entry::Skipped:
            break;
        case ReplyFieldBounds::Entry::Refused:
            return std::nullopt;
        }
    }
    return lines;
}

// How many bytes at the end of a cut text are a UTF-8 sequence cut through.
qsizetype incompleteUTF8Tail(const QByteArray &bytes) {
    // Walks back over continuation bytes to the lead byte and compares the length it announces
    // with the bytes present: a tail E2 82 meets E2 at back 2, announces 3, and answers 2 to chop,
    // while E2 82 AC answers 0. An ASCII last byte, or four continuation bytes with no lead, chops
    // nothing.
    for (qsizetype back = 1; back <= 4 && back <= bytes.size(); ++back) {
        const auto c = uchar(bytes[bytes.size() - back]);
        if ((c & 0xC0) == 0x80) continue; // a continuation byte
        const qsizetype length = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
        return length > back ? back : 0;
    }
    return 0;
}

// A form-encoded value as text, read no further than the most bytes of a value: an escape or a UTF-8
// sequence cut through there is left out whole, so that what is read still reads as it was written.
QString valueText(QByteArrayView value) {
    // A value within the bound is decoded whole in one step.
    if (value.size() <= ReplyFieldBounds::kMostValueBytes)
        return orvoutils::stringWithURLEncodedData(value.toByteArray());
    QByteArrayView cut = value.first(ReplyFieldBounds::kMostValueBytes);
    // An escape "%XY" cut after its '%' or its first hex digit leaves '%' one or two bytes from
    // the end; for a cut ending "%4", '%' stands at back 2 and both bytes go, so no broken escape
    // reaches the decoder.
    for (qsizetype back = 1; back <= 2; ++back) {
        if (cut[cut.size() - back] == '%') {
            cut.chop(back);
            break;
        }
    }
    QByteArray decoded = urlencoding::urlDecode(cut.toByteArray());
    // Decoding can still end inside a UTF-8 sequence when the cut fell between the escapes of one
    // character; those bytes are chopped before the text is made.
    decoded.chop(incompleteUTF8Tail(decoded));
    return orvoutils::stringWithDataBestEncoding(decoded);
}

MultipartParser::Choice partChoice(ReplyFieldBounds &bounds, const std::optional<QByteArray> &name) {
    using Entry = ReplyFieldBounds::Entry;
    using Choice = MultipartParser::Choice;
    // A part without a name is counted through takeUnnamed rather than by key; the bounds' verdict
    // maps one to one onto what the parser does with the part.
    switch (name ? bounds.take(*name) : bounds.takeUnnamed()) {
    case Entry::Read:
        return Choice::Build;
    case Entry::Skipped:
        return Choice::Skip;
    case Entry::Refused:
        break;
    }
    return Choice::Refuse;
}

// The first line of a reply: "<script>.asp:<type>" and CR LF. The data must outlive the answer.
std::optional<ReplyLine> splitReplyLine(const QByteArray &data) {
    // Only the text before the first CR LF is split, and only its first two pieces are kept:
    // "addPal.asp:U:x\r\n..." gives file name "addPal.asp" and type "U". No CR LF or no colon
    // answers nullopt; rest starts right after the CR LF.
    const stringutils::ByteRange end = stringutils::rangeOfCString(data, "\r\n");
    if (!end.found()) return std::nullopt;
    const QList<QByteArray> pieces = stringutils::componentsSeparatedByCString(data.left(end.location), ":");
    if (pieces.size() < 2) return std::nullopt;
    return ReplyLine{pieces[0], pieces[1], QByteArrayView(data).sliced(end.location + end.length)};
}
} // namespace

// scriptForFileName matches a reply's file name against each name plus ".asp", and scriptNames
// lists them in this order. A script needs an entry here and a handler, or its replies are dropped
// as unknown.
const ASPScriptsController::Script ASPScriptsController::kScripts[] = {
    {"authenticateUser", &ASPScriptsController::handle_AuthenticateUser},
    {"checkLoginNameExists", &ASPScriptsController::handle_CheckLoginNameExists},
    {"createUser", &ASPScriptsController::handle_CreateUser},
    {"importPals", &ASPScriptsController::handle_ImportPals},
    {"importRefuses", &ASPScriptsController::handle_ImportRefuses},
    {"addPal", &ASPScriptsController::handle_AddPal},
    {"removePal", &ASPScriptsController::handle_RemovePal},
    {"updatePal", &ASPScriptsController::handle_UpdatePal},
    {"addPalGroup", &ASPScriptsController::handle_AddPalGroup},
    {"removePalGroup", &ASPScriptsController::handle_RemovePalGroup},
    {"updatePalGroup", &ASPScriptsController::handle_UpdatePalGroup},
    {"addRefuse", &ASPScriptsController::handle_AddRefuse},
    {"removeRefuse", &ASPScriptsController::handle_RemoveRefuse},
    {"retrieveQMList", &ASPScriptsController::handle_RetrieveQMList},
    {"retrieveQM", &ASPScriptsController::handle_RetrieveQM},
    {"removeQM", &ASPScriptsController::handle_RemoveQM},
    {"sendQM", &ASPScriptsController::handle_SendQM},
    {"sendVmail", &ASPScriptsController::handle_SendVmail},
    {"retrieveProfileData", &ASPScriptsController::handle_RetrieveProfileData},
    {"rateUser", &ASPScriptsController::handle_RateUser},
    {"updateProfile", &ASPScriptsController::handle_UpdateProfile},
    {"authenticateMyPlace", &ASPScriptsController::handle_AuthenticateMyPlace},
    {"retrieveMyPlace", &ASPScriptsController::handle_RetrieveMyPlace},
    {"authenticateDirectoryChat", &ASPScriptsController::handle_AuthenticateDirectoryChat},
    {"getUsersByInterest", &ASPScriptsController::handle_GetUsersByInterest},
    {"updateMyPlace", &ASPScriptsController::handle_UpdateMyPlace},
    {"updateUserSettings", &ASPScriptsController::handle_UpdateUserSettings},
    {"updateNetworkInfo", &ASPScriptsController::handle_UpdateNetworkInfo},
    {"retrieveNetDiagnosticInfo", &ASPScriptsController::handle_RetrieveNetDiagnosticInfo},
    {"uploadStatistics", &ASPScriptsController::handle_UploadStatistics},
};

ASPScriptsController *ASPScriptsController::sharedInstance() {
    return s_instance;
}

ASPScriptsController::ASPScriptsController(const Collaborators &collaborators, QObject *parent)
    : QObject(parent)
    , with_(collaborators)
    , userAgent_(QStringLiteral("Orvo VideoChat/%1 (Mac OS X)").arg(QCoreApplication::applicationVersion())) {
    s_instance = this;
}

// Handles still loading lose their connections to this object with it; their replies are dropped.
ASPScriptsController::~ASPScriptsController() {
    if (s_instance == this) s_instance = nullptr;
}

QStringList ASPScriptsController::scriptNames() {
    QStringList names;
    for (const Script &script : kScripts)
        names << QString::fromLatin1(script.name);
    return names;
}

const ASPScriptsController::Script *ASPScriptsController::scriptForFileName(const QByteArray &fileNameBytes) {
    // The file name bytes are decoded and then compared case-insensitively, so "ADDPAL.ASP" finds
    // addPal; the table is searched linearly.
    const QString fileName = orvoutils::stringWithDataBestEncoding(fileNameBytes);
    for (const Script &script : kScripts) {
        if (fileName.compare(QLatin1String(script.name) + QLatin1String(".asp"), Qt::CaseInsensitive) == 0)
            return &script;
    }
    return nullptr;
}

RecordPtr ASPScriptsController::sessionRecord() const {
    // Each call makes a new map, so fields a caller adds to it reach no other request.
    auto record = std::make_shared<QVariantMap>();
    record->insert(aspkeys::sessionID, with_.session.sessionID());
    record->insert(aspkeys::userID, with_.session.userID());
    return record;
}

// ---------------------------------------------------------------------------------------------
// Sending

void ASPScriptsController::sendASPCommand(const QString &scriptName, const RecordPtr &dictionary,
                                          bool usingMime) {
    static const QRegularExpression plainName(QStringLiteral("^[A-Za-z0-9_]+$"));
    const QUrl url(
        QStringLiteral("http://%1/videochat9/%2.asp").arg(ServiceAddresses::webHost(), scriptName));
    // The name must be letters, digits and underscores only before it goes into the path, so a
    // name holding '/', '.' or '?' cannot change which URL is posted to. A refused name, like an
    // invalid URL, returns without a log line and without any callback, so no handler runs.
    if (!plainName.match(scriptName).hasMatch() || !url.isValid()) return;
    HTTPHandle *handle = with_.http.connectionHandle(url);
    if (!handle) {
        Log::line(kLog, QStringLiteral("failed to get allocate connection handle"));
        return;
    }
    // Certificate checks stay on: libcurl's default, and the service is reached over http anyway.
    if (dictionary) {
        // The name goes in before the body is built, so it is posted too, and it is what
        // isReplyFor and parseResponse later match the reply's script against. Without a record
        // nothing is kept: the callbacks then find no request and the handler gets null.
        dictionary->insert(aspkeys::scriptName, scriptName);
        pendingRequests_.push_back(PendingObject::objectWithHandle(handle, dictionary));
    }
    // The body is made from the record as it stands now.
    handle->setPostDictionary(dictionary ? *dictionary : QVariantMap(), usingMime);
    handle->setUserAgent(userAgent_);
    // All three outcomes are connected before the load starts; each callback disconnects every
    // signal from the handle to this client.
    connect(handle, &HTTPHandle::didFinishLoading, this,
            &ASPScriptsController::URLHandleResourceDidFinishLoading);
    connect(handle, &HTTPHandle::didFailLoading, this,
            &ASPScriptsController::URLHandleResourceDidFailLoadingWithReason);
    connect(handle, &HTTPHandle::didCancelLoading, this,
            &ASPScriptsController::URLHandleResourceDidCancelLoading);
    handle->loadInBackground();
}

// ---------------------------------------------------------------------------------------------
// The HTTP client's callbacks

RecordPtr ASPScriptsController::takePendingRequest(HTTPHandle *handle) {
    // The entry is erased so a record is handed out once; a handle sent without a record, or one
    // already taken, answers null.
    for (auto it = pendingRequests_.begin(); it != pendingRequests_.end(); ++it) {
        if (it->handle == handle) {
            RecordPtr request = it->dictionary;
            pendingRequests_.erase(it);
            return request;
        }
    }
    return nullptr;
}

void ASPScriptsController::URLHandleResourceDidFinishLoading(HTTPHandle *handle) {
    const RecordPtr request = takePendingRequest(handle);
    disconnect(handle, nullptr, this, nullptr);
    const QByteArray data = handle->resourceData();
    // Decided once, before a handler can change it.
    const int state = with_.session.loginState();
    const QPointer<ASPScriptsController> self(this); // a handler may dispose of this client
    // An empty body, or a reply parseResponse drops, goes on to the failure check below; a reply
    // it reads, even one whose handler threw, ends here.
    if (!data.isEmpty() && parseResponse(request, data)) {
        if (self) requestEnded(request);
        return;
    }
    // A reply that cannot be read must not leave a login or an account creation waiting forever.
    if (state == LoginSession::CreatingAccount || state == LoginSession::Authenticating) {
        // The reason is set first because showASPError builds the 997 or 998 texts with
        // loadFailReason_. In any other state a dropped reply only ends the request, and no
        // handler runs.
        setLoadFailReason(tr("the server's reply could not be read"));
        loadFailed(request);
    }
    // loadFailed may run a handler or end the login, and either may dispose of this client.
    if (self) requestEnded(request);
}

void ASPScriptsController::URLHandleResourceDidCancelLoading(HTTPHandle *handle) {
    const RecordPtr request = takePendingRequest(handle);
    disconnect(handle, nullptr, this, nullptr);
    // A cancelled load runs no handler and shows nothing; only requestEnded sees it.
    requestEnded(request);
}

void ASPScriptsController::URLHandleResourceDidFailLoadingWithReason(HTTPHandle *handle,
                                                                     const QString &reason) {
    const RecordPtr request = takePendingRequest(handle);
    disconnect(handle, nullptr, this, nullptr);
    // Set before either path, so a 997 or 998 sheet shown for this failure carries the HTTP
    // client's reason.
    setLoadFailReason(reason);
    const QByteArray data = handle->resourceData();
    const QPointer<ASPScriptsController> self(this);
    // Bytes that are the start of the request's own reply are read as one; an HTML error page or a
    // proxy's message is not a reply and takes the failure path.
    if (data.size() >= kMinFailedReplyBytes && isReplyFor(request, data))
        parseResponse(request, data);
    else
        loadFailed(request);
    if (self) requestEnded(request);
}

// Makes the same checks as parseResponse's first steps, without logging: a known script in the
// first line, and the request's own script when the request names one.
bool ASPScriptsController::isReplyFor(const RecordPtr &request, const QByteArray &data) const {
    const auto line = splitReplyLine(data);
    if (!line) return false;
    const Script *script = scriptForFileName(line->fileName);
    if (!script) return false;
    return !request || !request->contains(aspkeys::scriptName) ||
           request->value(aspkeys::scriptName)
                   .toString()
                   .compare(QLatin1String(script->name), Qt::CaseInsensitive) == 0;
}

bool ASPScriptsController::failSequenceStep() {
    // The state is read at failure time, not as it stood when the request was sent.
    switch (with_.session.loginState()) {
    case LoginSession::CreatingAccount: {
        CreateAccountAssistant *assistant = with_.createAccount;
        if (assistant) assistant->completeTask(false);
        // The assistant's task is ended as failed before the sheet is shown; without an assistant,
        // 997 is still shown, with a null window.
        showASPError(997, assistant ? assistant->window() : nullptr);
        return true;
    }
    case LoginSession::Authenticating: {
        LoginProgress *loginWindow = with_.loginProgress;
        // The sheet goes on the login window before that window is cancelled; with no login window
        // the session is reset instead.
        showASPError(998, loginWindow ? loginWindow->window() : nullptr);
        if (loginWindow)
            loginWindow->cancel();
        else
            with_.session.reset();
        return true;
    }
    default:
        return false;
    }
}

void ASPScriptsController::loadFailed(const RecordPtr &request) {
    // Inside a login or account creation, the sequence's failure takes the place of the script's
    // handler.
    if (failSequenceStep()) return;
    if (!request) return;
    const QString scriptName = request->value(aspkeys::scriptName).toString();
    if (scriptName.isEmpty()) return;
    // Any other script's handler sees the failure as its own reply: for a request of "addPal" the
    // text "addPal.asp:U\r\nintReturnCode:999\r\n" reads as {intReturnCode: 999}. A request
    // without a record or a script name ends with no handler run.
    parseResponse(request, scriptName.toUtf8() + ".asp:U\r\nintReturnCode:999\r\n");
}

// ---------------------------------------------------------------------------------------------
// Reading replies

bool ASPScriptsController::parseResponse(const RecordPtr &request, const QByteArray &data) {
    const auto line = splitReplyLine(data);
    if (!line) {
        Log::line(kLog, QStringLiteral("dropped a reply without a reply line"));
        return false;
    }
    const Script *script = scriptForFileName(line->fileName);
    if (!script) {
        Log::line(kLog, QStringLiteral("dropped a reply of an unknown script"));
        return false;
    }
    // A request without a record, or without a name in it, takes the reply of any known script.
    if (request && request->contains(aspkeys::scriptName)) {
        const QString sent = request->value(aspkeys::scriptName).toString();
        if (sent.compare(QLatin1String(script->name), Qt::CaseInsensitive) != 0) {
            Log::line(kLog, QStringLiteral("dropped a reply of %1 to a request of %2")
                                .arg(QLatin1String(script->name), sent));
            return false;
        }
    }
    QVariantMap reply;
    // Types match case-insensitively; a type other than U or M, or a multipart body the parser
    // cannot read, leaves the reply record empty, and the handler still runs with it.
    const QByteArray type = line->type.toUpper();
    // One bounds object per reply and per script: each key taken while reading counts against it,
    // and buildDictionaryMIME consults the same object.
    ReplyFieldBounds bounds{QLatin1StringView(script->name)};
    if (type == "U") {
        const std::optional<QList<QByteArrayView>> lines = keyValueLines(line->rest, bounds);
        // refuseTooLarge answers true, which keeps the finish callback from running its own
        // failure path a second time.
        if (!lines) return refuseTooLarge(request, *script);
        reply = buildDictionaryURL(*lines);
    } else if (type == "M") {
        const auto entity = MultipartParser::read(
            line->rest, [&bounds](const std::optional<QByteArray> &name) { return partChoice(bounds, name); },
            ReplyFieldBounds::kMostValueBytes);
        if (entity && entity->refused) return refuseTooLarge(request, *script);
        // The library may read a name otherwise than the headers seemed to write it.
        if (entity) reply = buildDictionaryMIME(entity->parts, bounds);
    }
    bounds.logWhatWasLeftOut();
    const QPointer<ASPScriptsController> self(this); // a handler may dispose of this client
    // Handlers are virtual, so a subclass's override runs through the member pointer. Only
    // std::exception is caught; the reply still counts as read and true is returned.
    try {
        (this->*script->handler)(request, reply);
    } catch (const std::exception &e) {
        Log::line(kLog, QStringLiteral("dropped a %1 reply: %2")
                            .arg(QLatin1String(script->name), QString::fromUtf8(e.what())));
        // A login or an account creation that its reply could not carry on must not wait forever.
        if (self) {
            setLoadFailReason(tr("the server's reply could not be read"));
            // failSequenceStep does nothing outside a login or account creation, so other scripts'
            // exceptions end at the log line.
            failSequenceStep();
        }
    }
    return true;
}

bool ASPScriptsController::refuseTooLarge(const RecordPtr &request, const Script &script) {
    Log::line(kLog, QStringLiteral("refused a %1 reply of more than %2 fields outside its lists")
                        .arg(QLatin1String(script.name))
                        .arg(ReplyFieldBounds::kMostOtherFields));
    setLoadFailReason(tr("the server's reply was too large"));
    loadFailed(request);
    return true;
}

QVariantMap ASPScriptsController::buildDictionaryURL(const QList<QByteArrayView> &lines) const {
    QVariantMap reply;
    for (const QByteArrayView line : lines) {
        // A colon at the line's end gives no second piece, as the line splits into pieces.
        const qsizetype colon = line.indexOf(':');
        // A line with no value, such as "intReturnCode:", is passed over, so the key stays absent
        // and getIntegerFromResponse later reads 0.
        if (colon < 0 || colon == line.size() - 1) continue;
        const QString key = orvoutils::stringWithDataBestEncoding(line.first(colon).toByteArray());
        // Values come form-encoded; a colon inside one arrives as %3A, so the second piece is all.
        const QByteArrayView rest = line.sliced(colon + 1);
        const qsizetype second = rest.indexOf(':');
        const QByteArrayView value = second < 0 ? rest : rest.first(second);
        // The type comes from the key's prefix: for "intReturnCode:0" the value "0" becomes a
        // decimal. bln values are read raw, capped but not form-decoded, and keys with any other
        // prefix are dropped. A repeated key keeps its last value.
        if (key.startsWith(QLatin1String("bln")))
            reply.insert(
                key,
                stringutils::boolValue(
                    value.first(std::min(value.size(), ReplyFieldBounds::kMostValueBytes)).toByteArray()));
        else if (key.startsWith(QLatin1String("int")) || key.startsWith(QLatin1String("lng")))
            reply.insert(key, orvoutils::decimalValue(valueText(value)));
        else if (key.startsWith(QLatin1String("str")) || key.startsWith(QLatin1String("uid")) ||
                 key.startsWith(QLatin1String("dte")))
            reply.insert(key, valueText(value));
    }
    return reply;
}

QVariantMap ASPScriptsController::buildDictionaryMIME(const QList<MultipartParser::Part> &parts,
                                                      const ReplyFieldBounds &bounds) const {
    QVariantMap reply;
    for (const MultipartParser::Part &part : parts) {
        const QString &key = part.fileName;
        // Keys are the parts' file names; a part past its list's bound is dropped here by the name
        // the parser gave it.
        if (bounds.isPastItsBound(key.toUtf8())) continue;
        // bin keys keep only binary parts, as bytes; every other prefix keeps only text parts.
        // Unlike the form-encoded path, bln here is numeric: a text whose decimal value is 0 is
        // false, any other value is true.
        if (key.startsWith(QLatin1String("bin"))) {
            if (!part.isText) reply.insert(key, part.bytes);
        } else if (!part.isText) {
            continue;
        } else if (key.startsWith(QLatin1String("bln"))) {
            reply.insert(key, orvoutils::decimalValue(part.text) != 0);
        } else if (key.startsWith(QLatin1String("int")) || key.startsWith(QLatin1String("lng"))) {
            reply.insert(key, orvoutils::decimalValue(part.text));
        } else if (key.startsWith(QLatin1String("str")) || key.startsWith(QLatin1String("uid")) ||
                   key.startsWith(QLatin1String("dte"))) {
            reply.insert(key, part.text);
        }
    }
    return reply;
}

std::optional<QDateTime> ASPScriptsController::getCalendarDateFromResponse(const QVariantMap &response,
                                                                           const QString &key) {
    // An absent key answers nullopt; a present one is read as text and replyDate's answer is
    // returned as it is.
    if (!response.contains(key)) return std::nullopt;
    return aspvalues::replyDate(response.value(key).toString());
}

qint32 ASPScriptsController::getIntegerFromResponse(const QVariantMap &response, const QString &key) {
    // A missing key, or a value that does not convert, reads as 0.
    return response.value(key).toInt();
}

// ---------------------------------------------------------------------------------------------
// Return codes

void ASPScriptsController::showASPError(int code, QWidget *window) {
    // The texts are looked up with the current load fail reason; when the table has none for the
    // code, nothing is shown or logged.
    const auto texts = ASPErrorTable::textsForCode(code, loadFailReason_);
    if (!texts) return;
    // With no presenter the title and message go to the log; with one, a null window is passed on
    // as it is.
    if (AlertSheetPresenter *presenter = with_.alerts)
        presenter->showAlertSheet(window, texts->title, texts->message);
    else
        Log::line(kLog, QStringLiteral("%1: %2").arg(texts->title, texts->message));
}

void ASPScriptsController::unhandledReply(const char *scriptName, const QVariantMap &params) {
    Log::line(kLog, QStringLiteral("%1 reply, return code %2")
                        .arg(QLatin1String(scriptName))
                        .arg(getIntegerFromResponse(params, aspkeys::returnCode)));
}
