// SPDX-License-Identifier: GPL-3.0-or-later
#include "typeeditor/libraryimportform.h"

#include "model/rack.h"
#include "prompts/prompts.h"
#include "storage/paths.h"
#include "typeeditor/librarycatalog.h"

#include <QAbstractTableModel>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSortFilterProxyModel>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

// Lets the user search the catalog's usable device definitions in a table and hands the chosen
// ones to a callback. Definitions pass from the catalog through TDefinitionTable and
// TDefinitionFilter to the view, so a row number from the view must go through mapToSource before
// it reaches At(). The rows are bare pointers into the catalog's vector: Started empties the table
// and Loaded fills it again, and no pointer may be kept beyond that. UpdateStatus derives labels
// and button states afresh after a search, a selection change or a catalog event. The order of the
// column values also fixes the order of the header captions.
enum TColumn { colMaker, colModel, colPart, colKind, colHeight, colPorts, colPicture, colCount };

// Longest list of reasons one message shows; a clone has thousands of zero-unit devices.
constexpr int kMaxNoteLines = 40;

} // namespace

// The usable definitions of the catalog, one row each. Holds pointers into the catalog's list;
// the catalog announces a new read before that list goes, and the rows are dropped then.
class TDefinitionTable : public QAbstractTableModel {
public:
    using QAbstractTableModel::QAbstractTableModel;

    // Swaps the whole list inside a model reset, so the filter and the view forget their indexes
    // and the selection before the old pointers go. An empty list is how the rows are dropped when
    // a new read starts.
    void SetDefinitions(std::vector<const TTypeDefinition*> rows)
    {
        beginResetModel();
        FRows = std::move(rows);
        endResetModel();
    }
    // Takes a source row, not a row of the filtered view. Anything out of range gives null,
    // including the -1 of an invalid index; with 3 rows that means -1 and 3 alike.
    const TTypeDefinition* At(int row) const
    {
        return row >= 0 && row < static_cast<int>(FRows.size()) ? FRows[static_cast<size_t>(row)]
                                                                : nullptr;
    }
    int rowCount(const QModelIndex& parent = {}) const override
    {
        // A valid parent is a cell, and cells of a flat table have no children, so both counts
        // must be 0 for it.
        return parent.isValid() ? 0 : static_cast<int>(FRows.size());
    }
    int columnCount(const QModelIndex& parent = {}) const override
    {
        return parent.isValid() ? 0 : colCount;
    }
    QVariant headerData(int section, Qt::Orientation o, int role) const override
    {
        if (o != Qt::Horizontal || role != Qt::DisplayRole)
            return {};
        // Indexed by column number, so a new column needs its caption at the same place as its
        // value in TColumn.
        static const char16_t* const kCaptions[] = {
            u"Hersteller", u"Modell", u"Teilenummer", u"Geräteart", u"HE", u"Ports", u"Bild"};
        return section >= 0 && section < colCount ? QString::fromUtf16(kCaptions[section])
                                                  : QVariant();
    }
    QVariant data(const QModelIndex& index, int role) const override
    {
        const TTypeDefinition* d = At(index.row());
        if (!d)
            return {};
        if (role == Qt::TextAlignmentRole &&
            (index.column() == colHeight || index.column() == colPorts))
            return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
        if (role == Qt::ToolTipRole)
            return QDir::toNativeSeparators(d->FilePath) +
                   (d->Reason.isEmpty() ? QString() : u"\n"_s + d->Reason);
        if (role != Qt::DisplayRole)
            return {};
        // Height and ports go out as numbers, not as text, because the filter sorts by these
        // values: 2 comes before 10, whereas as text "10" would come first.
        switch (index.column()) {
        case colMaker: return d->Manufacturer;
        case colModel: return d->Model;
        case colPart: return d->PartNumber;
        case colKind: return KindCaption(d->Kind);
        case colHeight: return d->HeightHE;
        // A kind without ports gets an empty cell, so that it is not mistaken for a device with 0
        // ports.
        case colPorts: return KindHasPorts(d->Kind) ? QVariant(d->PortCount) : QVariant();
        case colPicture:
            // A path that was found wins; "fehlt" appears only when there is no path and the
            // definition is marked as missing its picture. Otherwise the cell stays empty.
            return !d->ImagePath.isEmpty() ? u"ja"_s : d->ImageMissing ? u"fehlt"_s : QString();
        default: return {};
        }
    }

private:
    std::vector<const TTypeDefinition*> FRows;
};

