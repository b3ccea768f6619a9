/*
 * Tests which differences in a template text change its digest, and how the refresh uses that
 * digest to decide whether a user's copy may be overwritten. The fixture keeps a user folder and a
 * bundled folder on disk, with one sample text as the only earlier default. A test fills the user
 * folder, starts the log capture, calls refresh() and compares files and log, so the capture has
 * to exist before the call. The last test checks the real table.
 */
#include "Main/default_templates.h"

#include "support/logcapture.h"
#include "support/testenv.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using default_templates::template_hash;

const QString EARLIER = QStringLiteral("<html>\n<p>{{ translator.name }}</p>\n</html>");

TEST(TemplateHash, IgnoresByteOrderMarksLineEndsAndSurroundingWhiteSpace)
{
    const QString digest = template_hash(EARLIER);
    EXPECT_EQ(digest,
              QString::fromLatin1(
                  QCryptographicHash::hash(EARLIER.toUtf8(), QCryptographicHash::Sha256).toHex()));
    // The last entry puts the mark at index 6, between <html> and the line break, so marks inside
    // the text are dropped too.
    const QString same[] = {
        QChar(0xFEFF) + EARLIER,
        QString(EARLIER).replace(u'\n', QStringLiteral("\r\n")),
        QStringLiteral("\n\n  \t") + EARLIER + QStringLiteral("\n\n\u00a0\u3000"),
        QString(EARLIER).insert(6, QChar(0xFEFF)),
    };
    for (const QString& text : same)
        EXPECT_EQ(template_hash(text), digest) << text.toStdString();

    // A lone CR is not taken for a line end, and white space inside the text counts: one space
    // before <p> changes the digest.
    const QString different[] = {
        QString(EARLIER).replace(u'\n', u'\r'),
        QString(EARLIER).replace(QStringLiteral("name"), QStringLiteral("nane")),
        QString(EARLIER).replace(QStringLiteral("\n<p>"), QStringLiteral("\n <p>")),
    };
    for (const QString& text : different)
        EXPECT_NE(template_hash(text), digest) << text.toStdString();

    const QString empty =
        QStringLiteral("e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    // White space alone, U+2028 included, is trimmed away and so gives the digest of a null
    // string.
    EXPECT_EQ(template_hash(QString()), empty);
    EXPECT_EQ(template_hash(QStringLiteral(" \r\n\t\u2028")), empty);
}

class Refresh : public testing::Test {
protected:
    void SetUp() override
    {
        for (const char* name : {"faktura.txt", "umowa.txt", "raport.txt"}) {
            testenv::writeFile(bundled.filePath(name), "nowa wersja");
            QFile f(bundled.filePath(name));
            // setFileTime needs an open file, and ReadWrite keeps the contents where WriteOnly
            // alone would truncate them.
            f.open(QIODevice::ReadWrite);
            f.setFileTime(bundledTime, QFileDevice::FileModificationTime);
        }
        previous = {{QStringLiteral("faktura.txt"), {template_hash(EARLIER)}},
                    {QStringLiteral("raport.txt"), {template_hash(EARLIER)}},
                    {QStringLiteral("umowa.txt"), {template_hash(EARLIER)}}};
    }

    QString user(const char* name) const { return users.filePath(QString::fromLatin1(name)); }
    QByteArray userText(const char* name) const { return testenv::readFile(user(name)); }
    void refresh()
    {
        default_templates::refresh_unmodified_templates(users.path(), bundled.path(), previous);
    }

    QTemporaryDir users;
    QTemporaryDir bundled;
    default_templates::PreviousDefaults previous;
    // A year back, so a copy that took over the default's time can be told from one stamped when
    // it was written.
    const QDateTime bundledTime = QDateTime::currentDateTime().addYears(-1);
};

TEST_F(Refresh, CopiesHoldingAnEarlierDefaultAreReplacedInTableOrderWithTheDefaultsTimes)
{
    // The bytes differ from the sample but the digest does not, so the copy still counts as
    // unmodified. Writing it before faktura.txt makes creation order differ from table order.
    testenv::writeFile(user("raport.txt"),
                       "\xEF\xBB\xBF" + EARLIER.toUtf8().replace("\n", "\r\n") + "\n\n");
    testenv::writeFile(user("faktura.txt"), EARLIER.toUtf8());
    testenv::LogCapture capture;
    refresh();

    EXPECT_EQ(userText("faktura.txt"), "nowa wersja");
    EXPECT_EQ(userText("raport.txt"), "nowa wersja");
    EXPECT_EQ(QFileInfo(user("faktura.txt")).lastModified().toSecsSinceEpoch(),
              bundledTime.toSecsSinceEpoch());
    EXPECT_EQ(
        capture.lines(),
        (QStringList{"INFO Main.default_templates: Wzorzec faktura.txt zastąpiony nową wersją",
                     "INFO Main.default_templates: Wzorzec raport.txt zastąpiony nową wersją"}));
}

TEST_F(Refresh, ChangedUnknownAndFolderEntriesAreLeftAloneSilently)
{
    testenv::writeFile(user("faktura.txt"), EARLIER.toUtf8().replace("name", "nane"));
    testenv::writeFile(user("raport.txt"), EARLIER.toUtf8().replace("\n", "\r"));
    // A listed digest under a name the table lacks is not enough, and neither is a listed name
    // that belongs to a folder.
    testenv::writeFile(user("moj.txt"), EARLIER.toUtf8());
    QDir(users.path()).mkdir(QStringLiteral("umowa.txt"));
    testenv::LogCapture capture;
    refresh();

    EXPECT_EQ(userText("faktura.txt"), EARLIER.toUtf8().replace("name", "nane"));
    EXPECT_EQ(userText("raport.txt"), EARLIER.toUtf8().replace("\n", "\r"));
    EXPECT_EQ(userText("moj.txt"), EARLIER.toUtf8());
    EXPECT_TRUE(QFileInfo(user("umowa.txt")).isDir());
    EXPECT_TRUE(capture.lines().isEmpty());
}

TEST_F(Refresh, UnreadableCopyOrMissingDefaultIsWarnedAndTheRestGoesOn)
{
    // The literal is split because a hex escape takes in every hex digit after it, and the a of
    // ata is one.
    testenv::writeFile(user("faktura.txt"), "Zap\xb3"
                                            "ata"); // Windows-1250, not UTF-8
    testenv::writeFile(user("raport.txt"), EARLIER.toUtf8());
    // The user's copy matches an earlier default, so the new text is needed and cannot be had; the
    // copy must then keep its old contents.
    QFile::remove(bundled.filePath(QStringLiteral("raport.txt")));
    testenv::writeFile(user("umowa.txt"), EARLIER.toUtf8());
    testenv::LogCapture capture;
    refresh();

    const auto records = capture.records();
    // The checks below index the records, so a wrong count has to stop the test. Success in third
    // place shows that a failed entry does not end the loop.
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[0].level, logs::Level::Warning);
    EXPECT_EQ(records[0].message, QStringLiteral("Nie sprawdzono wzorca ") + user("faktura.txt"));
    EXPECT_FALSE(records[0].trace.isEmpty());
    EXPECT_EQ(records[1].message, QStringLiteral("Nie sprawdzono wzorca ") + user("raport.txt"));
    EXPECT_EQ(records[2].message, QStringLiteral("Wzorzec umowa.txt zastąpiony nową wersją"));
    EXPECT_EQ(userText("faktura.txt"), "Zap\xb3"
                                       "ata");
    EXPECT_EQ(userText("raport.txt"), EARLIER.toUtf8());
}

TEST(PreviousDefaults, NamesTheEightDefaultsAlphabeticallyWithNoEarlierVersionsYet)
{
    QStringList names;
    for (const auto& [name, digests] : default_templates::PREVIOUS_DEFAULTS) {
        names << name;
        // With an empty list no text counts as an earlier default of that name. Adding a first
        // digest to the table means changing this check.
        EXPECT_TRUE(digests.isEmpty()) << name.toStdString();
    }
    EXPECT_EQ(names, (QStringList{"faktura.txt", "faktura_bez_vat.txt", "instrukcja.txt",
                                  "rachunek.txt", "rachunek_organ.txt", "raport.txt", "umowa.txt",
                                  "wezwanie_do_zaplaty.html"}));
}

} // namespace
