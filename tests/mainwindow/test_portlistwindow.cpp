// SPDX-License-Identifier: GPL-3.0-or-later
// "Extras → Portliste exportieren…/importieren…": the list out, edited, back in through the
// preview, applied as one step and undone.
#include "devicefixture.h"

#include "mainwindow/portlistwindow.h"
#include "storage/csvtable.h"
#include "storage/portlist.h"
#include "storage/portlistfile.h"
#include "storage/safefile.h"
#include "tests/common/testpaths.h"

#include <QCheckBox>
#include <QLabel>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>

using namespace Qt::StringLiterals;

namespace {

// Drives the port list round trip through the menu: export to a file, change the file, import it,
// compare the preview with the model, then apply, cancel or undo. ExportAndEdit produces the
// changed list and returns its path, OpenImport feeds that path to the file prompt and hands back
// the preview window, and ChangeRows turns the preview table into strings that can be compared.
// File answers have to be set before the menu command is triggered, because the prompt is answered
// during the trigger. The model stays as it was until the apply button is clicked.
class PortListWindowTest : public DeviceTest {
protected:
    void SetUp() override
    {
        DeviceTest::SetUp();
        ASSERT_NO_FATAL_FAILURE(ShowWith(PanelA()));
    }

    // Exports the list of the shown node through the menu, then edits it as a user would in a
    // spreadsheet: three cells changed and a VLAN added.
    QString ExportAndEdit()
    {
        const QString list = Home(u"Patchfeld A Ports.csv"_s);
        FPrompts.FileAnswers = {list};
        Trigger(u"Portliste e&xportieren…"_s);
        EXPECT_TRUE(QFile::exists(list));
        std::vector<QStringList> rows;
        ReadPortListRows(list, [&](qint64, const TSheetRow& cells) {
            QStringList r;
            for (const TSheetCell& c : cells)
                r << c.Text;
            // Short rows are filled up to the full column count, so the indexing by TPortColumn
            // below cannot run past the end.
            while (r.size() < kPortColumnCount)
                r << QString();
            rows.push_back(r);
        });
        // One header row plus the 24 ports of the panel.
        EXPECT_EQ(rows.size(), 25u);
        const QStringList header = rows.front();
        // With the header gone, row index and port index agree: rows[0] is port number 1 and
        // rows[7] is port number 8.
        rows.erase(rows.begin());
        rows[0][int(TPortColumn::Caption)] = u"Büro 1.01"_s;
        rows[2][int(TPortColumn::Caption)] = u"Uplink Core"_s;
        // A text starting with an equals sign looks like a formula to a spreadsheet; it has to
        // come back as plain text with nothing added or lost.
        rows[3][int(TPortColumn::Notes)] = u"=neu"_s;
        rows[7][int(TPortColumn::Vlan)] = u"20"_s;
        // Writes over the exported file, so the import reads the edited rows under the same path.
        WriteFileAtomically(list, CsvText(header, rows));
        return list;
    }
    TPortListWindow* OpenImport(const QString& list)
    {
        FPrompts.FileAnswers = {list};
        Trigger(u"Portliste &importieren…"_s);
        // The import leaves its window open as a child of the form; when the list is refused there
        // is none, and this returns nullptr.
        auto* w = FForm->findChild<TPortListWindow*>();
        EXPECT_NE(w, nullptr);
        return w;
    }
    static QStringList ChangeRows(const TPortListWindow* w)
    {
        QStringList rows;
        QTableWidget* t = w->Changes();
        for (int r = 0; r < t->rowCount(); ++r) {
            QStringList cells;
            for (int c = 0; c < t->columnCount(); ++c)
                cells << t->item(r, c)->text();
            // One string for each change, in the order path, port number, field, old value, new
            // value. An empty old value shows as two bars in a row.
            rows << cells.join(u'|');
        }
        return rows;
    }
};

} // namespace

