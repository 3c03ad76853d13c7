// SPDX-License-Identifier: GPL-3.0-or-later
#include "model/errors.h"
#include "storage/inifile.h"
#include "storage/safefile.h"
#include "tests/common/testutil.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

// Checks reading and rewriting of ini files through real files in a temporary folder. A test puts
// exact bytes on disk and builds a TIniFile on that path, then compares either what ReadString
// returns or the bytes left on disk. Values set with WriteString are looked for in the file only
// after UpdateFile, in some tests through a second TIniFile that has to read them afresh. The
// folder belongs to the fixture, so no test sees files of another.
class IniFileTest : public ::testing::Test {
protected:
    QString Path(const QString& name = u"Rangiro.ini"_s) const { return FDir.filePath(name); }
    // Returns the path it wrote to, so the call can stand as the constructor argument: the bytes
    // are on disk before the TIniFile exists.
    QString Write(const QByteArray& text)
    {
        WriteAll(Path(), text);
        return Path();
    }
    QTemporaryDir FDir;
};

// A hand-edited file as users keep it: comments, blank lines, odd spacing, a comma in a value.
const QByteArray kHandEdited = "; Einstellungen von Rangiro\n"
                               "[Allgemein]\n"
                               "Datenordner = /daten/Standorte \n"
                               "\n"
                               "[Hersteller]\n"
                               "# vom Administrator gepflegt\n"
                               "Name=Netz & Co, Berlin\n"
                               "Anschrift=Weg 1|10115 Berlin\n"
                               "Formel=a=b\n"
                               "\n"
                               "[Darstellung]\n"
                               "Skin=Hell\n";

struct ReadCase {
    const char* Section;
    const char* Key;
    const char* Expected;
};

TEST_F(IniFileTest, ReadsValuesByCaseInsensitiveNames)
{
    const TIniFile ini(Write(kHandEdited));
    // "<default>" occurs nowhere in the file, so a row expecting it proves that the fallback came
    // back and not some value found elsewhere.
    const ReadCase cases[] = {
        {"Allgemein", "Datenordner", "/daten/Standorte"}, // spaces around the value go
        {"allgemein", "DATENORDNER", "/daten/Standorte"},
        {"Hersteller", "Name", "Netz & Co, Berlin"}, // a comma stays one text
        {"Hersteller", "Anschrift", "Weg 1|10115 Berlin"},
        {"Hersteller", "Formel", "a=b"}, // only the first "=" separates
        {"Darstellung", "Skin", "Hell"},
        {"Darstellung", "Datenordner", "<default>"}, // key of another section
        {"Hersteller", "# vom Administrator gepflegt", "<default>"},
        {"Fehlt", "Skin", "<default>"},
    };
    for (const ReadCase& c : cases)
        EXPECT_EQ(
            ini.ReadString(QString::fromUtf8(c.Section), QString::fromUtf8(c.Key), u"<default>"_s),
            QString::fromUtf8(c.Expected))
            << c.Section << "/" << c.Key;
}

TEST_F(IniFileTest, MissingFileReadsEmptyAndWritingCreatesTheFolder)
{
    // Neither "neu" nor "tief" exists yet, so UpdateFile has two folder levels to create.
    const QString fn = FDir.filePath(u"neu/tief/Rangiro.ini"_s);
    TIniFile ini(fn);
    EXPECT_EQ(ini.ReadString(u"Darstellung"_s, u"Skin"_s, u"Dunkel"_s), u"Dunkel"_s);
    ini.WriteString(u"Darstellung"_s, u"Skin"_s, u"Dunkel-Blau"_s);
    ini.UpdateFile();
    // The first section of an empty file gets no blank line before it, unlike a section added
    // after existing text.
    EXPECT_EQ(ReadAll(fn), QByteArray("[Darstellung]\nSkin=Dunkel-Blau\n"));
    EXPECT_FALSE(QFile::exists(TempFileFor(fn)));
}

TEST_F(IniFileTest, WritingChangesOnlyTheWrittenLines)
{
    TIniFile ini(Write(kHandEdited));
    // Names match without regard to case, but the line takes the caller's spelling: "Skin=Hell"
    // becomes "skin=Dunkel-Orange", while the header stays "[Darstellung]".
    ini.WriteString(u"darstellung"_s, u"skin"_s, u"Dunkel-Orange"_s); // replaced in place
    ini.WriteString(u"Allgemein"_s, u"Neu"_s, u"1"_s);                // appended to its section
    ini.WriteString(u"Ansicht"_s, u"Zoom"_s, u"2"_s);                 // new section at the end
    ini.UpdateFile();
    // "Neu=1" lands before the blank line that ends its section, and the untouched "Datenordner"
    // line keeps its odd spacing, including the trailing space.
    EXPECT_EQ(ReadAll(Path()), QByteArray("; Einstellungen von Rangiro\n"
                                          "[Allgemein]\n"
                                          "Datenordner = /daten/Standorte \n"
                                          "Neu=1\n"
                                          "\n"
                                          "[Hersteller]\n"
                                          "# vom Administrator gepflegt\n"
                                          "Name=Netz & Co, Berlin\n"
                                          "Anschrift=Weg 1|10115 Berlin\n"
                                          "Formel=a=b\n"
                                          "\n"
                                          "[Darstellung]\n"
                                          "skin=Dunkel-Orange\n"
                                          "\n"
                                          "[Ansicht]\n"
                                          "Zoom=2\n"));
    const TIniFile again(Path());
    EXPECT_EQ(again.ReadString(u"Darstellung"_s, u"Skin"_s, {}), u"Dunkel-Orange"_s);
    EXPECT_EQ(again.ReadString(u"Hersteller"_s, u"Name"_s, {}), u"Netz & Co, Berlin"_s);
}

