/*
 * Numbers orders, invoices and years in a program database whose counters start at known values,
 * and reads the results back through SQL. Numbering changes two places, the order's own column and
 * a counter in the translator table, so the tests mostly check both after a call. Triggers named
 * refuse make the database reject one chosen write, which shows whether the other place stayed as
 * it was. The expected numbers follow from the counters set before each test, so changing those
 * changes the expectations too.
 */
#include "Main/db/numbering.h"

#include "Main/db.h"

#include "support/programdatabase.h"
#include "support/qtprint.h"

#include <QSqlQuery>

#include <gtest/gtest.h>

namespace {

// The register counter at 7, the invoice counter at 7 and the bill counter
// at 4, all in 2024, and one customer.
class Numbering : public testenv::ProgramDatabase {
protected:
    void SetUp() override
    {
        ProgramDatabase::SetUp();
        sql("update translator set current_repository_number = 7, current_invoice_number = 7, "
            "current_bill_number = 4, current_year = 2024");
        customer(1);
    }

    // The given text column of an order.
    QVariant stored(const char* column, qint64 id)
    {
        // A column name cannot be bound as a parameter, so it is put into the text of the
        // statement, while the id is bound.
        QSqlQuery query = db::exec_query(
            QStringLiteral("select %1 from translation where id=?").arg(QLatin1String(column)),
            {id});
        // A missing order gives an invalid QVariant, whose text is empty, so the isEmpty() checks
        // below cannot tell a missing order from one without a number.
        return query.next() ? query.value(0) : QVariant();
    }

    qint64 counter(const char* column) { return translator(column).toLongLong(); }
};

TEST_F(Numbering, RegisterNumberContinuesAfterHighestInYear)
{
    qint64 id = 0;
    for (const QVariant& number : QVariantList{"9/2024", "12/2024", " 3/2024 ", "2/2025", "40/2023",
                                               "", "bez numeru", QVariant(), "12-2024"})
        translation(++id, {{"skorvenal_id", number}});
    // Numbers are compared as numbers: 12 is the highest of 9, 12 and 3, so 13 follows. Compared
    // as text, "9/2024" would win and give 10. Entries without the number/year form do not count,
    // and a year without entries starts at 1.
    EXPECT_EQ(numbering::next_register_number(2024), 13);
    EXPECT_EQ(numbering::next_register_number(2025), 3);
    EXPECT_EQ(numbering::next_register_number(2026), 1);
}

TEST_F(Numbering, AnOrderIsNumberedOnceAndTheCounterMovesWithIt)
{
    translation(1);
    const numbering::RegisterNumber first = numbering::assign_register_number(1);
    EXPECT_EQ(first.number, QStringLiteral("7/2024"));
    EXPECT_TRUE(first.error.isEmpty());
    EXPECT_EQ(stored("skorvenal_id", 1), QStringLiteral("7/2024"));
    EXPECT_EQ(counter("current_repository_number"), 8);

    // Another window numbered it first: the order keeps that number.
    sql("update translation set skorvenal_id = '3/2024'");
    // An order that already has a number gets it back, and the counter stays at 8, so no number is
    // used up.
    const numbering::RegisterNumber again = numbering::assign_register_number(1);
    EXPECT_EQ(again.number, QStringLiteral("3/2024"));
    EXPECT_TRUE(again.error.isEmpty());
    EXPECT_EQ(counter("current_repository_number"), 8);
}

TEST_F(Numbering, ARefusedNumberingWritesNothingAndEndsItsTransaction)
{
    // The first trigger refuses the counter's update and the second the order's. In SQLite, abort
    // undoes just the statement and leaves the transaction open, while rollback ends the
    // transaction itself, so both ways of failing have to end cleanly.
    const struct {
        const char* what;
        const char* trigger;
    } cases[] = {
        {"counter", "create trigger refuse before update on translator begin select "
                    "raise(abort, 'odmowa bazy'); end"},
        {"order", "create trigger refuse before update of skorvenal_id on translation begin "
                  "select raise(rollback, 'odmowa bazy'); end"},
    };
    translation(1);
    // Both rounds use order 1, which works because a refused round leaves it without a number. The
    // trigger is dropped at the end of each round so that the next one can use its name.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        sql(c.trigger);
        const numbering::RegisterNumber refused = numbering::assign_register_number(1);
        EXPECT_TRUE(refused.number.isEmpty());
        EXPECT_EQ(refused.error, QStringLiteral("odmowa bazy"));
        EXPECT_TRUE(stored("skorvenal_id", 1).toString().isEmpty());
        EXPECT_EQ(counter("current_repository_number"), 7);
        EXPECT_FALSE(db::in_transaction());
        sql("drop trigger refuse");
    }

    // Without a counter there is no number, and nothing to report.
    sql("delete from translator");
    const numbering::RegisterNumber none = numbering::assign_register_number(1);
    EXPECT_TRUE(none.number.isEmpty());
    EXPECT_TRUE(none.error.isEmpty());
    EXPECT_TRUE(stored("skorvenal_id", 1).toString().isEmpty());
}

