// SPDX-License-Identifier: GPL-3.0-or-later
#include "storage/zipfile.h"

#include "storage/safefile.h"

#include <QFile>
#include <QFileInfo>
#include <QIODevice>

#include <algorithm>
#include <cerrno>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

using namespace Qt::StringLiterals;

namespace {

constexpr qint64 kReadChunk = 64 * 1024;
constexpr zip_uint64_t kSizeHintLimit = 64 << 20;

QString LibzipText(int code)
{
    zip_error_t error;
    zip_error_init_with_code(&error, code);
    const QString text = QString::fromUtf8(zip_error_strerror(&error));
    zip_error_fini(&error);
    return text;
}

struct TFileCloser {
    void operator()(zip_file_t* file) const { zip_fclose(file); }
};

// An entry name as libzip sees it; a NUL would silently cut it short there.
bool ToEntryName(const QString& name, QByteArray& out)
{
    if (name.contains(QChar(u'\0')))
        return false;
    out = name.toUtf8();
    return true;
}

// Maps the first Bytes of a large fresh buffer in one call instead of one fault per page as it
// is filled: a large read otherwise spends more time in those faults than in copying. Without
// kernel support the buffer simply fills as before.
void Prefault(QByteArray& data, qint64 bytes)
{
#ifdef MADV_POPULATE_WRITE
    constexpr qint64 kWorthIt = 256 * 1024;
    bytes = std::min<qint64>(bytes, data.capacity());
    if (bytes < kWorthIt)
        return;
    const auto page = static_cast<quintptr>(::sysconf(_SC_PAGESIZE));
    const auto begin = reinterpret_cast<quintptr>(data.data());
    const quintptr first = (begin + page - 1) & ~(page - 1);
    const quintptr last = (begin + static_cast<quintptr>(bytes)) & ~(page - 1);
    if (last > first)
        ::madvise(reinterpret_cast<void*>(first), last - first, MADV_POPULATE_WRITE);
#else
    Q_UNUSED(data);
    Q_UNUSED(bytes);
#endif
}

} // namespace

// ---------------------------------------------------------------------------------------------
// TZipReader

void TZipReader::TArchiveCloser::operator()(zip* archive) const
{
    zip_discard(archive); // read-only: nothing to write back
}

TZipReader::TZipReader(const QString& path, qint64 maxEntrySize, qint64 maxTotalSize)
    : FFileName(QFileInfo(path).fileName()), FMaxEntrySize(maxEntrySize),
      FMaxTotalSize(maxTotalSize)
{
    const auto cannotOpen = [this](const QString& reason) {
        return TError(u"\"%1\" kann nicht geöffnet werden: %2"_s.arg(FFileName, reason));
    };
    // Opened here rather than by libzip so that "missing" and "no permission" are told apart
    // from "not a ZIP"; O_NONBLOCK keeps a FIFO from blocking the open.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        throw cannotOpen(FileErrorReason(errno));
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        const int err = errno;
        ::close(fd);
        throw cannotOpen(FileErrorReason(err));
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        throw cannotOpen(S_ISDIR(st.st_mode) ? FileErrorReason(EISDIR)
                                             : u"Das ist keine gewöhnliche Datei."_s);
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    FFileSize = st.st_size;

    // Without ZIP_CHECKCONS: it refuses archives whose local headers merely differ from the
    // directory (dates, extra fields, trailing bytes) although every entry reads intact. The
    // data itself is guarded by the CRC check on each read and by the size limits.
    int code = ZIP_ER_OK;
    zip* archive = zip_fdopen(fd, 0, &code); // owns fd only on success
    if (!archive) {
        ::close(fd);
        throw TZipFormatError(
            u"\"%1\" ist kein lesbarer ZIP-Container: %2"_s.arg(FFileName, LibzipText(code)));
    }
    FArchive.reset(archive);
}

TZipReader::~TZipReader() = default;

qint64 TZipReader::Locate(const QString& name) const
{
    QByteArray utf8;
    if (!ToEntryName(name, utf8))
        return -1;
    // Default flags compare with the names as UTF-8 (CP437 names converted), case-sensitive.
    return zip_name_locate(FArchive.get(), utf8.constData(), 0);
}

bool TZipReader::HasEntry(const QString& name) const
{
    return Locate(name) >= 0;
}

QStringList TZipReader::EntryNames() const
{
    QStringList names;
    const zip_int64_t count = zip_get_num_entries(FArchive.get(), 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        const char* name = zip_get_name(FArchive.get(), static_cast<zip_uint64_t>(i), 0);
        if (name)
            names.append(QString::fromUtf8(name));
    }
    return names;
}

TZipFormatError TZipReader::Damaged(const QString& name, const QString& reason) const
{
    return TZipFormatError(
        u"Eintrag \"%1\" in \"%2\" ist unlesbar: %3"_s.arg(name, FFileName, reason));
}

