// SPDX-License-Identifier: GPL-3.0-or-later
#include "storage/zipfile.h"
#include "tests/common/testpaths.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <algorithm>
#include <iostream>
#include <map>
#include <random>
#include <vector>

#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

// One entry of the central directory, read by hand so that the tests do not take the writer's
// word (nor libzip's) for what is in the bytes.
struct TCentralEntry {
    QByteArray Name;
    quint16 Flags = 0;
    // The method is stored twice, in the central and in the local header. Both are kept so that a
    // test can see whether they agree.
    quint16 Method = 0;
    quint16 LocalMethod = 0;
    quint32 Crc = 0;
    quint32 CompressedSize = 0;
    quint32 Size = 0;
    qsizetype CentralOffset = 0; // of the central header
    qsizetype LocalOffset = 0;   // of the local header
    qsizetype DataOffset = 0;    // of the entry's bytes
};

// Reads two bytes with the low one first: 50 4B gives 0x4B50. The cast to uchar comes first
// because char may be signed, and a byte from 0x80 up would then fill the upper bits with ones.
quint16 U16(const QByteArray& b, qsizetype at)
{
    return static_cast<quint16>(static_cast<uchar>(b.at(at)) | static_cast<uchar>(b.at(at + 1))
                                                                   << 8);
}
// Joins two U16 halves, the low one first. The upper half is widened to quint32 before the shift,
// since as an int a value from 0x8000 up would run into the sign bit.
quint32 U32(const QByteArray& b, qsizetype at)
{
    return U16(b, at) | static_cast<quint32>(U16(b, at + 2)) << 16;
}
// The reverse of U32, overwriting four bytes in place without changing the length: 100 becomes 64
// 00 00 00.
void PutU32(QByteArray& b, qsizetype at, quint32 v)
{
    for (int i = 0; i < 4; ++i)
        b[at + i] = static_cast<char>(v >> (8 * i) & 0xFF);
}

// Parses an archive without comment as the writer produces it; fails the test on anything else.
std::vector<TCentralEntry> CentralDirectory(const QByteArray& zip)
{
    std::vector<TCentralEntry> entries;
    // The end record is 22 bytes long when there is no archive comment, so it starts exactly that
    // far from the end.
    const qsizetype eocd = zip.size() - 22;
    EXPECT_GE(eocd, 0);
    // A negative offset is caught before U32 would read at it.
    if (eocd < 0 || U32(zip, eocd) != 0x06054b50u) {
        ADD_FAILURE() << "no end of central directory record";
        return entries;
    }
    // In the end record, offset 10 holds the total number of entries and offset 16 the position of
    // the first central header.
    const quint16 count = U16(zip, eocd + 10);
    qsizetype at = U32(zip, eocd + 16);
    for (int i = 0; i < count; ++i) {
        // The fixed part of a central header is 46 bytes. The size is tested first, so that the
        // signature and the fields after it are only read inside the data.
        if (at + 46 > zip.size() || U32(zip, at) != 0x02014b50u) {
            ADD_FAILURE() << "bad central header " << i;
            break;
        }
        TCentralEntry e;
        e.CentralOffset = at;
        e.Flags = U16(zip, at + 8);
        e.Method = U16(zip, at + 10);
        e.Crc = U32(zip, at + 16);
        e.CompressedSize = U32(zip, at + 20);
        e.Size = U32(zip, at + 24);
        const quint16 nameLen = U16(zip, at + 28);
        const quint16 extraLen = U16(zip, at + 30);
        const quint16 commentLen = U16(zip, at + 32);
        e.LocalOffset = U32(zip, at + 42);
        e.Name = zip.mid(at + 46, nameLen);
        EXPECT_EQ(U32(zip, e.LocalOffset), 0x04034b50u) << "local header of " << e.Name.constData();
        e.LocalMethod = U16(zip, e.LocalOffset + 8);
        // The bytes follow the 30 fixed bytes of the local header, its name and its extra field.
        // Both lengths come from the local header, as its extra field may differ in length from
        // the central one.
        e.DataOffset =
            e.LocalOffset + 30 + U16(zip, e.LocalOffset + 26) + U16(zip, e.LocalOffset + 28);
        entries.push_back(e);
        // The next header follows the three variable parts. For "site.json" without extra field
        // and comment the step is 46 + 9 = 55 bytes.
        at += 46 + nameLen + extraLen + commentLen;
    }
    return entries;
}

