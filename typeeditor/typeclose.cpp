// SPDX-License-Identifier: GPL-3.0-or-later
// Closing the type editor: the name check, carrying changed types over to their devices, and
// saving the library.
#include "typeeditor/typesform.h"

#include "model/devicetype.h"
#include "model/errors.h"
#include "model/node.h"
#include "prompts/prompts.h"
#include "storage/workspace.h"

#include <QLineEdit>

#include <tuple>

using namespace Qt::StringLiterals;

bool TTypesForm::CloseQuery()
{
    for (const TDeviceTypePtr& t : TypeLibrary().Items()) {
        if (t->Name.isEmpty()) {
            FPrompts.ShowMessage(u"Bitte allen Gerätetypen einen Namen geben."_s);
            FillTypeList(t.get());
            FEdName->setFocus();
            return false;
        }
    }
    ApplyChangedTypes();
    FChanged.clear();
    if (TypeLibrary().Modified) {
        TypeLibrary().Sort();
        // The save merges what others saved: the shown type may be gone, and the list rows
        // point at types too.
        const QString current = FCur ? FCur->Id : QString();
        FCur = nullptr;
        try {
            const QString notice = FWs.SaveTypes();
            if (!notice.isEmpty())
                FPrompts.ShowMessage(notice);
        } catch (const TError& e) {
            // The edits stay in the library, which stays modified: the next close of the
            // editor writes it again.
            FPrompts.ShowMessage(u"Fehler beim Speichern:\n"_s + e.Message());
        }
        FillTypeList(TypeLibrary().Find(current));
    }
    return true;
}

TTypeEditResult ApplyTypesToDevices(TWorkspace& ws, const QStringList& typeIds, int* skipped)
{
    TTypeEditResult result;
    for (const QString& id : typeIds) {
        const TDeviceType* t = TypeLibrary().Find(id);
        if (!t)
            continue;
        for (TPatchPanel* p : ws.PanelsOfType(id)) {
            const auto shape = [p] {
                return std::tuple(p->Kind, p->Width, p->HeightHE, p->PortCount());
            };
            const auto before = shape();
            p->Kind = t->Kind;
            p->Width = t->Width;
            p->HeightHE = t->HeightHE;
            // Ports in use are never dropped: a device with documented ports keeps its count
            // when the type would take ports away.
            if (KindHasPorts(t->Kind)) {
                if (t->PortCount < p->PortCount() && p->UsedPorts() > 0) {
                    if (skipped)
                        ++*skipped;
                } else {
                    p->SetPortCount(t->PortCount);
                }
            }
            MarkModified(p);
            result.Changed = true;
            const TDocNode* site = p->Ancestor(ntSite);
            if (!site)
                continue;
            result.MarkedSites.insert(site->Id);
            if (shape() != before)
                result.DeviceSites.insert(site->Id);
        }
    }
    return result;
}

void TTypesForm::ApplyChangedTypes()
{
    int skipped = 0;
    const TTypeEditResult applied = ApplyTypesToDevices(FWs, FChanged, &skipped);
    FSitesChanged = FSitesChanged || applied.Changed;
    FMarkedSites.unite(applied.MarkedSites);
    FDeviceSites.unite(applied.DeviceSites);
    if (skipped > 0)
        FPrompts.ShowMessage(u"Bei %1 Gerät(en) wurde die Portanzahl nicht verringert, weil die "
                             u"betroffenen Ports belegt sind."_s.arg(skipped));
}

void TTypesForm::NoteSiteChanged(TPatchPanel* p, bool deviceChanged)
{
    MarkModified(p);
    FSitesChanged = true;
    const TDocNode* site = p->Ancestor(ntSite);
    if (!site)
        return;
    FMarkedSites.insert(site->Id);
    if (deviceChanged)
        FDeviceSites.insert(site->Id);
}

TTypeEditResult TTypesForm::Result() const
{
    return {Changed(), FDeviceSites, FMarkedSites};
}
