// SPDX-License-Identifier: GPL-3.0-or-later
#include "appearance/aboutdialog.h"
#include "appearance/aboutheader.h"
#include "appearance/apptheme.h"
#include "draw/qtcanvas.h"
#include "draw/recordcanvas.h"
#include "tests/support/scriptedprompts.h"

#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Builds an about window from a temporary settings file and checks its rows, links, layout and
// actions, then checks the header painter apart from the window. The window tests find labels by
// text or position and use the top of the information box to measure how much height the rows
// above it take. Messages and opened links land in the scripted prompts, which the tests read back
// after a click. The header tests compare recorded drawing operations for exact geometry and
// rendered pixels for the result. The skin is shared state, so it must be applied before painting
// and before the expected colours are fetched.
class AboutDialogTest : public ::testing::Test {
protected:
    // Builds the window for a settings file with the given "Hersteller" lines (none: no file).
    std::unique_ptr<TAboutForm> Build(const QByteArray& makerLines, bool withFile = true)
    {
        const QString fn = FDir.filePath(u"Rangiro.ini"_s);
        // A test may call Build several times in the same folder, so the previous file has to go,
        // or the case without a file would read old lines.
        QFile::remove(fn);
        // The inner scope closes the file and so flushes it before the form reads it.
        if (withFile) {
            QFile f(fn);
            EXPECT_TRUE(f.open(QIODevice::WriteOnly));
            f.write("[Hersteller]\n" + makerLines);
        }
        auto form = std::make_unique<TAboutForm>(FPrompts, nullptr);
        form->Build(fn, u"Datenordner   : /daten\nInhalt        : 1 Standort(e)  \n\n"_s);
        return form;
    }
    // Matches the whole text, so a label with a leftover separator or an extra part is not found;
    // nullptr when no label matches.
    static QLabel* Row(TAboutForm& f, const QString& text)
    {
        for (QLabel* l : f.findChildren<QLabel*>())
            if (l->text() == text)
                return l;
        return nullptr;
    }
    static std::vector<TLinkLabel*> Links(TAboutForm& f)
    {
        std::vector<TLinkLabel*> links;
        for (TLinkLabel* l : f.findChildren<TLinkLabel*>())
            links.push_back(l);
        // findChildren promises no order by position, so sorting by y makes index 0 the topmost
        // link. With both links present, that is the web address, above the mail address.
        std::sort(links.begin(), links.end(), [](auto* a, auto* b) { return a->y() < b->y(); });
        return links;
    }
    // This box sits below the maker rows, so its y drops by a row's height for each row left out.
    static int InfoTop(TAboutForm& f) { return f.findChild<QPlainTextEdit*>()->y(); }

    QTemporaryDir FDir;
    TScriptedPrompts FPrompts;
};

TEST_F(AboutDialogTest, MissingFileShowsTheBuiltInMakerRows)
{
    auto f = Build({}, false);
    EXPECT_EQ(f->windowTitle(), u"Über Rangiro"_s);
    EXPECT_EQ(f->size(), QSize(600, 640));
    ASSERT_NE(Row(*f, u"Orbelon GmbH"_s), nullptr);
    // The top is 132 + 22 + 18 + 18 + 32 + 24 = 246; the width 552 is the window's 600 less a
    // margin of 24 on both sides.
    EXPECT_EQ(Row(*f, u"Orbelon GmbH"_s)->geometry(),
              QRect(24, 132 + 22 + 18 + 18 + 32 + 24, 552, 22));
    EXPECT_NE(Row(*f, u"Musterweg 12  ·  12345 Musterstadt"_s), nullptr);
    EXPECT_NE(Row(*f, u"Telefon +49 30 23125 100  ·  Fax +49 30 23125 199"_s), nullptr);
    const auto links = Links(*f);
    ASSERT_EQ(links.size(), 2u);
    EXPECT_EQ(links[0]->Target(), u"https://www.orbelon.example"_s);
    EXPECT_EQ(links[1]->text(), u"support@orbelon.example"_s);
    EXPECT_EQ(links[1]->Target(),
              u"mailto:support@orbelon.example?subject=Rangiro%20"_s + ProgramVersion());
    // Rows from y = 132: 22 + 18 + 18 + 32 + 24 + 20 (name) + 20 + 20 + 20 + 20 + 14 + 24.
    EXPECT_EQ(InfoTop(*f), 132 + 22 + 18 + 18 + 32 + 24 + 20 + 4 * 20 + 14 + 24);
}

