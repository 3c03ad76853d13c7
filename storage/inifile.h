// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QStringList>

// The per-user settings file, read completely into memory and written back completely. Every
// line that is not written through WriteString stays as it was, comments and hand-edited
// sections (the about window's "Hersteller") included. Used by the main window and the about
// window. Section and key names are compared ignoring the case of A–Z.
class TIniFile {
public:
    // Reads FileName; a missing file reads as empty.
    explicit TIniFile(const QString& fileName);

    const QString& FileName() const { return FFileName; }
    // The value of Key in Section with white space around it removed; Default when missing.
    QString ReadString(const QString& section, const QString& key, const QString& def) const;
    // Replaces the value of an existing key in place, or appends the key to its section (the
    // section to the end of the file when missing).
    void WriteString(const QString& section, const QString& key, const QString& value);
    // Writes the whole file through a temporary file (creating its folder when missing);
    // raises a TError with a German message when that fails, leaving the old file intact.
    void UpdateFile() const;
    // The text UpdateFile writes.
    QByteArray Text() const;

private:
    int FindSection(const QString& section) const;
    int FindKey(int sectionLine, const QString& key, QString* value) const;

    QString FFileName;
    QStringList FLines;
    bool FCrLf = false;
    bool FBom = false;
    bool FUnreadable = false; // exists but could not be read: never overwritten
};
