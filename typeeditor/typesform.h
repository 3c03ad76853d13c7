// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDialog>
#include <QPointer>
#include <QSet>
#include <QStringList>

#include <memory>
#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QSpinBox;
class TDeviceType;
class TLibraryCatalog;
class TLibraryImportForm;
class TPatchPanel;
class TPrompts;
class TTypePreview;
class TWorkspace;
struct TTypeDefinition;

// What the device type editor changed, for the main window.
struct TTypeEditResult {
    bool Changed = false; // a device or the library
    // Ids of the sites whose devices changed (kind, width, height, port count, type reference).
    QSet<QString> DeviceSites;
    // Ids of every site marked modified because a type its devices use changed; holds
    // DeviceSites.
    QSet<QString> MarkedSites;
};

// The device type editor: a modal window over the shared type library. Every edit goes into the
// library at once; closing applies the changed types to the devices that use them and saves the
// library file. Opened through EditDeviceTypes by the main window.
// Its code lives in four files: typesform.cpp (controls), typeedit.cpp (list, fields and
// commands), typeclose.cpp (closing and carrying changes over to the devices) and
// typelibraryimport.cpp (taking types from the community library).
class TTypesForm : public QDialog {
    Q_OBJECT
public:
    // Builds the window for the devices of Ws and shows the first type of the library. Catalog
    // keeps the community library's definitions for the session; without one the window keeps
    // its own, and remembers no folder.
    TTypesForm(TWorkspace& ws, TPrompts& prompts, QWidget* parent = nullptr,
               TLibraryCatalog* catalog = nullptr);
    ~TTypesForm() override;

    // Refills the list from the library and shows Select (or the first type when Select is
    // null or not listed).
    void FillTypeList(TDeviceType* select = nullptr);
    // Fills the edit area from T; with T null the edit area is disabled.
    void ShowType(TDeviceType* t);
    TDeviceType* Current() const { return FCur; }

    // The commands of the buttons.
    void NewClick();
    void DuplicateClick();
    void DeleteClick();
    void LoadImageClick();
    void ClearImageClick();
    // "Aus Bibliothek…": the library folder (asked for once), then the import window.
    void LibraryClick();
    // Adds the definitions' types with their pictures, skipping types already there, and says
    // how many were added and skipped.
    void TakeDefinitions(const std::vector<const TTypeDefinition*>& chosen);
    // The import window while it is open, else nullptr.
    TLibraryImportForm* ImportForm() const;
    TLibraryCatalog& Catalog() const { return *FCatalog; }

    // The close query: false (the window stays open) while a type has no name; otherwise
    // applies the changes, sorts and saves the library.
    bool CloseQuery();
    // Carries every changed type over to its devices; reports devices whose port count was
    // kept because ports that would go are in use.
    void ApplyChangedTypes();

    // Whether a device or the library changed while the window was open.
    bool Changed() const { return FSitesChanged || FAnyChange; }
    bool SitesChanged() const { return FSitesChanged; }
    // What the window changed so far; complete once it has closed.
    TTypeEditResult Result() const;
    // Ids of the types edited since the window opened, in the order of their first change.
    const QStringList& ChangedIds() const { return FChanged; }

    // Closes through the close query ("Schließen", the close box and Esc).
    void reject() override;

    // The controls, for tests and screenshots.
    QListWidget* List() const { return FList; }
    QLineEdit* NameEdit() const { return FEdName; }
    QLineEdit* MakerEdit() const { return FEdMaker; }
    QLineEdit* NotesEdit() const { return FEdNotes; }
    QComboBox* KindBox() const { return FCbKind; }
    QComboBox* WidthBox() const { return FCbWidth; }
    QSpinBox* HeightSpin() const { return FSpHE; }
    QSpinBox* PortsSpin() const { return FSpPorts; }
    QCheckBox* EarsCheck() const { return FChkEars; }
    QLabel* ImageInfo() const { return FImgInfo; }
    TTypePreview* Preview() const { return FPreview; }
    QWidget* EditPanel() const { return FEditPanel; }
    // The button with this caption, or nullptr.
    QPushButton* FindButton(const QString& caption) const;

private:
    void BuildControls();
    QWidget* BuildLeftPanel();
    QWidget* BuildEditPanel();
    QWidget* BuildBottomBar();
    void SetEditEnabled(bool on);
    void ListSelectionChanged();
    void FieldChanged();
    void MarkTypeChanged();
    void UpdateListRow(TDeviceType* t);
    // Marks P's site modified; DeviceChanged: P itself was changed, not only its type.
    void NoteSiteChanged(TPatchPanel* p, bool deviceChanged);
    QString ImageInfoText(TDeviceType* t) const;

    TWorkspace& FWs;
    TPrompts& FPrompts;
    TDeviceType* FCur = nullptr;
    bool FLoading = false;
    QStringList FChanged;
    bool FSitesChanged = false;
    bool FAnyChange = false;
    QSet<QString> FDeviceSites;
    QSet<QString> FMarkedSites;
    // A device outside every site; only the preview draws it.
    std::unique_ptr<TPatchPanel> FTmpPanel;
    std::unique_ptr<TLibraryCatalog> FOwnCatalog;
    TLibraryCatalog* FCatalog = nullptr; // not owned unless it is FOwnCatalog
    QPointer<TLibraryImportForm> FImportForm;

    QListWidget* FList = nullptr;
    QLineEdit* FEdName = nullptr;
    QLineEdit* FEdMaker = nullptr;
    QLineEdit* FEdNotes = nullptr;
    QComboBox* FCbKind = nullptr;
    QComboBox* FCbWidth = nullptr;
    QSpinBox* FSpHE = nullptr;
    QSpinBox* FSpPorts = nullptr;
    QCheckBox* FChkEars = nullptr;
    QLabel* FImgInfo = nullptr;
    TTypePreview* FPreview = nullptr;
    QWidget* FEditPanel = nullptr;
    QPushButton* FBtnDuplicate = nullptr;
    QPushButton* FBtnDelete = nullptr;
};

// Shows the device type editor for the devices of Ws modally over Parent and returns what it
// changed. Every question and message goes to Prompts.
// Catalog: the session's community library (see TTypesForm).
// Carries the types TypeIds (as the library holds them now) over to the devices that use them,
// as closing the type editor does; a device with used ports never loses ports (counted in
// Skipped). Reports which sites changed.
TTypeEditResult ApplyTypesToDevices(TWorkspace& ws, const QStringList& typeIds,
                                    int* skipped = nullptr);
TTypeEditResult EditDeviceTypes(TWorkspace& ws, TPrompts& prompts, QWidget* parent = nullptr,
                                TLibraryCatalog* catalog = nullptr);
