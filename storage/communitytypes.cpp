// SPDX-License-Identifier: GPL-3.0-or-later
#include "storage/communitytypes.h"

#include "model/node.h"
#include "storage/safefile.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <yaml-cpp/yaml.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <set>
#include <string>

using namespace Qt::StringLiterals;

namespace {

// The library's largest definitions are a few hundred kilobytes; far more is no definition.
constexpr qint64 kMaxDefinitionBytes = 4LL << 20;
constexpr int kMaxHeightHE = 10;
// No rack is much taller than 50 HE; a larger height is not printed digit by digit (1e308).
constexpr int kMaxShownHeightHE = 100;
// Merge keys: how deep merged maps may merge further, and how many members all merges of one
// file may visit. Real definitions stay far below; aliases can nest merges exponentially.
constexpr size_t kMaxMergeDepth = 32;
constexpr int kMaxMergeVisits = 100000;

QString Quoted(const QString& path)
{
    return u"„%1“"_s.arg(QFileInfo(path).fileName());
}

void Fail(TTypeDefinition& d, const QString& reason)
{
    d.State = dsUnreadable;
    d.Reason = reason;
}

// A merge key that cannot be followed; the text follows the file's name.
struct TMergeError {
    QString Text;
};

// A plain << or one tagged !!merge; a quoted "<<" is an ordinary key.
bool IsMergeKey(const YAML::Node& key)
{
    return key.IsScalar() && key.Scalar() == "<<" &&
           (key.Tag() == "?" || key.Tag() == "tag:yaml.org,2002:merge");
}

// The members of a mapping under scalar keys, the only ones looked up; the first of a key wins.
struct TMembers {
    std::vector<std::pair<std::string, YAML::Node>> Items;

    // The value of Key; a null node when there is none.
    YAML::Node operator[](const std::string& key) const
    {
        for (const auto& [k, value] : Items)
            if (k == key)
                return value;
        return YAML::Node();
    }
};

// yaml-cpp 0.7 (Debian 12) keeps merge keys (<<: *a, <<: [*a, *b]) as ordinary members. An
// anchor may be aliased inside itself, and aliases can merge the same maps over and over, so
// loops, depth and work are bounded. The members are gathered apart from yaml-cpp: adding to
// its nodes joins their node stores, which grows with every map built.
class TMergeExpander {
public:
    // Map's members with those its merge keys bring in: members written in Map win over merged
    // ones, and an earlier map of a merge list over a later one. Throws TMergeError.
    TMembers Expand(const YAML::Node& map);

private:
    void Visit();

