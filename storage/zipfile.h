// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "model/errors.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

class QIODevice;
struct zip;
struct zip_file;
struct zip_source;
struct zip_stat;

// Anything that makes a ZIP container unusable: not a ZIP, damaged directory, CRC error,
// unsupported method or encryption, an entry that inflates beyond the limits. The site and
// library readers turn it into their own "is not a valid … file" message, so its text is technical.
class TZipFormatError : public TError {
public:
    using TError::TError;
};

// Reads the entries of a ZIP file on disk for the site and library readers. The file is untrusted:
// the sizes in its directory are never believed, an entry is inflated to at most MaxEntrySize
// bytes and all entries read through one reader to at most MaxTotalSize bytes. Entry names are
// only looked up, never used as paths. Only the methods stored and Deflate are read.
class TZipReader {
public:
    static constexpr qint64 kMaxEntrySize = 256LL << 20;
    static constexpr qint64 kMaxTotalSize = 1LL << 30;

    // Throws TZipFormatError when Path is not a readable ZIP container, TError with a German
    // message naming the file when it cannot be opened at all (missing, no permission, a folder).
    explicit TZipReader(const QString& path, qint64 maxEntrySize = kMaxEntrySize,
                        qint64 maxTotalSize = kMaxTotalSize);
    ~TZipReader();
    TZipReader(const TZipReader&) = delete;
    TZipReader& operator=(const TZipReader&) = delete;

    // Exact, case-sensitive lookup of a UTF-8 entry name.
    bool HasEntry(const QString& name) const;
    // The whole entry; TZipFormatError when it is missing, damaged or too big.
    QByteArray ReadEntry(const QString& name);
    // All entry names in directory order.
    QStringList EntryNames() const;
    // The entry as a sequential device that inflates as it is read, for parts too large to hold
    // whole; the same checks and limits as ReadEntry. Its read fails (returns -1, the reason in
    // errorString) on damage or a crossed limit. It must not outlive the reader.
    std::unique_ptr<QIODevice> OpenEntry(const QString& name);

private:
    struct TArchiveCloser {
        void operator()(zip* archive) const;
    };
    friend class TZipEntryDevice;
    qint64 Locate(const QString& name) const;
    TZipFormatError Damaged(const QString& name, const QString& reason) const;
    // The entry opened for reading after the checks both readers make; ST gets its directory
    // record. TZipFormatError when it is missing, encrypted or packed in a way not ours.
    zip_file* OpenChecked(const QString& name, zip_stat& st);

    std::unique_ptr<zip, TArchiveCloser> FArchive;
    QString FFileName; // without folder, for messages
    qint64 FMaxEntrySize;
    qint64 FMaxTotalSize;
    qint64 FTotalRead = 0;
    qint64 FFileSize = 0;
};

// Why an entry device of TZipReader::OpenEntry stopped reading; empty while it reads fine (and
// for any other device).
QString EntryReadFailure(const QIODevice* device);

// Builds a ZIP container in memory for the site and library writers; entries keep the order in
// which they are added. The caller writes the bytes with WriteFileAtomically.
class TZipWriter {
public:
    TZipWriter();
    ~TZipWriter();
    TZipWriter(const TZipWriter&) = delete;
    TZipWriter& operator=(const TZipWriter&) = delete;

    // Method stored (no compression).
    void AddStored(const QString& name, const QByteArray& data);
    // Method Deflate.
    void AddDeflated(const QString& name, const QByteArray& data);
    // The complete archive bytes; the writer is unusable afterwards.
    QByteArray Finish();

private:
    struct TArchiveDiscarder {
        void operator()(zip* archive) const;
    };
    struct TSourceReleaser {
        void operator()(zip_source* source) const;
    };
    void Add(const QString& name, const QByteArray& data, bool deflate);

    // Declared first so they outlive the archive: libzip reads the entries' bytes only when the
    // archive closes.
    std::vector<QByteArray> FData;
    std::unique_ptr<zip_source, TSourceReleaser> FBuffer; // our reference to the archive bytes
    std::unique_ptr<zip, TArchiveDiscarder> FArchive;
    int FCount = 0;
};