TEST_F(IniFileTest, KeepsLineEndingsByteOrderMarkAndUmlauts)
{
    // The literal is split before "e 5" because "e" is a hex digit and would otherwise be drawn
    // into the \x9F escape. The byte order mark must not hide the section header right behind it.
    TIniFile ini(Write("\xEF\xBB\xBF[Hersteller]\r\nAnschrift=Stra\xC3\x9F"
                       "e 5\r\n"));
    EXPECT_EQ(ini.ReadString(u"Hersteller"_s, u"Anschrift"_s, {}), u"Straße 5"_s);
    ini.WriteString(u"Allgemein"_s, u"Datenordner"_s, u"/home/jörg/Standorte"_s);
    ini.UpdateFile();
    // Added lines, the blank one included, take the file's \r\n endings, and the mark appears just
    // once, at the start.
    EXPECT_EQ(ReadAll(Path()), QByteArray("\xEF\xBB\xBF[Hersteller]\r\nAnschrift=Stra\xC3\x9F"
                                          "e 5\r\n\r\n[Allgemein]\r\n"
                                          "Datenordner=/home/j\xC3\xB6rg/Standorte\r\n"));
}

TEST_F(IniFileTest, EightBitFileKeepsItsUmlautsAndIsWrittenAsUtf8)
{
    // A lone \xFC before "l" is not valid UTF-8, so the text has to be read as an 8-bit encoding
    // to give "ü".
    TIniFile ini(Write("[Hersteller]\nName=M\xFCller GmbH\n"));
    EXPECT_EQ(ini.ReadString(u"Hersteller"_s, u"Name"_s, {}), u"Müller GmbH"_s);
    // No WriteString comes first: UpdateFile alone turns the one byte \xFC into the two bytes
    // \xC3\xBC.
    ini.UpdateFile();
    EXPECT_EQ(ReadAll(Path()), QByteArray("[Hersteller]\nName=M\xC3\xBCller GmbH\n"));
}

TEST_F(IniFileTest, ValueWithLineBreakStaysOneLine)
{
    TIniFile ini(Write("[A]\nx=1\n[B]\ny=2\n"));
    // Written as it stands, this value would put a second "[B]" with its own "y" ahead of the real
    // one.
    ini.WriteString(u"A"_s, u"x"_s, u"eins\n[B]\ny=kaputt"_s);
    ini.UpdateFile();
    const TIniFile again(Path());
    EXPECT_EQ(again.ReadString(u"B"_s, u"y"_s, {}), u"2"_s);
}

TEST_F(IniFileTest, FailedWriteRaisesAGermanErrorAndKeepsTheOldFile)
{
    WriteAll(FDir.filePath(u"blockiert"_s), "eine Datei, kein Ordner");
    // The parent "blockiert" is a plain file, so no folder can be made there. Constructing and
    // WriteString must still pass quietly; the error belongs to UpdateFile.
    TIniFile ini(FDir.filePath(u"blockiert/Rangiro.ini"_s));
    ini.WriteString(u"Darstellung"_s, u"Skin"_s, u"Hell"_s);
    EXPECT_THROW(ini.UpdateFile(), TError);
    EXPECT_EQ(ReadAll(FDir.filePath(u"blockiert"_s)), QByteArray("eine Datei, kein Ordner"));
}

TEST_F(IniFileTest, UnreadableFileIsNeverOverwritten)
{
    // Root ignores permission bits, so the file would be readable and the case could not arise.
    if (::geteuid() == 0)
        GTEST_SKIP() << "root reads files without read permission";
    const QString fn = Write("[Hersteller]\nName=Wichtig\n");
    // Write permission stays, so opening the file for writing would still work; the refusal has to
    // come from the failed read.
    QFile::setPermissions(fn, QFileDevice::WriteOwner);
    TIniFile ini(fn);
    ini.WriteString(u"Darstellung"_s, u"Skin"_s, u"Hell"_s);
    EXPECT_THROW(ini.UpdateFile(), TError);
    // Read permission must return before ReadAll can check the content.
    QFile::setPermissions(fn, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    EXPECT_EQ(ReadAll(fn), QByteArray("[Hersteller]\nName=Wichtig\n"));
}

} // namespace
