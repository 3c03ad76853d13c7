// SPDX-License-Identifier: GPL-3.0-or-later
// check --connections and check --utilisation: what the Remote texts of a site say against each
// other, and how full each device's ports are.
#include "cli/commands.h"

#include "model/connectioncheck.h"
#include "model/errors.h"
#include "model/utilisation.h"

using namespace Qt::StringLiterals;

namespace {

// Turns the connection check and the port utilisation of loaded sites into text. Both commands
// load their paths into a local TProject, walk its site nodes and print the collected result in
// one go. Paths that fail to load do not stop the run, but they make the exit status 1. The work
// runs inside RunReporting, which turns an exception into a message and status 1.
QString AncestorName(TDocNode* n, TNodeType t)
{
    const TDocNode* a = n ? n->Ancestor(t) : nullptr;
    return a ? a->Name : QString();
}

// The pointers do not own their sites and are valid only as long as root keeps them.
std::vector<TSite*> Sites(TProject& root)
{
    std::vector<TSite*> sites;
    for (const auto& c : root.Children())
        if (c->NodeType() == ntSite)
            sites.push_back(static_cast<TSite*>(c.get()));
    return sites;
}

} // namespace

int RunCheckConnections(const QStringList& paths)
{
    if (paths.isEmpty())
        return UsageError(FindCommand("check"));
    return RunReporting([&] {
        TProject root;
        QStringList errors;
        LoadSites(root, paths, errors);
        for (const QString& line : errors)
            PrintOut(line + u'\n');
        // A load error fails the run from the start, yet the sites that did load are still
        // checked.
        bool failed = !errors.isEmpty();
        QString text;
        for (TSite* site : Sites(root)) {
            const TConnectionCheck check = CheckConnections(site);
            text += site->Name + u":\n"_s;
            // Findings of each kind are listed, but only HasErrors() affects the status: a site
            // with nothing but milder findings still ends in 0.
            for (const TConnectionFinding& f : check.Findings)
                text += u"  %1: %2\n"_s.arg(FindingKindCaption(f.Kind), f.Line());
            text += u"  %1.\n"_s.arg(check.Summary());
            failed = failed || check.HasErrors();
        }
        PrintOut(text);
        return failed ? 1 : 0;
    });
}

int RunCheckUtilisation(const QStringList& paths)
{
    if (paths.size() != 1)
        return UsageError(FindCommand("check"));
    return RunReporting([&] {
        TProject root;
        QStringList errors;
        LoadSites(root, paths, errors);
        // Errors go to standard error here, so that standard output holds nothing but the table.
        for (const QString& line : errors)
            PrintErr(line + u'\n');
        // The eleven cells must stay in the order of the header line below; an ancestor that is
        // not found gives an empty cell, which keeps the columns aligned.
        const auto row = [](TDocNode* at, const QString& rack, const QString& device,
                            const TPortUse& u) {
            return QStringList{AncestorName(at, ntSite),
                               AncestorName(at, ntBuilding),
                               AncestorName(at, ntFloor),
                               AncestorName(at, ntRoom),
                               rack,
                               device,
                               QString::number(u.Ports),
                               QString::number(u.Used),
                               QString::number(u.Free()),
                               QString::number(u.Placed),
                               QString::number(u.Percent())}
                       .join(u'\t') +
                   u'\n';
        };
        QString text = u"Standort\tGebäude\tEtage\tRaum\tSchrank\tGerät\tPorts\tBelegt\tFrei\t"
                       u"Im Grundriss\tBelegung %\n"_s;
        for (TSite* site : Sites(root)) {
            const TUtilisation u = Utilisation(site);
            // An entry may have no rack: its devices then get an empty rack cell and no rack sum
            // follows.
            for (const TRackUse& r : u.Racks) {
                const QString rack = r.Rack ? r.Rack->Name : QString();
                for (const TDeviceUse& d : r.Devices)
                    text += row(d.Device, rack, d.Device->Name, d.Use);
                if (r.Rack)
                    text += row(r.Rack, rack, u"Summe Schrank"_s, r.Use);
            }
            text += row(site, QString(), u"Summe Standort"_s, u.Total);
        }
        PrintOut(text);
        return errors.isEmpty() ? 0 : 1;
    });
}
