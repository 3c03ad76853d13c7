// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "draw/canvas.h"
#include "print/pagelist.h"

#include <QByteArray>
#include <QImage>

#include <functional>

// Width in pixels of the preview bitmaps and of the PNG export (A4 at 150 resp. 300 dpi).
constexpr int kPreviewWidthPx = 1754;
constexpr int kPngExportWidthPx = 3508;

// Draws Page into R with the page number text "Seite No / Count". The one drawing of a page for
// preview, PNG export, PDF and printer.
void RenderPage(TCanvas& c, const QRectF& r, const TPageDef& page, int no, int count);

// A new white WidthPx × Round(WidthPx × 210 / 297) bitmap with the page drawn on it; returned
// unpainted when it cannot be painted on.
QImage RenderPageBitmap(const TPageDef& page, int no, int count, int widthPx);

// File name of page No of Count in the PNG export: Base.png for a single page, otherwise
// Base_01.png, Base_02.png … (three digits from 100 on).
QString PngPageFileName(const QString& base, int no, int count);

// The PNG encoding of Image (pages with the export's fast settings); empty when encoding fails.
QByteArray EncodePng(const QImage& image);

// A PDF document with one A4 landscape page per list page, drawn as vectors by RenderPage (text
// stays selectable text). Raises TError when the document cannot be made. Progress, when given,
// is asked before every page with the number of pages done; false stops and returns a null array.
QByteArray RenderPagesPdf(const TPageList& pages,
                          const std::function<bool(int done)>& progress = {});
