// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "prompts/prompts.h"

#include <QList>

class QAbstractButton;
class QMessageBox;
class QUrl;

// The real prompts: QMessageBox, QFileDialog and a small input dialog, each over the active
// window; links and folders go to QDesktopServices. Created by the program's start.
class TQtPrompts : public TPrompts {
public:
    void ShowMessage(const QString& text) override;
    bool Confirm(const QString& text) override;
    bool ConfirmWith(const QString& text, const QString& yesCaption,
                     const QString& noCaption) override;
    int Choose(const QString& text, const QStringList& buttons, int defaultButton,
               int escapeButton) override;
    TAnswer AskYesNoCancel(const QString& text, TAnswer defaultAnswer) override;
    bool OpenFile(const QString& title, const QString& filter, QString& fileName) override;
    bool OpenFiles(const QString& title, const QString& filter, QStringList& fileNames) override;
    bool SaveFile(const QString& title, const QString& filter, const QString& defaultExt,
                  const QString& proposedName, QString& fileName) override;
    bool ChooseFolder(const QString& caption, const QString& startFolder, QString& folder) override;
    bool InputValues(const QString& title, const QStringList& prompts,
                     QStringList& values) override;
    void OpenExternal(const QString& target) override;
};

// "Bilder (*.png;*.jpg)|*.png;*.jpg|Alle Dateien (*.*)|*.*" in QFileDialog's form
// "Bilder (*.png *.jpg);;Alle Dateien (*)".
QString QtFileFilter(const QString& filter);

// The URL OpenExternal hands to the desktop: web and mail links as they are, anything else as
// a local file or folder.
QUrl ExternalUrl(const QString& target);

// Gives Box the buttons of a Choose question with its default and escape button; returns them
// in the order of Buttons (the box shows them in the order of their roles).
QList<QAbstractButton*> ConfigureChoice(QMessageBox& box, const QStringList& buttons,
                                        int defaultButton, int escapeButton);
