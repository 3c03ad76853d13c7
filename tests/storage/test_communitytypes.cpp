// SPDX-License-Identifier: GPL-3.0-or-later
// The reader of the community device-type library: mapping, skip and error reasons, pictures
// beside the library, the folder scan.
#include "storage/communitytypes.h"

#include "tests/common/testutil.h"
#include "tests/common/testpaths.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <thread>

using namespace Qt::StringLiterals;

namespace {

// Feeds YAML definitions to the reader and checks what each becomes: a usable device type, a
// skipped one or an unreadable one, the last two with a reason for the user. Fixed files come from
// the two test folders, while the edge cases are written into a temporary folder by the small text
// builders below and read back through ReadText. Single definitions go through ReadTypeDefinition
// and then DeviceTypeFromDefinition; whole folders go through FindDefinitionFiles and
// ScanTypeDefinitions, which also report progress and may run side by side. The last test runs
// over a large corpus and is skipped when that is absent.
const QString kLibrary = TestDataPath(u"devicetypes");
const QString kBroken = TestDataPath(u"devicetypes-broken");

QString Definition(const QString& rel)
{
    return kLibrary + u"/device-types/"_s + rel;
}

// Makes two spellings of one path comparable by resolving links and dots. A file that does not
// exist gives an empty text, so a path that was not found cannot equal that of an existing
// picture.
QString Canonical(const QString& path)
{
    return QFileInfo(path).canonicalFilePath();
}

// Writes Text as a definition file below Dir and reads it back.
TTypeDefinition ReadText(const QTemporaryDir& dir, const QByteArray& text,
                         const QString& rel = u"x.yaml"_s)
{
    // Calls with the same name overwrite the file before, so each definition has to be read at
    // once. The default x.yaml also turns up in the expected reasons.
    const QString path = dir.filePath(rel);
    QDir().mkpath(QFileInfo(path).absolutePath());
    WriteAll(path, text);
    return ReadTypeDefinition(path);
}

// A definition that is valid by itself and has no word in its name that decides the kind. More is
// appended at the top level, so it must start in the first column and end with a line break.
QByteArray Minimal(const QByteArray& more)
{
    return "manufacturer: Example\nmodel: Test\nslug: example-test\nu_height: 1\n" + more;
}

// Count list items of one port type, for a "front-ports:" or "interfaces:" list.
QByteArray Items(const char* type, int count, const char* extra = "")
{
    QByteArray s;
    // Items("lc", 1) gives "  - name: p1" and below it "    type: lc". Extra goes in as it is and
    // must bring its own four blanks and line break. Several results can follow each other in one
    // list; only their names then repeat.
    for (int i = 1; i <= count; ++i)
        s += "  - name: p" + QByteArray::number(i) + "\n    type: " + type + "\n" + extra;
    return s;
}

// Count module bays, for a "module-bays:" list.
QByteArray Bays(int count)
{
    QByteArray s;
    // The quotes keep the bay names texts; a bare 1 would be a number in YAML.
    for (int i = 1; i <= count; ++i)
        s += "  - name: '" + QByteArray::number(i) + "'\n";
    return s;
}

// A definition of model Model and slug Slug, 1 HE, with More after it.
QByteArray Named(const QByteArray& model, const QByteArray& slug, const QByteArray& more = {})
{
    // For tests in which the name has to decide the kind: model and slug are the caller's, and the
    // maker's name E carries no hint.
    return "manufacturer: E\nmodel: " + model + "\nslug: " + slug + "\nu_height: 1\n" + more;
}

// Ten maps merging ten of the level below, six levels: a million members from 1 KB of text.
QByteArray MergeAvalanche()
{
    QByteArray s = "x0: &l0 {a: 1, b: 2}\n";
    // Level 1 reads "x1: &l1" with "<<: [*l0, *l0, ...]" ten times. Each level multiplies the work
    // by ten, so following level 6 fully reaches level 0 a million times.
    for (int level = 1; level <= 6; ++level) {
        s += "x" + QByteArray::number(level) + ": &l" + QByteArray::number(level) + "\n  <<: [";
        for (int i = 0; i < 10; ++i)
            s += (i > 0 ? ", *l" : "*l") + QByteArray::number(level - 1);
        s += "]\n";
    }
    // The definition itself merges the top level. Without this line the maps would only lie beside
    // it and the expansion would not be needed to read its members.
    return s + "<<: *l6\n" + Minimal("");
}

// Count maps each merging the one before; the definition merges the last.
QByteArray MergeChain(int count)
{
    QByteArray s = "x0: &l0 {a: 1}\n";
    // The maps are numbered from 0 to Count - 1, each pointing one back. With 40 the definition
    // merges l39, and reaching l0 takes 40 steps.
    for (int i = 1; i < count; ++i)
        s += "x" + QByteArray::number(i) + ": &l" + QByteArray::number(i) + " {<<: *l" +
             QByteArray::number(i - 1) + "}\n";
    return s + "<<: *l" + QByteArray::number(count - 1) + "\n" + Minimal("");
}

// Anchored port templates at the top of a definition, for merge keys in its items.
const QByteArray kPortTemplates = "x-mgmt: &mgmt\n  type: 1000base-t\n  mgmt_only: true\n"
                                  "x-plain: &plain\n  type: 1000base-t\n  mgmt_only: false\n"
                                  "x-lc: &lc\n  type: lc\n";

} // namespace