TEST_F(AboutDialogTest, WebAddressGetsASchemeOnlyWhenItHasNone)
{
    // The second case shows that the scheme is recognised whatever its letter case and that the
    // address is then kept exactly as written.
    const std::pair<const char*, const char*> cases[] = {
        {"netz.example.org", "https://netz.example.org"},
        {"HTTPS://Netz.Example.org/kontakt", "HTTPS://Netz.Example.org/kontakt"},
        {"http://alt.example", "http://alt.example"},
    };
    for (const auto& [value, target] : cases) {
        auto f = Build("Web=" + QByteArray(value) + "\n");
        const auto links = Links(*f);
        ASSERT_FALSE(links.empty());
        // The label shows the value from the file unchanged; an added scheme appears just in the
        // target and the tooltip.
        EXPECT_EQ(links[0]->text(), QString::fromUtf8(value));
        EXPECT_EQ(links[0]->Target(), QString::fromUtf8(target));
        EXPECT_EQ(links[0]->toolTip(), QString::fromUtf8(target));
    }
}

TEST_F(AboutDialogTest, EmptyRowsDisappearAndTheRowsBelowMoveUp)
{
    // The section is present but has no keys. This height is the base for the differences below.
    const int full = InfoTop(*Build({}));
    auto f = Build("Telefon=\nFax=\n");
    // Telephone and fax share one row, so emptying both removes a single 20 pixel row, not two.
    EXPECT_EQ(InfoTop(*f), full - 20);
    for (QLabel* l : f->findChildren<QLabel*>())
        EXPECT_FALSE(l->text().startsWith(u"Telefon"_s) || l->text().startsWith(u"Fax"_s));

    // A key left out keeps its built-in value, while an empty one hides its part. The part that
    // remains stands alone, without the separator. The temporary form lives until the end of the
    // statement, long enough for the pointer comparison.
    EXPECT_NE(Row(*Build("Fax=\n"), u"Telefon +49 30 23125 100"_s), nullptr);
    EXPECT_NE(Row(*Build("Telefon=\n"), u"Fax +49 30 23125 199"_s), nullptr);

    // Web, mail, address and the shared telephone and fax row vanish, which makes 4 * 20 = 80
    // pixels; the name row stays.
    auto none = Build("Web=\nEMail=\nAnschrift=\nTelefon=\nFax=\nName=Nur Name\n");
    EXPECT_TRUE(Links(*none).empty());
    EXPECT_NE(Row(*none, u"Nur Name"_s), nullptr);
    EXPECT_EQ(InfoTop(*none), full - 4 * 20);
}

TEST_F(AboutDialogTest, AddressLinesShareOneRow)
{
    // The vertical bar separates address lines in the file; the window joins them with a middle
    // dot.
    auto f = Build("Anschrift=Haus B|Ring 3|99999 Irgendwo\n");
    EXPECT_NE(Row(*f, u"Haus B  ·  Ring 3  ·  99999 Irgendwo"_s), nullptr);
}

TEST_F(AboutDialogTest, SystemInformationAndCopy)
{
    auto f = Build({});
    const QStringList lines = f->InfoText().split(u'\n');
    // Six lines come from the form and two from the text given to Build. Were that text's two
    // final line breaks kept, the split would yield ten entries.
    ASSERT_EQ(lines.size(), 8);
    EXPECT_TRUE(lines[0].startsWith(u"Programm      : Rangiro "_s + ProgramVersion() + u"  ("_s));
    EXPECT_EQ(lines[1], u"Programmdatei : "_s + QCoreApplication::applicationFilePath());
    EXPECT_TRUE(lines[2].startsWith(u"Compiler      : "_s));
    EXPECT_TRUE(lines[3].startsWith(u"Betriebssystem: "_s));
    EXPECT_EQ(lines[4], u"Darstellung   : "_s + SkinCaption(CurrentSkin()));
    EXPECT_EQ(lines[5], u"Einstellungen : "_s + FDir.filePath(u"Rangiro.ini"_s));
    EXPECT_EQ(lines[6], u"Datenordner   : /daten"_s);
    EXPECT_EQ(lines[7], u"Inhalt        : 1 Standort(e)"_s); // trailing blanks removed

    QPushButton* copy = nullptr;
    for (QPushButton* b : f->findChildren<QPushButton*>())
        if (b->text() == u"Systeminfo kopieren"_s)
            copy = b;
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->geometry(), QRect(24, 594, 170, 30));
    QTest::mouseClick(copy, Qt::LeftButton);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), f->InfoText());
    EXPECT_EQ(FPrompts.Messages(),
              QStringList{u"Systeminformationen in die Zwischenablage kopiert."_s});
}

