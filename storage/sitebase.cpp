// SPDX-License-Identifier: GPL-3.0-or-later
#include "storage/sitebase.h"

#include "model/errors.h"
#include "storage/jsonio.h"
#include "storage/jsonread.h"
#include "storage/workspace.h"
#include "storage/zipfile.h"

#include <QJsonDocument>
#include <QJsonObject>

using namespace Qt::StringLiterals;

namespace {

// Level 1: the text shrinks to about a fifth at a small part of the time the best level takes,
// and this runs for every site at load and at each save.
constexpr int kCompression = 1;

// Entries of the copy's zip archive. ReadFrom takes a missing site.json as "no base" and a missing
// plans.json as a base without plans.
const QString kBaseText = u"basis/site.json"_s;
const QString kBasePlans = u"basis/plans.json"_s;

// The first floor with this id in document order, or null when there is none. The walk visits the
// whole tree even after a match. The const_cast only satisfies ForEachNode; nothing is changed
// here.
const TFloor* FloorOf(const TSite& s, const QString& id)
{
    const TFloor* found = nullptr;
    ForEachNode(const_cast<TSite*>(&s), [&](TDocNode* n) {
        if (!found && n->NodeType() == ntFloor && n->Id == id)
            found = static_cast<const TFloor*>(n);
    });
    return found;
}

} // namespace

// Holds the site text only; the plans stay empty until SharePlans or ReadFrom fills them.
TSiteBase TSiteBase::FromDocument(const QByteArray& siteJson)
{
    TSiteBase b;
    b.FJson = qCompress(siteJson, kCompression);
    return b;
}

// Replaces the plans held so far. A floor without a plan gets no entry, so its absence here means
// "had none".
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

// Builds a new site on every call. An empty base throws as damaged, because its text uncompresses
// to nothing; check IsEmpty first.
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
        // Plans come from FPlans alone, so the file name read from the JSON is dropped even for a
        // floor without an entry.
        f->PlanFile.clear();
        if (const auto it = FPlans.constFind(f->Id); it != FPlans.constEnd())
            f->SetPlan(it->Data, it->Ext);
    });
    s->LoadedName = s->Name;
    s->Modified = false;
    return s;
}

// Compares the compressed texts, which works because every text passes through FromDocument at one
// level.
bool TSiteBase::SameAs(const TSiteBase& other) const
{
    if (FJson != other.FJson || FPlans.size() != other.FPlans.size())
        return false;
    // With equal counts one direction is enough: for {A, B} against {A, C} both sizes are 2, and
    // the lookup of B fails.
    for (auto it = FPlans.constBegin(); it != FPlans.constEnd(); ++it) {
        const auto o = other.FPlans.constFind(it.key());
        if (o == other.FPlans.constEnd() || o->Ext != it->Ext || o->Data != it->Data)
            return false;
    }
    return true;
}

// Current must be the site written to the same archive, since the plan list may point to that
// site's own plan entries.
void TSiteBase::AddTo(TZipWriter& zip, const TSite& current) const
{
    if (IsEmpty())
        return;
    zip.AddDeflated(kBaseText, qUncompress(FJson));
    // A plan the copy holds unchanged is named by its entry instead of stored twice.
    QJsonObject plans;
    for (auto it = FPlans.constBegin(); it != FPlans.constEnd(); ++it) {
        const TFloor* f = FloorOf(current, it.key());
        if (f && f->HasPlan() && f->PlanExt == it->Ext && f->PlanData == it->Data) {
            plans.insert(it.key(), f->PlanEntryName());
        } else {
            // The list is keyed by the unaltered id, so reading never has to derive it from the
            // file name.
            const QString entry = u"basis/plans/"_s + SafeFileName(it.key()) + it->Ext;
            zip.AddStored(entry, it->Data);
            plans.insert(it.key(), entry);
        }
    }
    zip.AddDeflated(kBasePlans, QJsonDocument(plans).toJson(QJsonDocument::Compact));
}

// Current must already have its plans loaded: shared ones are taken from it.
TSiteBase TSiteBase::ReadFrom(TZipReader& zip, const TSite& current)
{
    if (!zip.HasEntry(kBaseText))
        return {};
    TSiteBase b = FromDocument(zip.ReadEntry(kBaseText));
    if (!zip.HasEntry(kBasePlans))
        return b;
    const QJsonDocument doc = QJsonDocument::fromJson(zip.ReadEntry(kBasePlans));
    if (!doc.isObject())
        throw TError(u"Standortdaten sind beschädigt."_s);
    const QJsonObject plans = doc.object();
    for (auto it = plans.constBegin(); it != plans.constEnd(); ++it) {
        // A value that is not a string becomes empty here and ends in the error below, unless it
        // matches the floor's own entry name.
        const QString entry = it.value().toString();
        const TFloor* f = FloorOf(current, it.key());
        if (f && f->HasPlan() && entry == f->PlanEntryName())
            b.FPlans.insert(it.key(), {f->PlanData, f->PlanExt});
        else if (!entry.isEmpty() && zip.HasEntry(entry))
            b.FPlans.insert(it.key(), {zip.ReadEntry(entry), EntryExtension(entry)});
        else
            throw TError(u"Standortdaten sind beschädigt."_s);
    }
    return b;
}
