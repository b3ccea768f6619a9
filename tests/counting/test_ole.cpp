/*
 * Runs two damaged legacy Office files through text extraction and checks both what comes back and
 * where the library's complaints end up. One helper diverts the process's error stream into a
 * temporary file, the other installs a message sink and keeps what it receives. Both are scoped
 * objects that undo their global change on destruction, so they must be alive before the
 * extraction starts. The error stream has to be empty while the sink holds the warnings.
 */
#include "Main/counting.h"

#include "support/countingtest.h"
#include "support/qtprint.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <cstdio>
#include <mutex>
#include <unistd.h>

namespace {

// What the process writes to its error stream while it lives.
class ErrorStreamCapture {
public:
    ErrorStreamCapture()
        : file(std::tmpfile())
        , saved(::dup(STDERR_FILENO))
    {
        // Text already buffered must go out to the old stream before descriptor 2 is pointed at
        // the temporary file, or it would count as captured.
        std::fflush(stderr);
        ::dup2(::fileno(file), STDERR_FILENO);
    }
    ~ErrorStreamCapture()
    {
        // Does nothing if written() has already put the stream back.
        restore();
        std::fclose(file);
    }
    ErrorStreamCapture(const ErrorStreamCapture&) = delete;
    ErrorStreamCapture& operator=(const ErrorStreamCapture&) = delete;

    // Ends the capture as well as reading it: the stream is restored first, and later output is
    // not recorded.
    QByteArray written()
    {
        restore();
        // The temporary file shares its offset with the descriptor that was written through, so
        // reading has to start over from the beginning.
        std::rewind(file);
        QByteArray bytes;
        char buffer[4096];
        for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, file)) > 0;)
            bytes.append(buffer, qsizetype(n));
        return bytes;
    }

private:
    void restore()
    {
        if (saved < 0)
            return;
        // Flushing before the switch sends pending text into the temporary file rather than to the
        // real stream.
        std::fflush(stderr);
        ::dup2(saved, STDERR_FILENO);
        ::close(saved);
        // Marks the stream as restored, so a second call neither switches nor closes a descriptor
        // twice.
        saved = -1;
    }

    std::FILE* file;
    int saved;
};

// The messages the sink received while it lives.
class SinkRecorder {
public:
    SinkRecorder()
    {
        // The lambda holds `this`, which is why the recorder cannot be copied and why the
        // destructor replaces the sink with an empty function.
        counting::set_library_message_sink([this](const QString& message) {
            const std::lock_guard lock(mutex);
            received << message;
        });
    }
    ~SinkRecorder() { counting::set_library_message_sink({}); }
    SinkRecorder(const SinkRecorder&) = delete;
    SinkRecorder& operator=(const SinkRecorder&) = delete;

    QStringList messages()
    {
        const std::lock_guard lock(mutex);
        return received;
    }

private:
    std::mutex mutex;
    QStringList received;
};

TEST(CompoundFile, DamagedFilesAreRefusedWithLibraryWarningsInTheSinkNotOnTheErrorStream)
{
    for (const char* name : {"damaged_directory.doc", "damaged_directory.xls"}) {
        SCOPED_TRACE(name);
        const QString path =
            QStringLiteral(ZEQ_SOURCE_DIR "/tests/fixtures/fuzz/documents/") + QLatin1String(name);
        // Built afresh for each file, so warnings from the first cannot satisfy the checks for the
        // second.
        SinkRecorder sink;
        ErrorStreamCapture errors;
        const QString extracted = testenv::extraction(path);
        EXPECT_EQ(errors.written(), QByteArray());
        EXPECT_EQ(extracted, testenv::refused(QLatin1String(name)));
        const QStringList messages = sink.messages();
        // With an empty list the prefix loop below would pass without checking anything.
        ASSERT_FALSE(messages.isEmpty());
        for (const QString& message : messages)
            EXPECT_TRUE(message.startsWith(QStringLiteral("libgsf:msole ")))
                << message.toStdString();
        EXPECT_TRUE(messages.contains(
            QStringLiteral("libgsf:msole WARNING: Root directory is not marked as such.")))
            << messages.join(u'\n').toStdString();
    }
}

} // namespace
