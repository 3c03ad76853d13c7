// SPDX-License-Identifier: GPL-3.0-or-later
#include "storage/paths.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <pwd.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

QString Join(const QString& a, const QString& b)
{
    // cleanPath also removes doubled and trailing slashes, so "/home/a/" and ".config" give
    // "/home/a/.config".
    return QDir::cleanPath(a + u'/' + b);
}

QString SettingsFolderBelow(const QString& configBase)
{
    return Join(configBase, u"Rangiro"_s);
}

#ifdef Q_OS_MACOS
QString ConfigBaseFor(const QString& home, bool)
{
    return Join(home, u"Library/Application Support"_s);
}
#else
QString ConfigBaseFor(const QString& home, bool useEnvironment)
{
    if (useEnvironment) {
        const QString xdg = qEnvironmentVariable("XDG_CONFIG_HOME");
        // The XDG rules demand an absolute path; a relative one would depend on the working
        // directory and is ignored.
        if (!xdg.isEmpty() && QDir::isAbsolutePath(xdg))
            return xdg;
    }
    return Join(home, u".config"_s);
}
#endif

QString RecoveryFolderBelow(const QString& home, bool useEnvironment)
{
    // Stays empty when the variable is unset, relative or not to be asked, which selects the
    // default below home.
    QString base;
    if (useEnvironment) {
        const QString xdg = qEnvironmentVariable("XDG_STATE_HOME");
        if (!xdg.isEmpty() && QDir::isAbsolutePath(xdg))
            base = xdg;
    }
    if (base.isEmpty())
        base = Join(home, u".local/state"_s);
    return Join(base, u"Rangiro/Wiederherstellung"_s);
}

} // namespace

QString UserHomeFolder()
{
    const QString home = qEnvironmentVariable("HOME");
    if (!home.isEmpty())
        return home;
    // The entry belongs to the C library and a later call may overwrite it, so the folder name is
    // converted at once. Accounts without an entry fall through to Qt's answer.
    if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir)
        return QFile::decodeName(pw->pw_dir);
    return QDir::homePath();
}

TPaths::TPaths()
{
    FHome = UserHomeFolder();
    // Without HOME the toolkit would look below "/"; the account's home folder is meant.
    if (!qEnvironmentVariableIsEmpty("HOME"))
        FDocuments = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // Reached with HOME empty and also when the platform names no documents folder.
    if (FDocuments.isEmpty())
        FDocuments = Join(FHome, u"Documents"_s);
    FSettingsFolder = SettingsFolderBelow(ConfigBaseFor(FHome, true));
    FRecoveryFolder = RecoveryFolderBelow(FHome, true);
}

TPaths TPaths::ForHome(const QString& home)
{
    // Passing false keeps XDG_CONFIG_HOME and XDG_STATE_HOME out, so the result depends on the
    // given home alone.
    return TPaths(home, Join(home, u"Documents"_s), SettingsFolderBelow(ConfigBaseFor(home, false)),
                  RecoveryFolderBelow(home, false));
}

QString TPaths::SettingsFileName() const
{
    return Join(FSettingsFolder, u"Rangiro.ini"_s);
}

QString TPaths::DefaultDataFolder() const
{
    const QString a = Join(FDocuments, u"Rangiro/Standorte"_s);
    const QString b = Join(FDocuments, u"Lanivo/Standorte"_s);
    // With both folders present, or neither, the first one is chosen.
    if (!QFileInfo(a).isDir() && QFileInfo(b).isDir())
        return b;
    return a;
}

QString TPaths::V1File() const
{
    return Join(FDocuments, u"Lanivo/Lanivo.json"_s);
}
