// SPDX-License-Identifier: GPL-3.0-or-later
// rangiro-cli diff: the differences between two site files by node id, one line per change.
#include "model/rack.h"
#include "storage/jsonio.h"
#include "storage/workspace.h"
#include "tests/common/testpaths.h"
#include "clirun.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <QCryptographicHash>
#include <QDir>
#include <QProcess>
#include <QTemporaryDir>

using namespace Qt::StringLiterals;

namespace {

using TRun = TCliResult<QString>;

// Builds a small site with fixed ids, saves it, edits the same tree in memory, saves it again and
// lets the command line program compare the two files. As the ids stay the same across the edits,
// renamed, moved and changed nodes can be paired, and the expected lines can be written out
// literally. The test covers the exit status, the text output, the JSON output and wrong
// arguments.
TRun Cli(const QStringList& args)
{
    return RunCli(args);
}

// The parent takes ownership; the returned pointer merely refers to the new node, so calls can be
// nested to build a path from the outside in.
template <class T> T* Add(TDocNode* parent, const QString& name, const QString& id)
{
    auto n = std::make_unique<T>();
    n->Name = name;
    n->Id = id;
    return static_cast<T*>(parent->AddChild(std::move(n)));
}

// "Hauptsitz" / "Haus" / "EG" (with a plan) / "Technik" / racks "R1" (panel "PP-A", 4 ports)
// and "R2".
std::unique_ptr<TSite> Site()
{
    auto s = std::make_unique<TSite>();
    s->Id = u"{site}"_s;
    s->Name = u"Hauptsitz"_s;
    auto* eg = Add<TFloor>(Add<TBuilding>(s.get(), u"Haus"_s, u"{haus}"_s), u"EG"_s, u"{eg}"_s);
    eg->SetPlan("eins", u".png"_s);
    auto* room = Add<TRoom>(eg, u"Technik"_s, u"{technik}"_s);
    Add<TPatchPanel>(Add<TRack>(room, u"R1"_s, u"{r1}"_s), u"PP-A"_s, u"{ppa}"_s)->SetPortCount(4);
    Add<TRack>(room, u"R2"_s, u"{r2}"_s);
    return s;
}

TEST(CliDiff, OneLinePerChangeAndTheExitStatusTellsWhetherTheFilesDiffer)
{
    QTemporaryDir dir;
    const QString a = dir.filePath(u"a.lvsite"_s), b = dir.filePath(u"b.lvsite"_s);
    std::unique_ptr<TSite> s = Site();
    TWorkspace::WriteSiteFile(s.get(), a);

    const TRun same = Cli({u"diff"_s, a, a});
    EXPECT_EQ(same.Status, 0);
    EXPECT_EQ(same.Out, QString());

    FindById(s.get(), u"{haus}"_s)->Name = u"Haus A"_s;
    auto* panel = static_cast<TPatchPanel*>(FindById(s.get(), u"{ppa}"_s));
    panel->Port(2)->Caption = u"Uplink"_s;
    // Growing to 5 ports has to come before Port(4), the fifth port, is used. Port() counts from
    // 0, the reported port numbers from 1.
    panel->SetPortCount(5);
    panel->Port(4)->Target = u"Dose 5"_s;
    // The panel is taken out of R1 before R1 is deleted, otherwise it would be destroyed along
    // with the rack. With its id kept, it is reported as moved, not as removed and added.
    FindById(s.get(), u"{r2}"_s)->AddChild(panel->Parent()->ExtractChild(panel));
    FindById(s.get(), u"{technik}"_s)->DeleteChild(FindById(s.get(), u"{r1}"_s));
    Add<TRoom>(FindById(s.get(), u"{eg}"_s), u"Büro"_s, u"{buero}"_s);
    static_cast<TFloor*>(FindById(s.get(), u"{eg}"_s))->SetPlan("zwei!", u".png"_s);
    TWorkspace::WriteSiteFile(s.get(), b);

    const TRun r = Cli({u"diff"_s, a, b});
    EXPECT_EQ(r.Status, 1) << r.Err.toStdString();
    const QString plan = u"plans/{eg}.png"_s;
    // The removed rack comes first, with its old path; the other lines follow the order of the new
    // tree and use the new name "Haus A", except for the old side of the move. The plan hash is
    // cut to 16 hex digits. The output ends with a line break, so the split leaves one empty
    // string at the end.
    EXPECT_EQ(
        r.Out.split(u'\n'),
        (QStringList{
            u"entfernt: Schrank „Hauptsitz / Haus / EG / Technik / R1“"_s,
            u"geändert: Gebäude „Hauptsitz / Haus A“, Name: „Haus“ → „Haus A“"_s,
            u"geändert: Etage „Hauptsitz / Haus A / EG“, Grundriss: %1, 4 Bytes, SHA-256 "
            u"%2 → %1, 5 Bytes, SHA-256 %3"_s.arg(
                plan,
                QString::fromLatin1(
                    QCryptographicHash::hash("eins", QCryptographicHash::Sha256).toHex().left(16)),
                QString::fromLatin1(QCryptographicHash::hash("zwei!", QCryptographicHash::Sha256)
                                        .toHex()
                                        .left(16))),
            u"verschoben: Patchpanel „Hauptsitz / Haus / EG / Technik / R1 / PP-A“ → "
            u"„Hauptsitz / Haus A / EG / Technik / R2 / PP-A“"_s,
            u"geändert: Patchpanel „Hauptsitz / Haus A / EG / Technik / R2 / PP-A“, Anzahl "
            u"Ports: 4 → 5"_s,
            u"geändert: Patchpanel „Hauptsitz / Haus A / EG / Technik / R2 / PP-A“, Port 3, "
            u"Bezeichnung: „“ → „Uplink“"_s,
            u"geändert: Patchpanel „Hauptsitz / Haus A / EG / Technik / R2 / PP-A“, Port 5, "
            u"Ziel / Dose: „“ → „Dose 5“"_s,
            u"hinzugefügt: Raum „Hauptsitz / Haus A / EG / Büro“"_s,
            QString(),
        }));

    const TRun j = Cli({u"diff"_s, u"--json"_s, a, b});
    EXPECT_EQ(j.Status, 1);
    TJson list;
    ASSERT_TRUE(ParseJson(j.Out.toUtf8(), list));
    // The same eight changes in the same order as the text lines; asserted, because the indices
    // below rely on it.
    ASSERT_EQ(list.size(), 8u);
    EXPECT_EQ(list[0]["change"], "removed");
    EXPECT_EQ(list[0]["kind"], "rack");
    EXPECT_EQ(list[0]["id"], "{r1}");
    EXPECT_EQ(list[5]["field"], "caption");
    EXPECT_EQ(list[5]["port"], 3);
    EXPECT_EQ(list[5]["new"], "Uplink");
    EXPECT_EQ(list[3]["from"], "Hauptsitz / Haus / EG / Technik / R1 / PP-A");

    // Status 2 means that no comparison took place, as opposed to 1 for files that differ.
    const TRun missing = Cli({u"diff"_s, a, dir.filePath(u"fehlt.lvsite"_s)});
    EXPECT_EQ(missing.Status, 2);
    EXPECT_TRUE(missing.Err.contains(u"fehlt.lvsite"_s)) << missing.Err.toStdString();
    EXPECT_EQ(Cli({u"diff"_s, a}).Status, 2);
}

} // namespace
