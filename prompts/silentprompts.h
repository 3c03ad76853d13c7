// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "prompts/prompts.h"

// Prompts for programs without a user (benchmarks, helper processes of tests): shows nothing and
// answers every question cautiously — No, Cancel, nothing chosen.
class TSilentPrompts : public TPrompts {
public:
    void ShowMessage(const QString&) override {}
    bool Confirm(const QString&) override { return false; }
    TAnswer AskYesNoCancel(const QString&, TAnswer) override { return TAnswer::Cancel; }
    bool OpenFile(const QString&, const QString&, QString&) override { return false; }
    bool SaveFile(const QString&, const QString&, const QString&, const QString&, QString&) override
    {
        return false;
    }
    bool ChooseFolder(const QString&, const QString&, QString&) override { return false; }
    bool InputValues(const QString&, const QStringList&, QStringList&) override { return false; }
    void OpenExternal(const QString&) override {}
};
