#pragma once
// Shared by the fuzz targets: turning the fuzzer's bytes into text, and a
// check that aborts (so the fuzzer keeps the input) when an invariant breaks.
#include <QByteArray>
#include <QDir>
#include <QFileInfo>
#include <QString>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

inline QByteArray fuzzBytes(const uint8_t *data, size_t size)
{
    return QByteArray(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
}

// Invalid UTF-8 becomes U+FFFD: the targets see every kind of character,
// including control characters, surrogates' replacements and CJK text.
inline QString fuzzText(const uint8_t *data, size_t size)
{
    return QString::fromUtf8(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
}

// Where a target keeps the files it writes: in memory when the system offers
// it, since some targets write and sync files for every input and a disk
// would make that the whole cost of a run.
inline QString fuzzTempTemplate()
{
    const QFileInfo shm(QStringLiteral("/dev/shm"));
    const QString base = shm.isDir() && shm.isWritable() ? shm.filePath() : QDir::tempPath();
    return base + QStringLiteral("/korvel-fuzz-XXXXXX");
}

#define FUZZ_CHECK(cond)                                                                           \
    do {                                                                                           \
        if (!(cond)) {                                                                             \
            std::fprintf(stderr, "invariant broken: %s (%s:%d)\n", #cond, __FILE__, __LINE__);     \
            std::abort();                                                                          \
        }                                                                                          \
    } while (0)
