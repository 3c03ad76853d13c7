// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "model/paths.h"
#include "model/rack.h"

#include <QHash>
#include <QLabel>
#include <QMainWindow>

#include <array>
#include <functional>
#include <memory>
#include <vector>

class QAction;
class QMenu;
class QPushButton;
class QTableWidget;
class QTreeWidget;
class QTreeWidgetItem;
class TPrompts;
class TWorkspace;

// A plain coloured area with rounded corners: the editor's title bar and the floor plan
// background, whose colours follow the skin.
class TFillRect : public QWidget {
    Q_OBJECT
public:
    explicit TFillRect(QWidget* parent, float radius = 0);
    quint32 Fill() const { return FFill; }
    void SetFill(quint32 argb);

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    quint32 FFill = 0;
    float FRadius;
};

// A picture that acts on a click: the maker's logo.
class TClickLabel : public QLabel {
    Q_OBJECT
public:
    using QLabel::QLabel;
Q_SIGNALS:
    void Clicked();

protected:
    void mouseReleaseEvent(QMouseEvent* e) override;
};

// The program's one window: tree of the data folder on the left, the shown node's title,
// editor and views on the right, tool bars, menu and status line. Owns the workspace for its
// whole life. Its code lives in several files by role: mainform.cpp (start-up, settings,
// closing), buildwindow.cpp (controls, menu, skins), tree.cpp (tree and structure commands),
// editor.cpp (showing a node), saving.cpp (saving and the data folder), status.cpp (caption,
// status line, overview) and pending.cpp (commands of later versions).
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
    // F1 without modifiers opens the about window; true when the key was used.
    bool FormKeyDown(int key, Qt::KeyboardModifiers shift);

    // Window, menu, skins
    void ApplyAccent();
    void SetSkin(int skin);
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

    // The shown node
    void ShowNode(TDocNode* node);
    QString EditorTitleText(const TDocNode* node) const;
    void NodeChanged(TDocNode* node);
    void MarkChanged(TDocNode* node);
    TDocNode* Current() const { return FCurrent; }
    TPatchPanel* CurrentDevice() const;
    TSite* CurrentSite() const;
    bool Confirm(const QString& question);

    // Saving, closing, data folder
    bool SaveModifiedSites();
    bool ConfirmSaveChanges();
    void ChooseDataFolderClick();
    void OpenDataFolderClick();

    // Caption, status line, overview
    void UpdateStatus();
    QString OverviewText(TDocNode* node) const;

    TWorkspace& Workspace() const { return *FWs; }

    // The controls, for the code of later versions and for tests.
    QTreeWidget* Tree() const { return FTree; }
    QLabel* StatusLabel() const { return FStatus; }
    QLabel* EditorTitle() const { return FEditorTitle; }
    TFillRect* TitleBar() const { return FTitleBar; }
    TFillRect* PlanBack() const { return FPlanBack; }
    QLabel* Info() const { return FInfo; }
    QWidget* EditorArea() const { return FEditor; }
    QWidget* RackBox() const { return FRackBox; }
    QWidget* PanelArea() const { return FPanelArea; }
    QWidget* PlanArea() const { return FPlanArea; }
    TClickLabel* Logo() const { return FLogo; }
    const std::array<QPushButton*, 5>& AddButtons() const { return FBtnAdd; }
    const std::array<QAction*, 4>& SkinItems() const { return FMiSkin; }
    // The tool bar or button row button with this caption; nullptr when there is none.
    QPushButton* FindButton(const QString& caption) const;
    // The menu item with this caption (with its "&"); nullptr when there is none.
    QAction* FindMenuItem(const QString& caption) const;

protected:
    void closeEvent(QCloseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    using TCommand = std::function<void()>;

    // buildwindow.cpp
    void BuildWindow();
    void BuildMenu();
    QAction* AddMenuItem(QMenu* parent, const QString& caption, const TCommand& command);
    QPushButton* AddToolButton(const QString& caption, const TCommand& command, int width,
                               int gap, const QString& hint = QString());
    QPushButton* AddRowButton(QWidget* row, const QString& caption, const TCommand& command,
                              int nominalWidth, int leftMargin = 0);
    void BuildLogo();
    void PlaceLogo();

    // tree.cpp
    void AddTreeItem(QTreeWidgetItem* parent, TDocNode* node);
    void TreeSelectionChanged();
    void MoveClick(int direction);
    void ForgetPlanSelection();

    // editor.cpp
    void ClearEditor();

    // pending.cpp
    void NotYetAvailable(const QString& command);

    TPaths FPaths;
    TPrompts& FPrompts;

    std::unique_ptr<TWorkspace> FWs;
    QHash<TDocNode*, QTreeWidgetItem*> FItems;
    TDocNode* FCurrent = nullptr; // not owned
    int FSelPort = -1;
    float FZoom = 1.0f;
    bool FAutoFit = true;
    // The floor plan editor's selection; forgotten before nodes are freed.
    TFloor* FPlanFloor = nullptr;
    TPort* FPlanSel = nullptr;
    std::vector<TPortRef> FListRefs;
    bool FTreeHandlerAttached = true;

    QWidget* FToolBar = nullptr;
    QWidget* FToolBar2 = nullptr;
    QWidget* FCurBar = nullptr;
    QLabel* FStatus = nullptr;
    QTreeWidget* FTree = nullptr;
    QWidget* FRight = nullptr;
    TFillRect* FTitleBar = nullptr;
    QLabel* FEditorTitle = nullptr;
    QWidget* FEditor = nullptr;
    QWidget* FContent = nullptr;
    QLabel* FInfo = nullptr;
    QWidget* FRackBox = nullptr;
    QWidget* FPanelArea = nullptr;
    QWidget* FFrontBox = nullptr;
    QWidget* FPortTools = nullptr;
    QTableWidget* FGrid = nullptr;
    QWidget* FPlanArea = nullptr;
    TFillRect* FPlanBack = nullptr;
    TClickLabel* FLogo = nullptr;
    std::array<QPushButton*, 5> FBtnAdd{};
    std::array<QAction*, 4> FMiSkin{};
};

// The kind names used in messages: "Projekt", "Standort", … "Patchpanel".
QString KindName(TNodeType kind);
// Nominal × 1.15 rounded to the nearest integer, halves to the even neighbour.
int RowButtonWidth(int nominal);
