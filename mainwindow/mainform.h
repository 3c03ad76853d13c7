// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "model/rack.h"
#include "storage/paths.h"
#include "typeeditor/typesform.h"

#include <QHash>
#include <QMainWindow>

#include <array>
#include <functional>
#include <memory>

class QAbstractButton;
class QAction;
class QLabel;
class QMenu;
class QTreeWidget;
class QTreeWidgetItem;
class TAutoSave;
class TButtonBar;
class TClickLabel;
class TDeviceArea;
class TEditLocks;
class TFillRect;
class TFloorView;
class TLibraryCatalog;
class TMainActions;
class TNodeEditor;
class TPortListWindow;
class TPrompts;
class TUndoHistory;
class TRackBox;
class TSaveMerge;
class TSearchWindow;
class TSharedFolder;
class TWorkspace;

// The program's one window and the coordinator of its areas: the tree of the data folder on
// the left; on the right the shown node's title, its editor (TNodeEditor) and one of the views
// below it (overview text, TRackBox, TDeviceArea, TFloorView). Owns the workspace for its
// whole life. The areas own their state and reach the model's change handling only through
// NodeChanged/MarkChanged, so that every edit passes one place. Its code lives in several
// files by role: mainform.cpp (start-up, settings, closing), buildwindow.cpp (controls, menu,
// skins), commands.cpp (the actions), tree.cpp (tree and structure commands), shownode.cpp
// (showing a node and the change handling), saving.cpp (saving and the data folder),
// importexport.cpp (site files in and out),
// status.cpp (caption, status line, overview).
class TMainForm : public QMainWindow {
    Q_OBJECT
public:
    // Paths gives the settings file and the documents folder, Prompts every dialog.
    TMainForm(const TPaths& paths, TPrompts& prompts, QWidget* parent = nullptr);
    ~TMainForm() override;

    // Start-up and settings
    void LoadDataFolder(const QString& folder);
    QString SettingsFileName() const;
    QString DefaultDataFolder() const;
    void SaveSettings();
    void ShowAbout();
    QString SystemInfoText() const;
    void OpenSettingsFile();

    // Window, menu, skins
    void ApplyAccent();
    void SetSkin(int skin);
    // The one place that decides which commands are enabled; runs at the end of ShowNode.
    void UpdateAddButtons();

    // Tree and structure commands
    void RefreshTree(TDocNode* select);
    QString TreeItemText(const TDocNode* node) const;
    void SelectNode(TDocNode* node);
    void UpdateTreeItemText(TDocNode* node);
    TDocNode* AddNode(int kind);
    TPatchPanel* AddDeviceAt(TRack* rack, int he);
    void DuplicateClick();
    void MoveUpClick();
    void MoveDownClick();
    void DeleteClick();

    // The shown node and the narrow interface of the areas
    void ShowNode(TDocNode* node);
    QString EditorTitleText(const TDocNode* node) const;
    void NodeChanged(TDocNode* node);
    void MarkChanged(TDocNode* node);
    TDocNode* Current() const { return FCurrent; }
    // Names the step the next NodeChanged/MarkChanged records (otherwise the running action's
    // caption). Changes with the same non-empty MergeKey on the same node in a row stay one step.
    void NameStep(const QString& name, const QString& mergeKey = QString());
    TPatchPanel* CurrentDevice() const;
    TSite* CurrentSite() const;
    bool Confirm(const QString& question);
    TPrompts& Prompts() const { return FPrompts; }
    // Runs Command; anything it throws becomes a German message instead of ending the program.
    void RunGuarded(const std::function<void()>& command);
    // Calls Show after the current event has been handled completely, when Node is then still
    // the current node (the control that raised the event may be destroyed by Show).
    void QueueReshow(TDocNode* node);
    // A transient text in the status line; the next UpdateStatus replaces it.
    void ShowStatusText(const QString& text);

    // Device types: the editor window behind "Gerätetypen…" (EditDeviceTypes unless replaced,
    // as tests do). It reports what it changed.
    using TTypeEditor = std::function<TTypeEditResult(TWorkspace&)>;
    void SetTypeEditor(TTypeEditor editor) { FTypeEditor = std::move(editor); }
    void TypesClick();

    // Saving, closing, data folder
    bool SaveModifiedSites();
    // What a save does when someone else saved or deleted the site's file meanwhile.
    TSaveMerge& SaveMerge() const { return *FSaveMerge; }
    bool ConfirmSaveChanges();
    void ChooseDataFolderClick();
    void OpenDataFolderClick();

    // Sites in and out of the data folder
    void ImportSiteClick();
    // Imports each file in turn, each with its own question and messages.
    void ImportSiteFiles(const QStringList& files);
    // The imported site, or nullptr when the import failed or was cancelled.
    TSite* ImportSiteFile(const QString& file);
    void ExportSiteClick();

    // Port lists in spreadsheets (portlists.cpp): the ports below the current node out as XLSX
    // or CSV; a list in, shown in TPortListWindow first and applied as one step.
    void ExportPortListClick();
    void ImportPortListClick();
    // Opens the preview of File against the site of the current node (application-modal, not
    // blocking); nullptr after a message when the list cannot be read.
    TPortListWindow* ImportPortList(const QString& file);

