// SPDX-License-Identifier: GPL-3.0-or-later
// Renders the README's screenshots of the main window offscreen, from the sample site on a
// fresh home folder: screenshots <docs folder> [NAME…]. Run by hand after a visible change;
// each shot is a small recipe below (select a node, pick a skin, grab the window). The window
// that takes types from the community library is shot on its own.
#include "appearance/apptheme.h"
#include "draw/fonts.h"
#include "mainwindow/checkwindow.h"
#include "mainwindow/conflictwindow.h"
#include "mainwindow/devicearea.h"
#include "mainwindow/editlocks.h"
#include "mainwindow/floorview.h"
#include "mainwindow/labelwindow.h"
#include "mainwindow/mainform.h"
#include "mainwindow/outletlist.h"
#include "mainwindow/patchwindow.h"
#include "mainwindow/portlistwindow.h"
#include "mainwindow/savemerge.h"
#include "mainwindow/searchwindow.h"
#include "mainwindow/tracewindow.h"
#include "mainwindow/utilisationwindow.h"
#include "model/bulkpatch.h"
#include "print/pagelist.h"
#include "printwindow/previewform.h"
#include "printwindow/printing.h"
#include "prompts/prompts.h"
#include "prompts/qtprompts.h"
#include "storage/csvtable.h"
#include "storage/editlock.h"
#include "storage/paths.h"
#include "storage/portlist.h"
#include "storage/safefile.h"
#include "storage/sitebase.h"
#include "storage/sitemerge.h"
#include "storage/workspace.h"
#include "typeeditor/librarycatalog.h"
#include "typeeditor/libraryimportform.h"

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QCheckBox>
#include <QComboBox>
#include <QListWidget>
#include <QMessageBox>
#include <QTableWidget>
#include <QTreeWidget>

#include <cstdio>
#include <functional>
#include <map>

using namespace Qt::StringLiterals;

