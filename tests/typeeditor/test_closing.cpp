// SPDX-License-Identifier: GPL-3.0-or-later
// Closing the type editor: the name check, carrying changed types over to the devices, saving.
#include "fixture.h"
#include "storage/typelibraryfile.h"
#include "tests/common/testpaths.h"

#include <QTest>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

const QString kNameMissing = u"Bitte allen Gerätetypen einen Namen geben."_s;

QString SkippedMessage(int n)
{
    return u"Bei %1 Gerät(en) wurde die Portanzahl nicht verringert, weil die betroffenen "
           u"Ports belegt sind."_s.arg(n);
}

} // namespace

// A name of blanks is stored empty and keeps the window open, whichever way it is closed, with
// the nameless type shown; nothing is applied or saved until it has a name.
TEST_F(TypeEditorTest, BlankNameBlocksClosing)
{
    TDeviceType* a = AddType(u"Alpha"_s);
    TDeviceType* b = AddType(u"Beta"_s);
    TPatchPanel* d = AddDevice(AddRack(u"Nord"_s), b, u"B-1"_s);
    TTypesForm& f = Open();
    Select(b);
    f.NameEdit()->setText(u"   "_s);
    f.HeightSpin()->setValue(2);
    EXPECT_TRUE(b->Name.isEmpty());
    Select(a);

    const std::function<void()> closers[] = {
        [&] { Click(u"Schließen"_s); },
        [&] { f.close(); },
        [&] { QTest::keyClick(&f, Qt::Key_Escape); },
    };
    for (const auto& close : closers) {
        FPrompts.ClearCalls();
        Select(a);
        close();
        EXPECT_TRUE(f.isVisible());
        EXPECT_EQ(FPrompts.Messages(), QStringList{kNameMissing});
        EXPECT_EQ(f.Current(), b);
        EXPECT_EQ(f.List()->currentRow(), 1);
        EXPECT_EQ(d->HeightHE, 1) << "not applied while the window stays open";
        EXPECT_FALSE(QFile::exists(TypesFile()));
    }

    f.NameEdit()->setText(u"Beta 2"_s);
    FPrompts.ClearCalls();
    ASSERT_TRUE(CloseWindow());
    EXPECT_TRUE(FPrompts.Messages().isEmpty());
    EXPECT_EQ(d->HeightHE, 2);
    EXPECT_TRUE(QFile::exists(TypesFile()));
}

