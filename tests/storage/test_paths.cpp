// SPDX-License-Identifier: GPL-3.0-or-later
#include "storage/paths.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Sets an environment variable for the lifetime of the object and restores it afterwards.
class TEnvVar {
public:
    // The members are initialised in the order they are declared, so the old state is read before
    // the body overwrites the variable. FHad is kept apart from FOld so that a variable that was
    // set but empty is put back as set and not removed.
    TEnvVar(const char* name, const QByteArray& value)
        : FName(name), FHad(qEnvironmentVariableIsSet(name)), FOld(qgetenv(name))
    {
        qputenv(name, value);
    }
    ~TEnvVar()
    {
        if (FHad)
            qputenv(FName, FOld);
        else
            qunsetenv(FName);
    }

private:
    // Only the pointer is kept, so the name must outlive the object; the string literals used here
    // do.
    const char* FName;
    bool FHad;
    QByteArray FOld;
};

TEST(PathsTest, EverythingLiesBelowTheGivenHome)
{
    QTemporaryDir home;
    // ForHome has to ignore this value: the paths expected below still lie under the home handed
    // in.
    TEnvVar xdg("XDG_CONFIG_HOME", "/somewhere/else");
    const TPaths p = TPaths::ForHome(home.path());
    const QString h = home.path();
#ifdef Q_OS_MACOS
    EXPECT_EQ(p.SettingsFileName(), h + u"/Library/Application Support/Rangiro/Rangiro.ini"_s);
#else
    EXPECT_EQ(p.SettingsFileName(), h + u"/.config/Rangiro/Rangiro.ini"_s);
#endif
    EXPECT_EQ(p.DocumentsFolder(), h + u"/Documents"_s);
    EXPECT_EQ(p.V1File(), h + u"/Documents/Lanivo/Lanivo.json"_s);
    // Set only now, so the paths are built once more below with the variable in place.
    TEnvVar state("XDG_STATE_HOME", "/somewhere/else");
    EXPECT_EQ(TPaths::ForHome(h).RecoveryFolder(),
              h + u"/.local/state/Rangiro/Wiederherstellung"_s);
}

struct DefaultFolderCase {
    bool NewExists;
    bool OldExists;
    const char* Expected;
};

TEST(PathsTest, DefaultDataFolderPrefersTheNewFolderAndCreatesNothing)
{
    // The old folder wins only when it stands alone (second case); with neither folder there, the
    // new path is still the answer.
    const DefaultFolderCase cases[] = {
        {false, false, "Documents/Rangiro/Standorte"},
        {false, true, "Documents/Lanivo/Standorte"},
        {true, true, "Documents/Rangiro/Standorte"},
        {true, false, "Documents/Rangiro/Standorte"},
    };
    for (const DefaultFolderCase& c : cases) {
        QTemporaryDir home;
        QDir h(home.path());
        if (c.NewExists)
            h.mkpath(u"Documents/Rangiro/Standorte"_s);
        if (c.OldExists)
            h.mkpath(u"Documents/Lanivo/Standorte"_s);
        const TPaths p = TPaths::ForHome(home.path());
        EXPECT_EQ(p.DefaultDataFolder(), h.filePath(QString::fromUtf8(c.Expected)))
            << c.NewExists << c.OldExists;
        // Asked after DefaultDataFolder has run, so a folder made by that call would show up in
        // the cases where NewExists is false.
        EXPECT_EQ(h.exists(u"Documents/Rangiro"_s), c.NewExists);
    }
}

#ifndef Q_OS_MACOS
TEST(PathsTest, EnvironmentGivesHomeAndConfigurationFolder)
{
    QTemporaryDir home;
    // Holds for the whole test, while the XDG variables live in inner blocks and are put back
    // before the next block starts.
    TEnvVar h("HOME", home.path().toUtf8());
    {
        TEnvVar xdg("XDG_CONFIG_HOME", (home.path() + u"/cfg"_s).toUtf8());
        EXPECT_EQ(TPaths().SettingsFileName(), home.path() + u"/cfg/Rangiro/Rangiro.ini"_s);
    }
    {
        // An empty value counts like an unset one: the settings go to ".config" below the home.
        TEnvVar xdg("XDG_CONFIG_HOME", "");
        const TPaths p;
        EXPECT_EQ(p.Home(), home.path());
        EXPECT_EQ(p.SettingsFileName(), home.path() + u"/.config/Rangiro/Rangiro.ini"_s);
    }
    {
        TEnvVar state("XDG_STATE_HOME", (home.path() + u"/st"_s).toUtf8());
        EXPECT_EQ(TPaths().RecoveryFolder(), home.path() + u"/st/Rangiro/Wiederherstellung"_s);
    }
    {
        TEnvVar state("XDG_STATE_HOME", "relative/path"); // not absolute: ignored
        EXPECT_EQ(TPaths().RecoveryFolder(),
                  home.path() + u"/.local/state/Rangiro/Wiederherstellung"_s);
    }
}

TEST(PathsTest, EmptyHomeFallsBackToTheAccountsHomeFolder)
{
    TEnvVar h("HOME", "");
    EXPECT_FALSE(UserHomeFolder().isEmpty());
    EXPECT_TRUE(QDir::isAbsolutePath(UserHomeFolder()));
    const TPaths p;
    EXPECT_EQ(p.Home(), UserHomeFolder());
    // cleanPath evens out a home that ends in a slash: on Unix "/" would otherwise give
    // "//Documents".
    EXPECT_EQ(p.DocumentsFolder(), QDir::cleanPath(UserHomeFolder() + u"/Documents"_s));
}
#endif

} // namespace