TEST_F(AboutDialogTest, LinkClickHandsItsTargetToTheDesktop)
{
    auto f = Build("Web=netz.example.org\n");
    f->show();
    // The scripted prompts record the request, so the test can compare the completed target
    // instead of the label's text.
    QTest::mouseClick(Links(*f)[0], Qt::LeftButton);
    EXPECT_EQ(FPrompts.Texts(TPromptCall::OpenExternal),
              QStringList{u"https://netz.example.org"_s});
}

TEST_F(AboutDialogTest, EscapeAndOkEndWithOk)
{
    auto f = Build({});
    // QDialog calls reject for the Escape key. A new dialog's result is Rejected, so Accepted here
    // proves that the form turns the rejection into an OK.
    f->reject();
    EXPECT_EQ(f->result(), QDialog::Accepted);
}

// Allows 2 steps per colour channel for rounding in the gradient, but alpha must match exactly.
bool Near(QRgb a, QRgb b)
{
    return qAbs(qRed(a) - qRed(b)) <= 2 && qAbs(qGreen(a) - qGreen(b)) <= 2 &&
           qAbs(qBlue(a) - qBlue(b)) <= 2 && qAlpha(a) == qAlpha(b);
}

// Compares the four edges with a small tolerance, because positions such as 20 + 0.14 * 96 are not
// exact in floating point.
bool SameRect(const QRectF& a, const QRectF& b)
{
    return std::abs(a.left() - b.left()) < 1e-3 && std::abs(a.top() - b.top()) < 1e-3 &&
           std::abs(a.right() - b.right()) < 1e-3 && std::abs(a.bottom() - b.bottom()) < 1e-3;
}

class AboutHeaderTest : public ::testing::Test {
protected:
    // Puts the light skin back, so that a dark one does not leak into the tests that run next.
    void TearDown() override { ApplySkin(skLight); }
};

TEST_F(AboutHeaderTest, PanelAccentLineTextsAndMakerInTheSkinsColours)
{
    for (TAppSkin skin : {skLight, skDarkBlue}) {
        ApplySkin(skin);
        TRecordCanvas c;
        PaintAboutHeader(c, 600, 118, u"Orbelon"_s);
        ASSERT_GE(c.Ops.size(), 2u);
        EXPECT_TRUE(SameRect(c.Ops[0].Rect, LTRB(0, 0, 600, 118)));
        EXPECT_EQ(c.Ops[0].Color, PanelColor());
        // The accent line covers the bottom 3 pixels of the 118 high header and is recorded after
        // the panel, so it lies on top.
        EXPECT_TRUE(SameRect(c.Ops[1].Rect, LTRB(0, 115, 600, 118)));
        EXPECT_EQ(c.Ops[1].Color, AccentColor());

        struct Text {
            const char* Str;
            QRectF Rect;
            float Size;
            bool Bold;
            quint32 Color;
            TTextAlign HAlign;
        };
        // The maker's name is passed in mixed case but drawn in capitals, so the capitals are
        // measured. Its box ends at 580 and is 4 pixels wider than the text.
        const float makerWidth = c.TextWidth(u"ORBELON"_s, 21, true);
        // Built anew in each round, since the colour functions answer for the skin just applied.
        const Text texts[] = {
            {"Rangiro", LTRB(132, 14, 580, 54), 26, true, TextColor(), TTextAlign::Leading},
            {"Dokumentation von Netzwerkschränken und Patchpanels", LTRB(134, 54, 580, 74), 13,
             false, SubtleTextColor(), TTextAlign::Leading},
            {"entwickelt von", LTRB(0, 74, 580, 90), 12, false, SubtleTextColor(),
             TTextAlign::Trailing},
            {"ORBELON", LTRB(580 - makerWidth - 4, 86, 580, 112), 21, true, AccentColor(),
             TTextAlign::Trailing},
        };
        for (const Text& t : texts) {
            const TDrawOp* op = c.FindText(QString::fromUtf8(t.Str));
            ASSERT_NE(op, nullptr) << t.Str;
            EXPECT_TRUE(SameRect(op->Rect, t.Rect)) << t.Str;
            EXPECT_EQ(op->Size, t.Size) << t.Str;
            EXPECT_EQ(op->Bold, t.Bold) << t.Str;
            EXPECT_EQ(op->Color, t.Color) << t.Str;
            EXPECT_EQ(op->HAlign, t.HAlign) << t.Str;
            EXPECT_EQ(op->VAlign, TTextAlign::Center) << t.Str;
        }
    }
}

