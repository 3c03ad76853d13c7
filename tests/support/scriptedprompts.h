// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "prompts/prompts.h"

#include <deque>
#include <ostream>
#include <vector>

// Readable QString and QStringList values in the messages of failed expectations.
inline void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}
inline void PrintTo(const QStringList& l, std::ostream* os)
{
    *os << "{";
    for (const QString& s : l)
        *os << " \"" << s.toStdString() << '"';
    *os << " }";
}

// One thing a window asked or showed through the prompts.
struct TPromptCall {
    enum TKind {
        Message,
        Confirm,
        YesNoCancel,
        OpenFile,
        SaveFile,
        ChooseFolder,
        InputValues,
        OpenExternal,
        OpenFiles,
        ConfirmWith,
        Choose
    };
    TKind Kind;
    QString Text;  // the message, question, title, caption or target
    QString Extra; // filter, start folder, or the prompts joined by "|"
    TAnswer Default = TAnswer::No;
    int DefaultButton = -1; // Choose: the index of the default button
};

// Prompts for widget tests: records every call and answers from prepared queues. A question
// without a prepared answer is a test failure (and gets the cautious answer: No, Cancel,
// nothing chosen), so a test sees every question the window asks.
class TScriptedPrompts : public TPrompts {
public:
    std::vector<TPromptCall> Calls;
    std::deque<bool> ConfirmAnswers;
    std::deque<TAnswer> YesNoCancelAnswers;
    std::deque<QString> FileAnswers;      // OpenFile and SaveFile; a null string cancels
    std::deque<QStringList> FilesAnswers; // OpenFiles; an empty list cancels
    std::deque<QString> FolderAnswers;    // a null string cancels
    std::deque<QStringList> InputAnswers; // an empty list cancels
    std::deque<int> ChooseAnswers;        // the index of the button chosen

    void ShowMessage(const QString& text) override;
    bool Confirm(const QString& text) override;
    // Answered from ConfirmAnswers; Extra holds the two captions joined by "|".
    bool ConfirmWith(const QString& text, const QString& yesCaption,
                     const QString& noCaption) override;
    // Answered from ChooseAnswers; Extra holds the captions joined by "|".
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

    // The texts of the calls of one kind, in order.
    QStringList Texts(TPromptCall::TKind kind) const;
    QStringList Messages() const { return Texts(TPromptCall::Message); }
    // Forgets the recorded calls (the answer queues stay).
    void ClearCalls() { Calls.clear(); }
};
