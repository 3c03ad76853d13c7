// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "model/rack.h"

#include <QFont>
#include <QFutureWatcher>
#include <QHash>
#include <QImage>
#include <QStaticText>
#include <QRect>
#include <QRectF>

#include <functional>
#include <memory>
#include <vector>

class QPainter;
class TCanvas;

// A copy of the plan image scaled to the current zoom, covering the visible part and a margin
// around it, so that a repaint (a marker drag, a pan within the margin) only copies pixels
// instead of scaling a picture of up to 36 megapixels. Built from halved copies of the image,
// so that no rebuild scales down by more than a factor of two. A new zoom is painted at once
// from the copy at hand, drawn transformed, while the sharp copy for it is built on a worker;
// it is taken when it arrives and is still wanted, and OnReady asks for a repaint. Of the
// requests made while a build runs only the last is built. Used by the floor view.
class TScaledPlan {
public:
    TScaledPlan();
    ~TScaledPlan();
    TScaledPlan(const TScaledPlan&) = delete;
    TScaledPlan& operator=(const TScaledPlan&) = delete;

    // Paints Image stretched into Target, as far as it falls into Clip.
    void Draw(QPainter& painter, const QRectF& target, const QImage& image, const QRect& clip);
    // Drops the copies (the plan changed or is gone); a build still running is ignored.
    void Clear();
    // Runs on the window thread when a sharp copy arrived for the zoom last painted.
    std::function<void()> OnReady;

    // Whether the last Draw painted from a sharp copy for its zoom (for tests and benchmarks).
    bool Sharp() const { return FSharp; }
    bool Building() const { return FRunning; }
    // How many sharp copies were built, and how many of them came too late to be used.
    int Builds() const { return FBuilds; }
    int Dropped() const { return FDropped; }

    // The part of the image a copy shows and its size for a zoom.
    struct TRequest {
        qint64 Key = 0;
        double Zx = 0, Zy = 0;
        QRect Source; // image pixels, on whole pixels of the halved copy
        int Level = 0;
        QSize Size;
    };
    struct TResult {
        TRequest Request;
        QImage Scaled;
        std::vector<QImage> Levels;
    };
    // The copy for Request from the image (Levels[0]) and its halved copies, which it extends as
    // needed; on any thread.
    static TResult Build(const TRequest& request, std::vector<QImage> levels);

private:
    TRequest Plan(const QImage& image, const QRect& need, double zx, double zy) const;
    void Start(const TRequest& request);
    void Arrived();
    void DrawAtHand(QPainter& painter, const QRectF& target, const QRect& visible);

    qint64 FKey = 0;             // cacheKey of the image the copies were made from
    std::vector<QImage> FLevels; // the image, then halved copies
    double FZx = 0, FZy = 0;     // screen pixels per image pixel of FScaled
    QRect FSource;               // part of the image FScaled shows
    QImage FScaled;
    // What the last paint wanted: its zoom and the image pixels it showed.
    double FWantZx = 0, FWantZy = 0;
    QRect FWantNeed;
    bool FSharp = false;
    bool FRunning = false;
    TRequest FRunningRequest;
    bool FHasPending = false;
    TRequest FPending;
    int FBuilds = 0;
    int FDropped = 0;
    std::unique_ptr<QFutureWatcher<TResult>> FWatcher;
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

// The outlet markers of the plan box from cached layouts: the label places (PlanLabelBoxes, which
// compares every label with every marker) are kept while the zoom, the placements, the labels
// and the selection stay, and move with the plan when it is panned; each marker and each label
// is drawn once into a small picture that later paints copy, on whole device pixels. The screen
// only: the printed floor page draws its markers itself.
class TPlanMarkers {
public:
    struct TItem {
        const TPort* Port = nullptr;
        float X = 0, Y = 0; // PlanX, PlanY
        quint32 Color = 0;
        QString Text;
        bool Selected = false;
        bool operator==(const TItem&) const = default;
    };
    // Paints the markers of F's outlets on a plan drawn into R. Measure gives the label widths.
    void Paint(QPainter& painter, TCanvas& measure, const QRectF& r, TFloor* f,
               const TPort* selected, float radius, float fontSize, const QRect& clip);
    void Clear();

    // The layout of the last paint in plan-box coordinates (for tests).
    const std::vector<TItem>& Items() const { return FItems; }
    std::vector<QPointF> Centres() const;
    std::vector<QRectF> LabelBoxes() const;
    // How many times the labels were laid out (for tests).
    int Layouts() const { return FLayouts; }

private:
    const QImage& MarkerSprite(quint32 color, bool selected, double dpr);
    const QImage& LabelSprite(const QString& text, const QSizeF& size, double dpr);

    std::vector<TItem> FItems;
    QSizeF FSize;   // the image rectangle's size the layout is for
    QPointF FAt;    // its top left corner at the last paint
    float FRadius = 0, FFontSize = 0;
    std::vector<QPointF> FCentres; // relative to the image rectangle's top left corner
    std::vector<QRectF> FBoxes;
    int FLayouts = 0;
    double FDpr = 0;
    QHash<quint64, QImage> FMarkerSprites;
    QHash<QString, QImage> FLabelSprites;
};