TEST_F(AboutHeaderTest, SymbolHasTwoBarsWithFourPortsEach)
{
    TRecordCanvas c;
    PaintAboutHeader(c, 600, 118, u"Orbelon"_s);
    // The tile's side: 96 centred in 118 leaves 11 above and below, so the tile spans 20 to 116
    // across and 11 to 107 down.
    const double s = 96;
    // Bars and ports are told apart by colour alone, so the counts hold only while nothing else is
    // filled in these two colours.
    const auto bars = c.Select(
        [](const TDrawOp& op) { return op.Kind == TDrawOp::FillRect && op.Color == 0xFFFFFFFF; });
    ASSERT_EQ(bars.size(), 2u);
    for (size_t i = 0; i < 2; ++i) {
        // The upper bar runs from 11 + 0.22 * 96 = 32.12 to 53.24, the lower from 64.76 to 85.88.
        const double t = i == 0 ? 0.22 : 0.56;
        EXPECT_TRUE(SameRect(bars[i].Rect,
                             LTRB(20 + 0.14 * s, 11 + t * s, 20 + 0.86 * s, 11 + (t + 0.22) * s)));
        EXPECT_NEAR(bars[i].Radius, 0.04 * s, 1e-4);
    }
    const auto ports = c.Select(
        [](const TDrawOp& op) { return op.Kind == TDrawOp::FillRect && op.Color == 0xFF1A6B2C; });
    ASSERT_EQ(ports.size(), 8u);
    EXPECT_NEAR(ports[0].Rect.width(), 0.095 * s, 1e-4);
    EXPECT_NEAR(ports[0].Rect.height(), 0.085 * s, 1e-4);
    EXPECT_NEAR(ports[0].Rect.center().x(), 20 + 0.29 * s, 1e-4);
    EXPECT_NEAR(ports[3].Rect.center().x(), 20 + 0.71 * s, 1e-4);
    // Ports are recorded bar by bar: 0 to 3 belong to the upper bar, and 7 is centred on the lower
    // one.
    EXPECT_NEAR(ports[7].Rect.center().y(), bars[1].Rect.center().y(), 1e-4);
    // The tile's gradient runs over its whole height from the top to the bottom colour.
    const auto gradients = c.OfKind(TDrawOp::Gradient);
    ASSERT_FALSE(gradients.empty());
    // The first gradient is the middle band, inset by 0.18 * 96 = 17.28 on both sides.
    EXPECT_TRUE(SameRect(gradients[0].Rect, LTRB(20 + 0.18 * s, 11, 116 - 0.18 * s, 107)));
    EXPECT_EQ(gradients[0].Color, 0xFF3FB950u);
    EXPECT_EQ(gradients[0].Color2, 0xFF238636u);
}

TEST_F(AboutHeaderTest, TileIsRoundedAndTheSameInEverySkin)
{
    for (TAppSkin skin : {skLight, skDarkOrange}) {
        ApplySkin(skin);
        QImage img(600, 118, QImage::Format_ARGB32);
        // A new QImage has undefined pixels, so it is cleared before painting.
        img.fill(Qt::transparent);
        {
            // The scope ends the painter before the pixels are read.
            QPainter p(&img);
            TQtCanvas c(p);
            PaintAboutHeader(c, 600, 118, u"Orbelon"_s);
        }
        EXPECT_EQ(img.pixel(300, 100), PanelColor());
        EXPECT_EQ(img.pixel(300, 116), AccentColor());
        EXPECT_EQ(img.pixel(21, 12), PanelColor()); // outside the rounded corner
        // Pixels 12 and 106 lie at the two ends of the tile, at its horizontal middle 20 + 48 =
        // 68. Their expected colours are constants, unlike those of panel and accent, because the
        // tile ignores the skin.
        EXPECT_TRUE(Near(img.pixel(68, 12), 0xFF3FB950)) << int(skin);
        EXPECT_TRUE(Near(img.pixel(68, 106), 0xFF238636)) << int(skin);
        // Row 30 is 19 pixels below the tile's top at 11, hence the fraction 19 / 96.
        EXPECT_TRUE(Near(img.pixel(24, 30), GradientAt(0xFF3FB950, 0xFF238636, 19.0 / 96)))
            << int(skin); // left band, just below the corner
        // The coordinates are truncated to pixel (39, 39), inside the bar but left of its first
        // port, which begins at about 43.3.
        EXPECT_EQ(img.pixel(20 + 0.2 * 96, 11 + 0.3 * 96), 0xFFFFFFFFu);   // upper bar
        EXPECT_EQ(img.pixel(20 + 0.29 * 96, 11 + 0.33 * 96), 0xFF1A6B2Cu); // its first port
    }
}

} // namespace
