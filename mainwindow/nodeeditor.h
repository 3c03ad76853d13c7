// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QStringList>
#include <QWidget>

#include <functional>
#include <initializer_list>

class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QSpinBox;
class QVBoxLayout;
class TDocNode;
class TMainForm;
class TPatchPanel;

// The editor below the title bar (FEditor): one labelled row per field of the shown node,
// built afresh for every node. Each row writes its value into the node at once and reports the
// change through TMainForm::NodeChanged. Used by TMainForm::ShowNode.
class TNodeEditor : public QWidget {
    Q_OBJECT
public:
    TNodeEditor(TMainForm& form, QWidget* parent);

    // Builds the rows of Node's kind; no rows for nil or the project.
    void ShowRows(TDocNode* node);
    // Removes all rows; their controls can no longer write into any node.
    void ClearEditor();

    // Row builders. A row holds a caption label, 170 wide, and the control; the editor grows by
    // the row height + 4. Store receives each new value.
    QWidget* AddEditorRow(const QString& caption, int rowHeight);
    QLineEdit* AddTextField(const QString& caption, const QString& value,
                            std::function<void(const QString&)> store);
    QPlainTextEdit* AddMemoField(const QString& caption, const QString& value,
                                 std::function<void(const QString&)> store, int height);
    QComboBox* AddChoiceField(const QString& caption, const QStringList& entries, int selected,
                              std::function<void(int)> store, int width = 260);
    QSpinBox* AddNumberField(const QString& caption, int value, int minimum, int maximum,
                             std::function<void(int)> store);

    // The control of the row with this caption; nullptr when there is none. For tests.
    QWidget* FieldOf(const QString& caption) const;

private:
    void AddSiteRows(TDocNode* node);
    void AddBuildingRows(TDocNode* node);
    void AddFloorRows(TDocNode* node);
    void AddRoomRows(TDocNode* node);
    void AddRackRows(TDocNode* node);
    void AddDeviceRows(TPatchPanel* device);
    void DeviceTypeChosen(TPatchPanel* device, int index);
    void PortCountChanged(TPatchPanel* device, QSpinBox* box, int count);
    // Text fields storing into texts of Node, one row each.
    struct TTextRow;
    void AddTextRows(TDocNode* node, std::initializer_list<TTextRow> rows);
    QLabel* RowLabel(QWidget* row, const QString& caption, QWidget* field, int width);

    TMainForm& FForm;
    QVBoxLayout* FRows;
};
