/*
 * Builds a repeatable set of customers and orders in an SQLite file. One generator with a fixed
 * seed is passed by reference through all the draws, so adding, dropping or moving a draw changes
 * the rows written after it. The customers go in before the orders that point at them, and the
 * tables have to exist by the time the inserts run.
 */
#pragma once

#include "Main/db.h"

#include <QDate>
#include <QString>
#include <QStringList>

#include <random>

// The database the benchmarks of the lists and of the register exports
// share: 20,000 orders of 800 customers over ten years.
namespace bench {

inline constexpr int ORDERS = 20000;
inline constexpr int CUSTOMERS = 800;

// Both bounds of the distribution are inclusive, hence size - 1; an empty list would give the
// invalid range 0 to -1, so choices must hold something.
inline QString pick(std::mt19937& random, const QStringList& choices)
{
    return choices[std::uniform_int_distribution<qsizetype>(0, choices.size() - 1)(random)];
}

// Register entries of every kind (documents, oral translations, refusals),
// so that both tabs hold all of them, with texts of the lengths real ones
// have, some wrapping to a second line: `orders` of `customers` over ten
// years, the last order a numbered certified one.
inline void fill_database(const QString& path, int orders = ORDERS, int customers = CUSTOMERS)
{
    std::mt19937 random(2024);
    // The repeated entry doubles its odds, to two draws in five.
    const QStringList types = {QStringLiteral("Pisemne poświadczone"),
                               QStringLiteral("Pisemne poświadczone"),
                               QStringLiteral("Ustne poświadczone"),
                               QStringLiteral("Poświadczenie"), QStringLiteral("Odmowa")};
    const QStringList pairs = {
        QStringLiteral("z angielskiego na polski"), QStringLiteral("z polskiego na angielski"),
        QStringLiteral("z niemieckiego na polski"), QStringLiteral("z greki starożytnej na polski"),
        QStringLiteral("z polskiego na słoweński")};
    const QStringList documents = {
        QStringLiteral("Akt urodzenia"), QStringLiteral("Świadectwo ukończenia szkoły podstawowej"),
        QStringLiteral("Umowa sprzedaży samochodu osobowego wraz z protokołem zdawczo-odbiorczym"),
        QStringLiteral("Dyplom"),
        QStringLiteral("Wyrok Sądu Okręgowego w Krakowie, sygn. akt I C 123/24")};
    const QStringList names = {
        QStringLiteral("Jan Kowalski"), QStringLiteral("Biuro Tłumaczeń Lingua"),
        QStringLiteral("Urząd Miasta Stołecznego Warszawy Wydział Spraw Obywatelskich"),
        QStringLiteral("Anna Nowak-Wiśniewska"), QStringLiteral("Firma ABC")};
    const QStringList currencies = {QStringLiteral("PLN"), QString(), QStringLiteral("EUR")};

    db::SqliteConnection connection(path);
    // One transaction for all rows: outside it SQLite would commit each insert by itself, which is
    // far slower.
    connection.execute("begin");
    for (int id = 1; id <= customers; ++id)
        connection.execute(
            "insert into customer (id, name, city) values (?, ?, ?)",
            {id, pick(random, names) + QStringLiteral(" %1").arg(id), QStringLiteral("Kraków")});
    int number = 0;
    for (int id = 1; id <= orders; ++id) {
        const QString type = id == orders ? types.first() : pick(random, types);
        // Spreads the days evenly in rising order: of 20000 orders, id 1 gets 3650 / 20000 = 0
        // days, 2015-01-01, and the last 3650 days, 2024-12-29. The qint64 keeps the product from
        // overflowing an int.
        const QDate start = QDate(2015, 1, 1).addDays(qint64(id) * 3650 / orders);
        const bool unnumbered = type == QStringLiteral("Odmowa") && id % 2;
        // An unnumbered refusal leaves ++number unevaluated, so the numbers have no gaps; they run
        // on across years instead of restarting.
        const QString registerNumber =
            unnumbered ? QString() : QStringLiteral("%1/%2").arg(++number).arg(start.year());
        // Values match the columns by position, and a braced list is evaluated left to right,
        // which fixes the order of the draws. 1 + id % customers stays within 1 to customers: of
        // 800, id 799 gets 800 and id 800 gets 1.
        connection.execute(
            "insert into translation (id, customer_id, translation_type, translation_comb, "
            "start_date, end_date, skorvenal_id, invoice_id, final_price, document_type, payed, "
            "currency, document_date, document_creator, notes, page_count, copies, "
            "document_language) values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
            {id, 1 + id % customers, type, pick(random, pairs), start.toString(Qt::ISODate),
             start.addDays(3).toString(Qt::ISODate), registerNumber,
             QStringLiteral("%1/2024").arg(id % 300),
             QString::number(std::uniform_int_distribution(20, 2000)(random)) +
                 QStringLiteral(".5"),
             pick(random, documents), id % 3 ? QStringLiteral("TAK") : QStringLiteral("NIE"),
             pick(random, currencies), QStringLiteral("2001-02-03"), QStringLiteral("USC Kraków"),
             QStringLiteral("Dokument bez zastrzeżeń"), QStringLiteral("2.5"), QStringLiteral("1"),
             QStringLiteral("angielski")});
    }
    connection.execute("commit");
}

} // namespace bench
