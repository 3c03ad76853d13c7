// SPDX-License-Identifier: GPL-3.0-or-later
#include "storage/portimport.h"

#include "model/errors.h"
#include "model/rack.h"
#include "storage/portlistfile.h"

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

// Makes header comparison ignore case and surrounding blanks: " PORT " and "port" give the same
// key.
QString HeaderKey(const QString& s)
{
    return s.trimmed().toCaseFolded();
}

bool SameName(const QString& a, const QString& b)
{
    return SameTextAZ(TrimControl(a), TrimControl(b));
}

QString Quoted(const QString& s)
{
    return u'"' + s + u'"';
}

// The columns whose values a list may change. The remaining ones serve at most to find the port.
// Changes of one row are recorded in this order.
constexpr TPortColumn kImported[] = {
    TPortColumn::Caption, TPortColumn::Target, TPortColumn::Remote, TPortColumn::Cable,
    TPortColumn::Color,   TPortColumn::Vlan,   TPortColumn::Notes,
};

// Finds a port by its number, not its position, and gives null when there is none.
TPort* PortNumbered(TPatchPanel* d, int number)
{
    // Port n usually sits at index n - 1, which is tried first; the range test keeps the index
    // valid. Any other numbering is found by the search below.
    if (number >= 1 && number <= d->PortCount() && d->Port(number - 1)->Number == number)
        return d->Port(number - 1);
    for (const auto& p : d->Ports())
        if (p->Number == number)
            return p.get();
    return nullptr;
}

} // namespace

bool TPortImport::Blocking() const
{
    // A PickList issue is a mere note on a value that is taken over anyway. The other kinds mean
    // that something in the list was left out.
    return std::any_of(Issues.begin(), Issues.end(),
                       [](const TImportIssue& i) { return i.Kind != TImportIssueKind::PickList; });
}

QStringList TPortImport::ChangeLines() const
{
    QStringList lines;
    // The arguments go into one arg call, which replaces the markers in a single pass, so a "%1"
    // within a name or value stays as it is.
    for (const TPortChange& c : Changes)
        lines << u"%1 · Port %2 · %3: %4 → %5"_s.arg(
            NodePath(c.Panel, u" / "_s), QString::number(c.Port->Number),
            PortColumnHeader(c.Column), Quoted(c.Old), Quoted(c.New));
    return lines;
}

QStringList TPortImport::IssueLines() const
{
    QStringList lines;
    for (const TImportIssue& i : Issues)
        lines << i.Text;
    return lines;
}

TPortListMatcher::TPortListMatcher(TDocNode* site, bool emptyClears)
    : FSite(site), FEmptyClears(emptyClears)
{
    // -1 marks a column the list does not have.
    std::fill(std::begin(FColumn), std::end(FColumn), -1);
    ForEachNode(site, [this](TDocNode* n) {
        if (n->NodeType() != ntPanel)
            return;
        auto* d = static_cast<TPatchPanel*>(n);
        if (!d->HasPorts())
            return;
        // Names may repeat within a site, so each one leads to a list of devices, while an id
        // leads to one. The maps hold plain pointers into the site, which has to outlive the
        // matcher.
        FById.insert(d->Id, d);
        FByName[UpperAZ(TrimControl(d->Name))].push_back(d);
    });
}

QString TPortListMatcher::Cell(const TSheetRow& cells, TPortColumn c) const
{
    const int i = FColumn[static_cast<int>(c)];
    // A row may be shorter than the header; its missing cells read as empty, just like a missing
    // column.
    return i >= 0 && static_cast<size_t>(i) < cells.size() ? cells[static_cast<size_t>(i)].Text
                                                           : QString();
}