// One row per chosen definition of the small library copy: what the device type becomes.
TEST(CommunityTypes, MapsChosenDefinitions)
{
    // None means the definition asks for no picture, Missing that it asks for one that is not
    // there. Found is used by one row only, whose path is written out in the check below.
    enum TPicture { None, Found, Missing };
    // The expected manufacturer is the maker followed by the part number, where there is one:
    // "Panduit CP24BLY", but plain "FS". A reason does not rule out a usable type, as the row with
    // 144 ports shows: it is taken with 96. The height is compared for usable rows only.
    const struct {
        QString file;
        TDefinitionState state;
        TPanelKind kind;
        int he, ports;
        QString manufacturer, name, reason;
        TPicture picture;
    } cases[] = {
        {u"Panduit/CP24BLY.yaml"_s,
         dsUsable,
         pkCopper,
         1,
         24,
         u"Panduit CP24BLY"_s,
         u"Mini-Com Shielded Patch Panel (24 Port, 1RU)"_s,
         {},
         Found},
        {u"Generic/LSH-APC-24-port-fiber-patch-panel-full-depth.yaml"_s,
         dsUsable,
         pkFiber,
         1,
         24,
         u"Generic"_s,
         u"LSH/APC 24-Port Fiber Patch Panel Full Depth"_s,
         {},
         None},
        // 48 copper and 4 SFP+ ports; the management port is not one to document.
        {u"HPE/Aruba-2930F-48G-4SFPP.yaml"_s,
         dsUsable,
         pkSwitch,
         1,
         52,
         u"HPE JL254A"_s,
         u"Aruba 2930F-48G-4SFP+"_s,
         {},
         Missing},
        // 12 ports and a bridge interface, which is no port.
        {u"Ubiquiti/ER-12.yaml"_s,
         dsUsable,
         pkSwitch,
         1,
         12,
         u"Ubiquiti ER-12"_s,
         u"EdgeRouter 12"_s,
         {},
         None},
        // Half a unit takes a whole one.
        {u"FS/IES3110-8TF-R.yml"_s,
         dsUsable,
         pkSwitch,
         1,
         10,
         u"FS"_s,
         u"IES3110-8TF-R"_s,
         {},
         None},
        {u"Example/LC-Fibre-Enclosure-144.yaml"_s, dsUsable, pkFiber, 4, 96, u"Example FE-144-LC"_s,
         u"LC Fibre Enclosure 144"_s, u"144 Ports, auf 96 begrenzt."_s, None},
        {u"Generic/Blanking-Panel-1U.yaml"_s,
         dsUsable,
         pkBlank,
         1,
         0,
         u"Generic"_s,
         u"Blanking Panel 1U"_s,
         {},
         None},
        {u"Generic/cable-management-panel-1u.yaml"_s,
         dsUsable,
         pkCableMgmt,
         1,
         0,
         u"Generic"_s,
         u"Cable Management Panel 1U"_s,
         {},
         None},
        {u"Generic/shelf-2he.yaml"_s,
         dsUsable,
         pkOther,
         2,
         0,
         u"Generic"_s,
         u"shelf-2he"_s,
         {},
         None},
        {u"Generic/wall-box-1-utp-plug.yaml"_s, dsSkipped, pkCopper, 0, 1, u"Generic"_s,
         u"Wall box, 1 UTP plug"_s,
         u"Gerät ohne Höheneinheit (u_height 0), wird nicht in ein Rack eingebaut."_s, None},
        {u"HPE/Aruba-6410.yaml"_s, dsSkipped, pkOther, 0, 0, u"HPE R0X25A"_s, u"Aruba 6410"_s,
         u"12 HE hoch; Gerätetypen haben höchstens 10 HE."_s, None},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file.toStdString());
        const TTypeDefinition d = ReadTypeDefinition(Definition(c.file));
        EXPECT_EQ(d.State, c.state) << d.Reason.toStdString();
        EXPECT_EQ(d.Kind, c.kind);
        EXPECT_EQ(d.PortCount, c.ports);
        EXPECT_EQ(d.TypeManufacturer(), c.manufacturer);
        EXPECT_EQ(d.TypeName(), c.name);
        EXPECT_EQ(d.Reason, c.reason);
        // A picture that is asked for but absent is only flagged. The definition stays usable, as
        // the row with the 52 ports shows.
        EXPECT_EQ(d.ImageMissing, c.picture == Missing);
        if (c.picture == Found)
            EXPECT_EQ(Canonical(d.ImagePath), Canonical(kLibrary + u"/elevation-images/Panduit/"
                                                                   u"panduit-cp24bly.front.png"_s));
        else
            EXPECT_TRUE(d.ImagePath.isEmpty()) << d.ImagePath.toStdString();

        // A type comes only from a usable definition; for the others the result is null, and the
        // loop goes on before anything is read from it.
        const TDeviceTypePtr t = DeviceTypeFromDefinition(d);
        if (c.state != dsUsable) {
            EXPECT_EQ(t, nullptr);
            continue;
        }
        ASSERT_NE(t, nullptr);
        // From here on the type must repeat what the definition says, so the user gets what the
        // list showed.
        EXPECT_EQ(d.HeightHE, c.he);
        EXPECT_EQ(t->Name, c.name);
        EXPECT_EQ(t->Manufacturer, c.manufacturer);
        EXPECT_EQ(t->Kind, c.kind);
        // The width does not vary with the definition: each usable row here becomes a 19-inch
        // type.
        EXPECT_EQ(t->Width, rw19);
        EXPECT_EQ(t->HeightHE, c.he);
        EXPECT_EQ(t->PortCount, c.ports);
        EXPECT_FALSE(t->HasImage()) << "the picture is read when the definition is taken";
        EXPECT_FALSE(t->Id.isEmpty());
    }
}

TEST(CommunityTypes, UnreadableDefinitionsNameTheirFile)
{
    // The reason is the expected beginning of the text. The first row breaks off before the column
    // number, which is left to the YAML parser.
    const struct {
        QString file, reason;
    } cases[] = {
        {u"not-yaml.yaml"_s, u"„not-yaml.yaml“ ist keine gültige YAML-Datei (Zeile 3, Spalte "_s},
        {u"no-model.yaml"_s, u"„no-model.yaml“: Das Modell (model) fehlt."_s},
        {u"no-manufacturer.yml"_s,
         u"„no-manufacturer.yml“: Der Hersteller (manufacturer) fehlt."_s},
        {u"list.yaml"_s,
         u"„list.yaml“ enthält keine Gerätedefinition (manufacturer, model, u_height …)."_s},
        {u"empty.yaml"_s,
         u"„empty.yaml“ enthält keine Gerätedefinition (manufacturer, model, u_height …)."_s},
        {u"bad-height.yaml"_s,
         u"„bad-height.yaml“: Die Höhe (u_height) fehlt oder ist keine Zahl ab 0."_s},
        {u"ports-not-list.yaml"_s, u"„ports-not-list.yaml“: „front-ports“ ist keine Liste."_s},
    };
    // Each file fails for one cause of its own, and the reason names the file so that it can be
    // found among many in a scan.
    for (const auto& c : cases) {
        const TTypeDefinition d = ReadTypeDefinition(kBroken + u'/' + c.file);
        EXPECT_EQ(d.State, dsUnreadable) << c.file.toStdString();
        EXPECT_TRUE(d.Reason.startsWith(c.reason)) << d.Reason.toStdString();
        EXPECT_EQ(DeviceTypeFromDefinition(d), nullptr);
    }
}

