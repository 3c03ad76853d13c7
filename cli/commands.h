// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QStringList>

#include <functional>

#include <vector>

// One sub-command of rangiro-cli. Run gets the arguments after the command word and returns the
// exit status; it returns 2 (after printing the usage line) for wrong arguments.
struct TCliCommand {
    const char* Name;
    const char* Usage;   // the arguments, for the usage line and --help
    const char* Summary; // one line for --help
    bool NeedsGui;       // painting needs a QGuiApplication (offscreen when no display)
    int (*Run)(const QStringList& args);
};

void AddModelCommands(std::vector<TCliCommand>& list);
void AddRenderCommands(std::vector<TCliCommand>& list);
void AddTypeImportCommands(std::vector<TCliCommand>& list);
void AddTraceCommands(std::vector<TCliCommand>& list);
void AddLabelCommands(std::vector<TCliCommand>& list);

class TProject;
// Loads the sites of data folders and .lvsite files under Root; one German line per path that
// could not be read.
void LoadSites(TProject& root, const QStringList& paths, QStringList& errors);
// check --connections PFAD… and check --utilisation PFAD (arguments without the option).
int RunCheckConnections(const QStringList& paths);
int RunCheckUtilisation(const QStringList& paths);
void AddPortListCommands(std::vector<TCliCommand>& list);
void AddDiffCommands(std::vector<TCliCommand>& list);

// Output helpers: UTF-8, no conversions.
void PrintOut(const QString& text);
void PrintOutBytes(const QByteArray& bytes);
void PrintErr(const QString& text);
// Prints "Aufruf: rangiro-cli NAME USAGE" to standard error and returns 2.
int UsageError(const TCliCommand& command);
const TCliCommand& FindCommand(const char* name);
// Runs Body with an empty device type library (and empties it again afterwards); an error's German
// message goes to standard error and gives exit status 1.
int RunReporting(const std::function<int()>& body);
// Refuses (TError, German) an existing path that is neither a regular file nor a folder before
// anything opens it: a FIFO or device would block the reader or never end.
void RequireRegularFile(const QString& path);
