/*
 * Builds one long template text and the variables it reads, with fixed figures and dates.
 * invoiceTemplate joins three string pieces in document order; the macro money is defined in the
 * first and called in the other two, so they work as one template. invoiceVariables makes the
 * top-level dict from rows made by translation and two addresses made by party. The keys inserted
 * there are the names the template reads, so renaming one means changing both sides.
 */
#pragma once

#include "Main/jinja/value.h"

#include <QString>

// An invoice like the printouts: about 200 template lines, 50 order rows,
// macros, filters, loops with conditions and string formatting. Shared by the
// engine's benchmark and the test that compares it with Jinja2's rendering.
namespace jinjainvoice {

// The money macro formats with a comma between thousands, then swaps the signs in two steps whose
// order matters: 1234.5 becomes '1,234.50', then '1 234.50', then '1 234,50'. With the point
// replaced first, the decimal comma would turn into a space as well. The party macro tests NIP,
// REGON and phone before printing them, so an empty one leaves out its label too.
inline const char* const invoiceHead = R"(<!DOCTYPE html>
<html lang="pl">
<head>
<meta charset="utf-8">
<title>Faktura {{ invoice.id }}</title>
<style>
  body { font-family: sans-serif; font-size: 10pt; }
  table { border-collapse: collapse; width: 100%; }
  td, th { border: 1px solid #888; padding: 2px 4px; }
  .right { text-align: right; }
  .small { font-size: 8pt; }
</style>
</head>
{% macro money(value) -%}
{{ '{:,.2f}'.format(value|float).replace(',', ' ').replace('.', ',') }}
{%- endmacro %}
{% macro party(title, p) -%}
<td class="party">
  <b>{{ title }}</b><br/>
  {{ p.name }}<br/>
  {{ p.street }}<br/>
  {{ p.code }} {{ p.city }}<br/>
  {% if p.NIP %}NIP: {{ p.NIP }}<br/>{% endif %}
  {% if p.REGON %}REGON: {{ p.REGON }}<br/>{% endif %}
  {% if p.phone %}tel. {{ p.phone }}{% endif %}
</td>
{%- endmacro %}
<body>
<table class="header">
<tr>
  <td>Miejsce wystawienia: {{ translator.city }}</td>
  <td class="right">Data wystawienia: {{ invoice.invoice_date }}</td>
</tr>
<tr>
  <td></td>
  <td class="right">Data wykonania usługi: {{ invoice.delivery_date }}</td>
</tr>
</table>
<h1>Faktura nr {{ invoice.id }}</h1>
<table>
<tr>
  {{ party('Sprzedawca', translator) }}
  {{ party('Nabywca', customer) }}
</tr>
</table>
)";

inline const char* const invoiceRows = R"(
<table class="rows">
<thead>
<tr>
  <th>Lp.</th>
  <th>Nazwa usługi</th>
  <th>PKWiU</th>
  <th>Ilość</th>
  <th>J.m.</th>
  <th>Cena netto</th>
  <th>Wartość netto</th>
  <th>VAT</th>
  <th>Kwota VAT</th>
  <th>Wartość brutto</th>
</tr>
</thead>
<tbody>
{% set ns = namespace(net=0, gross=0, pages=0) %}
{% for translation in translations if translation.final_price %}
{% set net = translation.final_price|float %}
{% set rate = translation.VAT|int if translation.VAT else 0 %}
{% set tax = (net * rate / 100)|round(2) %}
{% set ns.net = ns.net + net %}
{% set ns.gross = ns.gross + net + tax %}
{% set ns.pages = ns.pages + translation.page_count|float %}
<tr class="{{ loop.cycle('odd', 'even') }}">
  <td class="right">{{ loop.index }}.</td>
  <td>
    Tłumaczenie {{ translation.translation_comb }}
    {%- if translation.translation_type == 'Tłumaczenie przysięgłe' %} (przysięgłe){% endif %}
    {%- if translation.document_name %}: {{ translation.document_name|trim }}{% endif %}
    {%- if translation.skorvenal_id %}, nr rep. {{ translation.skorvenal_id }}{% endif %}
  </td>
  <td>{{ translation.pkwiu|default('74.30.11.0', true) }}</td>
  <td class="right">{{ translation.page_count|replace('.', ',') }}</td>
  <td>
    {%- if translation.count_type == 'Strony' %} strona
    {%- elif translation.count_type == 'Dokumenty' %} dokument
    {%- else %} {{ translation.count_type|lower }}{% endif %}
  </td>
  <td class="right">{{ money(translation.page_price) }}</td>
  <td class="right">{{ money(net) }}</td>
  <td class="right">{{ translation.VAT ~ ' %' if translation.VAT else 'zw' }}</td>
  <td class="right">{{ money(tax) }}</td>
  <td class="right">{{ money(net + tax) }}</td>
</tr>
{% else %}
<tr><td colspan="10">Brak pozycji</td></tr>
{% endfor %}
</tbody>
<tfoot>
<tr>
  <td colspan="6" class="right"><b>Razem</b></td>
  <td class="right">{{ money(ns.net) }}</td>
  <td></td>
  <td class="right">{{ money(ns.gross - ns.net) }}</td>
  <td class="right">{{ money(ns.gross) }}</td>
</tr>
</tfoot>
</table>
)";