// Files no YAML reader should choke on: the reason comes back, the program stays up.
TEST(CommunityTypes, HostileFilesGiveReasons)
{
    // Shared by all rows, each of which writes a file of its own name; the reasons are checked for
    // that name.
    QTemporaryDir dir;
    // The first row nests 100000 brackets, which would exhaust the stack of a reader that follows
    // them by recursion. The second is a comment of 4 * 1024 * 1024 + 1 bytes: nothing is wrong
    // with it but its size, one byte over the limit.
    const struct {
        QString name;
        // A byte array and not a C string, because one row has a zero byte in the middle.
        // QByteArrayLiteral keeps what follows it, where a plain literal would end there.
        QByteArray text;
        QString reason;
    } cases[] = {
        {u"tief.yaml"_s, QByteArray(100000, '['), u"„tief.yaml“ ist keine gültige YAML-Datei"_s},
        {u"gross.yaml"_s, "#" + QByteArray(4 << 20, ' '),
         u"„gross.yaml“ ist zu groß für eine Gerätedefinition (über 4 MB)."_s},
        {u"null.yaml"_s, QByteArrayLiteral("manufacturer: A\0B\nmodel: X\nu_height: 1\n"),
         u"„null.yaml“ ist keine gültige YAML-Datei"_s},
        {u"tabs.yaml"_s, "manufacturer: A\n\tmodel: X\n",
         u"„tabs.yaml“ ist keine gültige YAML-Datei"_s},
        {u"skalar.yaml"_s, "nur ein Satz", u"„skalar.yaml“ enthält keine Gerätedefinition"_s},
        {u"map-als-name.yaml"_s, "manufacturer: {a: 1}\nmodel: [x]\nu_height: 1\n",
         u"„map-als-name.yaml“ enthält keine Gerätedefinition: Hersteller (manufacturer) und "
         u"Modell (model) fehlen."_s},
        {u"ports-map.yaml"_s, Minimal("interfaces: {a: 1}\n"),
         u"„ports-map.yaml“: „interfaces“ ist keine Liste."_s},
        {u"bays-map.yaml"_s, Minimal("module-bays: {a: 1}\n"),
         u"„bays-map.yaml“: „module-bays“ ist keine Liste."_s},
        // Merge keys yaml-cpp leaves to us: loops through aliases, sizes that explode.
        {u"schleife.yaml"_s, Minimal("interfaces:\n  - &p\n    name: a\n    <<: *p\n"),
         u"„schleife.yaml“: Die Verweise „<<“ bilden eine Schleife."_s},
        {u"ring.yaml"_s, "&r\nx: &b\n  <<: *r\n<<: *b\n" + Minimal(""),
         u"„ring.yaml“: Die Verweise „<<“ bilden eine Schleife."_s},
        {u"lawine.yaml"_s, MergeAvalanche(),
         u"„lawine.yaml“: Die Verweise „<<“ ergeben zu viele "
         u"Einträge."_s},
        {u"kette.yaml"_s, MergeChain(40),
         u"„kette.yaml“: Die Verweise „<<“ sind zu tief "
         u"verschachtelt."_s},
        {u"merge-skalar.yaml"_s, Minimal("<<: 5\n"),
         u"„merge-skalar.yaml“: Ein Verweis „<<“ führt nicht zu einer Zuordnung."_s},
        {u"merge-liste.yaml"_s, "x: &a {k: 1}\n<<: [*a, 5]\n" + Minimal(""),
         u"„merge-liste.yaml“: Ein Verweis „<<“ führt nicht zu einer Zuordnung."_s},
    };
    // Among the merge rows, "schleife" has an item that merges itself, while "ring" goes round two
    // maps: the root merges x, and x merges the root. "lawine" is shallow but multiplies, "kette"
    // is narrow but deep, so size and depth each need a limit of their own. In "merge-liste" one
    // bad entry spoils the list although the other is a proper map.
    for (const auto& c : cases) {
        const TTypeDefinition d = ReadText(dir, c.text, c.name);
        EXPECT_EQ(d.State, dsUnreadable) << c.name.toStdString();
        EXPECT_TRUE(d.Reason.startsWith(c.reason)) << d.Reason.toStdString();
    }
    // A missing file is not an exception but an unreadable definition with a reason, so a scan can
    // list it among the others.
    const TTypeDefinition missing = ReadTypeDefinition(dir.filePath(u"fehlt.yaml"_s));
    EXPECT_EQ(missing.State, dsUnreadable);
    EXPECT_EQ(missing.Reason, u"„fehlt.yaml“ wurde nicht gefunden."_s);
    // The name ends like that of a definition, so only a look at the file system can tell that it
    // is a folder.
    QDir(dir.path()).mkdir(u"ordner.yaml"_s);
    EXPECT_EQ(ReadTypeDefinition(dir.filePath(u"ordner.yaml"_s)).Reason,
              u"„ordner.yaml“ ist keine Datei."_s);
}