// Keeps the rows whose maker, model or part number contain every word of the search text,
// ignoring case.
class TDefinitionFilter : public QSortFilterProxyModel {
public:
    using QSortFilterProxyModel::QSortFilterProxyModel;

    void SetSearch(const QString& text)
    {
        // Empty parts are skipped, so a blank typed after a word gives the same list and the rows
        // are not filtered again.
        const QStringList words = text.split(u' ', Qt::SkipEmptyParts);
        if (words == FWords)
            return;
        FWords = words;
        invalidateFilter();
    }

protected:
    // Words may match in different fields: "acme 24" keeps a row with "Acme" as maker and "24" in
    // the model name. Row is a source row here, so At() can be asked directly.
    bool filterAcceptsRow(int row, const QModelIndex& parent) const override
    {
        if (FWords.isEmpty())
            return true;
        // Unchecked cast: this filter may only be given a TDefinitionTable as its source, as
        // BuildControls does.
        const auto* table = static_cast<const TDefinitionTable*>(sourceModel());
        const TTypeDefinition* d = table->At(row);
        if (!d || parent.isValid())
            return false;
        // The line breaks keep a word from matching across two fields. Without them maker "AB" and
        // model "CD" would be found by "BC".
        const QString hay = d->Manufacturer + u'\n' + d->Model + u'\n' + d->PartNumber;
        return std::all_of(FWords.begin(), FWords.end(),
                           [&](const QString& w) { return hay.contains(w, Qt::CaseInsensitive); });
    }

private:
    QStringList FWords;
};

// Asks for the folder and starts reading it; the read runs on in the background after the return.
// On cancel it returns false and leaves both the remembered folder and the catalog as they were.
bool ChooseLibraryFolder(TLibraryCatalog& catalog, TPrompts& prompts)
{
    QString start = catalog.Folder();
    if (start.isEmpty())
        start = catalog.RememberedFolder();
    // A remembered folder may have been moved or deleted since, so the dialog then starts in the
    // home folder.
    if (start.isEmpty() || !QFileInfo(start).isDir())
        start = UserHomeFolder();
    QString folder;
    if (!prompts.ChooseFolder(u"Ordner der Gerätebibliothek wählen (devicetype-library)"_s, start,
                              folder))
        return false;
    catalog.RememberFolder(folder);
    // Reads anew even if the same folder was picked; without the flag Load would return at once
    // and an updated library would keep its old list.
    catalog.Load(folder, true);
    return true;
}

TLibraryImportForm::TLibraryImportForm(TLibraryCatalog& catalog, TPrompts& prompts,
                                       TTakeHandler onTake, QWidget* parent)
    : QDialog(parent), FCatalog(catalog), FPrompts(prompts), FOnTake(std::move(onTake))
{
    setWindowTitle(u"Gerätetypen aus der Bibliothek"_s);
    resize(920, 600);
    BuildControls();
    connect(&FCatalog, &TLibraryCatalog::Started, this, &TLibraryImportForm::CatalogStarted);
    connect(&FCatalog, &TLibraryCatalog::ProgressChanged, this,
            &TLibraryImportForm::CatalogProgress);
    connect(&FCatalog, &TLibraryCatalog::Loaded, this, &TLibraryImportForm::CatalogLoaded);
    // The catalog lives longer than this window and may be in the middle of a read whose Started
    // signal has already gone by, so the handlers are called by hand to catch up. The other branch
    // also covers a catalog without a folder: it shows an empty table and no progress bar.
    if (FCatalog.IsLoading()) {
        CatalogStarted();
        CatalogProgress(FCatalog.Done(), FCatalog.Total());
    } else {
        CatalogLoaded();
    }
    FSearch->setFocus();
}

