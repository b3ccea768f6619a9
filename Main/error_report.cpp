/*
 * Turns a caught exception into a report that can be shown as text or posted to the site as JSON.
 * build_report shortens the error and trace and hides the home directory once, so report_text and
 * report_body, which add the user's e-mail and description, work from the same cleaned fields.
 * send_report posts the body and returns normally only on a 200 answer; an HttpError or another
 * status becomes an ErrorReportError whose text can be shown to the user.
 */
#include "Main/error_report.h"

#include "Main/http.h"
#include "Main/site.h"
#include "Main/version.h"

#include <QDir>
#include <QStringList>
#include <QSysInfo>

#include <nlohmann/json.hpp>

namespace error_report {

namespace {

// "std::runtime_error" gives "runtime_error"; a "::" inside template
// arguments is not the namespace of the kind itself.
QString without_namespace(const QString& kind)
{
    // `depth` counts open angle brackets, and only a "::" at depth 0 moves `start`:
    // "std::vector<std::string>" gives "vector<std::string>".
    int depth = 0;
    qsizetype start = 0;
    for (qsizetype i = 0; i + 1 < kind.size(); ++i) {
        const QChar c = kind[i];
        if (c == u'<')
            ++depth;
        else if (c == u'>')
            --depth;
        else if (depth == 0 && c == u':' && kind[i + 1] == u':')
            start = i + 2;
    }
    const QString name = kind.mid(start);
    // std::throw_with_nested wraps the kind thrown in a library type of its own.
    static const QString wrapper = QStringLiteral("_Nested_exception<");
    // The wrapper and its closing bracket are taken off and the kind inside is treated the same
    // way, so "std::_Nested_exception<std::runtime_error>" ends as "runtime_error".
    if (name.startsWith(wrapper) && name.endsWith(u'>'))
        return without_namespace(name.sliced(wrapper.size()).chopped(1));
    return name;
}

// The limits count code points, so a surrogate pair is never split.
QString first_code_points(const QString& text, qsizetype count)
{
    qsizetype end = 0;
    for (qsizetype seen = 0; end < text.size() && seen < count; ++seen)
        end += text[end].isHighSurrogate() && end + 1 < text.size() ? 2 : 1;
    return text.left(end);
}

// Walks back from the end, two units over a pair. A trace is cut at its start because its error
// line comes last.
QString last_code_points(const QString& text, qsizetype count)
{
    qsizetype start = text.size();
    for (qsizetype seen = 0; start > 0 && seen < count; ++seen)
        start -= text[start - 1].isLowSurrogate() && start > 1 ? 2 : 1;
    return text.mid(start);
}

// The home path usually holds the user's login name, which thus stays out of the report.
QString hide_home(QString text)
{
    const QString home = QDir::homePath();
    // Without a home of its own every path would turn into "~".
    if (!home.isEmpty() && home != QDir::rootPath())
        text.replace(home, QStringLiteral("~"));
    return text;
}

QString system_line()
{
    return QStringList{QSysInfo::kernelType(), QSysInfo::kernelVersion(), QSysInfo::productType(),
                       QSysInfo::productVersion(), QSysInfo::currentCpuArchitecture()}
        .join(u'-');
}

std::string utf8(const QString& text)
{
    return text.toStdString();
}

// The field messages of a 400 answer, in the answer's order.
QString rejection_message(const QByteArray& body)
{
    // Ordered, so that the messages keep the answer's order of fields.
    const auto parsed = nlohmann::ordered_json::parse(body.cbegin(), body.cend(), nullptr, false);
    // With exceptions turned off, malformed JSON comes back as a discarded value and gets the
    // general message.
    if (parsed.is_discarded() || !parsed.is_object())
        return QString::fromUtf8(REJECTED_ERROR);
    const auto errors = parsed.find("errors");
    if (errors == parsed.end() || !errors->is_object())
        return QString::fromUtf8(REJECTED_ERROR);
    QStringList messages;
    // A field holds one message or an array of them: "a" under one field and ["b", "c"] under the
    // next give "a b c". Items of an array that are not strings are skipped, but a field of any
    // other type drops all messages for the general one.
    for (const auto& [field, value] : errors->items()) {
        if (value.is_string()) {
            messages << QString::fromStdString(value.get<std::string>());
        } else if (value.is_array()) {
            for (const auto& item : value)
                if (item.is_string())
                    messages << QString::fromStdString(item.get<std::string>());
        } else {
            return QString::fromUtf8(REJECTED_ERROR);
        }
    }
    // The joined text is shown only if shown_server_text returns one.
    return http::shown_server_text(messages.join(u' ')).value_or(QString::fromUtf8(REJECTED_ERROR));
}

} // namespace

QString ERROR_REPORT_URL()
{
    return site::error_report_url();
}

QString CONTACT_URL()
{
    return site::contact_url();
}

Report build_report(const logs::ExceptionInfo& exception)
{
    const QString error =
        without_namespace(exception.kind) + QStringLiteral(": ") + exception.message;
    // The log's trace has no break after its error line.
    QString trace = exception.trace;
    if (!trace.isEmpty() && !trace.endsWith(u'\n'))
        trace += u'\n';
    // The home path is hidden before the cut, since a path cut in two would no longer match. The
    // limits thus apply to the text as sent.
    return {QString::fromLatin1(version::APP_VERSION), system_line(),
            first_code_points(hide_home(error), MAX_ERROR_LENGTH),
            last_code_points(hide_home(trace), MAX_TRACEBACK_LENGTH)};
}

QString report_text(const Report& report, const QString& email, const QString& description)
{
    // Input of spaces alone counts as not given. Here it gets a placeholder, while report_body
    // sends an empty string.
    const QString mail = email.trimmed();
    const QString about = description.trimmed();
    return QStringList{
        QStringLiteral("Wersja programu: ") + report.version,
        QStringLiteral("System: ") + report.system,
        QStringLiteral("E-mail: ") + (mail.isEmpty() ? QStringLiteral("nie podano") : mail),
        QStringLiteral("Opis: ") + (about.isEmpty() ? QStringLiteral("brak") : about),
        QString(),
        QStringLiteral("Błąd: ") + report.error,
        QString(),
        report.traceback}
        .join(u'\n');
}

QByteArray report_body(const Report& report, const QString& email, const QString& description)
{
    // Ordered, so the fields are sent in the order they are set here.
    nlohmann::ordered_json body;
    body["version"] = utf8(report.version);
    body["system"] = utf8(report.system);
    body["error"] = utf8(report.error);
    body["traceback"] = utf8(report.traceback);
    body["email"] = utf8(email.trimmed());
    body["description"] = utf8(description.trimmed());
    return QByteArray::fromStdString(body.dump());
}

void send_report(const Report& report, const QString& email, const QString& description,
                 std::chrono::milliseconds timeout)
{
    http::Request request;
    request.method = "POST";
    request.url = QUrl(ERROR_REPORT_URL());
    request.headers = {{"Content-Type", "application/json"}};
    request.body = report_body(report, email, description);
    // The limit applies to connecting and to reading separately, so the whole call can take longer
    // than `timeout`.
    request.connectTimeout = timeout;
    request.readTimeout = timeout;
    request.maxBodySize = MAX_ANSWER_SIZE;
    http::Response response;
    try {
        response = http::send(request);
    } catch (const http::HttpError& error) {
        // The connection stood: only the answer was more than the site sends.
        if (error.kind() == http::HttpError::Kind::TooLarge)
            throw ErrorReportError(QString::fromUtf8(error.what()));
        throw ErrorReportError(QString::fromUtf8(CONNECTION_ERROR));
    }
    // Any status not listed, another success code such as 201 included, counts as the site being
    // unavailable.
    switch (response.status) {
    case 200:
        return;
    case 400:
        throw ErrorReportError(rejection_message(response.body));
    case 429:
        throw ErrorReportError(QString::fromUtf8(TOO_MANY_ERROR));
    default:
        throw ErrorReportError(QString::fromUtf8(UNAVAILABLE_ERROR));
    }
}

} // namespace error_report
