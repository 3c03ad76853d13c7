// SPDX-License-Identifier: GPL-3.0-or-later
#include "mainwindow/widgets.h"

#include "mainwindow/actions.h"

#include <QAction>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QToolButton>

using namespace Qt::StringLiterals;

// Small widgets for the main window's bars: a filled area, a clickable label, and buttons that
// mirror a QAction. TActionButton copies text, hint and enabled state whenever its action changes
// and passes clicks back to it. TButtonBar keeps its buttons in FSlots and lays them out again on
// each resize or added button, moving those that do not fit into a menu.
TFillRect::TFillRect(QWidget* parent, float radius) : QWidget(parent), FRadius(radius) {}

void TFillRect::SetFill(quint32 argb)
{
    FFill = argb;
    update();
}

void TFillRect::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor::fromRgba(FFill));
    p.drawRoundedRect(QRectF(rect()), FRadius, FRadius);
}

void TClickLabel::mouseReleaseEvent(QMouseEvent* e)
{
    QLabel::mouseReleaseEvent(e);
    // Letting go outside the label cancels the click, as with a button.
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()))
        Q_EMIT Clicked();
}

TActionButton::TActionButton(QAction* action, QWidget* parent)
    : QPushButton(parent), FAction(action)
{
    // A click leaves the keyboard focus where it is, for instance in a field being edited.
    setFocusPolicy(Qt::TabFocus);
    setAutoDefault(false);
    // The signal connected below reports later changes only, so the first state is fetched here.
    Sync();
    connect(action, &QAction::changed, this, &TActionButton::Sync);
    connect(this, &QPushButton::clicked, action, &QAction::trigger);
}

void TActionButton::Sync()
{
    setText(TMainActions::ToolText(FAction));
    setToolTip(TMainActions::Hint(FAction));
    setEnabled(FAction->isEnabled());
}

TButtonBar::TButtonBar(QWidget* parent, int height)
    : QWidget(parent), FMore(new QToolButton(this)), FMoreMenu(new QMenu(this))
{
    setFixedHeight(height);
    FMore->setText(u"»"_s);
    FMore->setAccessibleName(u"Weitere Befehle"_s);
    FMore->setPopupMode(QToolButton::InstantPopup);
    FMore->setMenu(FMoreMenu);
    FMore->setAutoRaise(true);
    FMore->hide();
}

TActionButton* TButtonBar::AddButton(QAction* action, int width, int leftMargin, int top,
                                     int bottom)
{
    auto* b = new TActionButton(action, this);
    // A bar 40 high with 4 above and 4 below gives buttons 32 high.
    b->setFixedSize(width, height() - top - bottom);
    FSlots.push_back({b, leftMargin, top, bottom});
    Arrange();
    return b;
}

int TButtonBar::FullWidth() const
{
    int x = 0;
    for (const TSlot& s : FSlots)
        x += s.Left + s.Button->width();
    return x;
}

QSize TButtonBar::sizeHint() const
{
    return {FullWidth(), height()};
}

QSize TButtonBar::minimumSizeHint() const
{
    // Zero width lets the window shrink below the full row; the overflow menu takes the rest.
    return {0, height()};
}

void TButtonBar::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    Arrange();
}

// Places the buttons left to right; when they do not all fit, those from the first that does
// not fit beside the "»" button on are hidden and listed in its menu.
void TButtonBar::Arrange()
{
    const bool all = FullWidth() <= width();
    const int moreWidth = 24;
    // Three 40 pixel buttons without gaps need 120; in a bar of 100 the limit is 76, so the
    // second, ending at 80, and the third go to the menu.
    const int limit = all ? width() : width() - moreWidth;
    FMoreMenu->clear();
    int x = 0;
    bool overflow = false;
    for (const TSlot& s : FSlots) {
        x += s.Left;
        // Once set it stays set, so a narrow later button cannot slip in ahead of a hidden one.
        overflow = overflow || x + s.Button->width() > limit;
        if (overflow) {
            s.Button->hide();
            FMoreMenu->addAction(s.Button->Action());
        } else {
            s.Button->move(x, s.Top);
            s.Button->show();
        }
        x += s.Button->width();
    }
    FMore->setVisible(!all);
    if (!all)
        FMore->setGeometry(width() - moreWidth, 0, moreWidth, height());
}