TLibraryImportForm::~TLibraryImportForm() = default;

void TLibraryImportForm::BuildControls()
{
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(8, 8, 8, 8);
    root->setSpacing(6);

    auto* folderRow = new QHBoxLayout;
    FFolderLabel = new QLabel(this);
    FFolderLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // A deep path must not widen the window.
    FFolderLabel->setMinimumWidth(100);
    FFolderLabel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    folderRow->addWidget(FFolderLabel, 1);
    auto* folderButton = new QPushButton(u"Ordner wechseln…"_s, this);
    // Buttons in a dialog are auto-default unless told otherwise, and Enter in the search field
    // would press one. The same holds for the other buttons below.
    folderButton->setAutoDefault(false);
    connect(folderButton, &QPushButton::clicked, this, &TLibraryImportForm::FolderClick);
    folderRow->addWidget(folderButton);
    root->addLayout(folderRow);

    auto* searchRow = new QHBoxLayout;
    auto* searchLabel = new QLabel(u"&Suchen:"_s, this);
    FSearch = new QLineEdit(this);
    FSearch->setPlaceholderText(u"Hersteller, Modell oder Teilenummer"_s);
    FSearch->setAccessibleName(u"Suchen"_s);
    FSearch->setClearButtonEnabled(true);
    // The buddy makes Alt+S, from the & in the caption, jump to the search field.
    searchLabel->setBuddy(FSearch);
    searchRow->addWidget(searchLabel);
    searchRow->addWidget(FSearch, 1);
    root->addLayout(searchRow);

    FModel = new TDefinitionTable(this);
    FFilter = new TDefinitionFilter(this);
    FFilter->setSourceModel(FModel);
    FTable = new QTableView(this);
    // Must come before the selection signal is connected below, because setModel gives the view a
    // new selection model.
    FTable->setModel(FFilter);
    FTable->setAccessibleName(u"Gerätedefinitionen der Bibliothek"_s);
    FTable->setSelectionBehavior(QAbstractItemView::SelectRows);
    FTable->setSelectionMode(QAbstractItemView::ExtendedSelection);
    FTable->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Tab then leaves the table for the next control instead of walking through its cells.
    FTable->setTabKeyNavigation(false);
    FTable->setWordWrap(false);
    FTable->verticalHeader()->hide();
    FTable->verticalHeader()->setDefaultSectionSize(FTable->fontMetrics().height() + 8);
    FTable->setSortingEnabled(true);
    // The filter model keeps this order for rows that arrive later, so nothing has to be sorted
    // again after a load.
    FTable->sortByColumn(colMaker, Qt::AscendingOrder);
    QHeaderView* header = FTable->horizontalHeader();
    header->setStretchLastSection(false);
    // The model names are the longest texts; the model column takes the room there is.
    header->setSectionResizeMode(colModel, QHeaderView::Stretch);
    for (const auto& [col, width] :
         {std::pair{colMaker, 150}, std::pair{colModel, 230}, std::pair{colPart, 150},
          std::pair{colKind, 180}, std::pair{colHeight, 40}, std::pair{colPorts, 50},
          std::pair{colPicture, 60}})
        FTable->setColumnWidth(col, width);
    root->addWidget(FTable, 1);

    FProgress = new QProgressBar(this);
    FProgress->setAccessibleName(u"Fortschritt beim Lesen der Bibliothek"_s);
    // The bar replaces %v with the current value and %m with the maximum, so 12 of 340 reads "12
    // von 340 Definitionen gelesen".
    FProgress->setFormat(u"%v von %m Definitionen gelesen"_s);
    root->addWidget(FProgress);

    auto* bottom = new QHBoxLayout;
    FStatus = new QLabel(this);
    FStatus->setWordWrap(true);
    FStatus->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    bottom->addWidget(FStatus, 1);
    FBtnNotes = new QPushButton(u"Hinweise…"_s, this);
    FBtnNotes->setAutoDefault(false);
    connect(FBtnNotes, &QPushButton::clicked, this, &TLibraryImportForm::NotesClick);
    bottom->addWidget(FBtnNotes);
    FBtnTake = new QPushButton(u"Übernehmen"_s, this);
    FBtnTake->setAutoDefault(false);
    connect(FBtnTake, &QPushButton::clicked, this, &TLibraryImportForm::TakeClick);
    bottom->addWidget(FBtnTake);
    auto* close = new QPushButton(u"Schließen"_s, this);
    close->setAutoDefault(false);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    bottom->addWidget(close);
    root->addLayout(bottom);

    connect(FSearch, &QLineEdit::textChanged, this, [this](const QString& text) {
        // The status is refreshed explicitly because a search changes the number of rows shown
        // even when the selection stays the same.
        FFilter->SetSearch(text);
        UpdateStatus();
    });
    connect(FTable->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &TLibraryImportForm::UpdateStatus);
    // Enter or a double click on a row takes the chosen rows.
    connect(FTable, &QAbstractItemView::activated, this, &TLibraryImportForm::TakeClick);
    // From the search field the arrow keys lead into the list.
    connect(FSearch, &QLineEdit::returnPressed, this, [this] {
        // Enter in the search field only moves to the table, and a second Enter there takes the
        // rows. An existing selection is kept; otherwise the first row is selected so that there
        // is something to take.
        if (FFilter->rowCount() > 0) {
            FTable->setFocus();
            if (!FTable->selectionModel()->hasSelection())
                FTable->selectRow(0);
        }
    });
}

