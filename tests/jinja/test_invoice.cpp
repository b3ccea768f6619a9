#include "jinja/invoice.h"

#include "Main/jinja/environment.h"
#include "Main/jinja/template.h"

#include "support/testenv.h"

#include <gtest/gtest.h>

#include <QFileInfo>

// invoice_expected.html is what Jinja2 3.1 renders from the same template
// and data (the page price "53,17" reads as 0.0 through the built-in float).

TEST(InvoiceTest, RendersTheInvoiceTemplateAsJinja2Does)
{
    const QString expectedPath = QFileInfo(QStringLiteral(__FILE__)).absolutePath() +
                                 QStringLiteral("/invoice_expected.html");
    const QString expected = QString::fromUtf8(testenv::readFile(expectedPath));
    ASSERT_FALSE(expected.isEmpty()) << expectedPath.toStdString();
    const jinja::Environment env;
    const QString actual =
        env.fromString(jinjainvoice::invoiceTemplate())->render(jinjainvoice::invoiceVariables());
    EXPECT_EQ(actual.toStdString(), expected.toStdString());
}
