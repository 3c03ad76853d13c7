// SPDX-License-Identifier: GPL-3.0-or-later
#include "storage/undohistory.h"

#include "storage/jsonio.h"
#include "storage/jsonread.h"
#include "storage/jsonwrite.h"

#include <nlohmann/json.hpp>

#include <QSet>

#include <algorithm>

// Keeps undo and redo as whole-site snapshots rather than as reversible commands. Record appends a
// step whose Before is the site's Current snapshot and whose After becomes the new one; Undo and
// Redo move steps between the two lists and load one of those snapshots. Neighbouring steps and
// the site states share snapshots by pointer, and comparing these pointers decides whether a site
// is back at its saved content. With deferred snapshots, FOwing names the site whose last step has
// no After yet, and Settle has to fill it before anything else relies on that step.
TSnapshotPtr TakeSnapshot(const TSite& site)
{
    auto snap = std::make_shared<TSiteSnapshot>();
    // Written straight as text: building the value tree first cost most of the snapshot.
    TJsonText out;
    site.WriteJson(out);
    // The fastest level: a step is taken on every keystroke, and JSON shrinks well anyway.
    snap->Packed = qCompress(out.Take(), 1);
    ForEachNode(const_cast<TSite*>(&site), [&](TDocNode* n) {
        if (n->NodeType() != ntFloor)
            return;
        const auto* f = static_cast<const TFloor*>(n);
        if (f->HasPlan())
            snap->Plans.append({f->Id, f->PlanData, f->PlanExt});
    });
    return snap;
}

void RestoreSnapshot(TSite& site, const TSiteSnapshot& snap)
{
    TJsonDoc doc;
    // A snapshot is our own text; should it ever fail to read, the site is left as it is.
    if (doc.Parse(qUncompress(snap.Packed), TJsonDoc::TShape::Everything) != TJsonDoc::TResult::Ok)
        return;
    // The tree comes first: the plans are attached afterwards by floor id, so the floors with
    // those ids must exist by then.
    FromJSON(site, doc.Root());
    for (const TSiteSnapshot::TPlan& p : snap.Plans)
        if (TDocNode* n = FindById(&site, p.FloorId); n && n->NodeType() == ntFloor)
            static_cast<TFloor*>(n)->SetPlan(p.Data, p.Ext);
}

static bool SameContent(const TSiteSnapshot& a, const TSiteSnapshot& b)
{
    // Comparing the packed bytes is enough, as both sides were compressed the same way. Plans are
    // compared pairwise in tree order, the cheap fields before the image bytes.
    if (a.Packed != b.Packed || a.Plans.size() != b.Plans.size())
        return false;
    for (qsizetype i = 0; i < a.Plans.size(); ++i)
        if (a.Plans[i].FloorId != b.Plans[i].FloorId || a.Plans[i].Ext != b.Plans[i].Ext ||
            a.Plans[i].Data != b.Plans[i].Data)
            return false;
    return true;
}

TUndoHistory::TSiteState* TUndoHistory::State(const QString& siteId)
{
    // The pointer leads into FSites, so it holds only until Baseline adds a site or Forget removes
    // one.
    for (TSiteState& s : FSites)
        if (s.Id == siteId)
            return &s;
    return nullptr;
}

const TUndoHistory::TSiteState* TUndoHistory::State(const QString& siteId) const
{
    return const_cast<TUndoHistory*>(this)->State(siteId);
}

void TUndoHistory::Baseline(const TSite& site)
{
    // A known site keeps its state. For an unmodified one, Current and Saved are the same pointer,
    // which lets Apply recognise the saved content later.
    if (State(site.Id))
        return;
    TSnapshotPtr snap = TakeSnapshot(site);
    FSites.push_back({site.Id, snap, site.Modified ? nullptr : snap});
}

bool TUndoHistory::Knows(const QString& siteId) const
{
    return State(siteId) != nullptr;
}

