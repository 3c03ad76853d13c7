// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QFont>
#include <QHash>
#include <QImage>
#include <QStaticText>
#include <QRect>
#include <QRectF>

#include <vector>

class QPainter;

// A copy of the plan image scaled to the current zoom, covering the visible part and a margin
// around it, so that a repaint (a marker drag, a pan within the margin) only copies pixels
// instead of scaling a picture of up to 36 megapixels. Built from halved copies of the image,
// so that no rebuild scales down by more than a factor of two. Used by the floor view.
class TScaledPlan {
public:
    // Paints Image stretched into Target, as far as it falls into Clip.
    void Draw(QPainter& painter, const QRectF& target, const QImage& image, const QRect& clip);
    // Drops the copies (the plan changed or is gone).
    void Clear();
    // How many times the scaled copy was built (for tests).
    int Builds() const { return FBuilds; }

private:
    const QImage& Level(int index);

    qint64 FKey = 0;             // cacheKey of the image the copies were made from
    std::vector<QImage> FLevels; // the image, then halved copies
    QSizeF FZoom;                // screen pixels per image pixel of FScaled
    QRect FSource;               // part of the image FScaled shows
    QImage FScaled;
    int FBuilds = 0;
};

// The marker labels of the plan laid out once: hundreds of labels would otherwise each resolve
// the font, measure and lay out their text on every paint. Used by the floor view's canvas.
class TLabelCache {
public:
    // The font for Size and Bold on Device, kept while they stay the same.
    const QFont& Font(float size, bool bold, const QPaintDevice* device);
    float Width(const QString& text, float size, bool bold, const QPaintDevice* device);
    const QStaticText& Layout(const QString& text, float size, bool bold,
                              const QPaintDevice* device);

private:
    void Use(float size, bool bold, const QPaintDevice* device);
    float FSize = -1;
    bool FBold = false;
    int FDpi = 0;
    QFont FFont;
    QHash<QString, float> FWidths;
    QHash<QString, QStaticText> FLayouts;
};
