/*
 * Holds the column list of a customer record and the checks run on typed values before they are
 * saved. customer_errors drives the checks: it hands the fields to the small predicates and
 * gathers a Polish message for each check that fails. The predicates keep no state and change
 * nothing, so they can be called in any order. Cleaning is a separate step: customer_errors does
 * not call clean_line, so blanks around a value count in its checks.
 */
#include "Main/customers.h"

#include "Main/pycompat.h"

#include <algorithm>

namespace customers {

namespace {

const QString PHONE_CHARACTERS = QStringLiteral(" 0123456789#+()-*");

} // namespace

const QStringList& CUSTOMER_COLUMNS()
{
    static const QStringList columns = {
        QStringLiteral("name"),
        QStringLiteral("customer_type"),
        QStringLiteral("street"),
        QStringLiteral("code"),
        QStringLiteral("city"),
        QStringLiteral("country"),
        QStringLiteral("NIP"),
        QStringLiteral("REGON"),
        QStringLiteral("phone"),
        QStringLiteral("phone2"),
        QStringLiteral("email"),
        QStringLiteral("payer_name"),
        QStringLiteral("payer_street"),
        QStringLiteral("payer_code"),
        QStringLiteral("payer_city"),
        QStringLiteral("payer_country"),
        QStringLiteral("payer_NIP"),
        QStringLiteral("payer_REGON"),
        QStringLiteral("notes"),
        QStringLiteral("prefix_UE"),
        QStringLiteral("payer_prefix_UE"),
    };
    return columns;
}

bool is_polish_prefix(const QString& prefix)
{
    return prefix.isEmpty() || prefix == u"PL";
}

QString clean_line(const QString& text)
{
    QString line = text;
    return pycompat::strip(line.replace(u'\n', u' '));
}

bool has_ten_digits(const QString& text)
{
    // A digit outside the basic plane takes two UTF-16 units, neither of which has a digit value
    // alone, hence the code points.
    const QList<uint> characters = text.toUcs4();
    return std::count_if(characters.cbegin(), characters.cend(), [](uint character) {
               return QChar::digitValue(char32_t(character)) >= 0;
           }) == 10;
}

bool is_phone_number(const QString& text)
{
    // An empty text passes, so both phone numbers may be left out.
    return std::all_of(text.cbegin(), text.cend(),
                       [](QChar character) { return PHONE_CHARACTERS.contains(character); });
}

bool is_postal_code(const QString& text)
{
    const auto digit = [&](qsizetype at) { return text[at] >= u'0' && text[at] <= u'9'; };
    // The size is tested first, because the indexing after it has no bounds check of its own.
    return text.size() == 6 && digit(0) && digit(1) && text[2] == u'-' && digit(3) && digit(4) &&
           digit(5);
}

QStringList customer_errors(const CheckedFields& fields)
{
    if (fields.name.isEmpty())
        return {QStringLiteral("Podaj nazwę zleceniodawcy!")};
    QStringList errors;
    // A foreign prefix such as DE switches the digit count off.
    if (!fields.nip.isEmpty() && is_polish_prefix(fields.prefix) && !has_ten_digits(fields.nip))
        errors << QStringLiteral("NIP nie składa się z 10 cyfr");
    if (!fields.email.isEmpty() && !fields.email.contains(u'@'))
        errors << QStringLiteral("Nieprawidłowy format adresu email");
    if (!is_phone_number(fields.phone))
        errors << QStringLiteral("Numer telefonu zawiera niedozwolone znaki");
    if (!is_phone_number(fields.phone2))
        errors << QStringLiteral("Drugi numer telefonu zawiera niedozwolone znaki");
    // The country is compared exactly: with any other spelling the code is not checked.
    if (!fields.code.isEmpty() && fields.country == u"Polska" && !is_postal_code(fields.code))
        errors << QStringLiteral("Niezgodny z formatem XX-XXX kod pocztowy");
    if (!fields.payer_nip.isEmpty() && is_polish_prefix(fields.payer_prefix) &&
        !has_ten_digits(fields.payer_nip))
        errors << QStringLiteral("NIP płatnika nie składa się z 10 cyfr");
    return errors;
}

} // namespace customers