namespace {

// Answers every question with its default and prints what was asked.
class TSilentPrompts : public TPrompts {
public:
    void ShowMessage(const QString& text) override { Note(text); }
    bool Confirm(const QString& text) override { return Note(text), false; }
    TAnswer AskYesNoCancel(const QString& text, TAnswer d) override { return Note(text), d; }
    bool OpenFile(const QString&, const QString&, QString&) override { return false; }
    bool SaveFile(const QString&, const QString&, const QString&, const QString&, QString&) override
    {
        return false;
    }
    bool ChooseFolder(const QString&, const QString&, QString&) override { return false; }
    bool InputValues(const QString&, const QStringList&, QStringList&) override { return false; }
    void OpenExternal(const QString&) override {}

private:
    static void Note(const QString& text) { std::fprintf(stderr, "%s\n", qPrintable(text)); }
};

// The first node named Name, depth first.
TDocNode* NodeNamed(TDocNode* root, const QString& name)
{
    TDocNode* found = nullptr;
    ForEachNode(root, [&](TDocNode* n) {
        if (!found && n->Name == name)
            found = n;
    });
    return found;
}

void Settle()
{
    for (QElapsedTimer t; !t.isValid() || t.elapsed() < 50;) {
        if (!t.isValid())
            t.start();
        QCoreApplication::processEvents();
    }
}

// The import window of the community library searching for a switch series, over the shared
// corpus of library files when it is there (laid out like a clone, pictures beside the
// definitions), otherwise over the few files of the tests.
bool ShotTypeLibrary(const QString& file)
{
    ApplySkin(skDark);
    const QString corpora =
        QDir::cleanPath(QStringLiteral(RANGIRO_SOURCE_DIR "/../shared/corpora"));
    const bool full = QFileInfo(corpora + u"/netbox-devicetypes/device-types"_s).isDir();
    QTemporaryDir tmp;
    QString folder = QStringLiteral(RANGIRO_SOURCE_DIR "/tests/data/devicetypes");
    if (full) {
        folder = tmp.filePath(u"devicetype-library"_s);
        QDir().mkpath(folder);
        QFile::link(corpora + u"/netbox-devicetypes/device-types"_s, folder + u"/device-types"_s);
        QFile::link(corpora + u"/netbox-elevation-images/elevation-images"_s,
                    folder + u"/elevation-images"_s);
    }
    TLibraryCatalog catalog;
    catalog.Load(folder);
    catalog.WaitForLoad();
    TSilentPrompts prompts;
    TLibraryImportForm form(catalog, prompts, {});
    form.show();
    if (full) {
        form.SearchEdit()->setText(u"9300"_s);
        form.ChooseRows({9, 10});
    } else {
        form.ChooseRows({0});
    }
    Settle();
    return form.grab().save(file);
}

struct TShot {
    TAppSkin Skin;
    QString Node; // name of the node to select; empty: the first site
    std::function<void(TMainForm&)> Prepare;
    // A window to grab instead of the main window (owned by the main window).
    std::function<QWidget*(TMainForm&)> Window = nullptr;
};

// The print preview of the selected node, on its second page, as the command opens it.
QWidget* PreviewOf(TMainForm& form)
{
    auto* preview = new TPreviewForm(BuildPageList(form.Current(), true), form.Prompts(),
                                     SystemPrinterAccess(), &form);
    preview->show();
    preview->GoNext();
    return preview;
}

// The search window over the sample site, searching for the offices' outlets.
QWidget* SearchOf(TMainForm& form)
{
    auto* search = new TSearchWindow(form, &form);
    search->show();
    search->Field()->setText(u"Büro E.01"_s);
    search->UpdateHits();
    return search;
}

// Where the first port of the shown patch panel leads.
QWidget* TraceOf(TMainForm& form)
{
    form.DeviceArea()->SelectPortRow(0);
    form.DeviceArea()->ShowTraceClick();
    return form.DeviceArea()->TraceWindow();
}

// The sample panel's 24 ports patched to the switch from port 1 on, before "Verbinden".
QWidget* PatchOf(TMainForm& form)
{
    auto* pp = static_cast<TPatchPanel*>(NodeNamed(form.Workspace().Root(), u"PP-A1-01"_s));
    auto* sw = NodeNamed(form.Workspace().Root(), u"SW-Core-01"_s);
    // One row already names another port: the preview marks it.
    static_cast<TPatchPanel*>(sw)->Port(2)->Remote = u"Drucker Empfang"_s;
    auto* patch = new TPatchWindow(form, pp, {}, &form);
    patch->show();
    patch->ChooseDevice(static_cast<TPatchPanel*>(sw));
    return patch;
}

// The sample site patched, then one contradiction, a one-sided text and one that leads nowhere.
void Patched(TMainForm& form)
{
    TDocNode* root = form.Workspace().Root();
    auto* pp = static_cast<TPatchPanel*>(NodeNamed(root, u"PP-A1-01"_s));
    auto* sw = static_cast<TPatchPanel*>(NodeNamed(root, u"SW-Core-01"_s));
    TBulkPatchRequest r;
    r.From = pp;
    r.Ports = PortRange(1, 20);
    r.To = sw;
    ApplyBulkPatch(PlanBulkPatch(r));
    sw->Port(4)->Remote = u"PP-A1-01/6"_s;
    sw->Port(47)->Remote = u"PP-OG1-01/3"_s;
    sw->Port(49)->Remote = u"SW-Core-02 Gi1/0/1"_s;
}

QWidget* CheckOf(TMainForm& form)
{
    auto* check = new TCheckWindow(form, form.CurrentSite(), &form);
    check->show();
    return check;
}

QWidget* UtilisationOf(TMainForm& form)
{
    auto* use = new TUtilisationWindow(form, form.CurrentSite(), &form);
    use->show();
    return use;
}

// The sample's panel patched to the switch (one port to a switch that does not exist), and
// its rack's patch cable labels on 12-mm tape with QR codes. The labels' PDF goes to the
// temporary folder, for a look at its pages with pdftoppm.
QWidget* LabelsOf(TMainForm& form)
{
    TDocNode* rack = NodeNamed(form.Workspace().Root(), u"Rack A1"_s);
    auto* panel = static_cast<TPatchPanel*>(NodeNamed(rack, u"PP-A1-01"_s));
    for (int i = 0; i < 12; ++i)
        panel->Port(i)->Remote = u"SW-Core-01/%1"_s.arg(i + 1);
    panel->Port(12)->Remote = u"SW-Core-02/1"_s;
    auto* w =
        new TLabelWindow(rack, {}, false, QString(), form.Prompts(), SystemPrinterAccess(), &form);
    w->KindBox()->setCurrentIndex(static_cast<int>(lkCable));
    w->PortsBox()->setCurrentIndex(1);
    w->MediumBox()->setCurrentIndex(0);
    w->TapeBox()->setCurrentIndex(w->TapeBox()->findData(12));
    w->QrBox()->setChecked(true);
    w->show();
    const QString pdf = QDir::temp().filePath(u"rangiro-etiketten.pdf"_s);
    WriteFileAtomically(pdf, RenderLabelsPdf(w->Labels(), w->LabelRun(), w->Options()));
    std::printf("%s\n", qPrintable(pdf));
    return w;
}

// The import preview of the shown rack's port list after three cells were changed, a VLAN added
// and a cable typed that is not in the pick list, as a user would in a spreadsheet program.
QWidget* PortListOf(TMainForm& form)
{
    static QTemporaryDir dir;
    const QString file = dir.filePath(u"Rack A1 Ports.csv"_s);
    std::vector<QStringList> rows = PortListRows(form.Current());
    rows[0][int(TPortColumn::Caption)] = u"E.01 Empfang"_s;
    rows[1][int(TPortColumn::Target)] = u"Büro 1.03"_s;
    rows[2][int(TPortColumn::Notes)] = u"geprüft 03/2026"_s;
    rows[3][int(TPortColumn::Vlan)] = u"20"_s;
    rows[4][int(TPortColumn::Cable)] = u"Kat 6"_s;
    WriteFileAtomically(file, CsvText(PortListHeaders(), rows));
    TPortListWindow* window = form.ImportPortList(file);
    window->resize(980, 520);
    return window;
}

// The sample site saved, and a colleague's edit lock beside it, as a look at the folder finds it.
void LockedByColleague(TMainForm& form)
{
    form.SaveModifiedSites();
    const QString file = static_cast<TSite*>(form.Workspace().Root()->Child(0))->FileName;
    const QDateTime since = QDateTime(QDate::currentDate(), QTime(14, 5)).toUTC();
    TEditLock::Write(file, {u"kim"_s, u"pc-technik-02"_s, 4711, since, QFileInfo(file).fileName()},
                     nullptr);
    QEventLoop loop;
    QObject::connect(&form.EditLocks(), &TEditLocks::Scanned, &loop, &QEventLoop::quit);
    form.EditLocks().ScanNow();
    loop.exec();
    form.Tree()->setFocus();
// The question of a save that finds the site saved elsewhere since it was loaded, as the real
// prompts show it.
QWidget* MergeQuestionOf(TMainForm& form)
{
    auto* box = new QMessageBox(QMessageBox::Question, u"Rangiro"_s,
                                TSaveMerge::ChangedQuestion(form.CurrentSite()->Name),
                                QMessageBox::NoButton, &form);
    ConfigureChoice(*box, {TSaveMerge::kMerge, TSaveMerge::kSaveCopy, TSaveMerge::kCancel}, 0, 2);
    box->show();
    return box;
}

// The conflicts of the sample site edited here and elsewhere: a rack renamed on both sides, a
// port's outlet and a switch port's VLAN set differently, a room deleted there and changed here.
QWidget* ConflictsOf(TMainForm& form)
{
    const TSiteBase base = TSiteBase::Of(*form.CurrentSite());
    static std::unique_ptr<TSite> original, mine, theirs;
    original = base.Site();
    mine = base.Site();
    theirs = base.Site();
    const auto edit = [](TSite* s, const QString& rack, const QString& target,
                         const QString& vlan) {
        NodeNamed(s, u"Rack A1"_s)->Name = rack;
        static_cast<TPatchPanel*>(NodeNamed(s, u"PP-A1-01"_s))->Port(2)->Target = target;
        static_cast<TPatchPanel*>(NodeNamed(s, u"SW-Core-01"_s))->Port(4)->VLAN = vlan;
    };
    edit(mine.get(), u"Rack A1 (Server)"_s, u"Büro E.012 Dose 3"_s, u"20"_s);
    edit(theirs.get(), u"Rack A1-neu"_s, u"Besprechung E.014"_s, u"30"_s);
    NodeNamed(mine.get(), u"Technik"_s)->Notes = u"Neuer Wandverteiler bestellt"_s;
    TDocNode* tech = NodeNamed(theirs.get(), u"Technik"_s);
    tech->Parent()->DeleteChild(tech);
    static std::unique_ptr<TSiteMerge> merge;
    merge = std::make_unique<TSiteMerge>(*original, *mine, *theirs);
    auto* window = new TConflictWindow(merge->Conflicts(), mine->Name, &form);
    window->resize(980, 340);
    window->show();
    window->Decide(2, TMergeSide::Theirs);
    window->Table()->setCurrentCell(2, TConflictWindow::kTheirsColumn);
    return window;
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    RegisterFontSubstitutes();
    if (argc < 2) {
        std::fprintf(stderr, "usage: screenshots <folder> [name…]\n");
        return 2;
    }
    const QString out = QString::fromLocal8Bit(argv[1]);
    QStringList wanted;
    for (int i = 2; i < argc; ++i)
        wanted.append(QString::fromLocal8Bit(argv[i]));

    // A row of the port table chosen, so that its port is framed on the front.
    const auto pickRow = [](TMainForm& f) { f.DeviceArea()->SelectPortRow(4); };
    const std::map<QString, TShot> shots = {
        {u"screenshot-light"_s, {skLight, {}, {}}},
        {u"screenshot-dark-green"_s, {skDark, {}, {}}},
        {u"screenshot-rack-light"_s, {skLight, u"Rack A1"_s, {}}},
        {u"screenshot-rack-dark-blue"_s, {skDarkBlue, u"Rack A1"_s, {}}},
        {u"screenshot-device-light"_s, {skLight, u"PP-A1-01"_s, pickRow}},
        {u"screenshot-device-dark-green"_s, {skDark, u"PP-A1-01"_s, pickRow}},
        // The floor plan with its placed outlets, the third one selected in the list.
        {u"screenshot-floor-light"_s,
         {skLight, u"Erdgeschoss"_s,
          [](TMainForm& f) {
              QListWidget* list = f.FloorView()->OutletList()->PortList();
              for (int i = 0, placed = 0; i < list->count(); ++i)
                  if (list->item(i)->text().startsWith(u"✓"_s) && ++placed == 3)
                      list->setCurrentRow(i);
          }}},
        {u"screenshot-preview"_s, {skLight, u"Rack A1"_s, {}, PreviewOf}},
        {u"screenshot-search"_s, {skLight, {}, {}, SearchOf}},
        {u"screenshot-trace"_s, {skLight, u"PP-A1-01"_s, {}, TraceOf}},
        {u"screenshot-patch"_s, {skLight, u"PP-A1-01"_s, {}, PatchOf}},
        {u"screenshot-check"_s, {skLight, u"Hauptsitz"_s, Patched, CheckOf}},
        {u"screenshot-utilisation"_s, {skDark, u"Hauptsitz"_s, Patched, UtilisationOf}},
        {u"screenshot-labels"_s, {skLight, u"Rack A1"_s, {}, LabelsOf}},
        {u"screenshot-portlist"_s, {skLight, u"Rack A1"_s, {}, PortListOf}},
        {u"screenshot-editlock"_s, {skLight, u"Rack A1"_s, LockedByColleague}},
        {u"screenshot-merge-question"_s, {skLight, u"Hauptsitz"_s, {}, MergeQuestionOf}},
        {u"screenshot-conflicts"_s, {skLight, u"Hauptsitz"_s, {}, ConflictsOf}},
    };

    int failures = 0;
    const QString library = u"screenshot-type-library"_s;
    if (wanted.isEmpty() || wanted.contains(library)) {
        const QString file = QDir(out).filePath(library + u".png"_s);
        if (ShotTypeLibrary(file)) {
            std::printf("%s\n", qPrintable(file));
        } else {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(file));
            ++failures;
        }
    }
    for (const auto& [name, shot] : shots) {
        if (!wanted.isEmpty() && !wanted.contains(name))
            continue;
        QTemporaryDir home;
        TSilentPrompts prompts;
        ApplySkin(shot.Skin);
        TMainForm form(TPaths::ForHome(home.path()), prompts);
        form.SetSkin(static_cast<int>(shot.Skin));
        form.resize(1440, 880);
        form.show();
        TDocNode* node =
            shot.Node.isEmpty() ? nullptr : NodeNamed(form.Workspace().Root(), shot.Node);
        if (!shot.Node.isEmpty() && !node) {
            std::fprintf(stderr, "%s: no node named %s\n", qPrintable(name), qPrintable(shot.Node));
            ++failures;
            continue;
        }
        if (node)
            form.SelectNode(node);
        if (shot.Prepare)
            shot.Prepare(form);
        QWidget* window = shot.Window ? shot.Window(form) : &form;
        Settle();
        const QString file = QDir(out).filePath(name + u".png"_s);
        if (!window->grab().save(file)) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(file));
            ++failures;
        } else {
            std::printf("%s\n", qPrintable(file));
        }
    }
    return failures == 0 ? 0 : 1;
}
