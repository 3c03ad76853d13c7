// SPDX-License-Identifier: GPL-3.0-or-later
// Commands whose windows come with a later version; until then they say so.
#include "mainwindow/mainform.h"

#include "prompts/prompts.h"

using namespace Qt::StringLiterals;

void TMainForm::NotYetAvailable(const QString& command)
{
    FPrompts.ShowMessage(u"\"%1\" ist in dieser Version noch nicht verfügbar."_s.arg(command));
}