// A changed type reaches every device made from it at close: kind, width and height always;
// the port count only for kinds with ports, and never down where a device has used ports.
TEST_F(TypeEditorTest, ClosingAppliesChangedTypesToTheirDevices)
{
    struct TCase {
        const char* Name;
        TPanelKind Kind;
        int Ports;
        int FreeDevicePorts; // device without used ports
        int UsedDevicePorts; // device with one used port
        QStringList Messages;
    };
    const TCase cases[] = {
        {"fewer ports", pkCopper, 12, 12, 24, {SkippedMessage(1)}},
        {"more ports", pkCopper, 48, 48, 48, {}},
        {"same count", pkFiber, 24, 24, 24, {}},
        {"switch, none left", pkSwitch, 0, 0, 24, {SkippedMessage(1)}},
        {"kind without ports", pkBlank, 4, 24, 24, {}},
        {"cable bar", pkCableMgmt, 96, 24, 24, {}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        FForm.reset();
        TypeLibrary().Clear();
        FWs.Clear();
        FPrompts.ClearCalls();
        TDeviceType* t = AddType(u"PP 24"_s);
        TDeviceType* other = AddType(u"Andere"_s);
        TRack* nord = AddRack(u"Nord"_s);
        TPatchPanel* free = AddDevice(nord, t, u"frei"_s);
        TPatchPanel* used = AddDevice(AddRack(u"Süd"_s), t, u"belegt"_s);
        used->Port(0)->Caption = u"A-01"_s;
        TPatchPanel* untouched = AddDevice(AddRack(u"West"_s), other, u"anders"_s);

        TTypesForm& f = Open();
        Select(t);
        f.KindBox()->setCurrentIndex(static_cast<int>(c.Kind));
        f.WidthBox()->setCurrentIndex(static_cast<int>(rw10));
        f.HeightSpin()->setValue(3);
        f.PortsSpin()->setValue(c.Ports);
        EXPECT_EQ(free->PortCount(), 24) << "nothing reaches the devices before closing";

        ASSERT_TRUE(CloseWindow());
        EXPECT_EQ(FPrompts.Messages(), c.Messages);
        for (TPatchPanel* p : {free, used}) {
            EXPECT_EQ(p->Kind, c.Kind) << p->Name.toStdString();
            EXPECT_EQ(p->Width, rw10);
            EXPECT_EQ(p->HeightHE, 3);
            EXPECT_TRUE(SiteOf(p)->Modified);
        }
        EXPECT_EQ(free->PortCount(), c.FreeDevicePorts);
        EXPECT_EQ(used->PortCount(), c.UsedDevicePorts);
        EXPECT_EQ(used->Port(0)->Caption, u"A-01"_s);
        EXPECT_EQ(untouched->PortCount(), 24);
        EXPECT_EQ(untouched->Width, rw19);
        EXPECT_FALSE(SiteOf(untouched)->Modified);
        EXPECT_TRUE(f.SitesChanged());
        EXPECT_TRUE(f.ChangedIds().isEmpty());
    }
}

// However often a type is edited, it is applied once: two devices with used ports are counted
// once each in the one closing message.
TEST_F(TypeEditorTest, ManyEditsOfOneTypeAreAppliedOnce)
{
    TDeviceType* t = AddType(u"PP 24"_s);
    TPatchPanel* a = AddDevice(AddRack(u"Nord"_s), t, u"A"_s);
    TPatchPanel* b = AddDevice(AddRack(u"Süd"_s), t, u"B"_s);
    a->Port(23)->Remote = u"SW1/23"_s;
    b->Port(0)->Target = u"Dose 7"_s;
    TTypesForm& f = Open();
    for (int ports : {20, 16, 12, 8}) {
        f.PortsSpin()->setValue(ports);
        f.NameEdit()->setText(u"PP %1"_s.arg(ports));
    }
    EXPECT_EQ(f.ChangedIds(), QStringList{t->Id});

    ASSERT_TRUE(CloseWindow());
    EXPECT_EQ(FPrompts.Messages(), QStringList{SkippedMessage(2)});
    EXPECT_EQ(a->PortCount(), 24);
    EXPECT_EQ(b->PortCount(), 24);
    EXPECT_EQ(t->Name, u"PP 8"_s);
}

// What closing reports to the main window: the sites whose devices it changed, and every site
// it marked modified because a type used there changed.
TEST_F(TypeEditorTest, ClosingReportsTheSitesItChanged)
{
    struct TCase {
        const char* Name;
        std::function<void(TTypesForm&, TDeviceType* used, TDeviceType* unused)> Edit;
        bool DeviceChanged;
        bool Marked;
    };
    const auto remove = [this](TTypesForm& f, TDeviceType* t) {
        Select(t);
        FPrompts.ConfirmAnswers = {true};
        f.DeleteClick();
    };
    const TCase cases[] = {
        {"new type", [](TTypesForm& f, auto*, auto*) { f.NewClick(); }, false, false},
        {"unused type changed",
         [this](TTypesForm& f, auto*, TDeviceType* unused) {
             Select(unused);
             f.PortsSpin()->setValue(48);
         },
         false, false},
        {"unused type deleted", [&](TTypesForm& f, auto*, TDeviceType* u) { remove(f, u); }, false,
         false},
        {"used type renamed",
         [this](TTypesForm& f, TDeviceType* used, auto*) {
             Select(used);
             f.NameEdit()->setText(u"PP 24 neu"_s);
         },
         false, true},
        {"used type with fewer ports, kept where used",
         [this](TTypesForm& f, TDeviceType* used, auto*) {
             Select(used);
             f.PortsSpin()->setValue(12);
         },
         false, true},
        {"used type with more ports",
         [this](TTypesForm& f, TDeviceType* used, auto*) {
             Select(used);
             f.PortsSpin()->setValue(48);
         },
         true, true},
        {"used type of another kind",
         [this](TTypesForm& f, TDeviceType* used, auto*) {
             Select(used);
             f.KindBox()->setCurrentIndex(static_cast<int>(pkSwitch));
         },
         true, true},
        {"used type taller",
         [this](TTypesForm& f, TDeviceType* used, auto*) {
             Select(used);
             f.HeightSpin()->setValue(2);
         },
         true, true},
        {"used type deleted", [&](TTypesForm& f, TDeviceType* u, auto*) { remove(f, u); }, true,
         true},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        FForm.reset();
        TypeLibrary().Clear();
        FWs.Clear();
        TDeviceType* used = AddType(u"PP 24"_s);
        TDeviceType* unused = AddType(u"Frei"_s);
        TPatchPanel* d = AddDevice(AddRack(u"Nord"_s), used, u"A"_s);
        d->Port(0)->Caption = u"A-01"_s;
        AddRack(u"West"_s);
        const QSet<QString> nord = {SiteOf(d)->Id};

        TTypesForm& f = Open();
        c.Edit(f, used, unused);
        ASSERT_TRUE(CloseWindow());
        const TTypeEditResult r = f.Result();
        EXPECT_TRUE(r.Changed);
        EXPECT_EQ(r.DeviceSites, c.DeviceChanged ? nord : QSet<QString>());
        EXPECT_EQ(r.MarkedSites, c.Marked ? nord : QSet<QString>());
        EXPECT_EQ(SiteOf(d)->Modified, c.Marked);
    }
}

TEST_F(TypeEditorTest, ClosingWithoutChangesWritesNothing)
{
    TDeviceType* t = AddType(u"PP 24"_s);
    TPatchPanel* d = AddDevice(AddRack(u"Nord"_s), t, u"A"_s);
    TTypesForm& f = Open();
    Select(t);
    ASSERT_TRUE(CloseWindow());
    EXPECT_FALSE(f.Changed());
    EXPECT_FALSE(f.Result().Changed);
    EXPECT_TRUE(f.Result().MarkedSites.isEmpty());
    EXPECT_FALSE(QFile::exists(TypesFile()));
    EXPECT_FALSE(SiteOf(d)->Modified);
    EXPECT_TRUE(FPrompts.Calls.empty());
}

// A library file that cannot be written is reported; the window closes, the edits stay in the
// library, which stays modified so that the next close writes it.
TEST_F(TypeEditorTest, LibraryThatCannotBeSavedIsReported)
{
    const QString blocker = FDir.filePath(u"keinordner"_s);
    QFile file(blocker);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    FWs.SetFolder(blocker + u"/Standorte"_s);
    TDeviceType* t = AddType(u"PP 24"_s);
    TTypesForm& f = Open();
    f.NameEdit()->setText(u"PP 24 neu"_s);

    ASSERT_TRUE(CloseWindow());
    ASSERT_EQ(FPrompts.Messages().size(), 1);
    EXPECT_TRUE(FPrompts.Messages()[0].startsWith(u"Fehler beim Speichern:\n"_s))
        << FPrompts.Messages()[0].toStdString();
    EXPECT_GT(FPrompts.Messages()[0].size(), 24) << "the reason is named";
    EXPECT_TRUE(TypeLibrary().Modified);
    EXPECT_EQ(t->Name, u"PP 24 neu"_s);
    EXPECT_TRUE(f.Changed());

    // Once the folder can be written, the next close of the editor saves.
    FWs.SetFolder(FDir.filePath(u"Standorte"_s));
    FPrompts.ClearCalls();
    Open();
    ASSERT_TRUE(CloseWindow());
    EXPECT_TRUE(FPrompts.Messages().isEmpty());
    EXPECT_FALSE(TypeLibrary().Modified);
    EXPECT_TRUE(QFile::exists(FWs.TypesFile()));
}

// A damaged library file of the folder is kept: the first save of the editor moves it aside and
// tells the user under which name.
TEST_F(TypeEditorTest, DamagedLibraryFileIsKeptAsideWhenTheEditorSaves)
{
    const QString damaged = TestDataPath(u"files/types-broken-json.lvtypes");
    ASSERT_TRUE(QFile::copy(damaged, FWs.TypesFile()));
    QStringList errors;
    FWs.LoadFolder(FDir.path(), &errors);
    ASSERT_EQ(errors.size(), 1);
    Open();
    Click(u"Neu"_s);
    ASSERT_TRUE(CloseWindow());
    EXPECT_EQ(FPrompts.Messages(),
              QStringList{u"\"Gerätetypen.lvtypes\" konnte nicht gelesen werden und wurde als "
                          u"\"Gerätetypen.lvtypes.beschädigt\" aufbewahrt; \"Gerätetypen.lvtypes\" "
                          u"wird neu angelegt."_s});
    QFile kept(FWs.TypesFile() + u".beschädigt"_s), original(damaged);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly) && original.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), original.readAll());
    TTypeLibrary saved;
    LoadFromFile(saved, FWs.TypesFile());
    EXPECT_EQ(saved.Count(), 1);
}