void TUndoHistory::Record(TSite& site, const QString& name, const QString& nodeId,
                          const QString& mergeKey)
{
    TSiteState* state = State(site.Id);
    if (!state) {
        // Its content before the change is unknown: this change cannot be taken back.
        Baseline(site);
        return;
    }
    // A new change on one site drops the redo steps of all sites.
    FRedo.clear();
    FCleared = false;
    // An empty MergeKey never extends. Two changes recorded in a row with the same key and site,
    // the merge still open, end up as one step.
    const bool extends = FMergeOpen && !mergeKey.isEmpty() && !FUndo.empty() &&
                         FUndo.back().MergeKey == mergeKey && FUndo.back().SiteId == site.Id;
    // Before is left alone however often the step is extended, so one undo goes back to where the
    // typing began.
    if (FDefer && extends) {
        // The step stays open; its snapshot is taken when it ends.
        FUndo.back().After = nullptr;
        state->Current = nullptr;
        FOwing = &site;
        return;
    }
    if (FOwing == &site) {
        // Nothing settled the open step before this change: both become one step.
        Settle();
        FMergeOpen = false;
        return;
    }
    // This settles a step another site may still owe. It must happen before a new step is pushed,
    // because Settle fills the last entry of FUndo.
    Settle();
    if (FDefer && !mergeKey.isEmpty()) {
        FUndo.push_back({site.Id, name, nodeId, mergeKey, state->Current, nullptr});
        state->Current = nullptr;
        FOwing = &site;
        FMergeOpen = true;
        Trim();
        return;
    }
    TSnapshotPtr snap = TakeSnapshot(site);
    // Only After moves on; the step keeps the Before, name and node of its first change.
    if (extends)
        FUndo.back().After = snap;
    else
        FUndo.push_back({site.Id, name, nodeId, mergeKey, state->Current, snap});
    state->Current = snap;
    FMergeOpen = !mergeKey.isEmpty();
    Trim();
}

void TUndoHistory::EndMerge()
{
    FMergeOpen = false;
    Settle();
}

void TUndoHistory::Settle()
{
    if (!FOwing)
        return;
    TSite* site = FOwing;
    // Cleared first, so that each way out leaves nothing owed. The site is read through this
    // pointer, hence it has to be alive still.
    FOwing = nullptr;
    TSiteState* state = State(site->Id);
    if (!state || FUndo.empty() || FUndo.back().SiteId != site->Id)
        return;
    TSnapshotPtr snap = TakeSnapshot(*site);
    const TSnapshotPtr& before = FUndo.back().Before;
    // Before is a reference into the last step: Current must copy it before pop_back destroys that
    // step.
    if (before && SameContent(*before, *snap)) {
        // Typed and taken back in the field: a step that changes nothing is no step.
        state->Current = before;
        if (before == state->Saved)
            site->Modified = false;
        FUndo.pop_back();
        FMergeOpen = false;
        return;
    }
    FUndo.back().After = snap;
    state->Current = snap;
    Trim();
}

void TUndoHistory::MarkSaved(const TSite& site)
{
    // While a snapshot is owed, Current is nullptr; without settling first, Saved would become
    // nullptr and no step could lead back to the saved content.
    if (FOwing == &site)
        Settle();
    if (TSiteState* state = State(site.Id))
        state->Saved = state->Current;
}

void TUndoHistory::MarkUnsaved(const QString& siteId)
{
    if (TSiteState* state = State(siteId))
        state->Saved = nullptr;
}

void TUndoHistory::Forget(const QString& siteId)
{
    const auto ofSite = [&](const TStep& s) { return s.SiteId == siteId; };
    // The sizes are compared so that FCleared is set only when steps were really dropped, not for
    // a site that had none.
    const size_t before = FUndo.size() + FRedo.size();
    std::erase_if(FUndo, ofSite);
    std::erase_if(FRedo, ofSite);
    if (FUndo.size() + FRedo.size() != before)
        FCleared = true;
    if (FOwing && FOwing->Id == siteId)
        FOwing = nullptr;
    std::erase_if(FSites, [&](const TSiteState& s) { return s.Id == siteId; });
    FMergeOpen = false;
}

void TUndoHistory::Clear()
{
    FUndo.clear();
    FRedo.clear();
    FSites.clear();
    FOwing = nullptr;
    FMergeOpen = false;
    FCleared = false;
}

