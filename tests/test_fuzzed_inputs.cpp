// Inputs the fuzzers found faults with. Each must stay what a user is told
// of a damaged document or a broken template, never a crash or a hang.
#include "Main/counting.h"
#include "Main/documents.h"
#include "Main/jinja/errors.h"
#include "Main/jinja/template.h"

#include "support/countingtest.h"
#include "support/qtprint.h"
#include "support/testenv.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

QFileInfoList kept(const char* kind)
{
    return QDir(QStringLiteral(ZEQ_SOURCE_DIR "/tests/fixtures/fuzz/") + QLatin1String(kind))
        .entryInfoList(QDir::Files);
}

TEST(FuzzedInputs, DocumentsAreRefusedForTheirContent)
{
    const QFileInfoList files = kept("documents");
    ASSERT_FALSE(files.isEmpty());
    for (const QFileInfo& file : files) {
        SCOPED_TRACE(file.fileName().toStdString());
        EXPECT_EQ(testenv::extraction(file.filePath()), testenv::refused(file.fileName()));
    }
}

TEST(FuzzedInputs, TemplatesRenderOrFailAsTemplates)
{
    const QFileInfoList files = kept("templates");
    ASSERT_FALSE(files.isEmpty());
    const QTemporaryDir folder;
    const auto env = documents::template_environment(folder.path());
    for (const QFileInfo& file : files) {
        SCOPED_TRACE(file.fileName().toStdString());
        const QString source = QString::fromUtf8(testenv::readFile(file.filePath()));
        try {
            env->fromString(source, file.fileName())->render({});
        } catch (const jinja::TemplateError&) {
            // A broken template is told to the user as such.
        }
    }
}

} // namespace
