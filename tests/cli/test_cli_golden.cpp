// SPDX-License-Identifier: GPL-3.0-or-later
// What "rangiro-cli dump" prints for every fixture file and for generated documents full of odd
// values, compared byte for byte with recorded output, so a change in the readers cannot change a
// single loaded value unnoticed. The volatile parts (time of writing, ids made up while reading)
// are masked. To record the output anew after an intended change, run the test with
// RANGIRO_UPDATE_GOLDEN=1; it then writes tests/data/golden/ instead of comparing (with
// RANGIRO_GOLDEN_CLI naming another rangiro-cli to record, e.g. one built before a change).
#include "storage/safefile.h"
#include "storage/typelibraryfile.h"
#include "storage/workspace.h"
#include "storage/zipfile.h"

#include "tests/common/sitetext.h"
#include "tests/common/testpaths.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

using namespace Qt::StringLiterals;

namespace {

QString DataDir()
{
    return TestDataPath();
}

QByteArray ReadAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Status, standard output and standard error of one run, with every time of writing and every
// id the input does not contain (made up while reading or written now) replaced by stable
// placeholders.
QByteArray Record(const QStringList& args, const QByteArray& input)
{
    QProcess p;
    const QString other = qEnvironmentVariable("RANGIRO_GOLDEN_CLI");
    p.start(other.isEmpty() ? CliProgram() : other, args);
    EXPECT_TRUE(p.waitForFinished(120000));
    QByteArray out = p.readAllStandardOutput();
    const QByteArray err = p.readAllStandardError();
    static const QRegularExpression saved(uR"re("saved": "([^"]*)")re"_s);
    static const QRegularExpression guid(
        u"\\{[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\\}"_s);
    QString text = QString::fromUtf8(out);
    for (auto it = saved.globalMatch(QString(text)); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        if (!input.contains(m.captured(1).toUtf8()))
            text.replace(m.captured(), uR"("saved": "…")"_s);
    }
    QHash<QString, QString> made;
    QString masked;
    qsizetype last = 0;
    for (auto it = guid.globalMatch(text); it.hasNext();) {
        const auto m = it.next();
        QString id = m.captured();
        if (!input.contains(id.toUtf8())) {
            if (!made.contains(id))
                made.insert(id, u"{NEU-%1}"_s.arg(made.size() + 1));
            id = made.value(id);
        }
        masked += text.mid(last, m.capturedStart() - last) + id;
        last = m.capturedEnd();
    }
    masked += text.mid(last);
    return "status " + QByteArray::number(p.exitCode()) + "\n--- stdout\n" + masked.toUtf8() +
           "\n--- stderr\n" + err;
}

// Large records are kept as their hash only.
void Compare(const QString& name, const QByteArray& got)
{
    const QDir golden(DataDir() + u"/golden"_s);
    const bool large = got.size() > 100'000;
    const QString file = golden.filePath(name + (large ? u".sha256"_s : u".txt"_s));
    const QByteArray value =
        large ? QCryptographicHash::hash(got, QCryptographicHash::Sha256).toHex() + "\n" : got;
    if (qEnvironmentVariableIsSet("RANGIRO_UPDATE_GOLDEN")) {
        QDir().mkpath(golden.path());
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(value);
        return;
    }
    const QByteArray want = ReadAll(file);
    ASSERT_FALSE(want.isEmpty()) << "no recorded output " << file.toStdString();
    if (value != want) {
        QFile keep(QDir::temp().filePath(name + u".got.txt"_s));
        if (keep.open(QIODevice::WriteOnly | QIODevice::Truncate))
            keep.write(got);
        ADD_FAILURE() << name.toStdString() << " differs; output kept in "
                      << keep.fileName().toStdString();
    }
}

// A site or library container around Text with an entry for every picture name it mentions.
void WriteContainer(const QString& file, const char* jsonEntry, const QByteArray& text)
{
    TZipWriter zip;
    static const QRegularExpression picture(uR"("((plans|types)/[^"]+))"_s);
    QStringList names;
    for (auto it = picture.globalMatch(QString::fromUtf8(text)); it.hasNext();) {
        const QString n = it.next().captured(1);
        if (!names.contains(n) && n.size() % 3 != 0) // some named pictures are missing
            names.append(n);
    }
    for (const QString& n : names)
        zip.AddStored(n, "picture bytes of " + n.toUtf8());
    zip.AddDeflated(QString::fromLatin1(jsonEntry), text);
    WriteFileAtomically(file, zip.Finish());
}

} // namespace

TEST(CliGolden, DumpOfEveryFixtureFile)
{
    QTemporaryDir tmp;
    const QDir files(DataDir() + u"/files"_s);
    for (const QString& name : files.entryList(QDir::Files, QDir::Name)) {
        SCOPED_TRACE(name.toStdString());
        const QString path = files.filePath(name);
        if (name.endsWith(u".lvsite"_s) || name.endsWith(u".lvtypes"_s)) {
            // The container's entry is compressed: its time is named to keep it unmasked.
            Compare(
                u"files-"_s + name,
                Record({u"dump"_s, path}, ReadAll(path) + TWorkspace::SavedTime(path).toUtf8()));
        } else if (name.endsWith(u".json"_s)) {
            const QString out = QDir(tmp.path()).filePath(name + u".lvsite"_s);
            QByteArray r = Record({u"convert-v1"_s, path, out}, ReadAll(path));
            r.replace(out.toUtf8(), "AUSGABE");
            if (QFile::exists(out))
                r += Record({u"dump"_s, out}, ReadAll(path));
            Compare(u"files-"_s + name, r);
        }
    }
}

TEST(CliGolden, DumpOfGeneratedDocuments)
{
    QTemporaryDir tmp;
    auto site = [&](const QString& name, const QByteArray& text) {
        SCOPED_TRACE(name.toStdString());
        const QString file = QDir(tmp.path()).filePath(name + u".lvsite"_s);
        WriteContainer(file, "site.json", text);
        Compare(u"gen-"_s + name, Record({u"dump"_s, file}, text));
    };
    // Like one site of the benchmark folder: regular, 5,000 ports.
    site(u"benchmark-site"_s, sitetext::TGen(42, false).SiteDocument(5000));
    for (std::uint32_t seed = 1; seed <= 6; ++seed)
        site(u"odd-site-%1"_s.arg(seed), sitetext::TGen(seed, true).SiteDocument(400));

    for (std::uint32_t seed = 1; seed <= 3; ++seed) {
        const QString name = u"odd-types-%1"_s.arg(seed);
        SCOPED_TRACE(name.toStdString());
        const QByteArray text = sitetext::TGen(seed, true).TypesDocument(40);
        const QString file = QDir(tmp.path()).filePath(name + u".lvtypes"_s);
        WriteContainer(file, "types.json", text);
        Compare(u"gen-"_s + name, Record({u"dump"_s, file}, text));
    }

    for (std::uint32_t seed = 1; seed <= 3; ++seed) {
        const QString name = u"odd-v1-%1"_s.arg(seed);
        SCOPED_TRACE(name.toStdString());
        const QByteArray text = sitetext::TGen(seed, true).V1Document(300);
        const QString in = QDir(tmp.path()).filePath(name + u".json"_s);
        const QString out = QDir(tmp.path()).filePath(name + u".lvsite"_s);
        WriteFileAtomically(in, text);
        QByteArray r = Record({u"convert-v1"_s, in, out}, text);
        r.replace(out.toUtf8(), "AUSGABE");
        if (QFile::exists(out))
            r += Record({u"dump"_s, out}, text);
        Compare(u"gen-"_s + name, r);
    }

    // Integer members that abort the read, and texts that are not documents at all.
    const struct {
        const char* name;
        QByteArray text;
    } small[] = {
        {"int-fraction", R"({"site": {"children": [{"type": "building", "notes": 1e2}]}})"},
        {"int-exponent", R"({"site": {"he": 1, "children": [{"type": "building", "children":
            [{"type": "floor", "children": [{"type": "room", "children": [{"type": "rack",
            "he": 1e2}]}]}]}]}})"},
        {"int-too-big", R"({"site": {}, "types": [{"id": "a", "he": 4294967296}]})"},
        {"int-too-small", R"({"site": {}, "types": [{"id": "a", "kind": -2147483649}]})"},
        {"int-uint64", R"({"site": {}, "types": [{"id": "a", "ports": 18446744073709551615}]})"},
        {"int-beyond-uint64",
         R"({"site": {}, "types": [{"id": "a", "ports": 18446744073709551616}]})"},
        {"port-nr-float", R"({"site": {"children": [{"type": "building", "children": [{"type":
            "floor", "children": [{"type": "room", "children": [{"type": "rack", "children":
            [{"type": "panel", "ports": [{"nr": 1.0}]}]}]}]}]}]}})"},
        {"duplicate-site", R"({"site": {"name": "a"}, "site": {"name": "b"}, "types": 3})"},
        {"site-after-garbage", R"({"types": [[[[]]]], "site": {"name": "x", "name": null}})"},
        {"trailing-comma", R"({"site": {},})"},
        {"nul-inside", QByteArray("{\"site\": {}}\0 ", 14)},
        {"bom", "\xEF\xBB\xBF{\"site\": {\"name\": \"B\"}}"},
        {"number-overflow", R"({"site": {"name": 1e400}})"},
        {"lone-surrogate", R"({"site": {"name": "\ud800"}})"},
        {"invalid-utf8", "{\"site\": {\"name\": \"\xC3\x28\"}}"},
        {"empty", ""},
        {"site-not-object", R"({"site": [1]})"},
    };
    for (const auto& c : small)
        site(QString::fromLatin1(c.name), c.text);
}
