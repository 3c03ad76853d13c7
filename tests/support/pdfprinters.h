// SPDX-License-Identifier: GPL-3.0-or-later
// The printing seam for tests: a printer that writes File as PDF instead of on paper.
#pragma once

#include "printwindow/printing.h"

#include <QPrinter>
#include <QString>

#include <memory>

// HasPrinter answers Installed; the print dialog answers DialogAnswer and counts its calls.
class TPdfPrinters : public TPrinterAccess {
public:
    bool Installed = true;
    bool DialogAnswer = true;
    int DialogCalls = 0;
    QString File;

    bool HasPrinter() override { return Installed; }
    std::unique_ptr<QPrinter> NewPrinter() override
    {
        auto p = std::make_unique<QPrinter>(QPrinter::HighResolution);
        p->setOutputFormat(QPrinter::PdfFormat);
        p->setOutputFileName(File);
        return p;
    }
    bool ExecDialog(QPrinter&, QWidget*) override
    {
        ++DialogCalls;
        return DialogAnswer;
    }
};