void TLibraryImportForm::CatalogStarted()
{
    // The catalog sends Started before it clears its list, so the pointers are dropped while they
    // are still valid.
    FModel->SetDefinitions({});
    FProgress->setRange(0, 0);
    FProgress->show();
    UpdateStatus();
}

void TLibraryImportForm::CatalogProgress(int done, int total)
{
    // Progress matters only during a read; a late value must not disturb the bar after the rows
    // are in.
    if (!FCatalog.IsLoading())
        return;
    // A range of 0 … 0 is the busy bar while the folder is searched for files.
    FProgress->setRange(0, total);
    // Set after the range, because the bar ignores a value above its current maximum.
    FProgress->setValue(done);
}

void TLibraryImportForm::CatalogLoaded()
{
    std::vector<const TTypeDefinition*> rows;
    // The reference matters: the address of a loop copy would dangle, while these elements stay in
    // place until the catalog's next read.
    for (const TTypeDefinition& d : FCatalog.Definitions())
        if (d.IsUsable())
            rows.push_back(&d);
    FModel->SetDefinitions(std::move(rows));
    FProgress->hide();
    UpdateStatus();
}

void TLibraryImportForm::UpdateStatus()
{
    FFolderLabel->setText(u"Bibliothek: "_s + (FCatalog.Folder().isEmpty()
                                                   ? u"(kein Ordner gewählt)"_s
                                                   : QDir::toNativeSeparators(FCatalog.Folder())));
    FFolderLabel->setToolTip(QDir::toNativeSeparators(FCatalog.Folder()));
    // Compares everything read with the rows in the unfiltered table, so the difference is the
    // number of definitions without a device type and does not depend on the search.
    const qsizetype all = static_cast<qsizetype>(FCatalog.Definitions().size());
    const int usable = FModel->rowCount();
    const int chosen = static_cast<int>(Chosen().size());
    FBtnTake->setEnabled(chosen > 0);
    FBtnNotes->setEnabled(!FCatalog.IsLoading() && usable < all);
    // Asked first, since the catalog's list is empty during a read and the last case would wrongly
    // report that no definitions were found.
    if (FCatalog.IsLoading()) {
        FStatus->setText(u"Die Bibliothek wird gelesen …"_s);
    } else if (FCatalog.Folder().isEmpty()) {
        FStatus->setText(QString());
    } else if (all == 0) {
        FStatus->setText(u"Im Ordner wurden keine Gerätedefinitionen (*.yaml, *.yml) gefunden."_s);
    } else {
        // With 100 definitions read, 90 usable, 12 matching the search and 2 selected, this gives
        // 90, 12 and 2, and the sentence added below reports the other 10.
        QString text = u"%1 Gerätetyp(en), %2 angezeigt, %3 ausgewählt."_s.arg(usable)
                           .arg(FFilter->rowCount())
                           .arg(chosen);
        if (usable < all)
            text += u" %1 Definition(en) ergeben keinen Gerätetyp (Hinweise…)."_s.arg(all - usable);
        FStatus->setText(text);
    }
}

