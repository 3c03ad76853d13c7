// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "storage/sitemerge.h"

#include <QHash>
#include <QString>

#include <functional>

class TMainForm;
class TSite;
struct TSiteSaveResult;

// The window side of saving a site whose file someone else saved (or deleted) since this
// instance loaded or last saved it: the question, the list of conflicts, the merged content
// shown as one undo step, or the site saved as a copy. The checking and merging themselves are
// the workspace's (TWorkspace::TrySaveSite, TSiteMerge).
class TSaveMerge {
public:
    // Decides the conflicts of Merge for the site named SiteName; false when the user cancels.
    using TConflictChooser = std::function<bool(const TSiteMerge& merge, const QString& siteName,
                                                QHash<QString, TMergeSide>& choices)>;

    static inline const QString kMerge = QStringLiteral("Zusammenführen");
    static inline const QString kSaveCopy = QStringLiteral("Als Kopie speichern");
    static inline const QString kCancel = QStringLiteral("Abbrechen");
    static inline const QString kWriteAgain = QStringLiteral("Wieder speichern");

    explicit TSaveMerge(TMainForm& form);

    // The conflict list (ChooseConflicts over the main window unless replaced, as tests do).
    void SetConflictChooser(TConflictChooser chooser) { FChooser = std::move(chooser); }

    // Writes Site; when its file changed elsewhere, asks and merges or saves a copy; when it
    // was deleted elsewhere, asks whether to write it again. False when the user cancelled (the
    // site stays modified); throws TError when a file cannot be read or written.
    bool Save(TSite* site);

    // The question when the file changed elsewhere, and when it was deleted elsewhere.
    static QString ChangedQuestion(const QString& siteName);
    static QString DeletedQuestion(const QString& siteName);

private:
    // Merged becomes Site's shown content as one undo step.
    void ApplyMerged(TSite* site, const TSite& merged, const TSiteSaveResult& from);
    // Site's content goes into a new site "<Name> (Kopie)" with its own file; Site becomes
    // what its file holds now.
    void SaveAsCopy(TSite* site, const TSiteSaveResult& from);
    // Replaces the content of Site (through Replace) while nothing shown points into it, and
    // shows the node shown before again, found by id.
    void Reshow(TSite* site, const std::function<void()>& replace);

    TMainForm& FForm;
    TConflictChooser FChooser;
};