zip_file_t* TZipReader::OpenChecked(const QString& name, zip_stat_t& st)
{
    const zip_int64_t index = Locate(name);
    if (index < 0)
        throw Damaged(name, u"nicht vorhanden"_s);
    const auto uindex = static_cast<zip_uint64_t>(index);

    zip_stat_init(&st);
    if (zip_stat_index(FArchive.get(), uindex, 0, &st) != 0)
        throw Damaged(name, QString::fromUtf8(zip_strerror(FArchive.get())));
    if ((st.valid & ZIP_STAT_ENCRYPTION_METHOD) && st.encryption_method != ZIP_EM_NONE)
        throw Damaged(name, u"verschlüsselt"_s);
    // Our files use only these two; anything else is not ours and widens what we decode.
    if (!(st.valid & ZIP_STAT_COMP_METHOD) ||
        (st.comp_method != ZIP_CM_STORE && st.comp_method != ZIP_CM_DEFLATE))
        throw Damaged(name,
                      u"Kompressionsverfahren %1 wird nicht unterstützt"_s.arg(st.comp_method));
    zip_file_t* file = zip_fopen_index(FArchive.get(), uindex, 0);
    if (!file)
        throw Damaged(name, QString::fromUtf8(zip_strerror(FArchive.get())));
    return file;
}

QByteArray TZipReader::ReadEntry(const QString& name)
{
    const auto damaged = [&](const QString& reason) { return Damaged(name, reason); };
    zip_stat_t st;
    std::unique_ptr<zip_file_t, TFileCloser> file(OpenChecked(name, st));

    // The declared size is not believed: the buffer grows with what actually comes out, up to
    // what the limits still allow plus the one byte that proves a limit crossed.
    const qint64 allowed = std::min(FMaxEntrySize, std::max<qint64>(FMaxTotalSize - FTotalRead, 0));
    QByteArray data;
    // The declared size only sizes the first buffer, so that a picture of megabytes is not copied
    // through a dozen growing ones; a lying directory costs at most kSizeHintLimit.
    if (st.valid & ZIP_STAT_SIZE)
        data.reserve(static_cast<qsizetype>(
            std::min(static_cast<qint64>(std::min(st.size, kSizeHintLimit)), allowed) + 1));
    // Only what the file could plausibly hold: a lying directory must not make memory resident.
    Prefault(data, 16 * FFileSize);
    for (;;) {
        const qint64 old = data.size();
        qint64 want = std::min(kReadChunk, allowed - old + 1);
        if (old < data.capacity()) // fill what is there before growing
            want = std::min(want, data.capacity() - old);
        else
            data.reserve(std::min(std::max(2 * data.capacity(), old + want), allowed + 1));
        data.resize(old + want);
        const zip_int64_t got =
            zip_fread(file.get(), data.data() + old, static_cast<zip_uint64_t>(want));
        if (got < 0)
            throw damaged(QString::fromUtf8(zip_file_strerror(file.get())));
        data.resize(old + got);
        if (got == 0)
            break;
        FTotalRead += got;
        if (data.size() > FMaxEntrySize)
            throw damaged(u"größer als %1 Bytes"_s.arg(FMaxEntrySize));
        if (data.size() > allowed)
            throw damaged(
                u"die gelesenen Einträge sind zusammen größer als %1 Bytes"_s.arg(FMaxTotalSize));
    }
    if ((st.valid & ZIP_STAT_SIZE) && static_cast<zip_uint64_t>(data.size()) != st.size)
        data.squeeze(); // the directory lied: no idle buffer kept with the entry
    return data;
}