// The standard fixes the output of mt19937 for a given seed, so the same call gives the same bytes
// on every run and platform.
QByteArray RandomBytes(qsizetype size, unsigned seed)
{
    std::mt19937 gen(seed);
    QByteArray b(size, Qt::Uninitialized);
    for (qsizetype i = 0; i < size; ++i)
        b[i] = static_cast<char>(gen() & 0xFF);
    return b;
}

// Gives each test a temporary folder that goes away with the fixture. Archives are built in
// memory, written there with Write and then opened by path.
class ZipFileTest : public ::testing::Test {
protected:
    QString PathOf(const QString& name) const { return FDir.filePath(name); }
    // Replaces an existing file, so loops can use one name again and again. The file is closed
    // when f goes out of scope, before the caller opens the path.
    QString Write(const QString& name, const QByteArray& bytes) const
    {
        const QString path = PathOf(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
        return path;
    }

    QTemporaryDir FDir;
};

// ---------------------------------------------------------------------------------------------
// Round trip through the writer and the reader

struct TEntryCase {
    QString Name;
    QByteArray Data;
    // Chooses between AddDeflated and AddStored.
    bool Deflate;
};

// The order matters: the round trip compares it with the order in the archive and takes the entry
// at index 1 to be "site.json".
std::vector<TEntryCase> RoundTripCases()
{
    // Two thousand nearly equal records compress well, which the test needs to tell real Deflate
    // data from data that was only labelled so.
    QByteArray json;
    for (int i = 0; i < 2000; ++i)
        json += "{\"id\":\"Port " + QByteArray::number(i) + "\",\"target\":\"Dose 1.0" +
                QByteArray::number(i % 7) + "\"},";
    // Holds every byte value four times, zero bytes included, so text handling or a stop at NUL
    // would show.
    QByteArray binary;
    for (int i = 0; i < 1024; ++i)
        binary += static_cast<char>(i & 0xFF);
    return {
        {u"types/{1A2B}.png"_s, binary, false},
        {u"site.json"_s, json, true},
        {u"leer-gespeichert"_s, QByteArray(), false},
        {u"leer-komprimiert"_s, QByteArray(), true},
        {u"plans/Erdgeschoß – Übersicht.png"_s, "\x89PNG\r\n\x1a\n"_ba, false},
        {u"日本/図面.bin"_s, binary, true},
        {u"../../etc/passwd"_s, "nur ein Name"_ba, false},
        // Larger than one read chunk and not compressible: the reader loops, Deflate grows.
        {u"zufall.bin"_s, RandomBytes(300 * 1024, 7), true},
        {u"nullen.bin"_s, QByteArray(200 * 1024, '\0'), true},
    };
}

TEST_F(ZipFileTest, RoundTripKeepsBytesNamesOrderAndMethods)
{
    const auto cases = RoundTripCases();
    TZipWriter writer;
    for (const auto& c : cases) {
        if (c.Deflate)
            writer.AddDeflated(c.Name, c.Data);
        else
            writer.AddStored(c.Name, c.Data);
    }
    const QByteArray zip = writer.Finish();

    // What is in the bytes: order, names as UTF-8 with the UTF-8 flag, methods, sizes.
    const auto central = CentralDirectory(zip);
    // Has to end the test on a mismatch, because the loop uses the same index for both lists.
    ASSERT_EQ(central.size(), cases.size());
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].Name.toStdString());
        const auto& e = central[i];
        EXPECT_EQ(e.Name, cases[i].Name.toUtf8());
        // ASCII names read the same either way; others need the flag.
        const bool ascii =
            std::all_of(e.Name.begin(), e.Name.end(), [](char ch) { return ch > 0; });
        if (!ascii) {
            EXPECT_TRUE(e.Flags & 0x0800) << "UTF-8 name flag";
        }
        // In the ZIP format 8 stands for Deflate and 0 for stored.
        const quint16 method = cases[i].Deflate ? 8 : 0;
        EXPECT_EQ(e.Method, method);
        EXPECT_EQ(e.LocalMethod, method);
        EXPECT_EQ(e.Size, static_cast<quint32>(cases[i].Data.size()));
        // Stored data must lie in the archive unchanged, so it can be compared directly without
        // going through the reader.
        if (!cases[i].Deflate) {
            EXPECT_EQ(e.CompressedSize, e.Size);
            EXPECT_EQ(zip.mid(e.DataOffset, e.Size), cases[i].Data);
        }
    }
    EXPECT_LT(central[1].CompressedSize, central[1].Size / 4) << "site.json is really deflated";

    const QString path = Write(u"rund.zip"_s, zip);
    TZipReader reader(path);
    QStringList names;
    for (const auto& c : cases)
        names.append(c.Name);
    // The reader has to list the names in the order they were added, not sorted.
    EXPECT_EQ(reader.EntryNames(), names);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name.toStdString());
        EXPECT_TRUE(reader.HasEntry(c.Name));
        EXPECT_EQ(reader.ReadEntry(c.Name), c.Data);
    }
    // Reading again gives the same bytes.
    EXPECT_EQ(reader.ReadEntry(u"site.json"_s), cases[1].Data);
}