TEST(CommunityTypes, HeightRoundsUpWithinOneToTen)
{
    QTemporaryDir dir;
    const QString noUnits =
        u"Gerät ohne Höheneinheit (u_height 0), wird nicht in ein Rack eingebaut."_s;
    const QString eleven = u"11 HE hoch; Gerätetypen haben höchstens 10 HE."_s;
    // Absurd heights get a short reason, not the number in all its digits.
    const QString absurd = u"Über 100 HE hoch; Gerätetypen haben höchstens 10 HE."_s;
    const QString noNumber = u"„x.yaml“: Die Höhe (u_height) fehlt oder ist keine Zahl ab 0."_s;
    // Heights are rounded up first and compared with the limit of 10 afterwards: 9.1 becomes 10
    // and passes, 10.2 becomes 11 and is skipped. Zero is a valid height for a device outside the
    // rack and is skipped, whereas a negative one is unreadable. Whenever the state is not usable
    // the height stays 0.
    const struct {
        QByteArray value;
        TDefinitionState state;
        int he;
        QString reason;
    } cases[] = {
        {"0", dsSkipped, 0, noUnits},
        {"0.0", dsSkipped, 0, noUnits},
        {"0.5", dsUsable, 1, {}},
        {"1", dsUsable, 1, {}},
        {"1.5", dsUsable, 2, {}},
        {"1.2", dsUsable, 2, {}},
        {"'2'", dsUsable, 2, {}},
        {"9.1", dsUsable, 10, {}},
        {"10.2", dsSkipped, 0, eleven},
        {"10", dsUsable, 10, {}},
        {"10.5", dsSkipped, 0, eleven},
        {"100", dsSkipped, 0, u"100 HE hoch; Gerätetypen haben höchstens 10 HE."_s},
        {"100.5", dsSkipped, 0, absurd},
        {"1e300", dsSkipped, 0, absurd},
        {"1e308", dsSkipped, 0, absurd},
        {"1e309", dsUnreadable, 0, noNumber},
        {"-1", dsUnreadable, 0, noNumber},
        {"-5", dsUnreadable, 0, noNumber},
        {".inf", dsUnreadable, 0, noNumber},
        {"inf", dsUnreadable, 0, noNumber},
        {".nan", dsUnreadable, 0, noNumber},
        {"nan", dsUnreadable, 0, noNumber},
        {"~", dsUnreadable, 0, noNumber},
        {"[1]", dsUnreadable, 0, noNumber},
    };
    for (const auto& c : cases) {
        // The value goes in unquoted, so YAML sees '2' as a text and ~ as null. 1e300 is a finite
        // number far beyond int, so the range has to be checked before it is converted; 1e309 no
        // longer fits a double and counts as no number.
        const TTypeDefinition d =
            ReadText(dir, "manufacturer: Example\nmodel: Test\nu_height: " + c.value + "\n");
        EXPECT_EQ(d.State, c.state) << c.value.toStdString() << ": " << d.Reason.toStdString();
        EXPECT_EQ(d.HeightHE, c.he) << c.value.toStdString();
        EXPECT_EQ(d.Reason, c.reason) << c.value.toStdString();
    }
}

