#pragma once

#include "Main/accounting/base.h"
#include "Main/errors.h"

#include <QHash>
#include <QString>
#include <QStringView>
#include <QVariant>

#include <array>
#include <optional>
#include <utility>

// Invoices built from translation orders, and the translator settings they
// depend on.
namespace accounting::builder {

// The selected orders cannot make one invoice; the message says why.
class InvoiceDataError : public errors::InvalidValue {
public:
    using errors::InvalidValue::InvalidValue;
};

// A Polish text and what stands for it on an invoice.
struct Naming {
    QStringView polish;
    QStringView english;
};

// Country texts, trimmed and lower-cased, that mean Poland.
inline constexpr std::array<QStringView, 4> HOME_COUNTRIES{u"", u"polska", u"poland", u"pl"};

// The stored customer kind to the client kind of the invoice; FIRM for any
// other.
inline const std::array<std::pair<QString, QString>, 4> CUSTOMER_TYPES{{
    {QStringLiteral("Osoba prywatna"), base::PERSON},
    {QStringLiteral("Firma"), base::FIRM},
    {QStringLiteral("Biuro tłumaczeń"), QStringLiteral("biuro")},
    {QStringLiteral("Organ państwowy"), QStringLiteral("government")},
}};

struct Unit {
    QStringView unit;
    QStringView en_unit;
};

// The unit of a line by its count type; DEFAULT_UNIT for any other.
inline constexpr std::array<std::pair<QStringView, Unit>, 3> UNITS{{
    {u"Godzin", {u"godz.", u"hour"}},
    {u"Stron", {u"strona", u"page"}},
    {u"Dokumenty", {u"dokument", u"document"}},
}};
inline constexpr Unit DEFAULT_UNIT{u"blok", u"block"};

// Any other translation type is "Translation".
inline constexpr std::array<Naming, 6> TRANSLATION_TYPES_EN{{
    {u"Pisemne poświadczone", u"Sworn translation"},
    {u"Pisemne zwykłe", u"Translation"},
    {u"Ustne poświadczone", u"Oral sworn translation"},
    {u"Ustne zwykłe", u"Oral translation"},
    {u"Poświadczenie", u"Certification"},
    {u"Odmowa", u"Translation refusal"},
}};

// Every language of utils::languages(), in its order.
inline constexpr std::array<Naming, 53> LANGUAGES_EN{{
    {u"albański", u"Albanian"},
    {u"amharski", u"Amharic"},
    {u"angielski", u"English"},
    {u"arabski", u"Arabic"},
    {u"białoruski", u"Byelorussian"},
    {u"bośniacki", u"Bosnian"},
    {u"bułgarski", u"Bulgarian"},
    {u"chiński", u"Chinese"},
    {u"chorwacki", u"Croatian"},
    {u"czarnogórski", u"Montenegrin"},
    {u"czeski", u"Czech"},
    {u"dari", u"Dari"},
    {u"duński", u"Danish"},
    {u"fiński", u"Finnish"},
    {u"francuski", u"French"},
    {u"grecki", u"Greek"},
    {u"greka starożytna", u"Ancient Greek"},
    {u"gruziński", u"Georgian"},
    {u"hebrajski", u"Hebrew"},
    {u"hindi", u"Hindi"},
    {u"hiszpański", u"Spanish"},
    {u"indonezyjski", u"Indonesian"},
    {u"japoński", u"Japanese"},
    {u"kataloński", u"Catalan"},
    {u"kirgiski", u"Kyrgyz"},
    {u"koreański", u"Korean"},
    {u"litewski", u"Lithuanian"},
    {u"łaciński", u"Latin"},
    {u"łotewski", u"Latvian"},
    {u"macedoński", u"Macedonian"},
    {u"mołdawski", u"Moldavian"},
    {u"mongolski", u"Mongolian"},
    {u"niderlandzki", u"Dutch"},
    {u"niemiecki", u"German"},
    {u"norweski", u"Norwegian"},
    {u"ormiański", u"Armenian"},
    {u"paszto", u"Pashto"},
    {u"pendżabi", u"Punjabi"},
    {u"perski", u"Persian"},
    {u"polski", u"Polish"},
    {u"portugalski", u"Portuguese"},
    {u"rosyjski", u"Russian"},
    {u"rumuński", u"Romanian"},
    {u"serbski", u"Serbian"},
    {u"słowacki", u"Slovak"},
    {u"słoweński", u"Slovenian"},
    {u"szwedzki", u"Swedish"},
    {u"turecki", u"Turkish"},
    {u"ukraiński", u"Ukrainian"},
    {u"uzbecki", u"Uzbek"},
    {u"węgierski", u"Hungarian"},
    {u"wietnamski", u"Vietnamese"},
    {u"włoski", u"Italian"},
}};

struct BuiltInvoice {
    base::InvoiceDocument document;
    // Whom it is for, so that the sending service can update that customer.
    qint64 customer_id = 0;
};

// One invoice from the orders of these `translation` ids (numbers or their
// texts), their lines in ascending order id. Raises InvoiceDataError when
// nothing is selected or found, when the orders differ in customer,
// currency, payment status, payment type or invoice number, or hold an
// amount or a payment term that is not finite; errors::InvalidValue when a
// VAT payer's order holds a VAT rate that is not a number.
BuiltInvoice build_invoice_document(const QVariantList& ids);

// Whether the translator is a VAT payer: the stored flag is exactly "tak".
// Read anew at every call, so a change in the settings counts at once.
bool using_vat();

// The legal basis of VAT exemption that invoices state: the stored one
// without surrounding white space, or DEFAULT_EXEMPTION_BASIS when none is
// stored (also when the database cannot be read). Never empty.
QString vat_exemption_basis();

// Whether the customer's country is abroad: anything but HOME_COUNTRIES,
// case and surrounding white space aside. No country is Poland.
bool is_export_country(const std::optional<QString>& country);

// The English name of the service of a translation type.
QString translate_type(const QString& label);

// "from Polish to English" for "z polskiego na angielski". A language the
// program does not list keeps its Polish word; a missing one is "-".
QString translate_combo(const QString& text);

// Module-internal, open to the tests.

// The English name of a listed language; else `language` itself, or
// `fallback` when there is none.
QString _language_en(const std::optional<QString>& language, const QString& fallback);

// Records `value` under `key` at its first sight; raises InvoiceDataError
// with `message` when a later value differs. Values compare as the stored
// ones do in Python: no value only with no value, texts by their characters,
// numbers by value.
void _same(QHash<QString, QVariant>& values, const QString& key, const QVariant& value,
           const QString& message);

} // namespace accounting::builder