TEST_F(ZipFileTest, WriterWithoutEntriesGivesAnEmptyArchive)
{
    TZipWriter writer;
    const QByteArray zip = writer.Finish();
    // CentralDirectory fails the test if there is no end record, so this also shows that an empty
    // archive still has one.
    EXPECT_TRUE(CentralDirectory(zip).empty());
    TZipReader reader(Write(u"leer.zip"_s, zip));
    EXPECT_TRUE(reader.EntryNames().isEmpty());
}

TEST_F(ZipFileTest, WriterRefusesDuplicatesBadNamesAndUseAfterFinish)
{
    TZipWriter writer;
    writer.AddStored(u"a"_s, "1"_ba);
    // A name may occur once in an archive, whichever of the two methods adds it.
    EXPECT_THROW(writer.AddDeflated(u"a"_s, "2"_ba), TError);
    EXPECT_THROW(writer.AddStored(QString(), "2"_ba), TError);
    // The _s literal knows its length and keeps the NUL in the name. Treated as a C string the
    // name would end there and become "a".
    EXPECT_THROW(writer.AddStored(u"a\0b"_s, "2"_ba), TError);
    // The writer stays usable after a refused call. Only Finish ends its use.
    writer.AddStored(u"b"_s, "3"_ba);
    const QByteArray zip = writer.Finish();
    EXPECT_THROW(writer.AddStored(u"c"_s, "4"_ba), TError);
    EXPECT_THROW(writer.Finish(), TError);

    TZipReader reader(Write(u"dup.zip"_s, zip));
    // The refused calls left nothing behind: there are two entries, and "a" still has its first
    // content.
    EXPECT_EQ(reader.EntryNames(), (QStringList{u"a"_s, u"b"_s}));
    EXPECT_EQ(reader.ReadEntry(u"a"_s), "1"_ba);
}