// Which ports count and what kind of device they make.
TEST(CommunityTypes, KindAndPortRules)
{
    QTemporaryDir dir;
    // The rows show an order of precedence. Copper and fibre front ports decide first, then
    // interfaces that count as ports, then the words in the name, and what is left is pkOther. A
    // row that mixes two sources therefore fails if the order is changed.
    const struct {
        // Names the row in a failure, as the files share one name.
        const char* what;
        QByteArray text;
        // With mixed front ports the majority gives the kind, but both sorts are counted: 12
        // copper and 4 LC make a copper panel with 16. By name, "patch panel" goes before "blank",
        // so the 24-port blank keystone panel is copper, while "Blank Panel for 24-Port Switch"
        // has no patch panel in it and stays a blank plate.
        TPanelKind kind;
        // The count is cut at 96, so 97 interfaces give 96 and a reason. A number of 20 digits in
        // a name is too large for a 64-bit integer and is ignored, not cut, which leaves that row
        // without ports.
        int ports;
        // Empty except where the user should know more: when ports were cut off, or when an empty
        // fibre enclosure has none until its modules are added.
        QString reason;
    } cases[] = {
        {"RJ45 and LC mixed, copper the majority",
         Minimal("front-ports:\n" + Items("8p8c", 12) + Items("lc", 4)),
         pkCopper,
         16,
         {}},
        {"LC and a few RJ45, fibre the majority",
         Minimal("front-ports:\n" + Items("8p8c", 2) + Items("lc", 10)),
         pkFiber,
         12,
         {}},
        {"fibre types in upper case with polish",
         Minimal("front-ports:\n" + Items("SC-APC", 8)),
         pkFiber,
         8,
         {}},
        {"MPO trunks", Minimal("front-ports:\n" + Items("mpo", 6)), pkFiber, 6, {}},
        {"front ports of other connectors leave it to the interfaces",
         Minimal("front-ports:\n" + Items("bnc", 4) + "interfaces:\n" + Items("1000base-t", 8)),
         pkSwitch,
         8,
         {}},
        {"management, virtual, LAG and radio interfaces are no ports",
         Minimal("interfaces:\n" + Items("1000base-t", 2, "    mgmt_only: true\n") +
                 Items("virtual", 1) + Items("lag", 1) + Items("ieee802.11ax", 2) +
                 Items("10gbase-x-sfpp", 4)),
         pkSwitch,
         4,
         {}},
        {"management only, then the name decides",
         Minimal("interfaces:\n" + Items("1000base-t", 1, "    mgmt_only: yes\n")),
         pkOther,
         0,
         {}},
        {"more than 96 interfaces", Minimal("interfaces:\n" + Items("1000base-t", 97)), pkSwitch,
         96, u"97 Ports, auf 96 begrenzt."_s},
        {"blind plate by its model",
         "manufacturer: E\nmodel: Blind Plate 1U\nslug: e-p\nu_height: 1\n",
         pkBlank,
         0,
         {}},
        {"blank by its slug only",
         "manufacturer: E\nmodel: P1\nslug: e-blank-1u\nu_height: 1\n",
         pkBlank,
         0,
         {}},
        {"cable management by its slug",
         "manufacturer: E\nmodel: HTK\nslug: e-cable-management-1u\nu_height: 1\n",
         pkCableMgmt,
         0,
         {}},
        {"items that are no mappings do not count",
         Minimal("front-ports:\n  - 8p8c\n  - [lc]\n"),
         pkOther,
         0,
         {}},
        {"stacking ports on the back are no switch ports",
         Minimal("interfaces:\n" + Items("1000base-t", 24) + Items("cisco-stackwise", 1) +
                 Items("cisco-stackwise-480", 2) + Items("cisco-flexstack-plus", 2) +
                 Items("juniper-vcp", 2) + Items("extreme-summitstack-256", 2)),
         pkSwitch,
         24,
         {}},
        {"stacking ports only make no switch",
         Minimal("interfaces:\n" + Items("cisco-stackwise-1t", 2)),
         pkOther,
         0,
         {}},

        // A patch panel by its name: the jacks are snapped into it, the definition lists none.
        {"a keystone patch panel named with its ports is no blank plate",
         Named("24-Port Blank Keystone Patch Panel", "e-uacc-rack-panel-patch-blank-24",
               "module-bays:\n" + Bays(8)),
         pkCopper,
         24,
         {}},
        {"ports and patch panel in the slug only",
         Named("KP-48", "e-48-port-blank-keystone-patch-panel"),
         pkCopper,
         48,
         {}},
        {"a fibre patch panel by name",
         Named("LC 12-Port Fiber Patch Panel", "e-lc12"),
         pkFiber,
         12,
         {}},
        {"a German name with more than 96 ports", Named("Patchfeld 144-fach", "e-pf144"), pkCopper,
         96, u"144 Ports, auf 96 begrenzt."_s},
        {"a real blank panel stays a blank plate",
         Named("1U Blank Panel", "e-1u-blank-panel"),
         pkBlank,
         0,
         {}},
        {"ports without a patch panel say nothing",
         Named("Blank Panel for 24-Port Switch", "e-bp24"),
         pkBlank,
         0,
         {}},
        {"a number of 20 digits is no port count",
         Named("99999999999999999999-Port Patch Panel", "e-x"),
         pkOther,
         0,
         {}},

        {"cable manager", Named("Cable Manager 1U", "e-cm1"), pkCableMgmt, 0, {}},
        {"cable manager abbreviated in capitals",
         Named("HORIZONTAL CABLE MGR FRONT 2 RU", "e-wmpf1e"),
         pkCableMgmt,
         0,
         {}},
        {"Kabelführung", Named("Kabelführung 1 HE", "e-kf1"), pkCableMgmt, 0, {}},
        {"Kabelführung in the slug", Named("KF 1", "e-kabelfuehrung-1he"), pkCableMgmt, 0, {}},

        // An empty fibre enclosure: passive, module bays and no front ports, a fibre word.
        {"fibre enclosure of a family named by part number",
         Named("FHD-1UFCE", "e-fhd-1ufce", "module-bays:\n" + Bays(4)), pkFiber, 0,
         u"Ports kommen mit den Modulen."_s},
        {"enclosure by the word",
         Named("Modular Enclosure, 2 RU", "e-me2", "module-bays:\n" + Bays(6)), pkFiber, 0,
         u"Ports kommen mit den Modulen."_s},
        {"fibre enclosure by its description",
         Named("SD-1U", "e-sd-1u",
               "description: accepts LGX/1000 style splice cassettes\nmodule-bays:\n" + Bays(3)),
         pkFiber, 0, u"Ports kommen mit den Modulen."_s},
        {"a powered enclosure is a chassis",
         Named("Blade Enclosure", "e-be",
               "power-ports:\n" + Items("iec-60320-c14", 2) + "module-bays:\n" + Bays(8)),
         pkOther,
         0,
         {}},
        {"module bays without a fibre word",
         Named("Mini Media Converter Chassis", "e-mc", "module-bays:\n" + Bays(12)),
         pkOther,
         0,
         {}},
        {"a fibre word inside another word does not count",
         Named("airFiber 60", "e-airfiber-60", "module-bays:\n" + Bays(1)),
         pkOther,
         0,
         {}},
        {"a fibre word without module bays", Named("Fiber Shelf", "e-fs"), pkOther, 0, {}},
        {"front ports of other connectors: no empty enclosure",
         Named("FHD-1UFCE", "e-fhd-1ufce",
               "front-ports:\n" + Items("bnc", 2) + "module-bays:\n" + Bays(4)),
         pkOther,
         0,
         {}},

        // Merge keys: the item's own keys first, then the merged maps in list order.
        {"port types merged into the items",
         Minimal(kPortTemplates + "front-ports:\n  - <<: *lc\n    name: a\n  - <<: *lc\n"
                                  "    name: b\n"),
         pkFiber,
         2,
         {}},
        {"keys written in an item win over merged ones",
         Minimal(kPortTemplates + "interfaces:\n  - <<: *mgmt\n    name: a\n"
                                  "    mgmt_only: false\n  - <<: *mgmt\n    name: b\n"),
         pkSwitch,
         1,
         {}},
        {"an earlier map of a merge list wins",
         Minimal(kPortTemplates + "interfaces:\n  - <<: [*mgmt, *plain]\n    name: a\n"
                                  "  - <<: [*plain, *mgmt]\n    name: b\n"
                                  "  - <<: [*plain, *mgmt]\n    name: c\n"),
         pkSwitch,
         2,
         {}},
        {"the definition merged in, its own front ports winning",
         "x-copper: &copper\n" + Items("8p8c", 12) +
             "x-maker: &maker\n  manufacturer: E\n"
             "x-base: &base\n  <<: *maker\n  model: Base\n  u_height: 1\n"
             "  front-ports: *copper\n"
             "<<: *base\nmodel: Own\nfront-ports:\n" +
             Items("lc", 4),
         pkFiber,
         4,
         {}},
    };
    // In the rows with merge keys the first source that has a key wins. [*mgmt, *plain] makes a
    // management port, which is not counted, and [*plain, *mgmt] an ordinary one, so the three
    // items give 2 ports. In the last row the definition's own list replaces the merged one as a
    // whole: 4 LC ports remain, not 12 copper and 4 LC together.
    for (const auto& c : cases) {
        const TTypeDefinition d = ReadText(dir, c.text);
        // Each row is usable, even those with no ports or an unknown kind: these rules decide what
        // a device is, not whether it is taken.
        EXPECT_EQ(d.State, dsUsable) << c.what << ": " << d.Reason.toStdString();
        EXPECT_EQ(d.Kind, c.kind) << c.what;
        EXPECT_EQ(d.PortCount, c.ports) << c.what;
        EXPECT_EQ(d.Reason, c.reason) << c.what;
    }
}

