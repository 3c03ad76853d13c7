// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "model/bulkpatch.h"

#include <QDialog>

#include <memory>
#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QTableWidget;
class QTreeWidget;
class TMainForm;

// "Ports verbinden…": patches the chosen rows (or a range) of the shown device to another device
// of the same site from a start port on, with a preview of every pair before anything is
// written. Modal, so the tree cannot change under the plan; "Verbinden" writes all pairs as one
// change (one undo step).
class TPatchWindow : public QDialog {
    Q_OBJECT
public:
    // Selected: the port numbers of the table's chosen rows (empty: a range is asked).
    TPatchWindow(TMainForm& form, TPatchPanel* from, const std::vector<int>& selected,
                 QWidget* parent);
    ~TPatchWindow() override;

    // The controls, for tests and keyboard users alike.
    void UseRange(int first, int last);
    // Makes Device the other side when the list offers it; false when it cannot be chosen.
    bool ChooseDevice(const TPatchPanel* device);
    void SetStart(int port);
    void SetStep(int step);
    void SetReplace(bool replace);
    void SetUseCaption(bool use);
    // Writes the planned pairs and closes; nothing when the plan has an error.
    void Connect();

    const TBulkPatch& Plan() const { return FPlan; }
    QTreeWidget* DeviceList() const { return FDevices; }
    QTableWidget* Preview() const { return FPreview; }
    QLabel* Note() const { return FNote; }
    QPushButton* ConnectButton() const { return FConnect; }
    QLineEdit* SearchField() const { return FSearch; }

private:
    void FillDevices();
    void FilterDevices();
    void UpdatePlan();
    TBulkPatchRequest Request() const;

    TMainForm& FForm;
    TPatchPanel* FFrom;
    std::vector<int> FSelected;
    std::unique_ptr<TConnectionIndex> FIndex;
    TBulkPatch FPlan;
    QRadioButton* FUseSelection;
    QRadioButton* FUseRange;
    QSpinBox* FRangeFrom;
    QSpinBox* FRangeTo;
    QLineEdit* FSearch;
    QTreeWidget* FDevices;
    QSpinBox* FStart;
    QComboBox* FStep;
    QCheckBox* FUseCaption;
    QRadioButton* FSkip;
    QRadioButton* FReplace;
    QTableWidget* FPreview;
    QLabel* FNote;
    QPushButton* FConnect;
};