TEST_F(ZipFileTest, LookupIsExactAndCaseSensitive)
{
    TZipWriter writer;
    writer.AddDeflated(u"site.json"_s, "{}"_ba);
    writer.AddStored(u"types/Ä.png"_s, "x"_ba);
    TZipReader reader(Write(u"namen.zip"_s, writer.Finish()));

    // The near misses differ by case, a missing or added character, a missing folder or file part,
    // or text after a NUL, which a C string comparison would ignore.
    const std::map<QString, bool> cases = {
        {u"site.json"_s, true},    {u"Site.json"_s, false},  {u"SITE.JSON"_s, false},
        {u"site.jso"_s, false},    {u"site.json "_s, false}, {u"types/Ä.png"_s, true},
        {u"types/ä.png"_s, false}, {u"types/"_s, false},     {u"types"_s, false},
        {u"Ä.png"_s, false},       {QString(), false},       {u"site.json\0x"_s, false},
    };
    for (const auto& [name, present] : cases) {
        SCOPED_TRACE(name.toStdString());
        EXPECT_EQ(reader.HasEntry(name), present);
        // ReadEntry has to agree with HasEntry: a name that is not there throws and does not give
        // empty data, which would look like an empty entry.
        if (!present) {
            EXPECT_THROW(reader.ReadEntry(name), TZipFormatError);
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Files that are not usable containers

TEST_F(ZipFileTest, FilesThatAreNoZipContainerThrowFormatError)
{
    TZipWriter writer;
    writer.AddDeflated(u"site.json"_s, QByteArray(5000, 'x'));
    const QByteArray valid = writer.Finish();
    // Just an end record of 22 bytes with nothing in front of it.
    QByteArray badDirectory(22, '\0');
    badDirectory.replace(0, 4, "PK\x05\x06");
    // Offset 8 counts the entries on this disk and offset 10 all entries. Setting the low byte of
    // each to 5 is enough.
    badDirectory[8] = badDirectory[10] = 5; // five entries …
    // Offset 12 is the size of the directory. Five headers take at least 5 × 46 = 230 bytes, so
    // the record agrees with itself and only the file is too short for it.
    PutU32(badDirectory, 12, 230);          // … in a directory that is not there
    const std::vector<std::pair<const char*, QByteArray>> cases = {
        {"text", "Das ist keine ZIP-Datei.\n"_ba},
        {"empty", QByteArray()},
        {"truncated end", valid.left(valid.size() - 10)},
        {"first half", valid.left(valid.size() / 2)},
        {"directory outside the file", badDirectory},
        {"random bytes", RandomBytes(4096, 3)},
    };
    for (const auto& [what, bytes] : cases) {
        SCOPED_TRACE(what);
        const QString path = Write(u"kaputt.lvsite"_s, bytes);
        try {
            // The constructor has to throw already. A reader that exists has a directory it can
            // list.
            TZipReader reader(path);
            ADD_FAILURE() << "opened; entries: " << reader.EntryNames().join(u',').toStdString();
        } catch (const TZipFormatError& e) {
            EXPECT_FALSE(e.Message().isEmpty());
        }
    }
}

TEST_F(ZipFileTest, FileThatCannotBeOpenedThrowsGermanErrorNamingIt)
{
    const QString missing = PathOf(u"fehlt.lvsite"_s);
    // A folder with the name of a site file: the path exists but cannot be read as a file.
    ASSERT_TRUE(QDir(FDir.path()).mkdir(u"ordner.lvsite"_s));
    for (const QString& path : {missing, PathOf(u"ordner.lvsite"_s)}) {
        SCOPED_TRACE(path.toStdString());
        // The handler for format errors comes first, so a file that cannot be opened is not taken
        // for a damaged one.
        try {
            TZipReader reader(path);
            ADD_FAILURE() << "opened";
        } catch (const TZipFormatError&) {
            ADD_FAILURE() << "reported as a format error";
        } catch (const TError& e) {
            EXPECT_TRUE(e.Message().contains(u'"' + QFileInfo(path).fileName() + u'"'))
                << e.Message().toStdString();
            // The message names the file but not the folder it lies in.
            EXPECT_FALSE(e.Message().contains(FDir.path())) << e.Message().toStdString();
        }
    }
    try {
        TZipReader reader(missing);
    } catch (const TError& e) {
        EXPECT_EQ(e.Message(), u"\"fehlt.lvsite\" kann nicht geöffnet werden: Die Datei oder der "
                               u"Ordner existiert nicht."_s);
    }
}

TEST_F(ZipFileTest, UnreadableFileThrowsGermanPermissionError)
{
    if (::geteuid() == 0)
        GTEST_SKIP() << "runs as root, which reads any file regardless of its permissions";
    TZipWriter writer;
    writer.AddStored(u"a"_s, "1"_ba);
    const QString path = Write(u"gesperrt.lvsite"_s, writer.Finish());
    // Takes the read permission away from everyone, the owner included.
    ASSERT_TRUE(QFile::setPermissions(path, QFileDevice::WriteOwner));
    try {
        TZipReader reader(path);
        ADD_FAILURE() << "opened";
    } catch (const TZipFormatError&) {
        ADD_FAILURE() << "reported as a format error";
    } catch (const TError& e) {
        EXPECT_EQ(e.Message(),
                  u"\"gesperrt.lvsite\" kann nicht geöffnet werden: Keine Berechtigung."_s);
    }
}

// ---------------------------------------------------------------------------------------------
// Damaged entries and the size limits

TEST_F(ZipFileTest, FlippedByteInEntryIsFormatErrorAndOtherEntriesStayReadable)
{
    const QByteArray text = "Patchfeld A, Port 1 bis 24, Etage 2, Raum 2.14"_ba.repeated(20);
    for (const bool deflate : {false, true}) {
        SCOPED_TRACE(deflate ? "deflated" : "stored");
        TZipWriter writer;
        if (deflate)
            writer.AddDeflated(u"a.txt"_s, text);
        else
            writer.AddStored(u"a.txt"_s, text);
        // Written after the damaged entry, to show that the damage does not reach its neighbours.
        writer.AddStored(u"b.txt"_s, "heil"_ba);
        QByteArray zip = writer.Finish();
        const auto central = CentralDirectory(zip);
        ASSERT_EQ(central.size(), 2u);
        // Flips one bit in the middle of the entry's bytes and leaves all headers as they are, so
        // opening and lookup still work. In the stored case the length stays right too, and only
        // the checksum shows the change.
        zip[central[0].DataOffset + central[0].CompressedSize / 2] ^= 0x10;

        TZipReader reader(Write(u"crc.zip"_s, zip));
        EXPECT_TRUE(reader.HasEntry(u"a.txt"_s));
        EXPECT_THROW(reader.ReadEntry(u"a.txt"_s), TZipFormatError);
        EXPECT_EQ(reader.ReadEntry(u"b.txt"_s), "heil"_ba);
    }
}

// One entry size with the limit to read it under, both in bytes. In every row Fits is true exactly
// when Size is not above Limit.
struct TLimitCase {
    qsizetype Size;
    qint64 Limit;
    bool Fits;
};

TEST_F(ZipFileTest, EntryLimitAllowsExactlyTheLimit)
{
    // A limit of 0 means zero bytes, not "no limit": an empty entry fits and a single byte does
    // not. The other rows sit on the limit or one byte above it.
    const std::vector<TLimitCase> cases = {
        {0, 0, true},         {1, 0, false},          {1000, 1000, true},
        {1001, 1000, false},  {200000, 200000, true}, {200001, 200000, false},
        {65536, 65536, true}, {65537, 65536, false},  {65536, 65535, false},
    };
    for (const bool deflate : {false, true}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(testing::Message() << (deflate ? "deflated " : "stored ") << c.Size
                                            << " bytes, limit " << c.Limit);
            // Random bytes hardly shrink under Deflate. The size serves as the seed, so the stored
            // and the deflated run of a case use the same data.
            const QByteArray data = RandomBytes(c.Size, static_cast<unsigned>(c.Size));
            TZipWriter writer;
            if (deflate)
                writer.AddDeflated(u"e"_s, data);
            else
                writer.AddStored(u"e"_s, data);
            // The limit is checked on reading and not on opening, so building the reader has to
            // succeed even for entries that are too large.
            TZipReader reader(Write(u"grenze.zip"_s, writer.Finish()), c.Limit);
            if (c.Fits)
                EXPECT_EQ(reader.ReadEntry(u"e"_s), data);
            else
                EXPECT_THROW(reader.ReadEntry(u"e"_s), TZipFormatError);
        }
    }
}

// A deflated entry whose directory claims 100 bytes but that inflates to 8 MiB.
QByteArray SmallLookingBomb()
{
    TZipWriter writer;
    // 8 << 20 is 8,388,608 bytes. Zeros shrink to a tiny fraction of that.
    writer.AddDeflated(u"bombe"_s, QByteArray(8 << 20, '\0'));
    QByteArray zip = writer.Finish();
    const auto central = CentralDirectory(zip);
    // The uncompressed size is at offset 24 of the central header and at offset 22 of the local
    // one. Both get the same false value, so that comparing the two headers finds no difference.
    PutU32(zip, central[0].CentralOffset + 24, 100);
    PutU32(zip, central[0].LocalOffset + 22, 100);
    return zip;
}

TEST_F(ZipFileTest, EntryThatInflatesBeyondItsDeclaredSizeStopsAtTheLimit)
{
    const QString path = Write(u"bombe.zip"_s, SmallLookingBomb());
    // 1 << 20 is 1,048,576 bytes, above the declared 100 and below the real 8 MiB. Checking the
    // declared size would let the entry through, so the bytes have to be counted as they are
    // inflated.
    TZipReader reader(path, 1 << 20);
    try {
        reader.ReadEntry(u"bombe"_s);
        ADD_FAILURE() << "read";
    } catch (const TZipFormatError& e) {
        // The limit stopped it, not a later size or CRC check.
        EXPECT_TRUE(e.Message().contains(u"1048576"_s)) << e.Message().toStdString();
    }
}

TEST_F(ZipFileTest, TotalLimitCountsEveryByteReadThroughTheReader)
{
    TZipWriter writer;
    writer.AddDeflated(u"a"_s, QByteArray(60000, 'a'));
    writer.AddStored(u"b"_s, QByteArray(40000, 'b'));
    writer.AddStored(u"c"_s, "c"_ba);
    const QString path = Write(u"summe.zip"_s, writer.Finish());

    // The third argument limits the sum over all reads: 60,000 + 40,000 is exactly 100,000 and
    // still allowed, after which even one more byte is refused.
    TZipReader reader(path, TZipReader::kMaxEntrySize, 100000);
    EXPECT_EQ(reader.ReadEntry(u"a"_s).size(), 60000);
    EXPECT_EQ(reader.ReadEntry(u"b"_s).size(), 40000); // exactly at the total
    EXPECT_THROW(reader.ReadEntry(u"c"_s), TZipFormatError);
    EXPECT_THROW(reader.ReadEntry(u"a"_s), TZipFormatError); // re-reading counts again

    // The sum belongs to the reader object and not to the file, so a new reader on the same path
    // starts at zero.
    TZipReader fresh(path, TZipReader::kMaxEntrySize, 100000);
    EXPECT_EQ(fresh.ReadEntry(u"c"_s), "c"_ba);
}

// ---------------------------------------------------------------------------------------------
// Real files nobody on this team wrote

QString TestData(const QString& name)
{
    return TestDataPath(u"zip/"_s + name);
}

TEST(ZipFileFixtures, ZipSlipEntryNamesAreJustNames)
{
    TZipReader reader(TestData(u"zip-slip.zip"_s));
    // Forty steps up and then a path. The reader gives the name back as it is stored and does not
    // resolve it.
    const QString evil = u"../"_s.repeated(40) + u"tmp/evil.txt"_s;
    EXPECT_EQ(reader.EntryNames(), (QStringList{u"good.txt"_s, evil}));
    EXPECT_TRUE(reader.HasEntry(evil));
    // Cleaned-up forms of the path are different names and find nothing.
    EXPECT_FALSE(reader.HasEntry(u"tmp/evil.txt"_s));
    EXPECT_FALSE(reader.HasEntry(u"/tmp/evil.txt"_s));
    EXPECT_EQ(reader.ReadEntry(evil).size(), 20);
    EXPECT_EQ(reader.ReadEntry(u"good.txt"_s).size(), 19);
}

TEST(ZipFileFixtures, ForeignMethodsAndEncryptionAreFormatErrors)
{
    // libzip could decode bzip2; the reader still refuses what our files never contain.
    TZipReader bzip2(TestData(u"testbzip2.zip"_s));
    // Opening and listing work for any method. The refusal only comes when the entry is read.
    EXPECT_EQ(bzip2.EntryNames(), QStringList{u"abac-repeat.txt"_s});
    EXPECT_THROW(bzip2.ReadEntry(u"abac-repeat.txt"_s), TZipFormatError);

    TZipReader encrypted(TestData(u"encrypt.zip"_s));
    EXPECT_EQ(encrypted.EntryNames(), (QStringList{u"encrypted"_s, u"plain"_s}));
    EXPECT_THROW(encrypted.ReadEntry(u"encrypted"_s), TZipFormatError);
    // Encryption is a matter of the single entry, so the plain one in the same archive can still
    // be read.
    EXPECT_EQ(encrypted.ReadEntry(u"plain"_s).size(), 4);
}

// Tells whether the constructor succeeded. Entries that fail later do not change it and are
// counted separately.
enum class TOutcome { Opened, OpenFailed };

// Opens the file and reads every entry; only our two error types may come out.
// Returns how many entries were read whole.
int ReadEverything(const QString& path, TOutcome& outcome, int& failedEntries)
{
    // Set to the failure value first and changed only once the constructor has returned, so a
    // throw while opening leaves the right answer.
    outcome = TOutcome::OpenFailed;
    failedEntries = 0;
    int read = 0;
    // Only TZipFormatError is caught. Anything else leaves the function and makes the calling test
    // fail.
    try {
        TZipReader reader(path);
        outcome = TOutcome::Opened;
        for (const QString& name : reader.EntryNames()) {
            try {
                reader.ReadEntry(name);
                ++read;
            } catch (const TZipFormatError&) {
                ++failedEntries;
            }
        }
    } catch (const TZipFormatError&) {
    }
    return read;
}

// Returns full paths in name order. A folder that does not exist gives an empty list, which the
// callers use to skip the test.
QStringList CorpusZips(const QString& folder)
{
    const QDir dir(CorporaPath(folder));
    QStringList paths;
    for (const QString& f : dir.entryList({u"*.zip"_s}, QDir::Files, QDir::Name))
        paths.append(dir.filePath(f));
    return paths;
}

TEST(ZipFileCorpus, EveryLibzipRegressionFileOpensOrFailsCleanly)
{
    const QStringList files = CorpusZips(u"libzip-regress"_s);
    if (files.isEmpty())
        GTEST_SKIP() << "corpus libzip-regress not present (only on the team's machine)";
    int opened = 0, refused = 0, entriesRead = 0, entriesRefused = 0;
    // Keeps how opening went and the number of failed entries per file name, for the table of
    // expectations further down.
    std::map<QString, std::pair<TOutcome, int>> outcome;
    for (const QString& path : files) {
        SCOPED_TRACE(path.toStdString());
        TOutcome o;
        int failed = 0;
        const int read = ReadEverything(path, o, failed);
        outcome[QFileInfo(path).fileName()] = {o, failed};
        (o == TOutcome::Opened ? opened : refused)++;
        entriesRead += read;
        entriesRefused += failed;
    }
    std::cout << files.size() << " files: " << opened << " opened, " << refused
              << " refused; entries read " << entriesRead << ", refused " << entriesRefused << "\n";

    // Files whose nature is known from their name: what the reader must make of them.
    struct TExpect {
        const char* File;
        // SomeEntryFails is only looked at when the file opens, so it has no effect for files that
        // are refused.
        bool Opens;
        bool SomeEntryFails;
    };
    const std::vector<TExpect> expected = {
        {"bogus.zip", false, false},       {"multidisk.zip", false, false},
        {"test.zip", true, false},         {"teststored.zip", true, false},
        {"testdeflated.zip", true, false}, {"zip64.zip", true, false},
        {"encrypt.zip", true, true},       {"encrypt-aes128.zip", true, true},
        {"testfile-lzma.zip", true, true}, {"testfile-xz.zip", true, true},
        {"testfile-zstd.zip", true, true}, {"testbzip2.zip", true, true},
        {"broken.zip", true, true},        {"testfile-truncated.zip", false, false},
        {"incons-data.zip", true, true},   {"incons-central-crc.zip", true, true},
    };
    for (const auto& e : expected) {
        SCOPED_TRACE(e.File);
        const auto it = outcome.find(QString::fromLatin1(e.File));
        // Has to end the test, since the next lines read through the iterator. A corpus without
        // one of the listed files therefore fails and is not passed over.
        ASSERT_NE(it, outcome.end());
        EXPECT_EQ(it->second.first == TOutcome::Opened, e.Opens);
        if (e.Opens) {
            // Asks only whether some entry failed, not how many.
            EXPECT_EQ(it->second.second > 0, e.SomeEntryFails);
        }
    }
}

TEST(ZipFileCorpus, OverlappingFileBombStopsAtTheTotalLimit)
{
    const QString path = CorporaPath(u"zip-bombs-and-slip/zbsm.zip");
    if (!QFileInfo::exists(path))
        GTEST_SKIP() << "corpus zip-bombs-and-slip not present (only on the team's machine)";
    // A quarter of the default total keeps the test short (inflating this file runs at about
    // 200 MB/s); the limit works the same at any size.
    constexpr qint64 kTotal = TZipReader::kMaxTotalSize / 4;
    // Each entry is within the entry limit, so only the sum over all reads can stop this file.
    TZipReader reader(path, TZipReader::kMaxEntrySize, kTotal);
    const QStringList names = reader.EntryNames();
    ASSERT_EQ(names.size(), 250);
    qint64 total = 0;
    int refused = 0;
    for (const QString& name : names) {
        try {
            total += reader.ReadEntry(name).size();
        } catch (const TZipFormatError&) {
            ++refused;
        }
    }
    // 250 entries of about 21.8 MB each would be 5.4 GB.
    EXPECT_LE(total, kTotal);
    // The reader must not give up early either: one entry is just under 22 MB, so refusals may
    // only start when less than that is left.
    EXPECT_GT(total, kTotal - 22'000'000);
    // More than 230 refusals out of 250 means that fewer than 20 entries were read.
    EXPECT_GT(refused, 230);
}

TEST(ZipFileCorpus, SlipArchivesFromTheCorpusReadWhole)
{
    for (const QString& path : CorpusZips(u"zip-bombs-and-slip"_s)) {
        if (path.endsWith(u"zbsm.zip"_s))
            continue; // above
        SCOPED_TRACE(path.toStdString());
        TOutcome o;
        int failed = 0;
        // The other archives in this folder hold two entries each, and both must be read in full.
        EXPECT_EQ(ReadEverything(path, o, failed), 2);
        EXPECT_EQ(failed, 0);
    }
    // Placed after the loop, which does nothing for an empty list, so the test is then reported as
    // skipped and not as passed.
    if (CorpusZips(u"zip-bombs-and-slip"_s).isEmpty())
        GTEST_SKIP() << "corpus zip-bombs-and-slip not present (only on the team's machine)";
}

TEST(ZipFileCorpus, TenGigabyteEntryStopsAtTheEntryLimit)
{
    // The ZIP archive is itself packed with bzip2, which TZipReader does not undo, so the external
    // program has to unpack it first.
    const QString packed = CorporaPath(u"zip-bombs-and-slip/10GB.zip.bz2");
    if (!QFileInfo::exists(packed))
        GTEST_SKIP() << "corpus zip-bombs-and-slip not present (only on the team's machine)";
    const QString bzip2 = QStandardPaths::findExecutable(u"bzip2"_s);
    if (bzip2.isEmpty())
        GTEST_SKIP() << "bzip2 is not installed; it unpacks the 10 MB archive";
    QTemporaryDir dir;
    const QString path = dir.filePath(u"10GB.zip"_s);
    QProcess unpack;
    // The process reads from and writes to files directly, so neither a shell nor the test's own
    // memory is involved.
    unpack.setStandardInputFile(packed);
    unpack.setStandardOutputFile(path);
    unpack.start(bzip2, {u"-dc"_s});
    // Waits up to 30 seconds. The exit code is only meaningful once the process has finished.
    ASSERT_TRUE(unpack.waitForFinished(30000));
    ASSERT_EQ(unpack.exitCode(), 0);

    // Uses the default limits, the ones that apply when a caller passes none.
    TZipReader reader(path);
    ASSERT_EQ(reader.EntryNames(), QStringList{u"10GB"_s});
    try {
        reader.ReadEntry(u"10GB"_s);
        ADD_FAILURE() << "read";
    } catch (const TZipFormatError& e) {
        // The number in the message shows that the limit for a single entry stopped the read and
        // not some other check.
        EXPECT_TRUE(e.Message().contains(QString::number(TZipReader::kMaxEntrySize)))
            << e.Message().toStdString();
    }
}

} // namespace