TEST_F(Numbering, ANumberTakenInTheCallersTransactionEndsWithIt)
{
    translation(1);
    {
        // This transaction goes out of scope without a commit, which has to take back both the
        // order's number and the counter's step.
        db::Transaction rolledBack;
        const numbering::TakenNumber taken = numbering::take_register_number(1);
        EXPECT_EQ(taken.number, QStringLiteral("7/2024"));
        EXPECT_FALSE(taken.error.isValid());
        EXPECT_TRUE(db::in_transaction()) << "the numbering ended its caller's transaction";
    }
    EXPECT_TRUE(stored("skorvenal_id", 1).toString().isEmpty());
    EXPECT_EQ(counter("current_repository_number"), 7);

    db::Transaction committed;
    // The same 7/2024 is given out again, because the rollback put the counter back to 7.
    EXPECT_EQ(numbering::take_register_number(1).number, QStringLiteral("7/2024"));
    EXPECT_TRUE(committed.commit().isEmpty());
    EXPECT_EQ(stored("skorvenal_id", 1), QStringLiteral("7/2024"));
    EXPECT_EQ(counter("current_repository_number"), 8);
}

TEST_F(Numbering, AYearChangeIsDueInAnotherYearAndGoesOnAfterItsNumbers)
{
    translation(1, {{"skorvenal_id", "2/2025"}});
    EXPECT_EQ(numbering::due_year_change(2024), std::nullopt);
    const std::optional<numbering::YearChange> due = numbering::due_year_change(2025);
    ASSERT_TRUE(due);
    EXPECT_EQ(due->stored_year, 2024);
    EXPECT_EQ(due->year, 2025);
    // The next number comes from the orders of the new year, 2/2025 plus one, and not from the
    // counter, which stands at 7.
    EXPECT_EQ(due->next_number, 3);

    // A year stored with a fraction counts as its whole part.
    sql("update translator set current_year = 2024.9");
    // Rounding 2024.9 would give 2025 and make a change due in 2024.
    EXPECT_EQ(numbering::due_year_change(2024), std::nullopt);
    sql("delete from translator");
    EXPECT_EQ(numbering::due_year_change(2025), std::nullopt);
}

TEST_F(Numbering, AChangedYearRestartsTheRegisterAloneOrNothing)
{
    // The values are the stored year, the new year and the register's next number, in that order.
    EXPECT_TRUE(numbering::change_year({2024, 2025, 3}).isEmpty());
    EXPECT_EQ(counter("current_year"), 2025);
    EXPECT_EQ(counter("current_repository_number"), 3);
    EXPECT_EQ(counter("current_invoice_number"), 7);
    EXPECT_EQ(counter("current_bill_number"), 4);

    sql("create trigger refuse before update on translator begin select "
        "raise(abort, 'zablokowane'); end");
    EXPECT_EQ(numbering::change_year({2025, 2026, 1}), QStringLiteral("zablokowane"));
    EXPECT_EQ(counter("current_year"), 2025);
}

TEST_F(Numbering, AnInvoiceNumberRaisesItsOwnCounterAndNumbersTheListedOrders)
{
    for (qint64 id : {1, 2, 3})
        translation(id);
    // True reads the bill counter, at 4, and false the invoice counter, at 7. Peeking moves
    // neither.
    EXPECT_EQ(numbering::peek_invoice_number(true).number, QStringLiteral("4/2024"));
    const numbering::InvoiceNumber peeked = numbering::peek_invoice_number(false);
    EXPECT_EQ(peeked.number, QStringLiteral("7/2024"));
    EXPECT_TRUE(peeked.error.isEmpty());
    EXPECT_EQ(counter("current_invoice_number"), 7);

    // Orders 1 and 3 share one number, so the counter rises by one and not by the count of orders.
    // Order 2 is not listed and stays without a number.
    EXPECT_TRUE(numbering::assign_invoice_number(*peeked.number, {1, 3}, false).isEmpty());
    EXPECT_EQ(counter("current_invoice_number"), 8);
    EXPECT_EQ(counter("current_bill_number"), 4);
    EXPECT_EQ(stored("invoice_id", 1), QStringLiteral("7/2024"));
    EXPECT_TRUE(stored("invoice_id", 2).toString().isEmpty());
    EXPECT_EQ(stored("invoice_id", 3), QStringLiteral("7/2024"));
    EXPECT_EQ(numbering::peek_invoice_number(false).number, QStringLiteral("8/2024"));
}

TEST_F(Numbering, ARefusedInvoiceNumberMovesNoCounter)
{
    translation(1);
    // The refusal hits the order's write, not the counter's, so a counter still at 4 shows that
    // the two succeed or fail together.
    sql("create trigger refuse before update of invoice_id on translation begin select "
        "raise(abort, 'zablokowane'); end");
    EXPECT_EQ(numbering::assign_invoice_number(QStringLiteral("4/2024"), {1}, true),
              QStringLiteral("zablokowane"));
    EXPECT_EQ(counter("current_bill_number"), 4);
    EXPECT_FALSE(db::in_transaction());

    sql("delete from translator");
    const numbering::InvoiceNumber none = numbering::peek_invoice_number(true);
    EXPECT_EQ(none.number, std::nullopt);
    EXPECT_TRUE(none.error.isEmpty());
}

} // namespace