// A definition may take its members from anchored maps: what it writes itself wins, then the
// maps of the merge list in order.
TEST(CommunityTypes, MergedDefinitionKeepsItsOwnKeys)
{
    QTemporaryDir dir;
    // The two maps both have a part number, and *base stands first in the list, so its 2 wins over
    // the 1 of *maker. The maker's name is only in *maker and the height only in *base, while the
    // model is the definition's own.
    const TTypeDefinition d =
        ReadText(dir, "x-maker: &maker\n  manufacturer: Acme\n  part_number: '1'\n"
                      "x-base: &base\n  model: Base\n  u_height: 3\n  part_number: '2'\n"
                      "<<: [*base, *maker]\nmodel: Own\n");
    ASSERT_EQ(d.State, dsUsable) << d.Reason.toStdString();
    EXPECT_EQ(d.TypeName(), u"Own"_s);
    EXPECT_EQ(d.TypeManufacturer(), u"Acme 2"_s);
    EXPECT_EQ(d.HeightHE, 3);
    // A quoted "<<" is an ordinary key, not a merge.
    const TTypeDefinition quoted =
        ReadText(dir, "x: &m {manufacturer: Acme}\n'<<': *m\nmodel: M\nu_height: 1\n");
    // The manufacturer stands only in the map behind the quoted key, so it must be reported as
    // missing.
    EXPECT_EQ(quoted.Reason, u"„x.yaml“: Der Hersteller (manufacturer) fehlt."_s);
}

TEST(CommunityTypes, NamesAreSingleLineTexts)
{
    QTemporaryDir dir;
    // The folded block turns its line break into a blank and keeps the three blanks before 24, and
    // a line break follows at the end. Runs of white space must shrink to one blank and the ends
    // be trimmed. The part number is written as a number and still has to arrive as text.
    const TTypeDefinition d = ReadText(
        dir, "manufacturer: '  Acme  '\nmodel: >\n  Rack\n  Switch   24\npart_number: 4711\n"
             "u_height: 1\n");
    ASSERT_EQ(d.State, dsUsable) << d.Reason.toStdString();
    EXPECT_EQ(d.TypeName(), u"Rack Switch 24"_s);
    EXPECT_EQ(d.TypeManufacturer(), u"Acme 4711"_s);
    // The file is read as UTF-8, so umlauts must come through whole, also where they are the
    // entire name.
    const TTypeDefinition umlaut = ReadText(dir, "manufacturer: Dätwyler\nmodel: Ü\nu_height: 1\n");
    EXPECT_EQ(umlaut.TypeManufacturer(), u"Dätwyler"_s);
    EXPECT_EQ(umlaut.TypeName(), u"Ü"_s);
}

// Pictures: beside the device-types folder of a clone, or in a folder the caller names.
TEST(CommunityTypes, PicturesBesideTheLibrary)
{
    QTemporaryDir dir;
    const QString root = dir.filePath(u"clone"_s);
    const QByteArray text = "manufacturer: Maker Inc\nmodel: M1\nslug: maker-m1\nu_height: 1\n"
                            "front_image: true\n";
    // The manufacturer's folder name, not its text, names the picture folder.
    const QString yaml = root + u"/device-types/Maker Folder/sub/M1.yaml"_s;
    QDir().mkpath(QFileInfo(yaml).absolutePath());
    WriteAll(yaml, text);
    // The picture is named after the slug, followed by ".front." and the ending, not after the
    // model or the file M1.yaml.
    const QString jpg = root + u"/elevation-images/Maker Folder/maker-m1.front.jpg"_s;
    QDir().mkpath(QFileInfo(jpg).absolutePath());
    // Reading a definition only looks whether the picture is there. The content is no image, and
    // the path is still returned.
    WriteAll(jpg, "not decoded here");

    TTypeDefinition d = ReadTypeDefinition(yaml);
    EXPECT_EQ(Canonical(d.ImagePath), Canonical(jpg));
    EXPECT_FALSE(d.ImageMissing);

    // The same definition elsewhere, with the pictures named explicitly: the folder itself or
    // the folder that holds elevation-images.
    const QString loose = dir.filePath(u"lose/M1.yaml"_s);
    QDir().mkpath(QFileInfo(loose).absolutePath());
    WriteAll(loose, "manufacturer: Maker Folder\nmodel: M1\nslug: maker-m1\nu_height: 1\n"
                    "front_image: true\n");
    // Without a named folder there is nowhere to look, so the picture that was asked for is
    // reported as missing.
    d = ReadTypeDefinition(loose);
    EXPECT_TRUE(d.ImagePath.isEmpty());
    EXPECT_TRUE(d.ImageMissing);
    for (const QString& images : {root, root + u"/elevation-images"_s}) {
        d = ReadTypeDefinition(loose, images);
        EXPECT_EQ(Canonical(d.ImagePath), Canonical(jpg)) << images.toStdString();
    }

    // No front_image: no picture, even when a file would be there.
    QByteArray quiet = text;
    quiet.replace("front_image: true", "front_image: false");
    WriteAll(yaml, quiet);
    d = ReadTypeDefinition(yaml);
    EXPECT_TRUE(d.ImagePath.isEmpty());
    // Not missing, because the definition did not ask for a picture.
    EXPECT_FALSE(d.ImageMissing);

    // A maker or slug that leads out of the picture folder finds nothing, though the file the
    // path would reach is there.
    const struct {
        QByteArray maker, slug;
        QString target;
    } escapes[] = {
        {"..", "outside", root + u"/outside.front.png"_s},
        {"Maker Folder", "../outside", root + u"/elevation-images/outside.front.png"_s},
    };
    for (const auto& e : escapes) {
        // The target has to exist. Otherwise the lookup would come back empty simply because
        // nothing is there, and the test would not show that the path was refused.
        WriteAll(e.target, "x");
        WriteAll(loose, "manufacturer: " + e.maker + "\nmodel: M2\nslug: " + e.slug +
                            "\nu_height: 1\nfront_image: true\n");
        d = ReadTypeDefinition(loose, root);
        EXPECT_TRUE(d.ImagePath.isEmpty()) << d.ImagePath.toStdString();
        // A refused path is treated like a picture that is not there: the definition stays
        // readable and only carries the flag.
        EXPECT_TRUE(d.ImageMissing);
    }
}