QString TUndoHistory::UndoName() const
{
    return FUndo.empty() ? QString() : FUndo.back().Name;
}

QString TUndoHistory::RedoName() const
{
    return FRedo.empty() ? QString() : FRedo.back().Name;
}

QString TUndoHistory::UndoSiteId() const
{
    return FUndo.empty() ? QString() : FUndo.back().SiteId;
}

QString TUndoHistory::RedoSiteId() const
{
    return FRedo.empty() ? QString() : FRedo.back().SiteId;
}

QString TUndoHistory::Apply(TDocNode* root, const TStep& step, const TSnapshotPtr& to)
{
    TSiteState* state = State(step.SiteId);
    TDocNode* site = FindById(root, step.SiteId);
    if (!state || !site || site->NodeType() != ntSite)
        return QString();
    auto* s = static_cast<TSite*>(site);
    RestoreSnapshot(*s, *to);
    state->Current = to;
    // A comparison of pointers, not of content; with Saved at nullptr each restored state counts
    // as modified.
    s->Modified = to != state->Saved;
    return step.NodeId.isEmpty() ? step.SiteId : step.NodeId;
}

QString TUndoHistory::Undo(TDocNode* root)
{
    // Fills an owed After, which a later Redo needs. It may also drop the last step when that
    // changed nothing, so the test for an empty list comes after it.
    EndMerge();
    if (FUndo.empty())
        return QString();
    TStep step = std::move(FUndo.back());
    FUndo.pop_back();
    const QString id = Apply(root, step, step.Before);
    FRedo.push_back(std::move(step));
    return id;
}

QString TUndoHistory::Redo(TDocNode* root)
{
    EndMerge();
    if (FRedo.empty())
        return QString();
    TStep step = std::move(FRedo.back());
    FRedo.pop_back();
    const QString id = Apply(root, step, step.After);
    FUndo.push_back(std::move(step));
    return id;
}

qint64 TUndoHistory::Bytes() const
{
    // Holds addresses of snapshots and of image buffers. With steps S0 to S1 and S1 to S2, S1 is
    // After and Before at once but counts once.
    QSet<const void*> seen;
    qint64 total = 0;
    const auto count = [&](const TSnapshotPtr& p) {
        if (!p || seen.contains(p.get()))
            return;
        seen.insert(p.get());
        total += p->Packed.size();
        for (const TSiteSnapshot::TPlan& plan : p->Plans) {
            if (seen.contains(plan.Data.constData()))
                continue;
            seen.insert(plan.Data.constData());
            total += plan.Data.size();
        }
    };
    for (const TSiteState& s : FSites) {
        count(s.Current);
        count(s.Saved);
    }
    for (const auto* list : {&FUndo, &FRedo})
        for (const TStep& s : *list) {
            count(s.Before);
            count(s.After);
        }
    return total;
}

int TUndoHistory::StepCount(const QString& siteId) const
{
    return static_cast<int>(std::count_if(FUndo.begin(), FUndo.end(),
                                          [&](const TStep& s) { return s.SiteId == siteId; }));
}

void TUndoHistory::SetLimits(int stepsPerSite, qint64 bytes)
{
    // At least one step per site stays allowed, even for 0 or a negative number.
    FMaxSteps = std::max(1, stepsPerSite);
    FMaxBytes = bytes;
    Trim();
}

void TUndoHistory::Trim()
{
    // After a push only the newest step's site can have grown. At a limit of 100, its 101st step
    // removes its oldest; as each step holds whole contents, the others stay usable.
    if (!FUndo.empty()) {
        const QString site = FUndo.back().SiteId;
        if (StepCount(site) > FMaxSteps)
            FUndo.erase(std::find_if(FUndo.begin(), FUndo.end(),
                                     [&](const TStep& s) { return s.SiteId == site; }));
    }
    // A step that owes its snapshot is the newest; it stays.
    while (FUndo.size() > (FOwing ? 1u : 0u) && Bytes() > FMaxBytes)
        FUndo.pop_front();
}
