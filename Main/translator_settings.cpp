/*
 * Checks the settings form field by field and stops at the first failure, whose message goes back
 * to the caller. Values are looked up by column name in a flat list, and number fields that pass
 * are written back into it in ASCII digits. Since this happens along the way, a failed check can
 * leave the earlier fields already rewritten. The caller's list is therefore both input and
 * output.
 */
#include "Main/translator_settings.h"

#include "Main/accounting/vat_rules.h"
#include "Main/pycompat.h"

namespace translator_settings {

namespace {

// Rewrites the entries that carry this column and adds none when it is absent.
void set_value(FormValues& values, const QString& column, const QString& value)
{
    for (auto& [key, stored] : values) {
        if (key == column)
            stored = value;
    }
}

// The text in ASCII digits when every character is a decimal digit of some
// script; none for an empty text or any other character (superscripts and
// circled digits are digits of no place value).
std::optional<QString> ascii_digits(const QString& text)
{
    if (text.isEmpty())
        return std::nullopt;
    QString digits;
    // Going by code points keeps a digit outside the 16-bit range, which takes two QChars, in one
    // piece. Arabic-Indic "٣٠" comes out as "30"; a sign, a blank or a decimal point makes the
    // whole text fail.
    for (const char32_t c : text.toUcs4()) {
        if (!QChar::isDigit(c))
            return std::nullopt;
        digits += QChar(u'0' + QChar::digitValue(c));
    }
    return digits;
}

bool in_range(double value, double low, double high)
{
    return value >= low && value <= high; // false for nan
}

} // namespace

QString value_of(const FormValues& values, const QString& column)
{
    for (const auto& [key, value] : values) {
        if (key == column)
            return value;
    }
    return {};
}

double percentage(const QString& text)
{
    // A decimal comma is accepted: "8,5" reads as 8.5. The -1 for unreadable text lies below the
    // accepted range, so the range check refuses it without a case of its own.
    return pycompat::parse_float(QString(text).replace(u',', u'.')).value_or(-1);
}

std::optional<QString> check_values(FormValues& values)
{
    const struct {
        const char* column;
        const char* message;
    } digitFields[] = {
        {"current_year", "Rok musi być liczbą czterocyfrową"},
        {"current_repository_number", "Kolejny numer wendolium musi być liczbą"},
        {"current_invoice_number", "Kolejny numer faktury musi być liczbą"},
        {"current_bill_number", "Kolejny numer rachunku musi być liczbą"},
        {"invoice_deadline", "Ilość dni na zapłacenie faktury musi być liczbą."},
    };
    for (const auto& field : digitFields) {
        const QString column = QString::fromLatin1(field.column);
        const std::optional<QString> digits = ascii_digits(value_of(values, column));
        // A missing column reads as empty text and so fails like an empty field. The year's length
        // is counted after the conversion, when each digit is one QChar.
        if (!digits || (column == u"current_year" && digits->size() != 4))
            return QString::fromUtf8(field.message);
        set_value(values, column, *digits);
    }

    // The two statuses need different fields: a non-payer an exemption basis, a payer a valid
    // default rate. Any other status passes both checks.
    const QString usingVat = value_of(values, QStringLiteral("using_VAT"));
    if (usingVat == NON_PAYER && value_of(values, QStringLiteral("vat_exemption_basis")).isEmpty())
        return QStringLiteral("Wpisz podstawę zwolnienia z VAT albo wybierz jedną z listy.");
    if (usingVat == PAYER &&
        !accounting::vat_rules::is_vat_rate(value_of(values, QStringLiteral("default_VAT"))))
        return QStringLiteral("Płatnik VAT musi podać domyślną stawkę VAT - liczbę od 0 do 99.");

    const std::optional<QString> limit =
        ascii_digits(value_of(values, QStringLiteral("limit_records")));
    // A number too long for qlonglong leaves readable false and is refused like a text that is no
    // number.
    bool readable = false;
    const qlonglong records = limit ? limit->toLongLong(&readable) : 0;
    if (!readable || records < 1 || records > 20000)
        return QStringLiteral("Niepoprawna wartość limitu rekordów tłumaczeń.\nWartość musi się "
                              "mieścić w przedziale od 1 do 20000.");
    set_value(values, QStringLiteral("limit_records"), *limit);

    // The tax is only checked, not rewritten, so a decimal comma stays in the values as typed.
    if (!in_range(percentage(value_of(values, QStringLiteral("default_tax"))), 0, 99))
        return QStringLiteral("Niepoprawna wartość podatku dochodowego.\nWartość musi się "
                              "mieścić w przedziale od 0 do 99.");
    return std::nullopt;
}

} // namespace translator_settings