TEST(CommunityTypes, ScanFindsDefinitionsOnce)
{
    const QStringList files = FindDefinitionFiles({kLibrary});
    QStringList rel;
    // Paths relative to the library keep the expected list free of the place where the test data
    // lies.
    for (const QString& f : files)
        rel << QDir(kLibrary + u"/device-types"_s).relativeFilePath(f);
    // The comparison includes the order: by folder and then by name, ignoring case, so "cable"
    // stands between "Blanking" and "LSH". A changed sort order fails here even when the same
    // files are found.
    EXPECT_EQ(rel, (QStringList{u"Example/LC-Fibre-Enclosure-144.yaml"_s, u"FS/IES3110-8TF-R.yml"_s,
                                u"Generic/Blanking-Panel-1U.yaml"_s,
                                u"Generic/cable-management-panel-1u.yaml"_s,
                                u"Generic/LSH-APC-24-port-fiber-patch-panel-full-depth.yaml"_s,
                                u"Generic/shelf-2he.yaml"_s, u"Generic/wall-box-1-utp-plug.yaml"_s,
                                u"HPE/Aruba-2930F-48G-4SFPP.yaml"_s, u"HPE/Aruba-6410.yaml"_s,
                                u"Panduit/CP24BLY.yaml"_s, u"Ubiquiti/ER-12.yaml"_s}));

    // A file also reached through its folder, and a path that is not there.
    const QString missing = kLibrary + u"/fehlt.yaml"_s;
    // The Panduit file is named directly and is found again through its folder, yet may appear
    // only once. The missing path is not dropped: it keeps an entry of its own, so the user learns
    // about it.
    const std::vector<TTypeDefinition> defs = ScanTypeDefinitions(
        {Definition(u"Panduit/CP24BLY.yaml"_s), kLibrary + u"/device-types/Panduit"_s, missing});
    ASSERT_EQ(defs.size(), 2u);
    EXPECT_EQ(defs[0].State, dsUsable);
    EXPECT_EQ(defs[1].FilePath, missing);
    EXPECT_EQ(defs[1].Reason, u"„fehlt.yaml“ wurde nicht gefunden."_s);
}

// In a clone only device-types is read: module definitions and hidden settings are YAML too.
TEST(CommunityTypes, ScanOfACloneReadsDeviceTypesOnly)
{
    QTemporaryDir dir;
    // Only the first file qualifies. The second lies in a hidden folder, the third has the wrong
    // ending, and the last two are outside device-types. All have the same valid content, so the
    // place and the name alone decide.
    for (const char* rel :
         {"device-types/A/one.yaml", "device-types/A/.hidden/two.yaml", "device-types/A/notes.txt",
          "module-types/A/module.yaml", ".github/workflow.yml"}) {
        const QString path = dir.filePath(QString::fromUtf8(rel));
        QDir().mkpath(QFileInfo(path).absolutePath());
        WriteAll(path, Minimal(""));
    }
    const QStringList files = FindDefinitionFiles({dir.path()});
    // Asserted with the list of files as the message, because files[0] is read next.
    ASSERT_EQ(files.size(), 1) << files.join(u' ').toStdString();
    EXPECT_TRUE(files[0].endsWith(u"device-types/A/one.yaml"_s));
}

// The window scans on a worker thread and may stop early.
TEST(CommunityTypes, ScanReportsProgressAndStops)
{
    std::vector<std::pair<int, int>> calls;
    TDefinitionScanOptions options;
    // The callback gets the number done and the total, and false stops the scan. It answers true,
    // true and false here, and the third definition is still in the result, since it was read
    // before the call.
    options.Progress = [&](int done, int total) {
        calls.emplace_back(done, total);
        return done < 3;
    };
    const std::vector<TTypeDefinition> defs = ScanTypeDefinitions({kLibrary}, options);
    EXPECT_EQ(defs.size(), 3u);
    // The total of 11 is known from the first call on, so the files are collected before the first
    // one is read.
    EXPECT_EQ(calls, (std::vector<std::pair<int, int>>{{1, 11}, {2, 11}, {3, 11}}));
}

// The type editor reads a library on a worker thread while the window thread may read too:
// scans running side by side give what one scan alone gives.
TEST(CommunityTypes, ScansOnSeveralThreadsAgree)
{
    // Turns each definition into one line of text with the fields that matter, so that whole scans
    // can be compared with == and a difference shows up readably in the output.
    const auto summary = [](const std::vector<TTypeDefinition>& defs) {
        QStringList out;
        for (const TTypeDefinition& d : defs)
            out << u"%1|%2|%3|%4|%5|%6|%7|%8|%9"_s.arg(d.FilePath)
                       .arg(static_cast<int>(d.State))
                       .arg(d.Reason, d.Manufacturer, d.Model)
                       .arg(static_cast<int>(d.Kind))
                       .arg(d.PortCount)
                       .arg(d.HeightHE)
                       .arg(d.ImagePath);
        return out;
    };
    const QStringList paths = {kLibrary, kBroken};
    const QStringList expected = summary(ScanTypeDefinitions(paths));
    // The library has 11 definitions and the folder of broken ones 7. The number makes sure that
    // the threads are compared with a full result and not with an empty one.
    ASSERT_EQ(expected.size(), 18);
    // Sized before the threads start: each writes to an element of its own, and the references
    // stay valid because the vector does not grow.
    std::vector<QStringList> results(4);
    std::vector<std::thread> threads;
    for (QStringList& result : results)
        threads.emplace_back([&] {
            // Several rounds keep the threads at work long enough to overlap. Each round replaces
            // the result of the one before, so the last is compared.
            for (int round = 0; round < 5; ++round)
                result = summary(ScanTypeDefinitions(paths));
        });
    // The results may be read only after each thread has ended; reading them earlier would be a
    // data race.
    for (std::thread& t : threads)
        t.join();
    for (const QStringList& result : results)
        EXPECT_EQ(result, expected);
}