// Closing saves the library merged with what another instance saved meanwhile: a type deleted
// there is gone here too, also the one on show, and neither the editor nor its list keeps a
// pointer to it; a type added there is listed.
TEST_F(TypeEditorTest, ClosingMergesTheTypesSavedElsewhereAndDropsTheShownTypeDeletedThere)
{
    AddType(u"Alpha"_s);
    AddType(u"Beta"_s);
    SaveToFile(TypeLibrary(), TypesFile());
    FWs.LoadFolder(FDir.path(), nullptr);
    TDeviceType* beta = TypeLibrary().Items()[1].get();
    ASSERT_EQ(beta->Name, u"Beta"_s);
    const QString betaId = beta->Id;

    TTypeLibrary other; // the other instance's save: Beta deleted, Gamma added
    LoadFromFile(other, TypesFile());
    other.Remove(other.Find(betaId));
    auto gamma = std::make_unique<TDeviceType>();
    gamma->Name = u"Gamma"_s;
    other.Add(std::move(gamma));
    SaveToFile(other, TypesFile());

    TTypesForm& f = Open();
    Select(beta);
    f.NameEdit()->setText(u"Beta neu"_s);
    ASSERT_EQ(f.Current(), beta);
    ASSERT_TRUE(CloseWindow());

    EXPECT_EQ(TypeLibrary().Find(betaId), nullptr) << "deleted there stays deleted";
    // Compared as addresses: a pointer to the freed type must not be followed.
    const auto live = [](const void* p) {
        return std::any_of(TypeLibrary().Items().begin(), TypeLibrary().Items().end(),
                           [p](const TDeviceTypePtr& t) { return t.get() == p; });
    };
    EXPECT_TRUE(f.Current() == nullptr || live(f.Current()));
    ASSERT_EQ(TypeLibrary().Count(), 2);
    EXPECT_EQ(TypeLibrary().Items()[1]->Name, u"Gamma"_s);
    EXPECT_EQ(ListTexts(), (QStringList{TypeLibrary().Items()[0]->DisplayText(),
                                        TypeLibrary().Items()[1]->DisplayText()}));
    for (int i = 0; i < f.List()->count(); ++i)
        EXPECT_TRUE(live(f.List()->item(i)->data(Qt::UserRole).value<void*>()))
            << "row " << i << " leads to a live type";
    TTypeLibrary saved;
    LoadFromFile(saved, TypesFile());
    ASSERT_EQ(saved.Count(), 2);
    EXPECT_EQ(saved.Items()[0]->Name, u"Alpha"_s);
    EXPECT_EQ(saved.Items()[1]->Name, u"Gamma"_s);
    EXPECT_TRUE(FPrompts.Messages().isEmpty());
}
