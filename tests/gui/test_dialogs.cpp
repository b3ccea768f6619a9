/*
 * Gives the dialog functions two prepared answers and checks that they come back in order and that
 * each call leaves a record of its kind and arguments.
 */
#include "support/gui/dialogscript.h"

#include <gtest/gtest.h>

TEST(Dialogs, ScriptAnswersInTurnAndRecordsEachRequest)
{
    // Neither dialog call is handed the script, so it has to exist before them.
    testenv::DialogScript script;
    script.answer(QStringLiteral("/tmp/a.db"));
    script.answer(QString());
    EXPECT_EQ(dialogs::open_file(nullptr, QStringLiteral("Wybierz plik"), QStringLiteral("/tmp"),
                                 QStringLiteral("*.db")),
              QStringLiteral("/tmp/a.db"));
    EXPECT_TRUE(dialogs::existing_directory(nullptr, QStringLiteral("Wybierz folder")).isEmpty());

    const auto requests = script.requests();
    ASSERT_EQ(requests.size(), 2);
    EXPECT_EQ(requests[0].kind, dialogs::Kind::OpenFile);
    EXPECT_EQ(requests[0].directory, QStringLiteral("/tmp"));
    EXPECT_EQ(requests[0].filter, QStringLiteral("*.db"));
    EXPECT_EQ(requests[1].kind, dialogs::Kind::Directory);
    EXPECT_EQ(requests[1].caption, QStringLiteral("Wybierz folder"));
}