    std::vector<YAML::Node> FOpen; // maps being expanded: merging one of them again is a loop
    int FVisits = 0;               // members and merge list items seen while merging
};

void TMergeExpander::Visit()
{
    if (++FVisits > kMaxMergeVisits)
        throw TMergeError{u"Die Verweise „<<“ ergeben zu viele Einträge."_s};
}

TMembers TMergeExpander::Expand(const YAML::Node& map)
{
    std::vector<YAML::Node> sources;
    for (const auto& member : map) {
        if (!IsMergeKey(member.first))
            continue;
        const YAML::Node& value = member.second;
        if (value.IsMap()) {
            sources.push_back(value);
            continue;
        }
        if (!value.IsSequence())
            throw TMergeError{u"Ein Verweis „<<“ führt nicht zu einer Zuordnung."_s};
        for (const YAML::Node& item : value) {
            Visit();
            if (!item.IsMap())
                throw TMergeError{u"Ein Verweis „<<“ führt nicht zu einer Zuordnung."_s};
            sources.push_back(item);
        }
    }
    const bool merging = !sources.empty();
    if (merging) {
        if (std::any_of(FOpen.begin(), FOpen.end(), [&](const YAML::Node& n) { return n.is(map); }))
            throw TMergeError{u"Die Verweise „<<“ bilden eine Schleife."_s};
        if (FOpen.size() >= kMaxMergeDepth)
            throw TMergeError{u"Die Verweise „<<“ sind zu tief verschachtelt."_s};
        FOpen.push_back(map);
    }
    TMembers out;
    std::set<std::string> keys;
    const auto add = [&](const std::string& key, const YAML::Node& value) {
        if (merging)
            Visit();
        if (keys.insert(key).second)
            out.Items.emplace_back(key, value);
    };
    for (const auto& member : map)
        if (member.first.IsScalar() && !IsMergeKey(member.first))
            add(member.first.Scalar(), member.second);
    for (const YAML::Node& source : sources) {
        Visit();
        for (const auto& [key, value] : Expand(source).Items)
            add(key, value);
    }
    if (merging)
        FOpen.pop_back();
    return out;
}

// The text of a scalar member of a mapping; empty when absent, null (~) or not a scalar.
QString ScalarText(const TMembers& map, const char* key)
{
    const YAML::Node n = map[std::string(key)];
    if (!n || !n.IsScalar())
        return QString();
    return QString::fromStdString(n.Scalar());
}

// Names are single-line texts; a folded YAML scalar may bring line breaks.
QString NameText(const TMembers& map, const char* key)
{
    return ScalarText(map, key).simplified();
}

bool BoolMember(const TMembers& map, const char* key)
{
    const YAML::Node n = map[std::string(key)];
    bool value = false;
    return n && n.IsScalar() && YAML::convert<bool>::decode(n, value) && value;
}

// The mapping items of a list member, their merge keys followed. False when the member is
// there but is no list.
bool ListItems(const TMembers& map, const char* key, TMergeExpander& merges,
               std::vector<TMembers>& items)
{
    const YAML::Node n = map[std::string(key)];
    if (!n || n.IsNull())
        return true;
    if (!n.IsSequence())
        return false;
    for (const YAML::Node& item : n)
        if (item.IsMap())
            items.push_back(merges.Expand(item));
    return true;
}

// The connector family of a port type: the part before the first '-' ("lc-apc" → "lc").
QString ConnectorFamily(const TMembers& port)
{
    const QString type = LowerAZ(ScalarText(port, "type").trimmed());
    return type.section(u'-', 0, 0);
}

bool IsCopperConnector(const QString& family)
{
    // Modular jacks (8p8c is RJ45), their shielded relatives and punch-down blocks.
    static const QSet<QString> kCopper = {u"8p8c"_s, u"8p6c"_s, u"8p4c"_s, u"8p2c"_s,
                                          u"6p6c"_s, u"6p4c"_s, u"6p2c"_s, u"4p4c"_s,
                                          u"4p2c"_s, u"gg45"_s, u"tera"_s, u"110"_s};
    return kCopper.contains(family);
}

bool IsFibreConnector(const QString& family)
{
    static const QSet<QString> kFibre = {u"lc"_s,  u"lsh"_s, u"lx5"_s,   u"sc"_s,    u"st"_s,
                                         u"fc"_s,  u"mpo"_s, u"mtrj"_s,  u"cs"_s,    u"sn"_s,
                                         u"sma"_s, u"urm"_s, u"e2000"_s, u"splice"_s};
    return kFibre.contains(family);
}

// A port to cable: no virtual or aggregated interface, no radio, not for management only.
bool IsDataInterface(const TMembers& item)
{
    if (BoolMember(item, "mgmt_only"))
        return false;
    const QString type = LowerAZ(ScalarText(item, "type").trimmed());
    static const QSet<QString> kNoPort = {u"virtual"_s,        u"bridge"_s, u"lag"_s,
                                          u"other-wireless"_s, u"lte"_s,    u"gsm"_s,
                                          u"cdma"_s,           u"4g"_s,     u"5g"_s};
    if (kNoPort.contains(type) || type.startsWith(u"ieee802.11"_s) ||
        type.startsWith(u"ieee802.15"_s))
        return false;
    // Stacking ports join switches into one; no cable of the building ends there.
    static const QStringList kStacking = {u"cisco-stackwise"_s, u"cisco-flexstack"_s,
                                          u"juniper-vcp"_s, u"extreme-summitstack"_s};
    return std::none_of(kStacking.begin(), kStacking.end(),
                        [&](const QString& s) { return type.startsWith(s); });
}

// The words of a name in lower case, each run of characters other than letters and digits one
// blank, with a blank before and after: "24-Port" and "CABLE_MGR" read as " 24 port ",
// " cable mgr ", and " word " finds a whole word.
QString Words(const QString& text)
{
    QString out = u" "_s;
    for (const QChar c : text.toLower()) {
        if (c.isLetterOrNumber())
            out += c;
        else if (!out.endsWith(u' '))
            out += u' ';
    }
    if (!out.endsWith(u' '))
        out += u' ';
    return out;
}

bool HasAnyWord(const QString& words, const QStringList& list)
{
    return std::any_of(list.begin(), list.end(),
                       [&](const QString& w) { return words.contains(u' ' + w + u' '); });
}

bool SaysFibre(const QString& words)
{
    // Besides the plain words: the LGX cassette format and the fibre enclosure families of FS
    // (FHD, FHX, FHU), which the library names by part number only.
    static const QStringList kFibre = {u"fiber"_s, u"fibre"_s,     u"fibers"_s, u"fibres"_s,
                                       u"lwl"_s,   u"glasfaser"_s, u"lgx"_s,    u"splice"_s,
                                       u"fhd"_s,   u"fhx"_s,       u"fhu"_s};
    return HasAnyWord(words, kFibre);
}

// The port count a patch panel's name gives ("24-Port Blank Keystone Patch Panel", slug
// "…-48-port-patch-panel", "Patchpanel 24-fach"); 0 when the name says no patch panel with ports.
int PatchPanelPortsInName(const QString& words)
{
    if (!words.contains(u" patch panel "_s) &&
        !HasAnyWord(words, {u"patchpanel"_s, u"patchfeld"_s, u"keystone"_s}))
        return 0;
    static const QStringList kPort = {u"port"_s, u"ports"_s, u"fach"_s};
    const QStringList tokens = words.split(u' ', Qt::SkipEmptyParts);
    for (qsizetype i = 0; i < tokens.size(); ++i) {
        const QString& t = tokens[i];
        qsizetype digits = 0;
        while (digits < t.size() && t[digits] >= u'0' && t[digits] <= u'9')
            ++digits;
        // Four digits at most: a longer number is no port count.
        if (digits == 0 || digits > 4)
            continue;
        const QString rest = t.mid(digits);
        const bool port = rest.isEmpty() ? i + 1 < tokens.size() && kPort.contains(tokens[i + 1])
                                         : kPort.contains(rest);
        const int n = t.left(digits).toInt();
        if (port && n > 0)
            return n;
    }
    return 0;
}

// The mapping items of the lists that decide the kind.
struct TPorts {
    std::vector<TMembers> Front, Interfaces, ModuleBays, Power;
};

// A definition without patch panel ports and data interfaces: mostly the words of its model and
// slug decide. Sets Kind (and a remark) and returns the port count.
int ClassifyByWords(const TPorts& ports, const QString& description, TTypeDefinition& d)
{
    const QString words = Words(d.Model + u' ' + d.Slug);
    // "24-Port Blank Keystone Patch Panel": a panel whose jacks are snapped in, not a blank plate.
    if (const int n = PatchPanelPortsInName(words); n > 0) {
        d.Kind = SaysFibre(words) ? pkFiber : pkCopper;
        return n;
    }
    // A fibre enclosure is an empty, passive housing for cassettes: module bays, no front ports,
    // no power, and a fibre word or "enclosure" in its model, slug or description (the
    // description names the cassettes: "accepts LGX/1000 style splice cassettes").
    const QString told = words + Words(description);
    if (!ports.ModuleBays.empty() && ports.Front.empty() && ports.Power.empty() &&
        (SaysFibre(told) || told.contains(u" enclosure "_s))) {
        d.Kind = pkFiber;
        d.Reason = u"Ports kommen mit den Modulen."_s;
        return 0;
    }
    if (words.contains(u"blank"_s) || words.contains(u"blind"_s)) {
        d.Kind = pkBlank;
        return 0;
    }
    static const QStringList kCableManagement = {
        u" cable manag"_s,  u" cablemanag"_s,    u" cable mgr "_s,   u" cable mgmt "_s,
        u" kabelführung"_s, u" kabelfuehrung"_s, u" kabelfuhrung"_s, u" kabelmanagement"_s};
    d.Kind = std::any_of(kCableManagement.begin(), kCableManagement.end(),
                         [&](const QString& w) { return words.contains(w); })
                 ? pkCableMgmt
                 : pkOther;
    return 0;
}

// Sets Kind and PortCount; the front ports of a patch panel come before the interfaces.
void Classify(const TPorts& ports, const QString& description, TTypeDefinition& d)
{
    const std::vector<TMembers>& front = ports.Front;
    const std::vector<TMembers>& interfaces = ports.Interfaces;
    int copper = 0;
    int fibre = 0;
    for (const TMembers& p : front) {
        const QString family = ConnectorFamily(p);
        copper += IsCopperConnector(family) ? 1 : 0;
        fibre += IsFibreConnector(family) ? 1 : 0;
    }
    int count = 0;
    if (copper + fibre > 0) {
        d.Kind = copper >= fibre ? pkCopper : pkFiber;
        count = static_cast<int>(front.size());
    } else {
        count =
            static_cast<int>(std::count_if(interfaces.begin(), interfaces.end(), IsDataInterface));
        if (count > 0)
            d.Kind = pkSwitch;
        else
            count = ClassifyByWords(ports, description, d);
    }
    if (count > kMaxPorts) {
        d.Reason = u"%1 Ports, auf %2 begrenzt."_s.arg(count).arg(kMaxPorts);
        count = kMaxPorts;
    }
    d.PortCount = KindHasPorts(d.Kind) ? count : 0;
}

// A plain folder name: no way out of the pictures folder.
bool IsPlainName(const QString& s)
{
    return !s.isEmpty() && s != u"."_s && s != u".."_s && !s.contains(u'/') && !s.contains(u'\\');
}

// The slug names the picture file; the library allows a-z, 0-9, '-' and '_' only.
bool IsValidSlug(const QString& s)
{
    return !s.isEmpty() && std::all_of(s.begin(), s.end(), [](QChar c) {
        return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') ||
               c == u'-' || c == u'_';
    });
}

struct TLibraryPlace {
    QString Root;               // the folder holding device-types; empty: not inside a library
    QString ManufacturerFolder; // the folder below device-types the file lies in
};

TLibraryPlace PlaceOf(const QString& file)
{
    QDir dir = QFileInfo(file).absoluteDir();
    QString below;
    for (int depth = 0; depth < 64; ++depth) {
        if (dir.dirName() == u"device-types"_s) {
            QDir root = dir;
            if (!root.cdUp())
                break;
            return {root.absolutePath(), below};
        }
        below = dir.dirName();
        if (dir.isRoot() || !dir.cdUp())
            break;
    }
    return {};
}

QString FindPicture(const TTypeDefinition& d, const QString& file, const QString& imagesDir)
{
    if (!IsValidSlug(d.Slug))
        return QString();
    const TLibraryPlace place = PlaceOf(file);
    QString folder;
    if (!imagesDir.isEmpty()) {
        const QString nested = QDir(imagesDir).filePath(u"elevation-images"_s);
        folder = QFileInfo(nested).isDir() ? nested : imagesDir;
    } else if (!place.Root.isEmpty()) {
        folder = QDir(place.Root).filePath(u"elevation-images"_s);
    } else {
        return QString();
    }
    const QString maker =
        IsPlainName(place.ManufacturerFolder) ? place.ManufacturerFolder : d.Manufacturer;
    if (!IsPlainName(maker))
        return QString();
    const QDir dir(QDir(folder).filePath(maker));
    for (const QString& ext : {u"png"_s, u"jpg"_s, u"jpeg"_s}) {
        const QString path = dir.filePath(d.Slug + u".front."_s + ext);
        if (QFileInfo(path).isFile())
            return path;
    }
    return QString();
}

// Fills D from the parsed document; YAML exceptions and TMergeError reach the caller.
void Interpret(const YAML::Node& document, const QString& file, const QString& imagesDir,
               TTypeDefinition& d)
{
    const QString name = Quoted(file);
    if (!document.IsMap())
        return Fail(
            d, u"%1 enthält keine Gerätedefinition (manufacturer, model, u_height …)."_s.arg(name));
    TMergeExpander merges;
    const TMembers root = merges.Expand(document);
    d.Manufacturer = NameText(root, "manufacturer");
    d.Model = NameText(root, "model");
    d.PartNumber = NameText(root, "part_number");
    d.Slug = ScalarText(root, "slug").trimmed();
    if (d.Manufacturer.isEmpty() && d.Model.isEmpty())
        return Fail(d, u"%1 enthält keine Gerätedefinition: Hersteller (manufacturer) und Modell "
                       u"(model) fehlen."_s.arg(name));
    if (d.Manufacturer.isEmpty())
        return Fail(d, u"%1: Der Hersteller (manufacturer) fehlt."_s.arg(name));
    if (d.Model.isEmpty())
        return Fail(d, u"%1: Das Modell (model) fehlt."_s.arg(name));

    bool ok = false;
    const double units = ScalarText(root, "u_height").trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(units) || units < 0)
        return Fail(d, u"%1: Die Höhe (u_height) fehlt oder ist keine Zahl ab 0."_s.arg(name));