std::vector<const TTypeDefinition*> TLibraryImportForm::Chosen() const
{
    QModelIndexList rows = FTable->selectionModel()->selectedRows();
    // The selection lists its rows in no dependable order. Sorting by view row hands them over as
    // displayed: clicking row 5 and then row 2 gives 2, 5.
    std::sort(rows.begin(), rows.end(),
              [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); });
    std::vector<const TTypeDefinition*> out;
    for (const QModelIndex& r : rows)
        if (const TTypeDefinition* d = FModel->At(FFilter->mapToSource(r).row()))
            out.push_back(d);
    return out;
}

// The definitions left by the search, in the table's current sort order, so positions here match
// the row numbers ChooseRows expects.
std::vector<const TTypeDefinition*> TLibraryImportForm::Shown() const
{
    std::vector<const TTypeDefinition*> out;
    for (int r = 0; r < FFilter->rowCount(); ++r)
        out.push_back(FModel->At(FFilter->mapToSource(FFilter->index(r, 0)).row()));
    return out;
}

void TLibraryImportForm::ChooseRows(const std::vector<int>& rows)
{
    QItemSelection sel;
    // The range must span all columns, because selectedRows, on which Chosen relies, reports only
    // rows that are selected completely.
    for (int r : rows)
        sel.select(FFilter->index(r, 0), FFilter->index(r, colCount - 1));
    FTable->selectionModel()->select(sel, QItemSelectionModel::ClearAndSelect);
}

void TLibraryImportForm::TakeClick()
{
    const std::vector<const TTypeDefinition*> chosen = Chosen();
    // Needed although the button is disabled without a selection, since activating a row in the
    // table also leads here.
    if (chosen.empty())
        return;
    // Called before the window closes and with pointers into the catalog, so the handler has to
    // copy whatever it wants to keep beyond the next read.
    if (FOnTake)
        FOnTake(chosen);
    accept();
}

void TLibraryImportForm::FolderClick()
{
    ChooseLibraryFolder(FCatalog, FPrompts);
    // Started arrives before the catalog has set its new folder and loading flag, so the texts
    // written then are still the old ones. By now Load has returned and the new state shows; after
    // a cancel this changes nothing.
    UpdateStatus();
}

void TLibraryImportForm::NotesClick()
{
    QStringList lines;
    int more = 0;
    // Goes through the catalog rather than the table, which holds only the usable definitions.
    for (const TTypeDefinition& d : FCatalog.Definitions()) {
        if (d.IsUsable())
            continue;
        // Beyond the limit definitions are only counted: 45 unusable ones give 40 lines and "… und
        // 5 weitere."
        if (lines.size() >= kMaxNoteLines) {
            ++more;
            continue;
        }
        // An unreadable definition's reason names its file already.
        lines << (d.State == dsSkipped
                      ? u"„%1“: %2"_s.arg(QFileInfo(d.FilePath).fileName(), d.Reason)
                      : d.Reason);
    }
    if (lines.isEmpty())
        return;
    QString text = u"Diese Definitionen ergeben keinen Gerätetyp:\n"_s + lines.join(u'\n');
    if (more > 0)
        text += u"\n… und %1 weitere."_s.arg(more);
    FPrompts.ShowMessage(text);
}
