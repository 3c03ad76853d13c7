// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "print/pagelist.h"

#include <memory>

class QPrinter;
class QWidget;
class TPrompts;

// Where PrintPages gets its printer: the system's printers and print dialog in the program, a
// QPrinter writing a PDF file in tests.
class TPrinterAccess {
public:
    virtual ~TPrinterAccess() = default;
    // False when the platform reports no printer at all.
    virtual bool HasPrinter() = 0;
    // The printer of one job; PrintPages sets orientation and job title.
    virtual std::unique_ptr<QPrinter> NewPrinter() = 0;
    // The print dialog for Printer; false when the user cancels.
    virtual bool ExecDialog(QPrinter& printer, QWidget* parent) = 0;
};

// The system's printers (QPrinterInfo) and QPrintDialog.
class TSystemPrinterAccess : public TPrinterAccess {
public:
    bool HasPrinter() override;
    std::unique_ptr<QPrinter> NewPrinter() override;
    bool ExecDialog(QPrinter& printer, QWidget* parent) override;
};

// The printer access the windows use unless told otherwise.
TPrinterAccess& SystemPrinterAccess();

// Prints every page of Pages once, in order, as one landscape job "Rangiro", each page centred
// on its sheet. Messages for an empty list and for no printer go through Prompts. Raises TError
// after aborting the job when a page cannot be printed.
void PrintPages(const TPageList& pages, bool withDialog, TPrompts& prompts,
                TPrinterAccess& printers, QWidget* parent = nullptr);

// The text shown for an empty page list by preview and printing.
extern const char16_t* const kNoPrintablePages;
// The text shown when the platform reports no printer, by every window that prints.
extern const char16_t* const kNoPrinterInstalled;