    TPorts ports;
    for (const auto& [key, items] :
         {std::pair{"front-ports", &ports.Front}, std::pair{"interfaces", &ports.Interfaces},
          std::pair{"module-bays", &ports.ModuleBays}, std::pair{"power-ports", &ports.Power}})
        if (!ListItems(root, key, merges, *items))
            return Fail(d, u"%1: „%2“ ist keine Liste."_s.arg(name, QString::fromUtf8(key)));
    d.State = dsUsable;
    Classify(ports, NameText(root, "description"), d);

    if (units == 0) {
        d.State = dsSkipped;
        d.Reason = u"Gerät ohne Höheneinheit (u_height 0), wird nicht in ein Rack eingebaut."_s;
        return;
    }
    const double he = std::ceil(units);
    if (he > kMaxHeightHE) {
        d.State = dsSkipped;
        const QString tall = he <= kMaxShownHeightHE
                                 ? u"%1 HE hoch"_s.arg(QString::number(he, 'f', 0))
                                 : u"Über %1 HE hoch"_s.arg(kMaxShownHeightHE);
        d.Reason = u"%1; Gerätetypen haben höchstens %2 HE."_s.arg(tall).arg(kMaxHeightHE);
        return;
    }
    d.HeightHE = static_cast<int>(he);

