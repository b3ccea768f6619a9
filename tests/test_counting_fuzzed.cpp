// Documents the fuzzers found faults with. Each must stay what a user is
// told of a damaged file: the content error, never a crash or a hang.
#include "Main/counting.h"

#include "support/countingtest.h"
#include "support/qtprint.h"

#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace {

TEST(FuzzedDocuments, EachIsRefusedForItsContent)
{
    const QFileInfoList files =
        QDir(QStringLiteral(ZEQ_SOURCE_DIR "/tests/fixtures/fuzz")).entryInfoList(QDir::Files);
    ASSERT_FALSE(files.isEmpty());
    for (const QFileInfo& file : files) {
        SCOPED_TRACE(file.fileName().toStdString());
        EXPECT_EQ(testenv::extraction(file.filePath()),
                  QStringLiteral("! Niepoprawna zawartość pliku ") + file.fileName());
    }
}

} // namespace