TEST(CommunityTypes, SameTypeByMakerAndNameIgnoringCaseOfAToZ)
{
    std::vector<TDeviceTypePtr> types;
    // The vector owns the types. FindSameType returns plain pointers into it, which is why the
    // checks compare with get().
    auto add = [&](const QString& name, const QString& maker) {
        types.push_back(std::make_unique<TDeviceType>());
        types.back()->Name = name;
        types.back()->Manufacturer = maker;
    };
    add(u"mini-com shielded patch panel (24 port, 1ru)"_s, u"PANDUIT cp24bly"_s);
    add(u"Ü-Panel"_s, u"Dätwyler"_s);
    const TTypeDefinition panduit = ReadTypeDefinition(Definition(u"Panduit/CP24BLY.yaml"_s));
    // Name and maker differ from the definition in upper and lower case only. The stored maker
    // includes the part number, as the text a definition gives does.
    EXPECT_EQ(FindSameType(types, panduit), types[0].get());

    TTypeDefinition d;
    d.Model = u"ü-panel"_s;
    d.Manufacturer = u"Dätwyler"_s;
    EXPECT_EQ(FindSameType(types, d), nullptr) << "only A–Z ignore their case";
    // Here the Ü agrees and only the letters after it differ in case, so the type is found; with
    // the small ü above it was not.
    d.Model = u"Ü-PANEL"_s;
    EXPECT_EQ(FindSameType(types, d), types[1].get());
    // The maker text is now "Dätwyler 418020", which no longer equals the stored "Dätwyler", so
    // the same name alone is not enough.
    d.PartNumber = u"418020"_s;
    EXPECT_EQ(FindSameType(types, d), nullptr) << "the part number belongs to the maker text";
}

// Every definition of the corpus gives a type or a reason.
TEST(CommunityTypesCorpus, EveryDefinitionGivesATypeOrAReason)
{
    const QString corpus = CorporaPath(u"netbox-devicetypes");
    const QString images = CorporaPath(u"netbox-elevation-images");
    // The corpus is optional test data, so its absence skips the test and does not fail it.
    if (!QFileInfo(corpus).isDir())
        GTEST_SKIP() << "corpus not present: " << corpus.toStdString();
    // The pictures of the corpus lie in a folder of their own, so it has to be named for the scan
    // to find them.
    const std::vector<TTypeDefinition> defs = ScanTypeDefinitions({corpus}, {images, {}});
    // A fixed number, so that a file the scan passes over in silence is noticed. It has to be
    // adjusted when the corpus changes.
    ASSERT_EQ(defs.size(), 445u);
    int usable = 0;
    int pictures = 0;
    for (const TTypeDefinition& d : defs) {
        SCOPED_TRACE(d.FilePath.toStdString());
        // Maker and model must be there for skipped definitions as well, since the user sees them
        // listed with their reason.
        EXPECT_FALSE(d.Manufacturer.isEmpty());
        EXPECT_FALSE(d.Model.isEmpty());
        switch (d.State) {
        case dsUsable: {
            ++usable;
            EXPECT_GE(d.HeightHE, 1);
            EXPECT_LE(d.HeightHE, 10);
            EXPECT_LE(d.PortCount, kMaxPorts);
            // A kind without ports must have a count of 0. The reverse does not hold: an empty
            // fibre enclosure is of a kind with ports and still has none.
            EXPECT_TRUE(KindHasPorts(d.Kind) || d.PortCount == 0);
            if (!d.ImagePath.isEmpty()) {
                ++pictures;
                const QFileInfo picture(d.ImagePath);
                // The picture must belong to this definition: its name begins with the slug, and
                // its folder is named like the one the definition lies in.
                EXPECT_TRUE(picture.fileName().startsWith(d.Slug + u".front."_s));
                EXPECT_EQ(picture.dir().dirName(), QFileInfo(d.FilePath).dir().dirName());
            }
            break;
        }
        case dsSkipped:
            EXPECT_FALSE(d.Reason.isEmpty());
            // Height is the only ground for skipping: none at all, or more than a type may have.
            EXPECT_TRUE(d.Reason.contains(u"u_height 0"_s) || d.Reason.contains(u"HE hoch"_s))
                << d.Reason.toStdString();
            break;
        // The corpus holds only well-formed definitions, so an unreadable one points at the
        // reader.
        case dsUnreadable: ADD_FAILURE() << d.Reason.toStdString(); break;
        }
    }
    // The checks on types and pictures above sit inside conditions. These two lines make sure that
    // they ran at least once.
    EXPECT_GT(usable, 0);
    EXPECT_GT(pictures, 0);
    // Pictures of both formats the library uses are found.
    for (const QString& slug : {u"panduit-cp24bly"_s, u"cisco-c9200-24t"_s}) {
        const auto it = std::find_if(defs.begin(), defs.end(),
                                     [&](const TTypeDefinition& d) { return d.Slug == slug; });
        // Asserted, because the iterator is dereferenced next and must not be the end.
        ASSERT_NE(it, defs.end()) << slug.toStdString();
        EXPECT_FALSE(it->ImagePath.isEmpty()) << slug.toStdString();
    }
}