    if (BoolMember(root, "front_image")) {
        d.ImagePath = FindPicture(d, file, imagesDir);
        d.ImageMissing = d.ImagePath.isEmpty();
    }
}

int CompareByPath(const QString& a, const QString& b)
{
    const int c = CompareTextAZ(a, b);
    return c != 0 ? c : a.compare(b);
}

} // namespace

QString TTypeDefinition::TypeManufacturer() const
{
    return PartNumber.isEmpty() ? Manufacturer : Manufacturer + u' ' + PartNumber;
}

QStringList FindDefinitionFiles(const QStringList& paths)
{
    QStringList out;
    QSet<QString> seen;
    const auto add = [&](const QString& file) {
        const QFileInfo info(file);
        const QString key =
            info.canonicalFilePath().isEmpty() ? info.absoluteFilePath() : info.canonicalFilePath();
        if (!seen.contains(key)) {
            seen.insert(key);
            out << file;
        }
    };
    for (const QString& path : paths) {
        if (!QFileInfo(path).isDir()) {
            add(path);
            continue;
        }
        // In a clone, only device-types holds device definitions (module-types and the
        // repository's own settings are YAML too).
        QString folder = path;
        const QString inner = QDir(path).filePath(u"device-types"_s);
        if (QFileInfo(inner).isDir())
            folder = inner;
        QStringList files;
        QDirIterator it(folder, {u"*.yaml"_s, u"*.yml"_s}, QDir::Files,
                        QDirIterator::Subdirectories);
        while (it.hasNext())
            files << it.next();
        std::sort(files.begin(), files.end(),
                  [](const QString& a, const QString& b) { return CompareByPath(a, b) < 0; });
        for (const QString& f : files)
            add(f);
    }
    return out;
}