    // "Suchen…": the search window over the whole data folder, created on first use.
    void SearchClick();
    TSearchWindow* SearchWindow() const { return FSearch; }
    // Undo and redo (history.cpp)
    TUndoHistory& History() const { return *FHistory; }
    void UndoClick();
    void RedoClick();
    // Captions and enabled state of "Rückgängig" and "Wiederholen".
    void UpdateUndoActions();
    // The site's content changed outside the history (or the site goes): its steps go.
    void ForgetHistory(const TSite* site);
    // Ends the open typing step (or only takes its snapshot) and shows what that changed.
    void SettleHistory(bool endStep);

    // Caption, status line, overview
    void UpdateStatus();
    QString OverviewText(TDocNode* node) const;

    TWorkspace& Workspace() const { return *FWs; }
    // The copies of unsaved changes kept against a crash.
    TAutoSave& AutoSave() const { return *FAutoSave; }
    // Follows what other instances save in the data folder.
    TSharedFolder& SharedFolder() const { return *FShared; }
    // This instance's edit locks and the others' shown in the tree and above the editor.
    TEditLocks& EditLocks() const { return *FEditLocks; }

    // The areas and controls, for tests and the code of later versions.
    TMainActions& Actions() const { return *FActions; }
    TNodeEditor* Editor() const { return FEditor; }
    TRackBox* RackBox() const { return FRackBox; }
    TDeviceArea* DeviceArea() const { return FPanelArea; }
    TFloorView* FloorView() const { return FPlanArea; }
    QTreeWidget* Tree() const { return FTree; }
    QLabel* StatusLabel() const { return FStatus; }
    QLabel* EditorTitle() const { return FEditorTitle; }
    TFillRect* TitleBar() const { return FTitleBar; }
    QLabel* Info() const { return FInfo; }
    TClickLabel* Logo() const { return FLogo; }
    TButtonBar* ToolBar(int i) const { return i == 0 ? FToolBar : FToolBar2; }
    // "+ Gebäude" … "+ Patchpanel".
    std::array<QAbstractButton*, 5> AddButtons() const;
    const std::array<QAction*, 4>& SkinItems() const { return FMiSkin; }
    // The tool bar or button row button with this caption; nullptr when there is none.
    QAbstractButton* FindButton(const QString& caption) const;
    // The menu item with this caption (with its "&"); nullptr when there is none.
    QAction* FindMenuItem(const QString& caption) const;

protected:
    void closeEvent(QCloseEvent* e) override;
    void dragEnterEvent(QDragEnterEvent* e) override;
    void dropEvent(QDropEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    // buildwindow.cpp
    void BuildWindow();
    void BuildMenu();
    void BuildLogo();
    void PlaceLogo();

    // commands.cpp
    void CreateActions();

    // tree.cpp
    void AddTreeItem(QTreeWidgetItem* parent, TDocNode* node);
    void TreeSelectionChanged();
    void MoveClick(int direction);

    // history.cpp
    void StepHistory(bool undo);

Q_SIGNALS:
    // After every change reported through MarkChanged (and so NodeChanged): one per edit, the
    // hook for whatever follows each change of the model.
    void ModelChanged(TDocNode* node);

private:
    TPaths FPaths;
    TPrompts& FPrompts;
    TTypeEditor FTypeEditor;
    // The community library's definitions, read once per session for the type editor; a
    // child object, so a read still running stops with the window.
    TLibraryCatalog* FTypeCatalog = nullptr;

    std::unique_ptr<TWorkspace> FWs;
    TAutoSave* FAutoSave = nullptr;
    TSharedFolder* FShared = nullptr;
    TEditLocks* FEditLocks = nullptr;
    std::unique_ptr<TUndoHistory> FHistory;
    std::unique_ptr<TSaveMerge> FSaveMerge;
    QString FStepName;
    QString FStepKey;
    QHash<TDocNode*, QTreeWidgetItem*> FItems;
    TDocNode* FCurrent = nullptr; // not owned
    bool FTreeHandlerAttached = true;

    TMainActions* FActions = nullptr;
    TButtonBar* FToolBar = nullptr;
    TButtonBar* FToolBar2 = nullptr;
    QLabel* FStatus = nullptr;
    QTreeWidget* FTree = nullptr;
    QWidget* FRight = nullptr;
    TFillRect* FTitleBar = nullptr;
    QLabel* FEditorTitle = nullptr;
    TNodeEditor* FEditor = nullptr;
    QWidget* FContent = nullptr;
    QLabel* FInfo = nullptr;
    TRackBox* FRackBox = nullptr;
    TDeviceArea* FPanelArea = nullptr;
    TFloorView* FPlanArea = nullptr;
    TSearchWindow* FSearch = nullptr;
    TClickLabel* FLogo = nullptr;
    std::array<QAction*, 4> FMiSkin{};
};

// The kind names used in messages: "Projekt", "Standort", … "Patchpanel".
QString KindName(TNodeType kind);
