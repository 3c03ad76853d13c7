// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QLabel>
#include <QPushButton>
#include <QWidget>

#include <vector>

class QAction;
class QMenu;
class QToolButton;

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

// A push button that shows an action: its tool bar caption, its hint, its enabled state; a
// click triggers the action. Tool bars and button rows are made of these.
class TActionButton : public QPushButton {
    Q_OBJECT
public:
    TActionButton(QAction* action, QWidget* parent);
    QAction* Action() const { return FAction; }

private:
    void Sync();
    QAction* FAction;
};

// A row of fixed-width buttons docked left, each after a gap. Buttons that do not fit the
// row's width are hidden and reached through a "»" button at the right end that lists their
// actions, as a tool bar does; so the window can be narrower than the row.
class TButtonBar : public QWidget {
    Q_OBJECT
public:
    TButtonBar(QWidget* parent, int height);
    // Appends a button for Action with the given width after a gap of LeftMargin pixels.
    TActionButton* AddButton(QAction* action, int width, int leftMargin, int top, int bottom);
    // The width the row needs to show every button.
    int FullWidth() const;
    QToolButton* OverflowButton() const { return FMore; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* e) override;

private:
    struct TSlot {
        TActionButton* Button;
        int Left; // gap before the button
        int Top;
        int Bottom;
    };
    void Arrange();
    std::vector<TSlot> FSlots;
    QToolButton* FMore;
    QMenu* FMoreMenu;
};
