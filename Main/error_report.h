#pragma once

#include "Main/logs.h"

#include <QString>

#include <chrono>
#include <stdexcept>

// Reports of unexpected errors for the maker: what a report holds, the
// preview the user confirms, and its one request. Nothing here keeps state.
namespace error_report {

inline constexpr std::chrono::milliseconds TIMEOUT{10000};
inline constexpr qsizetype MAX_ERROR_LENGTH = 500;
inline constexpr qsizetype MAX_TRACEBACK_LENGTH = 20000;
// The site answers with a status and, for a rejected report, a few field messages.
inline constexpr qsizetype MAX_ANSWER_SIZE = 64 << 10;

inline constexpr const char CONNECTION_ERROR[] =
    "Nie udało się połączyć z serwerem. Sprawdź połączenie z internetem.";
inline constexpr const char REJECTED_ERROR[] = "Serwer odrzucił zgłoszenie.";
inline constexpr const char TOO_MANY_ERROR[] =
    "Wysłano już dzisiaj zbyt wiele zgłoszeń. Spróbuj jutro.";
inline constexpr const char UNAVAILABLE_ERROR[] = "Serwer zgłoszeń jest chwilowo niedostępny.";

QString ERROR_REPORT_URL();
QString CONTACT_URL();

// The report was not sent; what() is the text for the user, in UTF-8.
class ErrorReportError : public std::runtime_error {
public:
    explicit ErrorReportError(const QString& message)
        : std::runtime_error(message.toStdString())
    {
    }
    QString message() const { return QString::fromUtf8(what()); }
};

struct Report {
    QString version;
    QString system;
    QString error;
    QString traceback;
};

// Made from the exception alone, with the home folder shown as "~".
Report build_report(const logs::ExceptionInfo& exception);

// Exactly what send_report sends, as the user reads it.
QString report_text(const Report& report, const QString& email, const QString& description);

// The request body: the report's four texts, then the trimmed e-mail and description.
QByteArray report_body(const Report& report, const QString& email, const QString& description);

// Blocks until the answer or a time-out; throws ErrorReportError unless the
// server answered 200. `timeout` bounds the connection and each wait.
void send_report(const Report& report, const QString& email, const QString& description,
                 std::chrono::milliseconds timeout = TIMEOUT);

} // namespace error_report
