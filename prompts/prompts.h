// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QStringList>

enum class TAnswer { Yes, No, Cancel };

// Every message box, question and file, folder or input dialog of the windows, and the hand-off
// of links and folders to the desktop, goes through this interface. The program uses TQtPrompts;
// widget tests install a scripted one that records what was asked and gives prepared answers.
class TPrompts {
public:
    virtual ~TPrompts() = default;

    // Information with an OK button.
    virtual void ShowMessage(const QString& text) = 0;
    // Yes/No question, No is the default button; true for Yes.
    virtual bool Confirm(const QString& text) = 0;
    // A question with two buttons of their own captions, Yes first and the default (also for
    // Escape); true for Yes.
    virtual bool ConfirmWith(const QString& text, const QString& yesCaption,
                             const QString& noCaption)
    {
        (void)yesCaption;
        (void)noCaption;
        return Confirm(text);
    }
    // A question with buttons of the given captions, in this order; DefaultButton is the
    // default. Returns the index of the button chosen, or EscapeButton when the box is closed
    // otherwise (Escape, the window's close button). Without a user: EscapeButton.
    virtual int Choose(const QString& text, const QStringList& buttons, int defaultButton,
                       int escapeButton)
    {
        (void)text;
        (void)buttons;
        (void)defaultButton;
        return escapeButton;
    }
    // Yes/No/Cancel question; closing the box otherwise answers Cancel.
    virtual TAnswer AskYesNoCancel(const QString& text, TAnswer defaultAnswer) = 0;
    // Filters are "description|patterns" pairs joined by "|", patterns separated by ";".
    // Each dialog returns false when the user cancels, else true with the chosen path.
    virtual bool OpenFile(const QString& title, const QString& filter, QString& fileName) = 0;
    // An open dialog in which several files can be chosen; by default one file.
    virtual bool OpenFiles(const QString& title, const QString& filter, QStringList& fileNames)
    {
        QString one;
        if (!OpenFile(title, filter, one))
            return false;
        fileNames = QStringList{one};
        return true;
    }
    virtual bool SaveFile(const QString& title, const QString& filter, const QString& defaultExt,
                          const QString& proposedName, QString& fileName) = 0;
    virtual bool ChooseFolder(const QString& caption, const QString& startFolder,
                              QString& folder) = 0;
    // One dialog with a line per prompt, filled with Values; on OK Values holds the edits.
    virtual bool InputValues(const QString& title, const QStringList& prompts,
                             QStringList& values) = 0;
    // Hands a web address, a "mailto:" link or a file or folder path to the desktop's default
    // application without waiting for it.
    virtual void OpenExternal(const QString& target) = 0;
};
