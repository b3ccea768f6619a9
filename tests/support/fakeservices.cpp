/*
 * Builds the answers of the fake invoicing services, the exchange rates and Google's sign-in and
 * Drive. Constructors register lambdas with their server, which runs them on its own threads while
 * a test reads the results from another, so the data both sides touch sits behind a mutex. The
 * accounts lock inside their small shared methods, while FakeGoogle locks once around a whole
 * answer and its State methods rely on that. Google's calls build on each other: sign-in leaves a
 * code that the token exchange uses up, and starting an upload leaves an entry that the PUT turns
 * into a file.
 */
#include "support/fakeservices.h"

#include "support/pdfobjects.h"

#include <QCryptographicHash>
#include <QDate>
#include <QHash>
#include <QRegularExpression>
#include <QUrlQuery>

#include <nlohmann/json.hpp>

#include <map>

namespace testenv {

namespace {

using Json = nlohmann::ordered_json;
using Reply = FakeHttpServer::Reply;

const FakeHttpServer::Headers JSON_TYPE{{"Content-Type", "application/json"}};

// Sets the first three fields of Reply by their order in the struct, so a field inserted before
// them breaks this; the delays and pieces keep their defaults.
Reply json_reply(const Json& answer, int status = 200)
{
    return {status, JSON_TYPE, QByteArray::fromStdString(answer.dump())};
}

// The last part of a path, "12" of "/invoices/12/pdf.json" read backwards
// from `trailer`: the part just before it.
QString segment_before(const QByteArray& path, const QByteArray& trailer)
{
    // With the trailer "/pdf.json", "/invoices/12/pdf.json" is cut to "/invoices/12", and what
    // follows its last "/" is "12". A path that lacks the trailer isn't cut and gives its own last
    // part.
    QByteArray rest = path;
    if (rest.endsWith(trailer))
        rest.chop(trailer.size());
    return QString::fromUtf8(rest.mid(rest.lastIndexOf('/') + 1));
}

QUrlQuery query_of(const FakeHttpServer::Request& request)
{
    // The target holds just a path and query, so a made-up scheme and host complete it into a URL
    // that can be parsed. Nothing connects to that host.
    return QUrlQuery(QUrl::fromEncoded("http://x" + request.target));
}

int query_number(const FakeHttpServer::Request& request, const char* name, int fallback)
{
    const QUrlQuery query = query_of(request);
    bool ok = false;
    // An absent parameter reads as an empty string, which toInt refuses, so it gets the fallback
    // just like text that is no number.
    const int value = query.queryItemValue(QString::fromLatin1(name)).toInt(&ok);
    return ok ? value : fallback;
}

// An OAuth failure as Google's token endpoint words it.
Reply oauth_error(int status, const char* error, const char* description)
{
    return json_reply({{"error", error}, {"error_description", description}}, status);
}

// A failure as Drive words it.
Reply drive_error(int status, const char* message)
{
    // The JSON library reads a braced list of pairs that begin with strings as an object, so this
    // gives {"error":{"code":…,"message":…}}, with the HTTP status repeated inside the body.
    return json_reply({{"error", {{"code", status}, {"message", message}}}}, status);
}

QString challenge_of(const QString& verifier)
{
    // The S256 method of PKCE: the verifier's SHA-256 in the URL-safe Base64 alphabet without
    // padding. The 32 bytes of the hash give 43 characters; with the "=" kept, the result would
    // never equal a client's challenge.
    return QString::fromLatin1(
        QCryptographicHash::hash(verifier.toLatin1(), QCryptographicHash::Sha256)
            .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

// `body` as a JSON object; an empty one when it is none.
Json object_of(const QByteArray& body)
{
    // The last argument turns exceptions off: a body that isn't JSON gives a discarded value,
    // which is no object either. Callers can then use value() with a default, which throws on
    // anything but an object.
    Json parsed = Json::parse(body.toStdString(), nullptr, false);
    return parsed.is_object() ? parsed : Json::object();
}

} // namespace

QByteArray pdf_saying(const QByteArray& text)
{
    QByteArray escaped = text;
    // Parentheses delimit a string in PDF, so those in the text need a backslash. Backslashes are
    // doubled first, or the ones added for the parentheses would be doubled too: "a(b" must end as
    // "a\(b".
    escaped.replace('\\', "\\\\").replace('(', "\\(").replace(')', "\\)");
    const QByteArray content = "BT /F1 24 Tf 72 760 Td (" + escaped + ") Tj ET\n";
    // The references count the objects by their place in this list: "2 0 R" is the page tree, "4 0
    // R" the content and "5 0 R" the font. Adding an object anywhere but at the end means
    // renumbering them. /Length is the byte count of the content with its final newline.
    return pdfOfObjects({
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Contents 4 0 R "
        "/Resources << /Font << /F1 5 0 R >> >> >>",
        "<< /Length " + QByteArray::number(content.size()) + " >>\nstream\n" + content +
            "endstream",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
    });
}

QList<FakeAccount::Invoice> FakeAccount::invoices() const
{
    // Returns a copy made under the lock, so the caller can walk through it while server threads
    // add more invoices.
    const std::lock_guard lock(mutex);
    return issued;
}

int FakeAccount::contractors() const
{
    const std::lock_guard lock(mutex);
    return madeContractors;
}

QString FakeAccount::addContractor()
{
    // Contractors and invoices draw ids from the same counter: a contractor made first is 1001 and
    // the invoice after it 1002, though that invoice's number still starts with 1.
    const std::lock_guard lock(mutex);
    ++madeContractors;
    return QString::number(nextId++);
}

FakeAccount::Invoice FakeAccount::addInvoice()
{
    // Held until the return, so that last() is the invoice appended here and not one that another
    // request added in between.
    const std::lock_guard lock(mutex);
    issued.append(
        {QString::number(nextId++),
         QStringLiteral("%1/%2").arg(issued.size() + 1).arg(QDate::currentDate().year())});
    return issued.last();
}

Reply FakeAccount::pdfOf(const QString& idOrNumber) const
{
    // The mutex isn't recursive, so the loop reads the list directly: calling invoices() from here
    // would deadlock. One argument can serve for both id and number because a number contains a
    // "/" and an id is digits alone, so they can't be confused.
    const std::lock_guard lock(mutex);
    for (const Invoice& invoice : issued) {
        if (invoice.id == idOrNumber || invoice.number == idOrNumber) {
            return {
                200,
                {{"Content-Type", "application/pdf"}},
                pdf_saying("Faktura " + invoice.number.toUtf8() + " (" + name().toUtf8() + ")")};
        }
    }
    return {404, JSON_TYPE, R"({"error":"Not found"})"};
}

FakeIFirmaAccount::FakeIFirmaAccount()
    : FakeAccount("ZEQ_IFIRMA_BASE_URL", QStringLiteral("/iapi"))
{
    // Both kinds of invoice share this handler and so one run of ids and numbers. The kind isn't
    // recorded, which means a PDF can be fetched under either kind's path.
    const auto added = [this](const FakeHttpServer::Request&) {
        return json_reply({{"response",
                            {{"Kod", 0},
                             {"Informacja", "Faktura została pomyślnie dodana."},
                             {"Identyfikator", addInvoice().id.toLongLong()}}}});
    };
    for (const char* kind : {"fakturakraj", "fakturaeksportuslugue"}) {
        server.on("POST", QByteArray("/iapi/") + kind + ".json", added);
        // The number with "_" for "/".
        server.onPrefix("GET", QByteArray("/iapi/") + kind + '/',
                        [this](const FakeHttpServer::Request& request) {
                            // A "/" within the number would split the path, hence the "_":
                            // "/iapi/fakturakraj/3_YYYY.pdf" gives "3_YYYY", looked up as
                            // "3/YYYY".
                            return pdfOf(
                                segment_before(request.path(), ".pdf").replace(u'_', u'/'));
                        });
    }
    server.on("POST", "/iapi/kontrahenci.json", [this](const FakeHttpServer::Request&) {
        return json_reply(
            {{"response", {{"Kod", 0}, {"Identyfikator", addContractor().toLongLong()}}}});
    });
    server.on("GET", "/iapi/faktury.json", [this](const FakeHttpServer::Request& request) {
        const int size = query_number(request, "iloscNaStronie", 20);
        const int page = query_number(request, "strona", 1);
        const QList<Invoice> all = invoices();
        Json listed = Json::array();
        // Pages count from 1: with 20 to a page, page 2 covers indexes 20 to 39. The second bound
        // ends a last page that is only partly full, and a page past the end gives an empty list.
        // Widening before the multiplication keeps large values from overflowing an int.
        for (qsizetype at = qsizetype(page - 1) * size;
             at < all.size() && at < qsizetype(page) * size; ++at)
            listed.push_back({{"FakturaId", all[at].id.toLongLong()},
                              {"PelnyNumer", all[at].number.toStdString()}});
        return json_reply({{"response", {{"Kod", 0}, {"Wynik", listed}}}});
    });
}

QList<Setting> FakeIFirmaAccount::settings() const
{
    return {{"ZEQ_IFIRMA_BASE_URL", url(QStringLiteral("/iapi")).toUtf8()}};
}

FakeInFaktAccount::FakeInFaktAccount()
    : FakeAccount("ZEQ_INFAKT_BASE_URL", QStringLiteral("/api/v3"))
{
    server.on("POST", "/api/v3/clients.json", [this](const FakeHttpServer::Request&) {
        return json_reply({{"id", addContractor().toLongLong()}}, 201);
    });
    // Unlike iFirma's, this answer carries the number as well as the id, so no list of invoices is
    // served here.
    server.on("POST", "/api/v3/invoices.json", [this](const FakeHttpServer::Request&) {
        const Invoice invoice = addInvoice();
        return json_reply(
            {{"id", invoice.id.toLongLong()}, {"number", invoice.number.toStdString()}}, 201);
    });
    // "/api/v3/invoices/1002/pdf.json" gives the id "1002".
    server.onPrefix("GET", "/api/v3/invoices/", [this](const FakeHttpServer::Request& request) {
        return pdfOf(segment_before(request.path(), "/pdf.json"));
    });
}

QList<Setting> FakeInFaktAccount::settings() const
{
    return {{"ZEQ_INFAKT_BASE_URL", url(QStringLiteral("/api/v3")).toUtf8()}};
}

FakeWFirmaAccount::FakeWFirmaAccount()
    : FakeAccount("ZEQ_WFIRMA_BASE_URL", QString())
{
    // Captured by value below, because the handlers run long after this local is gone.
    const Json ok{{"code", "OK"}};
    // The record sits in an object under the key "0", not in an array, and its id is a string
    // where the other two services send a number.
    server.on("POST", "/contractors/add", [this, ok](const FakeHttpServer::Request&) {
        return json_reply(
            {{"contractors", {{"0", {{"contractor", {{"id", addContractor().toStdString()}}}}}}},
             {"status", ok}});
    });
    server.on("POST", "/invoices/add", [this, ok](const FakeHttpServer::Request&) {
        const Invoice invoice = addInvoice();
        return json_reply({{"invoices",
                            {{"0",
                              {{"invoice",
                                {{"id", invoice.id.toStdString()},
                                 {"fullnumber", invoice.number.toStdString()}}}}}}},
                           {"status", ok}});
    });
    server.onPrefix("POST", "/invoices/download/", [this](const FakeHttpServer::Request& request) {
        return pdfOf(segment_before(request.path(), ""));
    });
}

QList<Setting> FakeWFirmaAccount::settings() const
{
    return {{"ZEQ_WFIRMA_BASE_URL", url(QString()).toUtf8()}, {"ZEQ_WFIRMA_APP_KEY", APP_KEY}};
}

FakeRates::FakeRates()
    : FakeService("ZEQ_NBP_BASE_URL", QString())
{
    // Needs no lock, since the answer is made from the request and a constant alone.
    server.onPrefix(
        "GET", "/api/exchangerates/rates/a/", [](const FakeHttpServer::Request& request) {
            const QList<QByteArray> parts = request.path().split('/');
            // "", "api", "exchangerates", "rates", "a", currency, day, ""
            const QByteArray code = parts.value(5).toUpper();
            // value() gives an empty string when the path has fewer parts, where indexing would be
            // out of range. The day asked for comes back as the effective date, so weekends and
            // holidays have a rate too.
            const QByteArray day = parts.value(6);
            return json_reply(
                {{"table", "A"},
                 {"code", code.toStdString()},
                 {"rates",
                  {{{"no", "001/A/NBP"}, {"effectiveDate", day.toStdString()}, {"mid", MID}}}}});
        });
}

QList<Setting> FakeRates::settings() const
{
    return {{"ZEQ_NBP_BASE_URL", url(QString()).toUtf8()}};
}

// What the fake remembers between requests. The mutex guards every other field; the methods here
// don't take it but expect their caller to hold it, and since it isn't recursive, locking it
// inside them would deadlock.
struct FakeGoogle::State {
    mutable std::mutex mutex;
    // A step without an entry gets the fake's own answer.
    std::map<Step, Reply> answers;
    QHash<QString, int> issued; // of each kind of name

    // What the sign-in request announced, which the exchange of its code has to match.
    struct Consent {
        QString redirect;
        QString challenge;
    };
    QHash<QString, Consent> codes; // those not exchanged yet
    // Only ever added to, so a refresh token stays good for the fake's whole life.
    QStringList refreshTokens;
    QList<Folder> folders;
    struct Upload {
        File file;
        qint64 size;
    };
    QHash<QString, Upload> uploads; // by upload id, awaiting their bytes
    QList<File> files;

    // "kod-1", "kod-2", … for the kind "kod-".
    QString next(const char* kind)
    {
        // A kind not seen before starts at 0 in the hash, so its first name ends in 1. Each kind
        // counts on its own: the first file is "plik-1" however many folders exist.
        const QString prefix = QString::fromLatin1(kind);
        return prefix + QString::number(++issued[prefix]);
    }
    std::optional<Reply> chosen(Step step) const
    {
        const auto found = answers.find(step);
        return found == answers.end() ? std::nullopt : std::optional(found->second);
    }

    Reply signIn(const QUrlQuery& query);
    Reply token(const QUrlQuery& form);
    Reply exchange(const QUrlQuery& form);
    Reply refresh(const QUrlQuery& form);
    // A new access token, and `refreshToken` unless it is empty.
    Reply tokens(const QString& refreshToken);
    Reply search(const QUrlQuery& query) const;
    Reply create(const QByteArray& body);
    Reply start(const FakeHttpServer::Request& request, const QUrl& put);
    Reply put(const FakeHttpServer::Request& request);
    Reply download(const FakeHttpServer::Request& request) const;
};

Reply FakeGoogle::State::signIn(const QUrlQuery& query)
{
    // Fully decoded, because the redirect address arrives percent-encoded inside the query and
    // must be compared and parsed as plain text.
    const auto value = [&](const char* key) {
        return query.queryItemValue(QString::fromLatin1(key), QUrl::FullyDecoded);
    };
    // A request that fails a check gets a plain 400 page and no redirect, and no code is issued
    // for it.
    QUrl back(value("redirect_uri"));
    if (value("client_id") != QLatin1String(CLIENT_ID) || value("response_type") != u"code" ||
        value("code_challenge_method") != u"S256" || value("code_challenge").isEmpty() ||
        !back.isValid() || back.scheme() != u"http")
        return {400, {{"Content-Type", "text/plain"}}, "Invalid sign-in request"};
    const QString code = next("kod-");
    codes.insert(code, {value("redirect_uri"), value("code_challenge")});
    // Starts from the redirect address's own query, so parameters the client put there survive
    // next to the added ones.
    QUrlQuery answer(back);
    // Read in the default form, which leaves an encoded "&" encoded, and added back in that same
    // form, so the client receives the state it sent.
    answer.addQueryItem(QStringLiteral("state"), query.queryItemValue(QStringLiteral("state")));
    answer.addQueryItem(QStringLiteral("code"), code);
    answer.addQueryItem(QStringLiteral("scope"), query.queryItemValue(QStringLiteral("scope")));
    back.setQuery(answer);
    return {302, {{"Location", back.toEncoded()}}, {}};
}

Reply FakeGoogle::State::token(const QUrlQuery& form)
{
    const QString grant = form.queryItemValue(QStringLiteral("grant_type"));
    const bool refreshing = grant == u"refresh_token";
    // A chosen reply comes before every check, so a test can make a correct request fail, and the
    // code it carried isn't used up. Any grant other than a refresh, even an unknown one, counts
    // as Exchange here.
    if (const auto reply = chosen(refreshing ? Step::Refresh : Step::Exchange))
        return *reply;
    if (form.queryItemValue(QStringLiteral("client_id"), QUrl::FullyDecoded) !=
            QLatin1String(CLIENT_ID) ||
        form.queryItemValue(QStringLiteral("client_secret"), QUrl::FullyDecoded) !=
            QLatin1String(CLIENT_SECRET))
        return oauth_error(401, "invalid_client", "The OAuth client was not found.");
    if (refreshing)
        return refresh(form);
    if (grant == u"authorization_code")
        return exchange(form);
    return oauth_error(400, "unsupported_grant_type", "Invalid grant_type.");
}

Reply FakeGoogle::State::exchange(const QUrlQuery& form)
{
    // A refused exchange leaves the code for another try.
    const QString code = form.queryItemValue(QStringLiteral("code"));
    // Points into the hash, so it may be used only until the code is removed below.
    const auto consent = codes.constFind(code);
    if (consent == codes.cend())
        return oauth_error(400, "invalid_grant", "Malformed auth code.");
    if (form.queryItemValue(QStringLiteral("redirect_uri"), QUrl::FullyDecoded) !=
        consent->redirect)
        return oauth_error(400, "redirect_uri_mismatch", "Bad Request");
    // Shows that whoever redeems the code also began the sign-in: only that client knows the
    // verifier behind the challenge.
    if (challenge_of(form.queryItemValue(QStringLiteral("code_verifier"))) != consent->challenge)
        return oauth_error(400, "invalid_grant", "Invalid code verifier.");
    // From here on the same code gets "invalid_grant", as it is no longer found.
    codes.remove(code);
    refreshTokens.append(next("odswiezajacy-"));
    return tokens(refreshTokens.last());
}

Reply FakeGoogle::State::refresh(const QUrlQuery& form)
{
    if (!refreshTokens.contains(
            form.queryItemValue(QStringLiteral("refresh_token"), QUrl::FullyDecoded)))
        return oauth_error(400, "invalid_grant", "Token has been expired or revoked.");
    // No new refresh token is issued, so the answer leaves that field out and the client has to
    // keep the one it holds.
    return tokens({});
}

Reply FakeGoogle::State::tokens(const QString& refreshToken)
{
    // The access token isn't stored anywhere: the Drive handlers look just for a bearer header, so
    // neither its value nor its expiry is checked later.
    Json answer{{"access_token", next("dostepowy-").toStdString()}, {"expires_in", 3599}};
    if (!refreshToken.isEmpty())
        answer["refresh_token"] = refreshToken.toStdString();
    answer["scope"] = "https://www.googleapis.com/auth/drive.file";
    answer["token_type"] = "Bearer";
    return json_reply(answer);
}

Reply FakeGoogle::State::search(const QUrlQuery& query) const
{
    if (const auto reply = chosen(Step::Search))
        return *reply;
    // Only the folder's name is looked at in the query.
    static const QRegularExpression named(QStringLiteral("name = '([^']*)'"));
    // A query without such a condition gives an empty name, which matches nothing, since create()
    // refuses folders without a name.
    const QString name =
        named.match(query.queryItemValue(QStringLiteral("q"), QUrl::FullyDecoded)).captured(1);
    Json found = Json::array();
    for (const Folder& folder : folders) {
        if (folder.name == name)
            found.push_back({{"id", folder.id.toStdString()}});
    }
    return json_reply({{"files", found}});
}

Reply FakeGoogle::State::create(const QByteArray& body)
{
    if (const auto reply = chosen(Step::Create))
        return *reply;
    const Json asked = object_of(body);
    // A body that isn't a JSON object was turned into an empty one, so it fails here on the
    // missing type and gets the same 400.
    if (asked.value("mimeType", "") != "application/vnd.google-apps.folder" ||
        asked.value("name", "").empty())
        return drive_error(400, "Only named folders are made here.");
    // Names aren't compared with those already there: creating the same one twice makes two
    // folders with ids of their own, and a search then lists both.
    folders.append({next("folder-"), QString::fromStdString(asked.value("name", ""))});
    return json_reply({{"id", folders.last().id.toStdString()}});
}

// First half of a resumable upload: notes the file's name, folder and size, and hands out the
// address for its bytes. `put` is that address without the upload id.
Reply FakeGoogle::State::start(const FakeHttpServer::Request& request, const QUrl& put)
{
    if (const auto reply = chosen(Step::Start))
        return *reply;
    const Json asked = object_of(request.body);
    bool sized = false;
    // A missing header leaves `sized` false, which tells it apart from an announced size of 0.
    const qint64 size = request.header("X-Upload-Content-Length").toLongLong(&sized);
    const Json parents = asked.value("parents", Json::array());
    // The folder's id is taken as given and not looked up among the folders made.
    if (!sized || !parents.is_array() || parents.size() != 1 || !parents[0].is_string())
        return drive_error(400, "A resumable upload needs its size and one folder.");
    const QString id = next("u");
    File file;
    file.name = QString::fromStdString(asked.value("name", ""));
    file.folder = QString::fromStdString(parents[0].get<std::string>());
    // Waits here without an id or data; the file appears in files() only once its bytes have come.
    uploads.insert(id, {file, size});
    QUrl session = put;
    session.setQuery(QStringLiteral("upload_id=") + id);
    // In lower case, as Google sends its headers over HTTP/2.
    return {200, {{"location", session.toEncoded()}}, {}};
}

// Second half of the upload: the body must have exactly the size announced to start(). A refusal,
// or a reply chosen by the test, leaves the upload waiting, so the client can send the bytes
// again.
Reply FakeGoogle::State::put(const FakeHttpServer::Request& request)
{
    if (const auto reply = chosen(Step::Put))
        return *reply;
    const QString id = query_of(request).queryItemValue(QStringLiteral("upload_id"));
    if (!uploads.contains(id))
        return drive_error(404, "No such upload.");
    if (uploads[id].size != request.body.size())
        return drive_error(400, "The file's size differs from the one announced.");
    // Taking the entry out ends the session, so another PUT with the same upload id gets 404.
    File file = uploads.take(id).file;
    file.id = next("plik-");
    file.data = request.body;
    files.append(file);
    return json_reply({{"id", file.id.toStdString()}, {"name", file.name.toStdString()}});
}

Reply FakeGoogle::State::download(const FakeHttpServer::Request& request) const
{
    const QString id = QString::fromUtf8(request.path().mid(request.path().lastIndexOf('/') + 1));
    // Without alt=media, Drive would answer with the file's metadata, which this fake doesn't
    // offer.
    if (query_of(request).queryItemValue(QStringLiteral("alt")) != u"media")
        return drive_error(400, "Only a file's content is given here.");
    for (const File& file : files) {
        if (file.id == id)
            return {200, {{"Content-Type", "application/x-sqlite3"}}, file.data};
    }
    return drive_error(404, "File not found.");
}

FakeGoogle::FakeGoogle()
    : state(std::make_unique<State>())
{
    // Each handler holds the state's lock while it answers.
    const auto locked = [this](auto answer) {
        // Copies `answer` into the handler, which outlives this call. The lock ends when the Reply
        // is returned, so a delay set in that reply doesn't keep folders() or files() waiting.
        return [this, answer](const FakeHttpServer::Request& request) {
            const std::lock_guard lock(state->mutex);
            return answer(request);
        };
    };
    server.on("GET", "/auth", locked([this](const FakeHttpServer::Request& request) {
                  return state->signIn(query_of(request));
              }));
    server.on("POST", "/token", locked([this](const FakeHttpServer::Request& request) {
                  // A percent-encoded form is plain ASCII, so Latin-1 loses nothing; the values
                  // are decoded when they are read.
                  return state->token(QUrlQuery(QString::fromLatin1(request.body)));
              }));
    const auto authorized = [](const FakeHttpServer::Request& request) {
        return request.header("Authorization").startsWith("Bearer ");
    };
    const Reply unauthorized =
        drive_error(401, "Request is missing required authentication credential.");
    // The copies taken by [=] matter: `authorized` and `unauthorized` are locals of the
    // constructor, and the handlers run after it has returned.
    server.on("GET", "/drive/v3/files", locked([=, this](const FakeHttpServer::Request& request) {
                  return authorized(request) ? state->search(query_of(request)) : unauthorized;
              }));
    server.on("POST", "/drive/v3/files", locked([=, this](const FakeHttpServer::Request& request) {
                  return authorized(request) ? state->create(request.body) : unauthorized;
              }));
    server.on(
        "POST", "/upload/drive/v3/files", locked([=, this](const FakeHttpServer::Request& request) {
            // State doesn't know the server, so the address for the bytes, with this server's
            // port, is passed in.
            return authorized(request) ? state->start(request, server.url(QStringLiteral("/put")))
                                       : unauthorized;
        }));
    // The trailing "/" separates one file's content from the search above, which is registered for
    // the exact path without it.
    server.onPrefix("GET", "/drive/v3/files/",
                    locked([=, this](const FakeHttpServer::Request& request) {
                        return authorized(request) ? state->download(request) : unauthorized;
                    }));
    // No bearer token is asked for here: the upload id in the address is what ties the bytes to an
    // upload begun with one.
    server.on("PUT", "/put", locked([this](const FakeHttpServer::Request& request) {
                  return state->put(request);
              }));
}

// Defined here because the unique_ptr can only delete State where the struct is complete.
FakeGoogle::~FakeGoogle() = default;

QList<Setting> FakeGoogle::settings() const
{
    // The same values as the ScopedEnv members set for this process, so the two lists have to
    // change together. The API's address is the server's root, as the uploads and the other Drive
    // calls lie under different paths.
    return {{"ZEQ_GOOGLE_AUTH_URL", url(QStringLiteral("/auth")).toEncoded()},
            {"ZEQ_GOOGLE_TOKEN_URL", url(QStringLiteral("/token")).toEncoded()},
            {"ZEQ_GOOGLE_API_URL", url(QString()).toEncoded()},
            {"ZEQ_GOOGLE_CLIENT_ID", CLIENT_ID},
            {"ZEQ_GOOGLE_CLIENT_SECRET", CLIENT_SECRET}};
}

void FakeGoogle::answer(Step step, std::optional<Reply> reply)
{
    // Waits for a request being answered to finish, so the change applies from the next one on.
    const std::lock_guard lock(state->mutex);
    if (reply)
        state->answers[step] = *reply;
    else
        state->answers.erase(step);
}

QList<FakeGoogle::Folder> FakeGoogle::folders() const
{
    // The copy is made while the lock is held, so it stays as it was when later requests add
    // folders.
    const std::lock_guard lock(state->mutex);
    return state->folders;
}

QList<FakeGoogle::File> FakeGoogle::files() const
{
    const std::lock_guard lock(state->mutex);
    return state->files;
}

} // namespace testenv
