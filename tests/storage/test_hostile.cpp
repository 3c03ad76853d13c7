// SPDX-License-Identifier: GPL-3.0-or-later
// Site, library and version-1 files made to cost memory: a small container whose document
// inflates to megabytes of nesting, numbers or tiny objects. The readers must answer with their
// usual messages, stay within a small multiple of the text they hold, and a data folder with such
// a file must still load everything else. Each load runs in a child process, so its peak memory
// can be measured and a failure cannot take the test program down.
#include "model/devicetype.h"
#include "model/errors.h"
#include "storage/jsonread.h"
#include "storage/safefile.h"
#include "storage/typelibraryfile.h"
#include "storage/workspace.h"
#include "storage/zipfile.h"
#include "tests/common/memorymark.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>

using namespace Qt::StringLiterals;

namespace {

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kMeasure = false; // the sanitizers' own bookkeeping swamps the figures
#else
constexpr bool kMeasure = true;
#endif

constexpr qsizetype kInflated = 20 << 20; // what a 20 KB container can inflate to

struct TOutcome {
    bool Exited = false;
    std::string Message; // what the load reported; "" when it loaded
    long PeakGrowthMB = -1;
};

// Runs Load in a child process and reports its message and how far its resident memory rose
// above what it had when the load began (freed heap returned first, so reuse cannot hide growth).
TOutcome InChild(const std::function<std::string()>& load)
{
    int pipeFd[2];
    if (::pipe(pipeFd) != 0)
        return {};
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(pipeFd[0]);
        const TMemoryMark mark;
        std::string message;
        try {
            message = load();
        } catch (const TError& e) {
            message = e.Message().toStdString();
        } catch (const std::exception& e) {
            message = std::string("unexpected: ") + e.what();
        }
        const auto peakMB = static_cast<long>(mark.PeakMB());
        const std::string report = std::to_string(peakMB) + "\n" + message;
        [[maybe_unused]] ssize_t w = ::write(pipeFd[1], report.data(), report.size());
        ::close(pipeFd[1]);
        ::_exit(0);
    }
    ::close(pipeFd[1]);
    std::string report;
    char buf[4096];
    for (ssize_t n; (n = ::read(pipeFd[0], buf, sizeof buf)) > 0;)
        report.append(buf, static_cast<size_t>(n));
    ::close(pipeFd[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    TOutcome o;
    o.Exited = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    const size_t nl = report.find('\n');
    if (nl != std::string::npos) {
        o.PeakGrowthMB = std::stol(report.substr(0, nl));
        o.Message = report.substr(nl + 1);
    }
    return o;
}

// Head + Unit repeated up to about kInflated bytes + Tail.
QByteArray Flood(const QByteArray& head, const QByteArray& unit, const QByteArray& tail)
{
    QByteArray text = head;
    text.reserve(kInflated + head.size() + tail.size() + unit.size());
    while (text.size() < kInflated)
        text += unit;
    if (text.endsWith(','))
        text.chop(1);
    return text + tail;
}

struct TFloodCase {
    const char* Name;
    QByteArray Head, Unit, Tail;
};

// The same floods for every document kind: Slot is where the kind keeps its content.
std::vector<TFloodCase> Floods(const QByteArray& open, const QByteArray& close)
{
    return {
        {"deep nesting", open + "\"name\": ", "[", "]" + close},
        {"deep nesting of objects", open + "\"name\": ", "{\"a\":", "1}" + close},
        {"numbers in children", open + "\"children\": [", "1,", "]" + close},
        {"numbers in an unknown member", open + "\"x\": [", "0.5e1,", "]" + close},
        {"tiny nodes", open + "\"children\": [", "{\"type\":\"building\"},", "]" + close},
    };
}

QString WriteSite(const QString& file, const QByteArray& siteJson)
{
    TZipWriter zip;
    zip.AddDeflated(u"site.json"_s, siteJson);
    WriteFileAtomically(file, zip.Finish());
    return file;
}

QString WriteLibrary(const QString& file, const QByteArray& typesJson)
{
    TZipWriter zip;
    zip.AddDeflated(u"types.json"_s, typesJson);
    WriteFileAtomically(file, zip.Finish());
    return file;
}

void ExpectBounded(const TOutcome& o)
{
    EXPECT_TRUE(o.Exited) << "the load took the process down";
    if (kMeasure) {
        // The inflated text alone is 20 MB; the reader may hold little beside it.
        EXPECT_GE(o.PeakGrowthMB, 0);
        EXPECT_LT(o.PeakGrowthMB, 100) << "MB above the start";
    }
}

} // namespace

TEST(HostileFiles, SiteFloodsAreReadInBoundedMemory)
{
    QTemporaryDir dir;
    for (const auto& c : Floods("{\"site\": {", "}}")) {
        SCOPED_TRACE(c.Name);
        const QString file =
            WriteSite(QDir(dir.path()).filePath(u"x.lvsite"_s), Flood(c.Head, c.Unit, c.Tail));
        EXPECT_LT(QFileInfo(file).size(), 200'000) << "a small file";
        const TOutcome o = InChild([&] {
            std::unique_ptr<TSite> s = TWorkspace::LoadSiteFile(file);
            return std::string();
        });
        ExpectBounded(o);
        const std::string name = c.Name;
        if (name.starts_with("deep") || name == "tiny nodes")
            EXPECT_EQ(o.Message, "Standortdaten sind beschädigt.");
        else // numbers where the reader never looks are passed over, as valid JSON
            EXPECT_EQ(o.Message, "");
    }

    // A flood of device types inside the site document.
    const QString file = WriteSite(QDir(dir.path()).filePath(u"t.lvsite"_s),
                                   Flood("{\"site\": {}, \"types\": [", "{},", "]}"));
    const TOutcome o = InChild([&] {
        TWorkspace::LoadSiteFile(file);
        return std::string();
    });
    ExpectBounded(o);
    EXPECT_EQ(o.Message, "Standortdaten sind beschädigt.");
}

TEST(HostileFiles, LibraryFloodsReadAsNoTypes)
{
    QTemporaryDir dir;
    std::vector<TFloodCase> cases = {
        {"deep nesting", "{\"types\": [{\"name\": ", "[", "]}]}"},
        {"numbers", "{\"types\": [", "1,", "]}"},
        {"tiny types", "{\"types\": [", "{},", "]}"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const QString file =
            WriteLibrary(QDir(dir.path()).filePath(u"x.lvtypes"_s), Flood(c.Head, c.Unit, c.Tail));
        const TOutcome o = InChild([&] {
            TTypeLibrary lib;
            LoadFromFile(lib, file);
            return std::to_string(lib.Count());
        });
        ExpectBounded(o);
        // Never types that were not there: a document too deep or too large to be real is
        // reported as damaged (so the library file is kept), a readable one holds no types.
        const std::string damaged = "\"x.lvtypes\" ist beschädigt: Die Gerätetypen darin "
                                    "(\"types.json\") können nicht gelesen werden.";
        if (std::string(c.Name) == "deep nesting") {
            EXPECT_EQ(o.Message, damaged);
        } else {
            EXPECT_TRUE(o.Message == "0" || o.Message == damaged) << o.Message;
        }
    }
}

TEST(HostileFiles, VersionOneFloodsAreRefusedOrPassedOver)
{
    QTemporaryDir dir;
    const QString file = QDir(dir.path()).filePath(u"Lanivo.json"_s);
    for (const auto& c : Floods("{\"project\": {", "}}")) {
        SCOPED_TRACE(c.Name);
        WriteFileAtomically(file, Flood(c.Head, c.Unit, c.Tail));
        const TOutcome o = InChild([&] {
            TWorkspace::ImportV1File(file);
            return std::string();
        });
        ExpectBounded(o);
        const std::string name = c.Name;
        if (name.starts_with("deep") || name == "tiny nodes")
            EXPECT_EQ(o.Message, "Die Datei ist keine Lanivo-Datei (Version 1).");
        else
            EXPECT_EQ(o.Message, "");
    }
}

TEST(HostileFiles, FolderLoadGoesOnAfterAHostileFile)
{
    QTemporaryDir dir;
    const QString folder = QDir(dir.path()).filePath(u"Daten"_s);
    QDir().mkpath(folder);
    WriteSite(QDir(folder).filePath(u"A tief.lvsite"_s),
              Flood("{\"site\": {\"name\": ", "[", "]}}"));
    WriteSite(QDir(folder).filePath(u"B gut.lvsite"_s),
              R"({"site": {"name": "Gut", "children": [{"type": "building", "name": "Haus"}]}})");
    WriteSite(QDir(folder).filePath(u"C winzig.lvsite"_s),
              Flood("{\"site\": {\"children\": [", "{\"type\":\"building\"},", "]}}"));
    WriteLibrary(QDir(folder).filePath(TWorkspace::kTypesFileName),
                 Flood("{\"types\": [", "{},", "]}"));

    const TOutcome o = InChild([&] {
        TWorkspace ws;
        ws.SetLoadThreads(1); // the memory bound holds per file being read
        QStringList errors;
        ws.LoadFolder(folder, &errors, false);
        std::string r = std::to_string(ws.Root()->ChildCount());
        for (const auto& c : ws.Root()->Children())
            r += "|" + c->Name.toStdString() + ":" + std::to_string(c->ChildCount());
        for (const QString& e : errors)
            r += "|" + e.toStdString();
        return r;
    });
    ExpectBounded(o);
    // The flooded library is reported too (and so kept from being overwritten).
    EXPECT_EQ(o.Message, "1|Gut:1|Gerätetypen.lvtypes: \"Gerätetypen.lvtypes\" ist beschädigt: "
                         "Die Gerätetypen darin (\"types.json\") können nicht gelesen werden."
                         "|A tief.lvsite: Standortdaten sind beschädigt."
                         "|C winzig.lvsite: Standortdaten sind beschädigt.");
}

TEST(HostileFiles, NestingLimitAndCostBound)
{
    // Nesting up to the limit is read; one level more is refused.
    auto nested = [](int depth) {
        return QByteArray("{\"site\": {\"name\": ") + QByteArray(depth - 2, '[') +
               QByteArray(depth - 2, ']') + "}}";
    };
    TJsonDoc doc;
    EXPECT_EQ(doc.Parse(nested(TJsonDoc::kMaxDepth), TJsonDoc::TShape::SiteFile),
              TJsonDoc::TResult::Ok);
    EXPECT_EQ(doc.Parse(nested(TJsonDoc::kMaxDepth + 1), TJsonDoc::TShape::SiteFile),
              TJsonDoc::TResult::TooDeep);
    EXPECT_TRUE(doc.Empty()) << "a refused document keeps nothing";

    // A site document as the program writes it costs a small multiple of its text.
    TSite site;
    auto* rack = site.AddChild(std::make_unique<TBuilding>())
                     ->AddChild(std::make_unique<TFloor>())
                     ->AddChild(std::make_unique<TRoom>())
                     ->AddChild(std::make_unique<TRack>());
    for (int i = 0; i < 40; ++i) {
        auto* p = rack->AddChild(std::make_unique<TPatchPanel>());
        p->SetPortCount(48);
        for (const auto& port : p->Ports())
            port->Target = u"Büro %1"_s.arg(i);
    }
    const QByteArray text = TWorkspace::SiteDocument(&site);
    ASSERT_EQ(doc.Parse(text, TJsonDoc::TShape::SiteFile), TJsonDoc::TResult::Ok);
    EXPECT_LT(doc.Cost(), 2 * text.size());
}