// With the 50 rows of invoiceVariables, selectattr keeps the 34 that have a skorvenal_id and
// rejectattr the other 16; 38 have a VAT equal to the text '23', from row 1 to row 50. The
// language column cuts 'z angielskiego na polski' at ' na ' and drops 'z ', leaving
// 'angielskiego'. The page total is 50 times 1.5, printed as 75.0.
inline const char* const invoiceFoot = R"(
<h3>Podsumowanie stawek VAT</h3>
<table class="summary">
<tr><th>Stawka</th><th>Netto</th><th>VAT</th><th>Brutto</th></tr>
{% for summary in invoice.summary %}
<tr>
  <td>{{ summary.rate }}</td>
  <td class="right">{{ money(summary.net) }}</td>
  <td class="right">{{ money(summary.tax) }}</td>
  <td class="right">{{ money(summary.gross) }}</td>
</tr>
{% endfor %}
</table>
<p>
  Do zapłaty: <b>{{ money(invoice.final_price) }} {{ invoice.currency }}</b><br/>
  Słownie: {{ invoice.final_price_words }}<br/>
  Sposób płatności: {{ invoice.payment_type|capitalize }}<br/>
  {% if invoice.payment_type == 'przelew' %}
  Termin płatności: {{ invoice.payment_date }} ({{ invoice.payment_days }} dni)<br/>
  Bank: {{ translator.bank_name }}<br/>
  Numer konta: {{ translator.account_number1 }}<br/>
  {% endif %}
  Liczba stron łącznie: {{ ns_pages if ns_pages is defined else '%.1f'|format(translations|sum(attribute='pages')) }}
</p>
{% if invoice.summary.0.rate == 'zw' %}
<p class="small">
  Podstawa zwolnienia z VAT: {{ translator.vat_exemption_basis }} <br/><br/>
</p>
{% endif %}
<h3>Zestawienie tłumaczeń</h3>
<table class="list">
<tr>
  <th>Nr</th>
  <th>Dokument</th>
  <th>Rodzaj</th>
  <th>Język</th>
  <th>Strony</th>
  <th>Uwagi</th>
</tr>
{% for t in translations %}
{% set kind = 'P' if t.translation_type.startswith('Tłumaczenie przysięgłe') else 'Z' %}
<tr{% if loop.last %} class="last"{% endif %}>
  <td>{{ '%03d'|format(t.id) }}</td>
  <td>{{ t.document_name|trim|title }}</td>
  <td>{{ kind }}</td>
  <td>{{ t.translation_comb.split(' na ')[0]|replace('z ', '') }}</td>
  <td class="right">{{ t.page_count }}</td>
  <td>{{ t.notes if t.notes is not none else '—' }}</td>
</tr>
{% endfor %}
</table>
<p>
  Tłumaczeń przysięgłych: {{ translations|selectattr('skorvenal_id')|list|length }},
  zwykłych: {{ translations|rejectattr('skorvenal_id')|list|length }}.
</p>
{% with taxed = translations|selectattr('VAT', 'eq', '23')|list %}
<p>
  Z VAT 23 %: {{ taxed|length }} pozycji,
  pierwsza: {{ (taxed|first).document_name|trim }},
  ostatnia: {{ (taxed|last).document_name|trim }}.
</p>
{% endwith %}
<h3>Uwagi</h3>
<ul>
{% for line in ['Płatność w terminie.', 'Faktura bez podpisu odbiorcy.', 'Dziękujemy za współpracę.'] %}
  <li>{{ loop.index }}. {{ line }}</li>
{% endfor %}
</ul>
<table class="signatures">
<tr>
  <td>......................................<br/>Podpis osoby upoważnionej do odbioru</td>
  <td class="right">......................................<br/>Podpis osoby upoważnionej do wystawienia</td>
</tr>
</table>
{% set tags = translations|map(attribute='tag')|select|unique|list %}
{% if tags %}
<p class="small">Tagi: {{ tags|join(', ') }}</p>
{% endif %}
<p class="small">
{% for id in id_list|sort %}{{ id }}{{ ', ' if not loop.last }}{% endfor %}
</p>
<p class="small">Wygenerowano {{ today }}.</p>
</body>
</html>
)";

inline jinja::Dict party(const char* name, const char* city)
{
    jinja::Dict p;
    p.insert(QStringLiteral("name"), name);
    p.insert(QStringLiteral("street"), "ul. Długa 5/7");
    p.insert(QStringLiteral("code"), "00-950");
    p.insert(QStringLiteral("city"), city);
    p.insert(QStringLiteral("NIP"), "5260001246");
    // Empty, so the macro skips its REGON line while it prints those for NIP and phone.
    p.insert(QStringLiteral("REGON"), "");
    p.insert(QStringLiteral("phone"), "+48 22 555 01 02");
    p.insert(QStringLiteral("bank_name"), "Bank Polski S.A.");
    p.insert(QStringLiteral("account_number1"), "12 1020 0000 0000 0000 0000 0000");
    p.insert(QStringLiteral("vat_exemption_basis"), "art. 113 ust. 1 ustawy o VAT");
    return p;
}

