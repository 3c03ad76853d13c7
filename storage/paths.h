// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

// Where the program keeps its files for the current user: the settings file, the documents
// folder, the default data folder and the version-1 documentation. The main window asks this
// object instead of the environment, so tests give it a temporary home folder.
class TPaths {
public:
    // From the environment: HOME (or the account's home folder when empty), the platform's
    // documents folder and its per-user configuration folder.
    TPaths();
    // Everything below Home, ignoring the environment: Home/Documents and Home/.config
    // (Home/Library/Application Support on macOS).
    static TPaths ForHome(const QString& home);

    const QString& Home() const { return FHome; }
    const QString& DocumentsFolder() const { return FDocuments; }
    // The folder that holds the settings file.
    const QString& SettingsFolder() const { return FSettingsFolder; }
    QString SettingsFileName() const;
    // documents/Rangiro/Standorte, or documents/Lanivo/Standorte when only that one exists.
    // Creates nothing.
    QString DefaultDataFolder() const;
    // documents/Lanivo/Lanivo.json
    QString V1File() const;
    // The per-user state folder + "Rangiro/Wiederherstellung": unsaved changes kept against a
    // crash ($XDG_STATE_HOME, else home/.local/state).
    const QString& RecoveryFolder() const { return FRecoveryFolder; }

private:
    TPaths(const QString& home, const QString& documents, const QString& settingsFolder,
           const QString& recoveryFolder)
        : FHome(home), FDocuments(documents), FSettingsFolder(settingsFolder),
          FRecoveryFolder(recoveryFolder)
    {
    }

    QString FHome;
    QString FDocuments;
    QString FSettingsFolder;
    QString FRecoveryFolder;
};

// The user's home folder: HOME, or the home folder of the current account when HOME is empty.
QString UserHomeFolder();
