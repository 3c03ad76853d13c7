// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "model/node.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <deque>
#include <memory>

// The content of one site at one moment: its tree as compressed JSON (ids kept) and the plan
// images of its floors, which share their bytes with the floors instead of copying them.
struct TSiteSnapshot {
    struct TPlan {
        QString FloorId;
        QByteArray Data;
        QString Ext;
    };
    QByteArray Packed;
    QList<TPlan> Plans;
};
using TSnapshotPtr = std::shared_ptr<const TSiteSnapshot>;

TSnapshotPtr TakeSnapshot(const TSite& site);
// Replaces the content of Site by Snap; the site's file, loaded name and modified mark stay.
void RestoreSnapshot(TSite& site, const TSiteSnapshot& snap);

// The steps the user can take back and do again, over all sites of the data folder. Each step
// is one action on one site, held as the site's content before and after it. A site takes part
// from its first Baseline on; its modified mark follows the history, being clear exactly at the
// content last saved.
//
// A snapshot of a large site costs more than a keystroke may: with DeferSnapshots, a step that
// can be extended (typing into a field) owes its "after" snapshot until it ends, and EndMerge,
// Settle, undo, redo, saving or the next step takes it. The caller then settles before any
// change that is not part of the open step, and the site given to Record stays alive until
// settled or forgotten.
class TUndoHistory {
public:
    static constexpr int kMaxStepsPerSite = 100;
    static constexpr qint64 kMaxBytes = 200LL << 20;

    // The state a site starts from, when the history does not know it yet.
    void Baseline(const TSite& site);
    bool Knows(const QString& siteId) const;
    // Records the change just made to Site as one step named Name that changed NodeId. A step
    // with a non-empty MergeKey equal to the last step's, while the merge is open, extends it.
    // Another change of a site whose step still owes its snapshot joins that step: the content
    // between the two is gone.
    void Record(TSite& site, const QString& name, const QString& nodeId,
                const QString& mergeKey = QString());
    // The next change starts a step of its own.
    void EndMerge();
    // Takes the snapshot the last step still owes; call before a change that Record will not
    // see as part of that step. A step that ends where it began is dropped, and its site's
    // modified mark cleared when that is the saved content.
    void Settle();
    // The site whose last step owes its snapshot; nullptr when none.
    TSite* OwingSite() const { return FOwing; }
    void DeferSnapshots(bool on) { FDefer = on; }
    // Whether the last step still owes its snapshot.
    bool Owes() const { return FOwing != nullptr; }
    // Site's current content is what its file holds.
    void MarkSaved(const TSite& site);
    // Site's file no longer holds what saving it writes, though its content is the same (a
    // device type it uses was edited): no step leads back to the saved state.
    void MarkUnsaved(const QString& siteId);
    // The steps of this site go (its content was changed outside the history, or it is gone).
    void Forget(const QString& siteId);
    // Forgets every site.
    void Clear();

    bool CanUndo() const { return !FUndo.empty(); }
    bool CanRedo() const { return !FRedo.empty(); }
    QString UndoName() const;
    QString RedoName() const;
    // Whether steps were dropped by Forget since the last recorded step.
    bool WasCleared() const { return FCleared; }
    // The site the next undo or redo restores; empty when there is none.
    QString UndoSiteId() const;
    QString RedoSiteId() const;

    // Takes back the last step in its site found under Root; returns the id of the node the
    // step changed, empty when nothing happened.
    QString Undo(TDocNode* root);
    QString Redo(TDocNode* root);

    // Bytes held by all snapshots, plan images counted once however many snapshots share them.
    qint64 Bytes() const;
    int StepCount(const QString& siteId) const;
    void SetLimits(int stepsPerSite, qint64 bytes);

private:
    struct TStep {
        QString SiteId;
        QString Name;
        QString NodeId;
        QString MergeKey;
        TSnapshotPtr Before;
        TSnapshotPtr After; // nullptr while owed: the site's live content
    };
    struct TSiteState {
        QString Id;
        TSnapshotPtr Current; // nullptr while the last step owes its snapshot
        TSnapshotPtr Saved;   // nullptr: the saved content is not reachable
    };
    TSiteState* State(const QString& siteId);
    const TSiteState* State(const QString& siteId) const;
    void Trim();
    QString Apply(TDocNode* root, const TStep& step, const TSnapshotPtr& to);

    std::deque<TStep> FUndo; // oldest first
    std::deque<TStep> FRedo; // next redo last
    std::vector<TSiteState> FSites;
    TSite* FOwing = nullptr; // the site whose last step owes its after snapshot
    bool FMergeOpen = false;
    bool FDefer = false;
    bool FCleared = false;
    int FMaxSteps = kMaxStepsPerSite;
    qint64 FMaxBytes = kMaxBytes;
};
