// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "print/pagelist.h"

#include <QString>

#include <functional>

class QWidget;
class TPrompts;

class TImageSnapshot;

// Takes every picture the pages draw (device fronts, floor plans) out of the caches, decoding
// what is not decoded yet, so that the pages can be drawn on other threads from the snapshot.
void SnapshotImages(const TPageList& pages, TImageSnapshot& snapshot);

// Called on the exporting thread with the number of files written so far, after every file and
// about every 50 ms while waiting; returning false stops the export after the pages in work.
using TExportProgress = std::function<bool(int written)>;

struct TExportResult {
    int Written = 0;        // files (PNG) resp. pages (PDF) completely written
    bool Cancelled = false; // the progress callback asked to stop
    QString Error;          // German message naming the file and the reason; empty on success
};

// Renders page No of Count at 3508 px, encodes it as PNG and writes it as
// PngPageFileName(Base, No, Count), replacing an existing file. Workers 0 uses one thread per
// core, 1 works on the calling thread only; the files are the same either way. Stops at the
// first file that cannot be written.
TExportResult WritePngPages(const TPageList& pages, const QString& base, int workers,
                            const TExportProgress& progress = {});

// One PDF file of A4 landscape pages, the same document as rangiro-cli render --pdf; nothing is
// written when cancelled or when the document cannot be made.
TExportResult WritePdfPages(const TPageList& pages, const QString& fileName,
                            const TExportProgress& progress = {});

// The exports of the preview window: save dialog, progress dialog with "Abbrechen" for more than
// one page, and a closing message saying how many pages were saved (or why not all).
void SavePagesAsPng(const TPageList& pages, TPrompts& prompts, QWidget* parent = nullptr);
void SavePagesAsPdf(const TPageList& pages, TPrompts& prompts, QWidget* parent = nullptr);