void TPortListMatcher::ReadHeader(const TSheetRow& cells)
{
    QHash<QString, TPortColumn> names;
    for (int c = 0; c < kPortColumnCount; ++c)
        names.insert(HeaderKey(PortListHeaders()[c]), static_cast<TPortColumn>(c));
    const QHash<QString, TPortColumn> aliases = {
        {HeaderKey(u"Geschoss"_s), TPortColumn::Floor},
        {HeaderKey(u"Rack"_s), TPortColumn::Rack},
        {HeaderKey(u"Patchpanel"_s), TPortColumn::Device},
        {HeaderKey(u"Port"_s), TPortColumn::Number},
        {HeaderKey(u"Dose"_s), TPortColumn::Target},
        {HeaderKey(u"Gegenstelle"_s), TPortColumn::Remote},
    };
    // In the trace list "Gerät" and "Geräteport" name the other end, the device is "Patchpanel".
    bool traceLayout = false;
    // This needs a pass of its own, since "Gerät" may stand to the left of "Geräteport" and its
    // meaning must be known before columns are assigned.
    for (const TSheetCell& c : cells)
        traceLayout = traceLayout || HeaderKey(c.Text) == HeaderKey(u"Geräteport"_s);
    // Aliases are collected apart from the proper headers, so a proper header wins even when it
    // stands further right. If a name repeats, the leftmost column counts.
    int alias[kPortColumnCount];
    std::fill(std::begin(alias), std::end(alias), -1);
    for (size_t i = 0; i < cells.size(); ++i) {
        const QString key = HeaderKey(cells[i].Text);
        if (auto it = names.constFind(key); it != names.constEnd()) {
            if (traceLayout && *it == TPortColumn::Device)
                continue;
            int& slot = FColumn[static_cast<int>(*it)];
            if (slot < 0)
                slot = static_cast<int>(i);
        } else if (auto a = aliases.constFind(key); a != aliases.constEnd()) {
            int& slot = alias[static_cast<int>(*a)];
            if (slot < 0)
                slot = static_cast<int>(i);
        }
    }
    for (int c = 0; c < kPortColumnCount; ++c)
        if (FColumn[c] < 0)
            FColumn[c] = alias[c];
    const auto has = [this](TPortColumn c) { return FColumn[static_cast<int>(c)] >= 0; };
    // A port can be found by key, or by device and number together; one of the two ways must be
    // there. FHaveHeader stays false when this throws.
    if (!has(TPortColumn::Key) && !(has(TPortColumn::Device) && has(TPortColumn::Number)))
        throw TError(u"Die Liste hat weder eine Spalte \"Schlüssel\" noch die Spalten \"Gerät\" "
                     u"und \"Nr.\"; so lässt sich kein Port finden."_s);
    FHaveHeader = true;
}

void TPortListMatcher::Row(qint64 number, const TSheetRow& cells)
{
    // The first row handed in is taken as the header and is not counted in Rows.
    if (!FHaveHeader) {
        ReadHeader(cells);
        return;
    }
    ++FResult.Rows;
    MatchRow(number, cells);
}