TEST_F(PortListWindowTest, EditedListShowsExactlyItsChangesAppliesAsOneStepAndUndoes)
{
    const QString before = Captions(PanelA()).join(u',');
    // The argument is evaluated first, so the export is finished before OpenImport sets the file
    // answer for its own prompt.
    TPortListWindow* w = OpenImport(ExportAndEdit());
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(w->isModal());
    const QString path = u"Nord / Haus / EG / Technik / R1 / Patchfeld A"_s;
    // Only the four edited cells may appear. Port 3 is the one with an old value, as its caption
    // was "Uplink" before.
    EXPECT_EQ(ChangeRows(w),
              (QStringList{path + u"|1|Bezeichnung||Büro 1.01"_s,
                           path + u"|3|Bezeichnung|Uplink|Uplink Core"_s,
                           path + u"|4|Bemerkung||=neu"_s, path + u"|8|VLAN||20"_s}));
    EXPECT_EQ(w->Issues()->toPlainText(), QString());
    EXPECT_EQ(w->Changes()->accessibleName(), u"Änderungen"_s);
    EXPECT_TRUE(w->ApplyButton()->isEnabled());
    EXPECT_EQ(w->ApplyButton()->text(), u"Übernehmen"_s);
    EXPECT_EQ(w->CancelButton()->text(), u"Abbrechen"_s);
    EXPECT_EQ(w->EmptyClears()->text(), u"Leere Zellen leeren Felder"_s);
    // The exported list holds every field, so clearing by empty cells adds nothing.
    w->EmptyClears()->setChecked(true);
    EXPECT_EQ(w->Changes()->rowCount(), 4);
    EXPECT_FALSE(Nord()->Modified) << "nothing changes before Übernehmen";

    w->ApplyButton()->click();
    Settle();
    EXPECT_EQ(PanelA()->Port(0)->Caption, u"Büro 1.01"_s);
    EXPECT_EQ(PanelA()->Port(2)->Caption, u"Uplink Core"_s);
    EXPECT_EQ(PanelA()->Port(3)->Notes, u"=neu"_s);
    EXPECT_EQ(PanelA()->Port(7)->VLAN, u"20"_s);
    EXPECT_TRUE(Nord()->Modified);
    EXPECT_EQ(Cell(0, 1), u"Büro 1.01"_s) << "the port table shows the new values";
    QAction* undo = FForm->Actions().Find(u"undo"_s);
    EXPECT_EQ(undo->text(), u"&Rückgängig: Portliste importieren"_s);

    undo->trigger();
    Settle();
    // Captions are compared as one joined string, so a change to the caption of a port outside the
    // edited ones would show up too.
    EXPECT_EQ(Captions(PanelA()).join(u','), before);
    EXPECT_EQ(PanelA()->Port(3)->Notes, QString());
    EXPECT_EQ(PanelA()->Port(7)->VLAN, QString());
    // A single trigger took back four changes; if undo were still enabled, the import would have
    // been stored in several steps.
    EXPECT_FALSE(FForm->Actions().Find(u"undo"_s)->isEnabled()) << "one step for the whole list";
}

TEST_F(PortListWindowTest, CancelChangesNothingAndRefusedListsSaySo)
{
    TPortListWindow* w = OpenImport(ExportAndEdit());
    ASSERT_NE(w, nullptr);
    w->CancelButton()->click();
    Settle();
    EXPECT_FALSE(Nord()->Modified);
    // Port 1 would have received "Büro 1.01", so an empty caption shows that the previewed value
    // was dropped.
    EXPECT_EQ(PanelA()->Port(0)->Caption, QString());

    FPrompts.ClearCalls();
    // A refused file gives one message and no preview window. The search below also covers the
    // window cancelled before, which must be gone by then.
    FPrompts.FileAnswers = {TestDataPath(u"portlists/compound.xlsx"_s)};
    Trigger(u"Portliste &importieren…"_s);
    ASSERT_EQ(FPrompts.Messages().size(), 1);
    EXPECT_TRUE(FPrompts.Messages()[0].startsWith(u"Import fehlgeschlagen: Die Datei"_s));
    EXPECT_EQ(FForm->findChild<TPortListWindow*>(), nullptr);
}

TEST_F(PortListWindowTest, RowsThatAreNotTakenAreListedBeforeTheRestIsApplied)
{
    const QString list = Home(u"Liste.csv"_s);
    WriteFileAtomically(list, CsvText({u"Gerät"_s, u"Nr."_s, u"Bezeichnung"_s, u"Kabel"_s},
                                      {{u"Patchfeld A"_s, u"2"_s, u"Neu"_s, u"Cat6"_s},
                                       {u"Patchfeld B"_s, u"1"_s, u"x"_s, QString()},
                                       {u"Patchfeld A"_s, u"5"_s, QString(), u"Kat 6"_s}}));
    TPortListWindow* w = OpenImport(list);
    ASSERT_NE(w, nullptr);
    // Port 2 gives two changes, caption and cable, and port 5 gives one, its cable. The empty
    // caption of port 5 adds none.
    EXPECT_EQ(w->Changes()->rowCount(), 3);
    const QStringList issues = w->Issues()->toPlainText().split(u'\n');
    ASSERT_EQ(issues.size(), 2);
    EXPECT_TRUE(issues[0].startsWith(u"Zeile 3: kein Port gefunden"_s));
    EXPECT_TRUE(issues[1].contains(u"\"Kat 6\" steht nicht in der Auswahlliste"_s));
    // There are two issues but only one refusal: the row without a port is left out, while "Kat 6"
    // is merely reported and still stored, as the last check shows.
    EXPECT_TRUE(w->Summary()->text().contains(u"1 Zeilen oder Werte werden nicht übernommen"_s));
    w->ApplyButton()->click();
    Settle();
    EXPECT_EQ(PanelA()->Port(1)->Caption, u"Neu"_s);
    EXPECT_EQ(PanelA()->Port(4)->CableType, u"Kat 6"_s);
}