std::vector<TTypeDefinition> ScanTypeDefinitions(const QStringList& paths,
                                                 const TDefinitionScanOptions& options)
{
    const QStringList files = FindDefinitionFiles(paths);
    std::vector<TTypeDefinition> out;
    out.reserve(static_cast<size_t>(files.size()));
    const int total = static_cast<int>(files.size());
    for (int i = 0; i < total; ++i) {
        out.push_back(ReadTypeDefinition(files[i], options.ImagesDir));
        if (options.Progress && !options.Progress(i + 1, total))
            break;
    }
    return out;
}

TTypeDefinition ReadTypeDefinition(const QString& file, const QString& imagesDir)
{
    TTypeDefinition d;
    d.FilePath = file;
    const QString name = Quoted(file);
    const QFileInfo info(file);
    if (!info.exists()) {
        Fail(d, u"%1 wurde nicht gefunden."_s.arg(name));
        return d;
    }
    if (!info.isFile()) {
        Fail(d, u"%1 ist keine Datei."_s.arg(name));
        return d;
    }
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly)) {
        Fail(d, u"%1 konnte nicht gelesen werden: %2"_s.arg(name, FileErrorReason(errno)));
        return d;
    }
    const QByteArray text = f.read(kMaxDefinitionBytes + 1);
    if (f.error() != QFileDevice::NoError) {
        Fail(d, u"%1 konnte nicht gelesen werden: %2"_s.arg(name, FileErrorReason(errno)));
        return d;
    }
    if (text.size() > kMaxDefinitionBytes) {
        Fail(d, u"%1 ist zu groß für eine Gerätedefinition (über 4 MB)."_s.arg(name));
        return d;
    }

    YAML::Node root;
    try {
        root = YAML::Load(std::string(text.constData(), static_cast<size_t>(text.size())));
    } catch (const YAML::ParserException& e) {
        if (e.mark.is_null())
            Fail(d, u"%1 ist keine gültige YAML-Datei."_s.arg(name));
        else
            Fail(d, u"%1 ist keine gültige YAML-Datei (Zeile %2, Spalte %3)."_s.arg(name)
                        .arg(e.mark.line + 1)
                        .arg(e.mark.column + 1));
        return d;
    } catch (const YAML::Exception&) {
        Fail(d, u"%1 ist keine gültige YAML-Datei."_s.arg(name));
        return d;
    }
    try {
        Interpret(root, file, imagesDir, d);
    } catch (const YAML::Exception&) {
        d = TTypeDefinition();
        d.FilePath = file;
        Fail(d, u"%1 enthält keine gültige Gerätedefinition."_s.arg(name));
    } catch (const TMergeError& e) {
        d = TTypeDefinition();
        d.FilePath = file;
        Fail(d, u"%1: %2"_s.arg(name, e.Text));
    }
    return d;
}

TDeviceTypePtr DeviceTypeFromDefinition(const TTypeDefinition& d)
{
    if (!d.IsUsable())
        return nullptr;
    auto t = std::make_unique<TDeviceType>();
    t->Name = d.TypeName();
    t->Manufacturer = d.TypeManufacturer();
    t->Kind = d.Kind;
    t->Width = rw19;
    t->HeightHE = std::clamp(d.HeightHE, 1, kMaxHeightHE);
    t->PortCount = KindHasPorts(d.Kind) ? std::clamp(d.PortCount, 0, kMaxPorts) : 0;
    return t;
}

const TDeviceType* FindSameType(const std::vector<TDeviceTypePtr>& types, const TTypeDefinition& d)
{
    for (const TDeviceTypePtr& t : types)
        if (SameTextAZ(t->Name, d.TypeName()) && SameTextAZ(t->Manufacturer, d.TypeManufacturer()))
            return t.get();
    return nullptr;
}
