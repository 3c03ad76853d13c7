// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDialog>
#include <QLabel>

class QPlainTextEdit;
class TPrompts;

// The maker's built-in contact data; the settings file section "Hersteller" overrides them.
// The main window's logo uses the web address too.
namespace Maker {
inline const QString Web = QStringLiteral("www.orbelon.example");
inline const QString EMail = QStringLiteral("support@orbelon.example");
inline const QString Phone = QStringLiteral("+49 30 23125 100");
inline const QString Fax = QStringLiteral("+49 30 23125 199");
inline const QString Address = QStringLiteral("Musterweg 12|12345 Musterstadt");
inline const QString Name = QStringLiteral("Orbelon GmbH");
inline const QString ShortName = QStringLiteral("Orbelon");
} // namespace Maker

// A clickable text row of the about window: accent colour, underlined, pointing hand; a click
// hands its target to the desktop.
class TLinkLabel : public QLabel {
    Q_OBJECT
public:
    TLinkLabel(const QString& caption, const QString& target, TPrompts& prompts, QWidget* parent);
    const QString& Target() const { return FTarget; }

protected:
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    QString FTarget;
    TPrompts& FPrompts;
};

// The header of the about window: product, symbol and maker, painted in the skin's colours.
class TAboutHeader : public QWidget {
    Q_OBJECT
public:
    TAboutHeader(const QString& shortName, QWidget* parent);

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    QString FShortName;
};

// The about window: product, version, description, the maker's contact rows (from the settings
// file section "Hersteller") and copyable system information. Opened by the main window (F1,
// menu "Info").
class TAboutForm : public QDialog {
    Q_OBJECT
public:
    TAboutForm(TPrompts& prompts, QWidget* parent);

    // Lays out the window for the settings file IniFileName; ExtraInfo ends the system info.
    void Build(const QString& iniFileName, const QString& extraInfo);
    QString InfoText() const;
    // "Systeminfo kopieren"
    void CopyInfo();

    void reject() override; // Esc and the close box end with OK, as the OK button does

private:
    QLabel* AddRow(const QString& text, int y, int size, bool bold);

    TPrompts& FPrompts;
    QString FIniFileName;
    QPlainTextEdit* FInfo = nullptr;
    TAboutHeader* FHeader = nullptr;
};

// Creates the about window over Parent, shows it modally and destroys it.
void ShowAboutDialog(const QString& iniFileName, const QString& extraInfo, TPrompts& prompts,
                     QWidget* parent);

// The product version ("?" when unknown) and the program file's date.
QString ProgramVersion();
QDateTime ProgramFileDate();
// "Compiler      : " line without its label.
QString CompilerText();
