#include "support/fakeservices.h"

#include <QDate>
#include <QUrlQuery>

#include <nlohmann/json.hpp>

namespace testenv {

namespace {

using Json = nlohmann::ordered_json;
using Reply = FakeHttpServer::Reply;

const FakeHttpServer::Headers JSON_TYPE{{"Content-Type", "application/json"}};

Reply json_reply(const Json& answer, int status = 200)
{
    return {status, JSON_TYPE, QByteArray::fromStdString(answer.dump())};
}

// The last part of a path, "12" of "/invoices/12/pdf.json" read backwards
// from `trailer`: the part just before it.
QString segment_before(const QByteArray& path, const QByteArray& trailer)
{
    QByteArray rest = path;
    if (rest.endsWith(trailer))
        rest.chop(trailer.size());
    return QString::fromUtf8(rest.mid(rest.lastIndexOf('/') + 1));
}

int query_number(const FakeHttpServer::Request& request, const char* name, int fallback)
{
    const QUrlQuery query(QUrl::fromEncoded("http://x" + request.target));
    bool ok = false;
    const int value = query.queryItemValue(QString::fromLatin1(name)).toInt(&ok);
    return ok ? value : fallback;
}

} // namespace

QByteArray pdf_saying(const QByteArray& text)
{
    QByteArray escaped = text;
    escaped.replace('\\', "\\\\").replace('(', "\\(").replace(')', "\\)");
    const QByteArray content = "BT /F1 24 Tf 72 760 Td (" + escaped + ") Tj ET\n";
    const QList<QByteArray> objects{
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Contents 4 0 R "
        "/Resources << /Font << /F1 5 0 R >> >> >>",
        "<< /Length " + QByteArray::number(content.size()) + " >>\nstream\n" + content +
            "endstream",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
    };
    QByteArray pdf = "%PDF-1.4\n";
    QList<qsizetype> offsets;
    for (qsizetype i = 0; i < objects.size(); ++i) {
        offsets << pdf.size();
        pdf += QByteArray::number(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const qsizetype xref = pdf.size();
    pdf += "xref\n0 " + QByteArray::number(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (const qsizetype offset : offsets)
        pdf += QByteArray::number(offset).rightJustified(10, '0') + " 00000 n \n";
    pdf += "trailer\n<< /Size " + QByteArray::number(objects.size() + 1) +
           " /Root 1 0 R >>\nstartxref\n" + QByteArray::number(xref) + "\n%%EOF\n";
    return pdf;
}

QList<FakeAccount::Invoice> FakeAccount::invoices() const
{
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
    const std::lock_guard lock(mutex);
    ++madeContractors;
    return QString::number(nextId++);
}

FakeAccount::Invoice FakeAccount::addInvoice()
{
    const std::lock_guard lock(mutex);
    issued.append(
        {QString::number(nextId++),
         QStringLiteral("%1/%2").arg(issued.size() + 1).arg(QDate::currentDate().year())});
    return issued.last();
}

Reply FakeAccount::pdfOf(const QString& idOrNumber) const
{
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
    server.on("POST", "/api/v3/invoices.json", [this](const FakeHttpServer::Request&) {
        const Invoice invoice = addInvoice();
        return json_reply(
            {{"id", invoice.id.toLongLong()}, {"number", invoice.number.toStdString()}}, 201);
    });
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
    const Json ok{{"code", "OK"}};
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
    server.onPrefix(
        "GET", "/api/exchangerates/rates/a/", [](const FakeHttpServer::Request& request) {
            const QList<QByteArray> parts = request.path().split('/');
            // "", "api", "exchangerates", "rates", "a", currency, day, ""
            const QByteArray code = parts.value(5).toUpper();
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

} // namespace testenv
