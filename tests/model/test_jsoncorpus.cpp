// SPDX-License-Identifier: GPL-3.0-or-later
// The readers against a public JSON conformance suite: valid text must parse, invalid text must be
// reported as damaged site data, and nothing may crash.
#include "model/devicetype.h"
#include "model/errors.h"
#include "model/jsonio.h"
#include "model/safefile.h"
#include "model/workspace.h"
#include "model/zipfile.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using namespace Qt::StringLiterals;

namespace {

QString SuiteFolder()
{
    return QString::fromUtf8(RANGIRO_CORPORA) + u"/JSONTestSuite/test_parsing"_s;
}

QByteArray Read(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Loads a site file whose "site.json" is Text; returns "" or the error message.
QString LoadWithSiteJson(const QString& file, const QByteArray& text)
{
    TZipWriter zip;
    zip.AddDeflated(u"site.json"_s, text);
    WriteFileAtomically(file, zip.Finish());
    try {
        TWorkspace::LoadSiteFile(file);
        return QString();
    } catch (const TError& e) {
        return e.Message();
    }
}

} // namespace

TEST(JsonCorpus, ConformanceSuiteThroughTheSiteReader)
{
    const QDir suite(SuiteFolder());
    if (!suite.exists())
        GTEST_SKIP() << "JSONTestSuite corpus not present (only in the team's workspace)";
    QTemporaryDir tmp;
    const QString file = QDir(tmp.path()).filePath(u"t.lvsite"_s);
    int files = 0;
    for (const QString& name : suite.entryList({u"*.json"_s}, QDir::Files, QDir::Name)) {
        SCOPED_TRACE(name.toStdString());
        const QByteArray text = Read(suite.filePath(name));
        TJson parsed;
        const bool ok = ParseJson(text, parsed);
        if (name.startsWith(u"y_"_s)) {
            EXPECT_TRUE(ok);
        } else if (name.startsWith(u"n_"_s)) {
            EXPECT_FALSE(ok);
        }

        // As the whole document: damaged, missing site, or (never for these) a site.
        const QString message = LoadWithSiteJson(file, text);
        if (!ok) {
            EXPECT_EQ(message, u"Standortdaten sind beschädigt."_s);
        } else {
            EXPECT_TRUE(message == u"Standortdaten sind beschädigt."_s ||
                        message == u"Standortdaten fehlen."_s)
                << message.toStdString();
        }

        // As the value of members the reading rules convert: never a crash, at most a
        // conversion error for an integer member.
        if (ok && !text.startsWith("\xEF\xBB\xBF")) {
            const QByteArray site = "{\"site\":{\"name\":" + text + ",\"children\":[{\"type\":"
                                    "\"building\",\"name\":" + text + ",\"children\":[{\"type\":"
                                    "\"floor\",\"plan\":" + text + "}]}]}}";
            const QString m = LoadWithSiteJson(file, site);
            EXPECT_TRUE(m.isEmpty()) << m.toStdString();
            const QByteArray rack =
                "{\"site\":{\"children\":[{\"type\":\"building\",\"children\":[{\"type\":\"floor\","
                "\"children\":[{\"type\":\"room\",\"children\":[{\"type\":\"rack\",\"he\":" + text +
                ",\"children\":[{\"type\":\"panel\",\"ports\":[{\"plan\":{\"floor\":\"f\",\"x\":" +
                text + "}}]}]}]}]}]}]}}";
            const QString r = LoadWithSiteJson(file, rack);
            EXPECT_TRUE(r.isEmpty() || r.contains(u"\"he\""_s)) << r.toStdString();
        }
        ++files;
    }
    EXPECT_GT(files, 300);
    TypeLibrary().Clear();
}
