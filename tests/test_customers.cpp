/*
 * Fixes how typed customer data is tidied and judged: clean_line prepares one line of text, and
 * customer_errors returns the messages for a set of fields. Messages are compared word for word
 * and as a whole list, so their number and order count as well. An empty name ends the checking
 * with its own message alone; otherwise the errors of all the fields are gathered in a fixed
 * order.
 */
#include "Main/customers.h"

#include "support/qtprint.h"

#include <gtest/gtest.h>

namespace {

using customers::CheckedFields;
using customers::customer_errors;

const QString NO_NAME = QStringLiteral("Podaj nazwę zleceniodawcy!");
const QString BAD_NIP = QStringLiteral("NIP nie składa się z 10 cyfr");
const QString BAD_EMAIL = QStringLiteral("Nieprawidłowy format adresu email");
const QString BAD_PHONE = QStringLiteral("Numer telefonu zawiera niedozwolone znaki");
const QString BAD_PHONE2 = QStringLiteral("Drugi numer telefonu zawiera niedozwolone znaki");
const QString BAD_CODE = QStringLiteral("Niezgodny z formatem XX-XXX kod pocztowy");
const QString BAD_PAYER_NIP = QStringLiteral("NIP płatnika nie składa się z 10 cyfr");

// Only the ends are stripped; white space inside stays, doubled blanks and tabs included, except
// that a line feed becomes a blank: "ul. Długa\n5" is stored as "ul. Długa 5".
TEST(CleanLine, TurnsLineFeedsIntoBlanksAndStripsWhiteSpaceAtTheEnds)
{
    const struct {
        QString typed;
        QString stored;
    } cases[] = {
        {" Jan  Kowalski ", "Jan  Kowalski"},
        {"ul. Długa\n5", "ul. Długa 5"},
        {"\r\nKraków\r\n", "Kraków"},
        {"\t\u00a0Firma\u2003", "Firma"},
        {"a\u00a0\tb", "a\u00a0\tb"},
        {"   ", ""},
        {"", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        EXPECT_EQ(customers::clean_line(c.typed), c.stored);
    }
}

// Ten digits are demanded only under an empty or PL prefix, so 12345 passes with DE. Other signs
// are skipped in counting: "PL1234567890" and "123-456-78-90" both hold 10. Digits of other
// scripts count in a NIP but are refused in a phone number. The payer's NIP goes by its own
// prefix, whatever the customer's is. The postal code is judged only when the country is exactly
// "Polska".
TEST(CustomerErrors, AcceptAndRefuseAsTyped)
{
    const QString fiveDigits = QStringLiteral("12345");
    // The fields are positional: name, NIP, its prefix, e-mail, two phones, postal code, country,
    // payer's NIP and its prefix. Those left out at the end are empty, and a case that fills in
    // only a name and a NIP gets no complaint about the rest.
    const struct {
        const char* what;
        CheckedFields fields;
        QStringList errors;
    } cases[] = {
        {"a name of blanks", {"   "}, {}},
        {"NIP with hyphens", {"A", "123-456-78-90"}, {}},
        {"NIP with its letters", {"A", "PL1234567890"}, {}},
        {"NIP in other scripts", {"A", "١٢٣٤٥٦٧٨٩٠"}, {}},
        {"superscript two is a digit", {"A", "12345678\u00b2\u00b2"}, {}},
        {"a digit beyond the BMP counts once", {"A", "123456789\U0001D7CE"}, {}},
        {"a fraction is no digit", {"A", "123456789\u00bd"}, {BAD_NIP}},
        {"short NIP without prefix", {"A", fiveDigits}, {BAD_NIP}},
        {"short NIP with PL", {"A", fiveDigits, "PL"}, {BAD_NIP}},
        {"short NIP with DE", {"A", fiveDigits, "DE"}, {}},
        {"eleven digits", {"A", "12345678901"}, {BAD_NIP}},
        {"NIP of blanks", {"A", "   "}, {BAD_NIP}},
        {"e-mail of @ alone", {"A", {}, {}, "@"}, {}},
        {"e-mail without @", {"A", {}, {}, "jan.kowalski.pl"}, {BAD_EMAIL}},
        {"e-mail of blanks", {"A", {}, {}, "  "}, {BAD_EMAIL}},
        {"phone with every sign", {"A", {}, {}, {}, "+48 (22) 123-45-67 #12*"}, {}},
        {"phone of blanks", {"A", {}, {}, {}, "   "}, {}},
        {"phone with a slash", {"A", {}, {}, {}, "22/123 45 67"}, {BAD_PHONE}},
        {"phone with a dot", {"A", {}, {}, {}, "22.123"}, {BAD_PHONE}},
        {"phone with a tab", {"A", {}, {}, {}, "22\t123"}, {BAD_PHONE}},
        {"phone with a no-break space", {"A", {}, {}, {}, "22\u00a0123"}, {BAD_PHONE}},
        {"phone in other digits", {"A", {}, {}, {}, "١٢٣"}, {BAD_PHONE}},
        {"second phone", {"A", {}, {}, {}, "600 100 200", "tel. 22"}, {BAD_PHONE2}},
        {"postal code", {"A", {}, {}, {}, {}, {}, "00-950", "Polska"}, {}},
        {"postal code without hyphen", {"A", {}, {}, {}, {}, {}, "00950", "Polska"}, {BAD_CODE}},
        {"postal code too long", {"A", {}, {}, {}, {}, {}, "00-9500", "Polska"}, {BAD_CODE}},
        {"postal code with a line feed",
         {"A", {}, {}, {}, {}, {}, "00-950\n", "Polska"},
         {BAD_CODE}},
        {"postal code of blanks", {"A", {}, {}, {}, {}, {}, "   ", "Polska"}, {BAD_CODE}},
        {"postal code with no country", {"A", {}, {}, {}, {}, {}, "00950", ""}, {}},
        {"postal code in lower-case polska", {"A", {}, {}, {}, {}, {}, "00950", "polska"}, {}},
        {"postal code with Polska and a blank", {"A", {}, {}, {}, {}, {}, "00950", "Polska "}, {}},
        {"payer NIP", {"A", {}, {}, {}, {}, {}, {}, {}, fiveDigits}, {BAD_PAYER_NIP}},
        {"payer NIP with PL", {"A", {}, {}, {}, {}, {}, {}, {}, fiveDigits, "PL"}, {BAD_PAYER_NIP}},
        {"payer NIP with DE", {"A", {}, {}, {}, {}, {}, {}, {}, fiveDigits, "DE"}, {}},
        {"payer NIP under the customer's PL prefix",
         {"A", {}, "DE", {}, {}, {}, {}, {}, fiveDigits, ""},
         {BAD_PAYER_NIP}},
        {"everything wrong, in the order of the checks",
         {"A", fiveDigits, "", "x", "a/b", "c/d", "1", "Polska", fiveDigits, "PL"},
         {BAD_NIP, BAD_EMAIL, BAD_PHONE, BAD_PHONE2, BAD_CODE, BAD_PAYER_NIP}},
        {"an empty name is told alone",
         {"", fiveDigits, "", "x", "a/b", "c/d", "1", "Polska", fiveDigits, "PL"},
         {NO_NAME}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(customer_errors(c.fields), c.errors);
    }
}

} // namespace