TEST_F(PortListWindowTest, ExtrasMenuHoldsBothCommands)
{
    QMenu* extras = nullptr;
    // Action texts include the ampersand of the shortcut key, so the menu title is compared with
    // it.
    for (QAction* a : FForm->menuBar()->actions())
        if (a->text() == u"E&xtras"_s)
            extras = a->menu();
    ASSERT_NE(extras, nullptr);
    QStringList items;
    for (QAction* a : extras->actions())
        items << a->text();
    EXPECT_TRUE(items.contains(u"Portliste e&xportieren…"_s));
    EXPECT_TRUE(items.contains(u"Portliste &importieren…"_s));
    // Without a selection both say what they need.
    FForm->SelectNode(nullptr);
    FPrompts.ClearCalls();
    Trigger(u"Portliste &importieren…"_s);
    Trigger(u"Portliste e&xportieren…"_s);
    // One message from each command; with nothing selected neither gets as far as a file prompt or
    // a window.
    EXPECT_EQ(FPrompts.Messages().size(), 2);
}

TEST_F(PortListWindowTest, WorkbookEditedInASpreadsheetProgramShowsExactlyItsChanges)
{
    // The list of this site as exported, then opened, edited and saved by openpyxl
    // (tests/data/portlists/make_portlists.py): three cells changed and a VLAN typed in. The
    // export had these ids, so its keys name the ports.
    PanelA()->Id = u"{5a1e2d3c-0f4b-4e6a-9c7d-2b8f1e0a4c61}"_s;
    // Both ids must be set before the import, because the keys in the workbook are matched against
    // them.
    Blank()->Id = u"{7c3b9a10-6d2e-4f51-8a4b-0e9d2c7f5b38}"_s;
    const QString list = Home(u"Patchfeld A Ports.xlsx"_s);
    // The import works on a copy in the test's own directory, which leaves the shared test data
    // untouched.
    ASSERT_TRUE(QFile::copy(TestDataPath(u"portlists/openpyxl-edited.xlsx"_s), list));
    const QString before = Captions(PanelA()).join(u',');
    TPortListWindow* w = OpenImport(list);
    ASSERT_NE(w, nullptr);
    const QString path = u"Nord / Haus / EG / Technik / R1 / Patchfeld A"_s;
    // Same shape as the CSV test, except that port 4 gets a cable type here instead of a note.
    EXPECT_EQ(ChangeRows(w), (QStringList{path + u"|1|Bezeichnung||Büro 1.01"_s,
                                          path + u"|3|Bezeichnung|Uplink|Uplink Core"_s,
                                          path + u"|4|Kabel||Cat6A"_s, path + u"|8|VLAN||20"_s}));
    EXPECT_EQ(w->Issues()->toPlainText(), QString());

    w->ApplyButton()->click();
    Settle();
    EXPECT_EQ(PanelA()->Port(0)->Caption, u"Büro 1.01"_s);
    EXPECT_EQ(PanelA()->Port(2)->Caption, u"Uplink Core"_s);
    EXPECT_EQ(PanelA()->Port(3)->CableType, u"Cat6A"_s);
    EXPECT_EQ(PanelA()->Port(7)->VLAN, u"20"_s);
    EXPECT_TRUE(Nord()->Modified);

    FForm->Actions().Find(u"undo"_s)->trigger();
    Settle();
    // Captions, cable and VLAN are checked separately, since the joined string covers captions
    // only.
    EXPECT_EQ(Captions(PanelA()).join(u','), before);
    EXPECT_EQ(PanelA()->Port(3)->CableType, QString());
    EXPECT_EQ(PanelA()->Port(7)->VLAN, QString());
    EXPECT_FALSE(FForm->Actions().Find(u"undo"_s)->isEnabled());
}
