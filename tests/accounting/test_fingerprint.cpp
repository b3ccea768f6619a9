/*
 * Pins the fingerprint of an invoice's customer. Two literal digests fix the format itself, one
 * for an empty customer and one for a sample; the other tests alter a new copy of the sample and
 * compare the result with its digest. Together they settle which fields count, in what form they
 * are read and that their borders matter.
 */
#include "Main/accounting/fingerprint.h"

#include "support/qtprint.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

using accounting::base::InvoiceClient;
using accounting::fingerprint::client_fingerprint;

// Returns a new value at each call, so a test may alter its copy freely. The e-mail and telephone
// are filled in so that changing or removing them can be shown to have no effect.
InvoiceClient biuro()
{
    return {
        .name = QStringLiteral("Biuro Łódź"),
        .street = QStringLiteral("ul. Długa 1"),
        .city = QStringLiteral("Łódź"),
        .postal_code = QStringLiteral("90-001"),
        .country = QStringLiteral("Polska"),
        .customer_type = QStringLiteral("firm"),
        .tax_id = QStringLiteral("1234567890"),
        .prefix_UE = QStringLiteral("PL"),
        .email = QStringLiteral("biuro@example.pl"),
        .phone_number = QStringLiteral("600 100 200"),
    };
}

// Belongs to the exact values in biuro(): altering a field there that counts calls for a new
// digest here.
const QString BIURO =
    QStringLiteral("e9deb0d6fdf96b116f11745bd83c6057adebe633589683d3d18142918eac7d88");

TEST(Fingerprint, EmptyFieldsGiveTheDigestOfSevenSeparators)
{
    EXPECT_EQ(client_fingerprint({}),
              QStringLiteral("184d32edf3a6c4f9674fee6171d3a7d98f5caf395b709afa82e99b382b7594e6"));
    // Fields left unset, null and made up of blanks alone are all read as empty text. There are
    // eight such fields, hence seven separators.
    InvoiceClient blanks;
    blanks.name = QStringLiteral(" ");
    blanks.street = QString();
    blanks.city = QStringLiteral("\t");
    blanks.country = QString(QChar(0x1F));
    EXPECT_EQ(client_fingerprint(blanks), client_fingerprint({}));
}

TEST(Fingerprint, TheIdentifyingFieldsAreDigestedInTheirOrder)
{
    EXPECT_EQ(client_fingerprint(biuro()), BIURO);
}

TEST(Fingerprint, WhiteSpaceAroundEachFieldIsIgnored)
{
    // U+001F is listed because Qt does not count it as a space, so QString::trimmed alone would
    // leave it in place.
    for (const QString& space :
         {QStringLiteral(" "), QStringLiteral("\u00A0"), QStringLiteral("\t"), QString(QChar(0x1F)),
          QStringLiteral("\u3000\n")}) {
        SCOPED_TRACE(space.toStdString());
        InvoiceClient padded = biuro();
        const auto pad = [&](QString& text) { text = space + text + space; };
        pad(padded.name);
        // The name is a plain string and is padded apart; these are optionals. The double
        // dereference needs each of them set, as biuro() does.
        for (std::optional<QString>* field :
             {&padded.street, &padded.city, &padded.postal_code, &padded.country,
              &padded.customer_type, &padded.tax_id, &padded.prefix_UE})
            pad(**field);
        EXPECT_EQ(client_fingerprint(padded), BIURO);
    }
}

TEST(Fingerprint, EveryIdentifyingFieldCountsAndContactDetailsDoNot)
{
    struct Change {
        const char* what;
        std::function<void(InvoiceClient&)> apply;
        bool counts;
    };
    const Change changes[] = {
        {"the case of one letter of the name",
         [](InvoiceClient& c) { c.name = QStringLiteral("Biuro łódź"); }, true},
        {"an inner space of the name",
         [](InvoiceClient& c) { c.name = QStringLiteral("Biuro  Łódź"); }, true},
        {"the street", [](InvoiceClient& c) { c.street = QStringLiteral("ul. Długa 2"); }, true},
        {"the city", [](InvoiceClient& c) { c.city = QStringLiteral("Lodz"); }, true},
        {"the postal code", [](InvoiceClient& c) { c.postal_code = QStringLiteral("90-002"); },
         true},
        {"the country", [](InvoiceClient& c) { c.country = QStringLiteral("PL"); }, true},
        {"the kind", [](InvoiceClient& c) { c.customer_type = QStringLiteral("person"); }, true},
        {"the tax id", [](InvoiceClient& c) { c.tax_id = QStringLiteral("1234567891"); }, true},
        {"the EU prefix", [](InvoiceClient& c) { c.prefix_UE.reset(); }, true},
        // A value moved to the next field is no longer the same customer.
        {"a value moved between fields",
         [](InvoiceClient& c) {
             // Joined without a separator, "1234567890" + "PL" and "1234567890PL" + "" would be
             // the same text; the separator keeps them apart.
             c.tax_id = QStringLiteral("1234567890PL");
             c.prefix_UE = QString();
         },
         true},
        {"the e-mail address",
         [](InvoiceClient& c) { c.email = QStringLiteral("inny@example.pl"); }, false},
        {"the telephone", [](InvoiceClient& c) { c.phone_number.reset(); }, false},
        {"the contractor id", [](InvoiceClient& c) { c.external_id = QStringLiteral("17"); },
         false},
    };
    for (const Change& change : changes) {
        SCOPED_TRACE(change.what);
        InvoiceClient changed = biuro();
        change.apply(changed);
        // The comparison yields a bool that must equal `counts`, so one line checks both kinds of
        // change.
        EXPECT_EQ(client_fingerprint(changed) != BIURO, change.counts);
    }
}

} // namespace
