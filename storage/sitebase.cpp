// SPDX-License-Identifier: GPL-3.0-or-later
#include "storage/sitebase.h"

#include "model/errors.h"
#include "storage/jsonio.h"
#include "storage/jsonread.h"
#include "storage/workspace.h"

using namespace Qt::StringLiterals;

namespace {

// Level 1: the text shrinks to about a fifth at a small part of the time the best level takes,
// and this runs for every site at load and at each save.
constexpr int kCompression = 1;

} // namespace

TSiteBase TSiteBase::FromDocument(const QByteArray& siteJson)
{
    TSiteBase b;
    b.FJson = qCompress(siteJson, kCompression);
    return b;
}

void TSiteBase::SharePlans(const TSite& s)
{
    FPlans.clear();
    ForEachNode(const_cast<TSite*>(&s), [&](TDocNode* n) {
        if (n->NodeType() != ntFloor)
            return;
        const auto* f = static_cast<const TFloor*>(n);
        if (f->HasPlan())
            FPlans.insert(f->Id, {f->PlanData, f->PlanExt});
    });
}

TSiteBase TSiteBase::Of(const TSite& s)
{
    TSiteBase b = FromDocument(TWorkspace::SiteDocument(&s));
    b.SharePlans(s);
    return b;
}

std::unique_ptr<TSite> TSiteBase::Site() const
{
    const QByteArray json = qUncompress(FJson);
    TJsonDoc doc;
    if (json.isEmpty() || doc.Parse(json, TJsonDoc::TShape::SiteFile) != TJsonDoc::TResult::Ok ||
        !doc.Root().IsObject())
        throw TError(u"Standortdaten sind beschädigt."_s);
    const TJsonView site = JsonObject(doc.Root(), "site");
    if (!site.IsValid())
        throw TError(u"Standortdaten fehlen."_s);
    auto s = std::make_unique<TSite>();
    FromJSON(*s, site);
    ForEachNode(s.get(), [&](TDocNode* n) {
        if (n->NodeType() != ntFloor)
            return;
        auto* f = static_cast<TFloor*>(n);
        f->PlanFile.clear();
        if (const auto it = FPlans.constFind(f->Id); it != FPlans.constEnd())
            f->SetPlan(it->Data, it->Ext);
    });
    s->LoadedName = s->Name;
    s->Modified = false;
    return s;
}
