// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/support/scriptedprompts.h"

#include <gtest/gtest.h>

namespace {

// The next prepared answer, or Cautious when none is left (a test failure).
template <class T> T Next(std::deque<T>& answers, const QString& what, T cautious)
{
    // ADD_FAILURE is non-fatal, so the test runs on and the code under test still needs an answer.
    // Returning here also keeps front() from being called on an empty deque, which is undefined.
    // With ConfirmAnswers = {true, false}, a third question fails the test and gets false.
    if (answers.empty()) {
        ADD_FAILURE() << "unexpected question: " << what.toStdString();
        return cautious;
    }
    // Copied before pop_front(), which destroys the element that front() refers to.
    T a = answers.front();
    answers.pop_front();
    return a;
}

} // namespace

// Takes nothing from a queue, so a message alone never fails a test; a test has to look for it
// through Messages().
void TScriptedPrompts::ShowMessage(const QString& text)
{
    Calls.push_back({TPromptCall::Message, text, {}, TAnswer::No});
}

bool TScriptedPrompts::Confirm(const QString& text)
{
    Calls.push_back({TPromptCall::Confirm, text, {}, TAnswer::No});
    // Confirm and ConfirmWith draw from the same queue, so a test prepares their answers in the
    // order the questions come, whichever of the two asks.
    return Next(ConfirmAnswers, text, false);
}

bool TScriptedPrompts::ConfirmWith(const QString& text, const QString& yesCaption,
                                   const QString& noCaption)
{
    // Default is recorded as Yes here and as No in Confirm. It is only a record: without a
    // prepared answer both return false.
    Calls.push_back({TPromptCall::ConfirmWith, text, yesCaption + u'|' + noCaption, TAnswer::Yes});
    return Next(ConfirmAnswers, text, false);
}

int TScriptedPrompts::Choose(const QString& text, const QStringList& buttons, int defaultButton,
                             int escapeButton)
{
    TPromptCall call{TPromptCall::Choose, text, buttons.join(u'|'), TAnswer::No};
    call.DefaultButton = defaultButton;
    Calls.push_back(call);
    // The answer is not compared with the number of buttons; an index outside the list goes to the
    // caller as it is.
    return Next(ChooseAnswers, text, escapeButton);
}

TAnswer TScriptedPrompts::AskYesNoCancel(const QString& text, TAnswer defaultAnswer)
{
    Calls.push_back({TPromptCall::YesNoCancel, text, {}, defaultAnswer});
    return Next(YesNoCancelAnswers, text, TAnswer::Cancel);
}

bool TScriptedPrompts::OpenFile(const QString& title, const QString& filter, QString& fileName)
{
    Calls.push_back({TPromptCall::OpenFile, title, filter, TAnswer::No});
    // Null and empty differ: a prepared QString() cancels, while a non-null empty string counts as
    // a chosen name. SaveFile takes from this queue too.
    const QString a = Next(FileAnswers, title, QString());
    if (a.isNull())
        return false;
    // Written only after a choice, so on cancel the caller keeps its old value.
    fileName = a;
    return true;
}

bool TScriptedPrompts::OpenFiles(const QString& title, const QString& filter,
                                 QStringList& fileNames)
{
    Calls.push_back({TPromptCall::OpenFiles, title, filter, TAnswer::No});
    // A prepared empty list and a missing answer both cancel, but only the missing one fails the
    // test.
    const QStringList a = Next(FilesAnswers, title, QStringList());
    if (a.isEmpty())
        return false;
    fileNames = a;
    return true;
}

bool TScriptedPrompts::SaveFile(const QString& title, const QString& filter,
                                const QString& defaultExt, const QString& proposedName,
                                QString& fileName)
{
    Calls.push_back({TPromptCall::SaveFile, title, filter + u'|' + defaultExt + u'|' + proposedName,
                     TAnswer::No});
    const QString a = Next(FileAnswers, title, QString());
    if (a.isNull())
        return false;
    fileName = a;
    return true;
}

bool TScriptedPrompts::ChooseFolder(const QString& caption, const QString& startFolder,
                                    QString& folder)
{
    Calls.push_back({TPromptCall::ChooseFolder, caption, startFolder, TAnswer::No});
    const QString a = Next(FolderAnswers, caption, QString());
    if (a.isNull())
        return false;
    folder = a;
    return true;
}

bool TScriptedPrompts::InputValues(const QString& title, const QStringList& prompts,
                                   QStringList& values)
{
    // Recorded before values is overwritten, so Extra shows what the dialog was offered: prompts
    // A, B with values 1, 2 give "A|B=1|2".
    Calls.push_back({TPromptCall::InputValues, title, prompts.join(u'|') + u'=' + values.join(u'|'),
                     TAnswer::No});
    const QStringList a = Next(InputAnswers, title, QStringList());
    if (a.isEmpty())
        return false;
    // Replaces the whole list without checking its length, so the test must supply one value per
    // prompt.
    values = a;
    return true;
}

void TScriptedPrompts::OpenExternal(const QString& target)
{
    Calls.push_back({TPromptCall::OpenExternal, target, {}, TAnswer::No});
}

QStringList TScriptedPrompts::Texts(TPromptCall::TKind kind) const
{
    QStringList list;
    for (const TPromptCall& c : Calls)
        if (c.Kind == kind)
            list.append(c.Text);
    return list;
}
