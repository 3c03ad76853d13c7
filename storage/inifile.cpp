// SPDX-License-Identifier: GPL-3.0-or-later
#include "storage/inifile.h"

#include "model/errors.h"
#include "model/node.h"
#include "storage/safefile.h"

#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

using namespace Qt::StringLiterals;

namespace {

// Holds a settings file as a list of lines and parses them anew on each lookup, so comments and
// unknown lines survive a save. The constructor decodes the file and notes its byte order mark and
// line ends, which Text puts back. ReadString and WriteString find the section header first, then
// the key below it. WriteString changes only the lines in memory; nothing reaches the disk until
// UpdateFile is called.
bool IsComment(const QString& trimmed)
{
    return trimmed.startsWith(u';') || trimmed.startsWith(u'#');
}

// The name of a section header line ("[Name]"), or a null string for any other line.
QString SectionName(const QString& line)
{
    const QString t = line.trimmed();
    if (!t.startsWith(u'['))
        return QString();
    // Text after the bracket is ignored: "[Main] ; x" is the section "Main". A line without a
    // closing bracket is no header.
    const qsizetype close = t.indexOf(u']');
    if (close < 0)
        return QString();
    return t.mid(1, close - 1).trimmed();
}

// Splits a "key=value" line; false for comments, headers and lines without "=".
bool SplitKeyLine(const QString& line, QString& key, QString& value)
{
    const QString t = line.trimmed();
    if (t.isEmpty() || IsComment(t) || t.startsWith(u'['))
        return false;
    const qsizetype eq = t.indexOf(u'=');
    // Also refuses a line with nothing before the "=". The first "=" splits, so "a=b=c" is the key
    // "a" with the value "b=c".
    if (eq <= 0)
        return false;
    key = t.left(eq).trimmed();
    value = t.mid(eq + 1).trimmed();
    return true;
}

// A value is one line of the file: line breaks would split it and corrupt what follows.
QString OneLine(QString value)
{
    // The pair goes first, so that a Windows line break becomes one space and not two.
    value.replace(u"\r\n"_s, u" "_s);
    value.replace(u'\r', u' ');
    value.replace(u'\n', u' ');
    return value;
}

} // namespace

TIniFile::TIniFile(const QString& fileName) : FFileName(fileName)
{
    QFile f(fileName);
    if (!f.exists())
        return;
    if (!f.open(QIODevice::ReadOnly)) {
        FUnreadable = true;
        return;
    }
    QByteArray data = f.readAll();
    // readAll returns what it got even when it fails midway. Without this check a later save would
    // replace the file with the part that was read.
    if (f.error() != QFileDevice::NoError) {
        FUnreadable = true;
        return;
    }
    // Left in place, the mark would hide a "[" at the start of the first line.
    if (data.startsWith("\xEF\xBB\xBF")) {
        FBom = true;
        data.remove(0, 3);
    }
    // Hand-edited files in an 8-bit encoding keep their umlauts instead of becoming U+FFFD.
    QStringDecoder utf8(QStringDecoder::Utf8);
    QString text = utf8(data);
    // The error state is known only after the conversion above. Latin-1 accepts every byte; Text
    // writes UTF-8, so such a file changes its encoding when saved.
    if (utf8.hasError())
        text = QString::fromLatin1(data);
    // A single CR LF is enough for the whole file to be written with CR LF.
    FCrLf = text.contains(u"\r\n"_s);
    text.replace(u"\r\n"_s, u"\n"_s);
    text.replace(u'\r', u'\n');
    FLines = text.split(u'\n');
    if (!FLines.isEmpty() && FLines.last().isEmpty())
        FLines.removeLast(); // the final line break
}

int TIniFile::FindSection(const QString& section) const
{
    for (int i = 0; i < FLines.size(); ++i) {
        const QString name = SectionName(FLines[i]);
        // The null test keeps ordinary lines from matching an empty section name. The first of
        // several sections with one name is used.
        if (!name.isNull() && SameTextAZ(name, section))
            return i;
    }
    return -1;
}

int TIniFile::FindKey(int sectionLine, const QString& key, QString* value) const
{
    for (int i = sectionLine + 1; i < FLines.size(); ++i) {
        // The next header ends the search, so a key of the same name in a later section is not
        // found.
        if (!SectionName(FLines[i]).isNull())
            break;
        QString k, v;
        if (SplitKeyLine(FLines[i], k, v) && SameTextAZ(k, key)) {
            if (value)
                *value = v;
            return i;
        }
    }
    return -1;
}

QString TIniFile::ReadString(const QString& section, const QString& key, const QString& def) const
{
    const int s = FindSection(section);
    if (s < 0)
        return def;
    QString value;
    // A key present without a value gives "", not the default.
    return FindKey(s, key, &value) >= 0 ? value : def;
}

void TIniFile::WriteString(const QString& section, const QString& key, const QString& value)
{
    const QString line = key + u'=' + OneLine(value);
    const int s = FindSection(section);
    if (s < 0) {
        if (!FLines.isEmpty() && !FLines.last().trimmed().isEmpty())
            FLines.append(QString());
        FLines.append(u'[' + section + u']');
        FLines.append(line);
        return;
    }
    const int k = FindKey(s, key, nullptr);
    if (k >= 0) {
        // The whole line is rebuilt: it takes the caller's spelling of the key and loses any
        // indentation.
        FLines[k] = line;
        return;
    }
    // After the last non-blank line of the section, so a blank line before the next stays.
    int insertAt = s + 1;
    // With the header at index 4, a key at 5, a blank line at 6 and the next header at 7, the new
    // line goes in at 6.
    for (int i = s + 1; i < FLines.size() && SectionName(FLines[i]).isNull(); ++i)
        if (!FLines[i].trimmed().isEmpty())
            insertAt = i + 1;
    FLines.insert(insertAt, line);
}

QByteArray TIniFile::Text() const
{
    const QString eol = FCrLf ? u"\r\n"_s : u"\n"_s;
    QString text;
    for (const QString& l : FLines)
        text += l + eol;
    QByteArray data = text.toUtf8();
    if (FBom)
        data.prepend("\xEF\xBB\xBF");
    return data;
}

void TIniFile::UpdateFile() const
{
    // The lines in memory are empty in this case, and writing them would wipe settings that are
    // still on the disk.
    if (FUnreadable)
        throw TError(u"Die Einstellungsdatei \"%1\" kann nicht gelesen werden und wird daher "
                     u"nicht überschrieben."_s.arg(QFileInfo(FFileName).fileName()));
    WriteFileAtomically(FFileName, Text());
}
