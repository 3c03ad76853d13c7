// SPDX-License-Identifier: GPL-3.0-or-later
#include "mainwindow/savemerge.h"

#include "mainwindow/autosave.h"
#include "mainwindow/conflictwindow.h"
#include "mainwindow/devicearea.h"
#include "mainwindow/floorview.h"
#include "mainwindow/mainform.h"
#include "model/errors.h"
#include "prompts/prompts.h"
#include "storage/undohistory.h"
#include "storage/workspace.h"

using namespace Qt::StringLiterals;

namespace {

// Saves that keep coming in while this one merges: after so many rounds the save gives up.
constexpr int kMaxRounds = 20;

} // namespace

TSaveMerge::TSaveMerge(TMainForm& form)
    : FForm(form), FChooser([&form](const TSiteMerge& merge, const QString& siteName,
                                    QHash<QString, TMergeSide>& choices) {
          return ChooseConflicts(merge, siteName, &form, choices);
      })
{
}

QString TSaveMerge::ChangedQuestion(const QString& siteName)
{
    return u"„%1“ wurde seit dem Laden von anderer Stelle gespeichert."_s.arg(siteName);
}

QString TSaveMerge::DeletedQuestion(const QString& siteName)
{
    return u"„%1“ wurde an anderer Stelle gelöscht, hat hier aber ungespeicherte Änderungen. "
           u"Soll der Standort wieder gespeichert werden?"_s.arg(siteName);
}

bool TSaveMerge::Save(TSite* site)
{
    TWorkspace& ws = FForm.Workspace();
    bool merging = false; // the user chose "Zusammenführen" for this save
    for (int round = 0;; ++round) {
        if (round > kMaxRounds)
            throw TError(u"„%1“ wird ständig an anderer Stelle gespeichert; bitte später "
                         u"erneut speichern."_s.arg(site->Name));
        // No save lock is held from here on until the next TrySaveSite: questions may wait.
        TSiteSaveResult result = ws.TrySaveSite(site);
        if (result.Written())
            return true;
        if (result.Outcome == TSiteSaveResult::TOutcome::DeletedElsewhere) {
            if (FForm.Prompts().Choose(DeletedQuestion(site->Name), {kWriteAgain, kCancel}, 0, 1) !=
                0)
                return false;
            ws.ForgetFile(site->Id);
            continue;
        }
        const std::unique_ptr<TSite> base = ws.BaseSite(*site);
        const TSiteMerge merge(*base, *site, *result.Theirs);
        // Another save that came in while this one merged is merged in as well, unless it
        // brings decisions of its own.
        if (!merging || !merge.Conflicts().empty()) {
            const int answer = FForm.Prompts().Choose(ChangedQuestion(site->Name),
                                                      {kMerge, kSaveCopy, kCancel}, 0, 2);
            if (answer == 1) {
                SaveAsCopy(site, result);
                return true;
            }
            if (answer != 0)
                return false;
        }
        QHash<QString, TMergeSide> choices;
        if (!merge.Conflicts().empty() && !FChooser(merge, site->Name, choices))
            return false;
        if (!merging)
            FForm.SettleHistory(true); // typing before the save stays a step of its own
        merging = true;
        ApplyMerged(site, *merge.Result(choices), result);
    }
}

void TSaveMerge::Reshow(TSite* site, const std::function<void()>& replace)
{
    // Every node of the site is rebuilt: nothing shown may keep pointing into the old ones.
    TDocNode* current = FForm.Current();
    const QString shownId = current ? current->Id : QString();
    const bool floorShown = current && current->NodeType() == ntFloor &&
                            current->Ancestor(ntSite) == site && FForm.FloorView()->isVisible();
    FForm.ShowNode(nullptr);
    FForm.FloorView()->ForgetPlanSelection();
    replace();
    TDocNode* select = shownId.isEmpty() ? nullptr : FindById(FForm.Workspace().Root(), shownId);
    if (floorShown && select && select->NodeType() == ntFloor)
        FForm.FloorView()->KeepViewFor(static_cast<TFloor*>(select));
    FForm.RefreshTree(select);
    FForm.DeviceArea()->RefreshTrace();
}

void TSaveMerge::ApplyMerged(TSite* site, const TSite& merged, const TSiteSaveResult& from)
{
    if (!FForm.History().Knows(site->Id))
        FForm.History().Baseline(*site); // the content before the merge can be taken back
    Reshow(site, [&] {
        FForm.Workspace().TakeMerged(*site, merged, from);
        // One step, also when a later save had to be merged in too before the write.
        FForm.NameStep(kMerge, u"merge"_s);
        FForm.MarkChanged(site);
    });
}

void TSaveMerge::SaveAsCopy(TSite* site, const TSiteSaveResult& from)
{
    TWorkspace& ws = FForm.Workspace();
    TSite* copy = ws.AddSite(SiteCopy(*site, site->Name + u" (Kopie)"_s));
    try {
        ws.SaveSite(copy);
    } catch (...) {
        // The copy stays in the tree with its unsaved content; the original stays as it is.
        FForm.AutoSave().Touch(copy);
        FForm.RefreshTree(FForm.Current());
        throw;
    }
    Reshow(site, [&] {
        ws.TakeTheirs(*site, from);
        FForm.ForgetHistory(site);
        FForm.AutoSave().Forget(site);
    });
}