// Finds the port a row means, by key first and by device name and number second, then records the
// differences. Rows without a unique port end in an issue and change nothing.
void TPortListMatcher::MatchRow(qint64 number, const TSheetRow& cells)
{
    const auto issue = [&](TImportIssueKind kind, const QString& text) {
        // The text is appended after arg has run, so percent signs from a cell are not taken for
        // markers.
        FResult.Issues.push_back({number, kind, u"Zeile %1: "_s.arg(number) + text});
    };
    TPatchPanel* device = nullptr;
    TPort* port = nullptr;
    QString why;

    const QString key = TrimControl(Cell(cells, TPortColumn::Key));
    if (!key.isEmpty()) {
        // The last '#' separates id and port number, so an id may contain one itself: "a#b#12" is
        // port 12 of "a#b". With nothing before the '#', or no number after it, the key finds
        // nothing.
        const qsizetype hash = key.lastIndexOf(u'#');
        bool ok = false;
        const int n = hash > 0 ? key.mid(hash + 1).toInt(&ok) : 0;
        if (TPatchPanel* d = ok ? FById.value(key.left(hash)) : nullptr) {
            device = d;
            port = PortNumbered(d, n);
        }
        if (!port)
            why = u"der Schlüssel %1 nennt keinen Port dieses Standorts"_s.arg(Quoted(key));
    }
    // A key that fails does not end the row yet; name and number get their turn. The reason is
    // kept for the message in case they do not help either.
    if (!port) {
        const QString name = TrimControl(Cell(cells, TPortColumn::Device));
        const QString numberText = TrimControl(Cell(cells, TPortColumn::Number));
        if (name.isEmpty() || numberText.isEmpty()) {
            if (why.isEmpty()) {
                // A row that names nothing and brings nothing is a blank line of the sheet.
                bool values = false;
                // Just the imported columns count here: a row with a rack name but no values is
                // skipped silently too. A key that failed has set the reason above and is
                // reported.
                for (const TPortColumn c : kImported)
                    values = values || !Cell(cells, c).isEmpty();
                if (!values)
                    return;
                why = u"weder Schlüssel noch Gerät und Nr. angegeben"_s;
            }
            issue(TImportIssueKind::NoMatch, u"kein Port gefunden – "_s + why);
            return;
        }
        bool ok = false;
        const int n = numberText.toInt(&ok);
        if (!ok) {
            issue(TImportIssueKind::NoMatch,
                  u"kein Port gefunden – %1 ist keine Portnummer"_s.arg(Quoted(numberText)));
            return;
        }
        // Collects the devices of that name whose surroundings agree with the row. Empty location
        // cells do not restrict the choice: with only the rack filled in, room, floor and building
        // are not compared.
        std::vector<TPatchPanel*> found;
        for (TPatchPanel* d : FByName.value(UpperAZ(name))) {
            bool fits = true;
            for (const auto& [column, type] :
                 {std::pair{TPortColumn::Rack, ntRack}, std::pair{TPortColumn::Room, ntRoom},
                  std::pair{TPortColumn::Floor, ntFloor},
                  std::pair{TPortColumn::Building, ntBuilding}}) {
                const QString want = TrimControl(Cell(cells, column));
                if (want.isEmpty())
                    continue;
                const TDocNode* a = d->Ancestor(type);
                // A device without such an ancestor does not fit once the row asks for one.
                fits = fits && a && SameName(a->Name, want);
            }
            if (fits)
                found.push_back(d);
        }
        if (found.empty()) {
            QString where = Quoted(name);
            const QString rack = TrimControl(Cell(cells, TPortColumn::Rack));
            if (!rack.isEmpty())
                where += u" im Schrank "_s + Quoted(rack);
            issue(TImportIssueKind::NoMatch,
                  u"kein Port gefunden – kein Gerät mit Ports namens %1"_s.arg(where) +
                      (why.isEmpty() ? QString() : u"; "_s + why));
            return;
        }
        // Choosing one of several would be a guess, so the row is refused and the message lists
        // the candidates' paths.
        if (found.size() > 1) {
            QStringList paths;
            for (TPatchPanel* d : found)
                paths << NodePath(d, u" / "_s);
            issue(
                TImportIssueKind::TwoPorts,
                u"passt zu %1 Ports: %2"_s.arg(QString::number(found.size()), paths.join(u"; "_s)));
            return;
        }
        device = found.front();
        port = PortNumbered(device, n);
        if (!port) {
            issue(TImportIssueKind::NoMatch, u"kein Port gefunden – %1 hat keinen Port %2"_s.arg(
                                                 Quoted(device->Name), QString::number(n)));
            return;
        }
    }

    // The first row that names a port keeps it; a later one is refused as a whole, whether it came
    // by key or by name. Otherwise the last row would silently win.
    if (const auto seen = FSeen.constFind(port); seen != FSeen.constEnd()) {
        issue(TImportIssueKind::Problem,
              u"betrifft denselben Port wie Zeile %1 und wird nicht übernommen"_s.arg(*seen));
        return;
    }
    // Entered before the values are compared, so a row without differences claims its port as
    // well.
    FSeen.insert(port, number);
    for (const TPortColumn c : kImported) {
        const int i = FColumn[static_cast<int>(c)];
        // A column missing from the list leaves its field alone, even when empty cells clear.
        if (i < 0)
            continue;
        // In a short row the column exists but the cell does not. It counts as empty and so clears
        // the field when FEmptyClears is set.
        const TSheetCell cell =
            static_cast<size_t>(i) < cells.size() ? cells[static_cast<size_t>(i)] : TSheetCell{};
        // Skips this cell alone; the row's other columns are still compared.
        if (cell.IsDate) {
            issue(TImportIssueKind::Problem,
                  u"Spalte %1 enthält ein Datum (%2) statt Text; es wird nicht übernommen"_s.arg(
                      Quoted(PortColumnHeader(c)), cell.Text));
            continue;
        }
        if (cell.Text.isEmpty() && !FEmptyClears)
            continue;
        const QString old = *PortColumnField(port, c);
        if (old == cell.Text)
            continue;
        // Holds pointers to the device and port themselves, so both must still exist when
        // ApplyPortChanges runs. Nothing is written to the port here.
        FResult.Changes.push_back({number, device, port, c, old, cell.Text});
        const QStringList* pick = c == TPortColumn::Cable   ? &CableTypes()
                                  : c == TPortColumn::Color ? &ColorNames()
                                                            : nullptr;
        // The change is already recorded at this point; the issue just points out the unusual
        // value.
        if (pick && !pick->contains(cell.Text))
            issue(TImportIssueKind::PickList,
                  u"Spalte %1: %2 steht nicht in der Auswahlliste und wird so übernommen, wie es "
                  u"geschrieben ist"_s.arg(Quoted(PortColumnHeader(c)), Quoted(cell.Text)));
    }
}

TPortImport TPortListMatcher::Take()
{
    // No header means that not a single row arrived. The result is moved out, so this is called
    // once, at the end.
    if (!FHaveHeader)
        throw TError(u"Die Liste ist leer: sie hat nicht einmal eine Kopfzeile."_s);
    return std::move(FResult);
}

TPortImport ComparePortList(TDocNode* site, const QString& path, bool emptyClears)
{
    TPortListMatcher matcher(site, emptyClears);
    QString sheet;
    // Rows go to the matcher as they are read, and an error thrown over the header ends the
    // reading and reaches the caller.
    ReadPortListRows(
        path, [&](qint64 number, const TSheetRow& cells) { matcher.Row(number, cells); }, &sheet);
    TPortImport result = matcher.Take();
    result.SheetName = sheet;
    return result;
}

void ApplyPortChanges(const TPortImport& import)
{
    // The old values are not compared again: a field edited since the comparison is overwritten.
    // Issues are not looked at either, so checking Blocking is up to the caller.
    for (const TPortChange& c : import.Changes)
        if (QString* field = PortColumnField(c.Port, c.Column))
            *field = c.New;
}
