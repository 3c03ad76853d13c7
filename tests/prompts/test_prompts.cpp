// SPDX-License-Identifier: GPL-3.0-or-later
#include "prompts/qtprompts.h"

#include <QUrl>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

TEST(QtFileFilter, PipeSeparatedPairsBecomeQtFilters)
{
    const std::pair<const char*, const char*> cases[] = {
        {"Rangiro-Standort (*.lvsite)|*.lvsite", "Rangiro-Standort (*.lvsite)"},
        {"Rangiro-Standort (*.lvsite)|*.lvsite|Alle Dateien (*.*)|*.*",
         "Rangiro-Standort (*.lvsite);;Alle Dateien (*)"},
        {"Bilder (*.png;*.jpg;*.jpeg)|*.png;*.jpg;*.jpeg", "Bilder (*.png *.jpg *.jpeg)"},
        {"PNG-Bild (*.png)|*.png", "PNG-Bild (*.png)"},
        {"Ohne Muster|*.txt", "Ohne Muster (*.txt)"},
        {"", ""},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(QtFileFilter(QString::fromUtf8(in)).toStdString(), out) << in;
}

TEST(ExternalUrl, LinksStayLinksAndPathsBecomeFileUrls)
{
    EXPECT_EQ(ExternalUrl(u"https://www.orbelon.example"_s), QUrl(u"https://www.orbelon.example"_s));
    EXPECT_EQ(ExternalUrl(u"mailto:support@orbelon.example?subject=Rangiro%202.0.0"_s).scheme(),
              u"mailto"_s);
    const QUrl folder = ExternalUrl(u"/home/anna/Documents/Rangiro/Standorte"_s);
    EXPECT_TRUE(folder.isLocalFile());
    EXPECT_EQ(folder.toLocalFile(), u"/home/anna/Documents/Rangiro/Standorte"_s);
    // A folder name with a colon, quotes or a hash is still one path, not a scheme or fragment.
    const QString odd = u"/tmp/a:b/Anna's #1 Ordner"_s;
    EXPECT_EQ(ExternalUrl(odd).toLocalFile(), odd);
}

} // namespace