// Remainders of i pick the optional fields, so that the rows differ and several conditions of the
// template go both ways. Row 12 is divisible by 3 and by 4: an ordinary translation with no
// skorvenal_id and no VAT, counted in 'Dokumenty', with 6.5 pages and a final price of 256.12.
inline jinja::Value translation(int i)
{
    jinja::Dict t;
    t.insert(QStringLiteral("id"), i);
    t.insert(QStringLiteral("translation_type"),
             i % 3 ? "Tłumaczenie przysięgłe" : "Tłumaczenie zwykłe");
    t.insert(QStringLiteral("translation_comb"), "z angielskiego na polski");
    t.insert(QStringLiteral("skorvenal_id"), i % 3 ? QStringLiteral("%1/2026").arg(i) : QString());
    t.insert(QStringLiteral("customer_id"), 1);
    // Runs from 1.5 to 7.5. The point lets the float filter read the text; the rows table swaps it
    // for a comma when printing.
    t.insert(QStringLiteral("page_count"), QString::number(1 + i % 7) + ".5");
    t.insert(QStringLiteral("page_price"), "53,17");
    // For the rows used here i % 100 is i itself, with no leading zero: row 5 costs 165.5 and row
    // 50 costs 750.50. The text is never empty, so the loop's condition keeps each row.
    t.insert(QStringLiteral("final_price"), QStringLiteral("%1.%2").arg(100 + i * 13).arg(i % 100));
    t.insert(QStringLiteral("document_name"), QStringLiteral(" Akt urodzenia %1 ").arg(i));
    t.insert(QStringLiteral("VAT"), i % 4 ? "23" : "");
    t.insert(QStringLiteral("count_type"), i % 2 ? "Strony" : "Dokumenty");
    t.insert(QStringLiteral("pkwiu"), "");
    // Rows 10, 20, 30, 40 and 50 carry the tag; select drops the empty ones and unique leaves a
    // single 'pilne'.
    t.insert(QStringLiteral("tag"), i % 10 ? "" : "pilne");
    t.insert(QStringLiteral("pages"), 1.5);
    t.insert(QStringLiteral("notes"), nullptr);
    return jinja::Value(std::move(t));
}

inline jinja::Dict invoiceVariables()
{
    std::vector<jinja::Value> rows;
    std::vector<jinja::Value> ids;
    for (int i = 1; i <= 50; ++i) {
        rows.push_back(translation(i));
        // Counts down from '50' to '1', so the sort filter has work to do. The items are text and
        // sort as text, '10' before '2'.
        ids.push_back(QString::number(51 - i));
    }
    // Constants, not sums over the rows: net 18425.5 and tax 4237.87 add up to the gross 22663.37,
    // which final_price repeats.
    jinja::Dict summary;
    summary.insert(QStringLiteral("rate"), "23 %");
    summary.insert(QStringLiteral("net"), 18425.5);
    summary.insert(QStringLiteral("tax"), 4237.87);
    summary.insert(QStringLiteral("gross"), 22663.37);
    jinja::Dict invoice;
    invoice.insert(QStringLiteral("id"), "7/2026");
    invoice.insert(QStringLiteral("invoice_date"), "2026-03-14");
    invoice.insert(QStringLiteral("delivery_date"), "2026-03-13");
    // A list even for a single rate, since the template both loops over it and reads
    // summary.0.rate.
    invoice.insert(QStringLiteral("summary"), jinja::Value::list({jinja::Value(summary)}));
    invoice.insert(QStringLiteral("final_price"), 22663.37);
    invoice.insert(QStringLiteral("currency"), "PLN");
    invoice.insert(QStringLiteral("final_price_words"),
                   "dwadzieścia dwa tysiące sześćset sześćdziesiąt trzy złote 37/100");
    invoice.insert(QStringLiteral("payment_type"), "przelew");
    invoice.insert(QStringLiteral("payment_date"), "2026-03-28");
    invoice.insert(QStringLiteral("payment_days"), "14");
    jinja::Dict vars;
    vars.insert(QStringLiteral("id_list"), jinja::Value::list(ids));
    vars.insert(QStringLiteral("translations"), jinja::Value::list(std::move(rows)));
    vars.insert(QStringLiteral("customer"),
                jinja::Value(party("Biuro Tłumaczeń Lingwa", "Kraków")));
    vars.insert(QStringLiteral("translator"), jinja::Value(party("Jan Kowalski", "Warszawa")));
    vars.insert(QStringLiteral("invoice"), jinja::Value(std::move(invoice)));
    // A constant instead of the clock, so that each run renders the same text.
    vars.insert(QStringLiteral("today"), "2026-03-14");
    return vars;
}

// The head has to come first, as its macros must be defined before the lines that call them are
// rendered.
inline QString invoiceTemplate()
{
    return QString::fromUtf8(invoiceHead) + QString::fromUtf8(invoiceRows) +
           QString::fromUtf8(invoiceFoot);
}

} // namespace jinjainvoice