// An entry inflated piece by piece as its reader asks for more, counted against the limits of
// the reader it came from.
class TZipEntryDevice : public QIODevice {
public:
    TZipEntryDevice(TZipReader& owner, zip_file_t* file, QString name)
        : FOwner(owner), FFile(file), FName(std::move(name))
    {
    }
    bool isSequential() const override { return true; }
    QString Failure() const { return FFailed ? errorString() : QString(); }

protected:
    qint64 readData(char* data, qint64 maxSize) override
    {
        if (FFailed)
            return -1;
        if (maxSize <= 0)
            return 0;
        const zip_int64_t got =
            zip_fread(FFile.get(), data, static_cast<zip_uint64_t>(std::min(maxSize, kReadChunk)));
        if (got < 0)
            return Fail(QString::fromUtf8(zip_file_strerror(FFile.get())));
        FRead += got;
        FOwner.FTotalRead += got;
        if (FRead > FOwner.FMaxEntrySize)
            return Fail(u"größer als %1 Bytes"_s.arg(FOwner.FMaxEntrySize));
        if (FOwner.FTotalRead > FOwner.FMaxTotalSize)
            return Fail(u"die gelesenen Einträge sind zusammen größer als %1 Bytes"_s.arg(
                FOwner.FMaxTotalSize));
        return got;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    qint64 Fail(const QString& reason)
    {
        FFailed = true;
        setErrorString(
            u"Eintrag \"%1\" in \"%2\" ist unlesbar: %3"_s.arg(FName, FOwner.FFileName, reason));
        return -1;
    }

    TZipReader& FOwner;
    std::unique_ptr<zip_file_t, TFileCloser> FFile;
    QString FName;
    qint64 FRead = 0;
    bool FFailed = false;
};

QString EntryReadFailure(const QIODevice* device)
{
    const auto* entry = dynamic_cast<const TZipEntryDevice*>(device);
    return entry ? entry->Failure() : QString();
}

std::unique_ptr<QIODevice> TZipReader::OpenEntry(const QString& name)
{
    zip_stat_t st;
    zip_file_t* file = OpenChecked(name, st);
    auto device = std::make_unique<TZipEntryDevice>(*this, file, name);
    device->open(QIODevice::ReadOnly);
    return device;
}

// ---------------------------------------------------------------------------------------------
// TZipWriter

void TZipWriter::TArchiveDiscarder::operator()(zip* archive) const
{
    zip_discard(archive);
}

void TZipWriter::TSourceReleaser::operator()(zip_source* source) const
{
    zip_source_free(source);
}

namespace {
[[noreturn]] void ThrowWriteError(const QString& reason)
{
    throw TError(u"ZIP-Container kann nicht erstellt werden: %1"_s.arg(reason));
}
} // namespace

TZipWriter::TZipWriter()
{
    zip_error_t error;
    zip_error_init(&error);
    zip_source* buffer = zip_source_buffer_create(nullptr, 0, 0, &error);
    if (!buffer) {
        const QString text = QString::fromUtf8(zip_error_strerror(&error));
        zip_error_fini(&error);
        ThrowWriteError(text);
    }
    FBuffer.reset(buffer);
    // One reference for us, one for the archive: zip_close would otherwise free the bytes.
    zip_source_keep(buffer);
    zip* archive = zip_open_from_source(buffer, ZIP_TRUNCATE, &error);
    if (!archive) {
        zip_source_free(buffer); // the archive's reference
        const QString text = QString::fromUtf8(zip_error_strerror(&error));
        zip_error_fini(&error);
        ThrowWriteError(text);
    }
    zip_error_fini(&error);
    FArchive.reset(archive);
}

TZipWriter::~TZipWriter() = default;

void TZipWriter::AddStored(const QString& name, const QByteArray& data)
{
    Add(name, data, false);
}

void TZipWriter::AddDeflated(const QString& name, const QByteArray& data)
{
    Add(name, data, true);
}

void TZipWriter::Add(const QString& name, const QByteArray& data, bool deflate)
{
    if (!FArchive)
        ThrowWriteError(u"der Container ist bereits abgeschlossen"_s);
    QByteArray utf8;
    if (name.isEmpty() || !ToEntryName(name, utf8))
        ThrowWriteError(u"ungültiger Eintragsname"_s);
    zip* archive = FArchive.get();
    // A shared copy: libzip reads the bytes only in zip_close.
    FData.push_back(data);
    const QByteArray& kept = FData.back();
    zip_source* source =
        zip_source_buffer(archive, kept.constData(), static_cast<zip_uint64_t>(kept.size()), 0);
    if (!source)
        ThrowWriteError(QString::fromUtf8(zip_strerror(archive)));
    const zip_int64_t index = zip_file_add(archive, utf8.constData(), source, ZIP_FL_ENC_UTF_8);
    if (index < 0) {
        zip_source_free(source); // only a successful add takes it over
        ThrowWriteError(u"\"%1\": %2"_s.arg(name, QString::fromUtf8(zip_strerror(archive))));
    }
    if (zip_set_file_compression(archive, static_cast<zip_uint64_t>(index),
                                 deflate ? ZIP_CM_DEFLATE : ZIP_CM_STORE, 0) != 0)
        ThrowWriteError(u"\"%1\": %2"_s.arg(name, QString::fromUtf8(zip_strerror(archive))));
    ++FCount;
}

QByteArray TZipWriter::Finish()
{
    if (!FArchive)
        ThrowWriteError(u"der Container ist bereits abgeschlossen"_s);
    if (FCount == 0) {
        // libzip removes an archive without entries instead of writing an empty one.
        FArchive.reset();
        FBuffer.reset();
        QByteArray empty(22, '\0');
        empty.replace(0, 4, "PK\x05\x06");
        return empty;
    }
    if (zip_close(FArchive.get()) != 0)
        ThrowWriteError(QString::fromUtf8(zip_strerror(FArchive.get())));
    FArchive.release(); // zip_close freed it
    FData.clear();

    zip_source* buffer = FBuffer.get();
    if (zip_source_open(buffer) != 0)
        ThrowWriteError(QString::fromUtf8(zip_error_strerror(zip_source_error(buffer))));
    QByteArray bytes;
    for (;;) {
        const qint64 old = bytes.size();
        bytes.resize(old + kReadChunk);
        const zip_int64_t got =
            zip_source_read(buffer, bytes.data() + old, static_cast<zip_uint64_t>(kReadChunk));
        if (got < 0) {
            zip_source_close(buffer);
            ThrowWriteError(QString::fromUtf8(zip_error_strerror(zip_source_error(buffer))));
        }
        bytes.resize(old + got);
        if (got == 0)
            break;
    }
    zip_source_close(buffer);
    FBuffer.reset();
    return bytes;
}
