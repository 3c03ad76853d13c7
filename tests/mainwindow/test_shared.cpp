// SPDX-License-Identifier: GPL-3.0-or-later
// Several program instances on one data folder: saves at the same moment never leave a broken
// file, and the recovery copies of an instance still running are left alone.
#include "fixture.h"

#include "mainwindow/autosave.h"
#include "mainwindow/savemerge.h"
#include "storage/undohistory.h"
#include "model/errors.h"
#include "storage/typelibraryfile.h"
#include "tests/common/testpaths.h"

#include <QCoreApplication>
#include <QDirIterator>
#include <QProcess>

#include <csignal>

#include <sys/stat.h>
#include <sys/types.h>

using namespace Qt::StringLiterals;

namespace {

class SharedFolderTest : public MainWindowTest {
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        PutSite(DefaultFolder(), u"Zentrale"_s);
    }
    void TearDown() override
    {
        for (auto& child : FChildren)
            if (child->state() != QProcess::NotRunning) {
                ::kill(static_cast<pid_t>(child->processId()), SIGKILL);
                child->waitForFinished(10000);
            }
        MainWindowTest::TearDown();
    }
    QString SiteFile() const { return QDir(DefaultFolder()).filePath(u"Zentrale.lvsite"_s); }
    // Starts another program instance on the same home folder; waits for its first line.
    QProcess& StartInstance(const QStringList& args, QByteArray* firstLine)
    {
        FChildren.push_back(std::make_unique<QProcess>());
        QProcess& child = *FChildren.back();
        child.start(RecoveryChildProgram(), QStringList{FHome.path()} + args);
        EXPECT_TRUE(child.waitForStarted(10000));
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return child.canReadLine() || child.state() != QProcess::Running; }, 30000));
        *firstLine = child.readLine().trimmed();
        return child;
    }
    // Files of the data folder that are no site and no library: temporary and lock files.
    QStringList Leftovers() const
    {
        return QDir(DefaultFolder())
            .entryList({u"*.tmp"_s, u".~*"_s}, QDir::Files | QDir::Hidden | QDir::System);
    }
    QStringList Copies() const
    {
        QStringList out;
        QDirIterator it(Paths().RecoveryFolder(), {u"*.lvsite"_s}, QDir::Files,
                        QDirIterator::Subdirectories);
        while (it.hasNext())
            out.append(it.next());
        return out;
    }
    int RestoreQuestions() const
    {
        int n = 0;
        for (const TPromptCall& c : FPrompts.Calls)
            n += c.Kind == TPromptCall::ConfirmWith ? 1 : 0;
        return n;
    }

    std::vector<std::unique_ptr<QProcess>> FChildren;
};

TEST_F(SharedFolderTest, TwoInstancesSavingOneSiteAtOnceAlwaysLeaveAWholeSite)
{
    constexpr int kRounds = 60;
    QByteArray line;
    QProcess& a = StartInstance({u"speichern"_s, QString::number(kRounds), u"A"_s}, &line);
    ASSERT_EQ(line, "bereit") << a.readAllStandardError().toStdString();
    QProcess& b = StartInstance({u"speichern"_s, QString::number(kRounds), u"B"_s}, &line);
    ASSERT_EQ(line, "bereit") << b.readAllStandardError().toStdString();
    a.write("los\n");
    b.write("los\n");

    // Read while both save: every read finds a whole site.
    int reads = 0;
    QStringList broken;
    while (a.state() == QProcess::Running || b.state() == QProcess::Running) {
        try {
            const std::unique_ptr<TSite> s = TWorkspace::LoadSiteFile(SiteFile());
            if (s->Name != u"Zentrale"_s)
                broken.append(s->Name);
        } catch (const std::exception& e) {
            broken.append(ErrorMessage(e));
        }
        ++reads;
        a.waitForFinished(1);
        b.waitForFinished(1);
    }
    EXPECT_TRUE(broken.isEmpty()) << broken.join(u'\n').toStdString();
    EXPECT_GT(reads, 1);
    for (QProcess* p : {&a, &b}) {
        EXPECT_EQ(p->exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(p->exitCode(), 0) << p->readAllStandardError().toStdString();
        // Waiting for the other's save lock is no failure.
        EXPECT_EQ(p->readAll().trimmed(), "fertig 0");
    }
    const std::unique_ptr<TSite> last = TWorkspace::LoadSiteFile(SiteFile());
    EXPECT_TRUE(last->Notes == u"A%1"_s.arg(kRounds - 1) ||
                last->Notes == u"B%1"_s.arg(kRounds - 1))
        << last->Notes.toStdString();
    EXPECT_EQ(Leftovers(), QStringList());
}

// Each instance adds a type in the type editor and closes it at the same moment: the library
// file holds both types, whichever wrote last.
TEST_F(SharedFolderTest, TypesAddedByTwoInstancesAtOnceAreBothKept)
{
    QByteArray line;
    QProcess& a = StartInstance({u"typ"_s, u"Typ A"_s}, &line);
    ASSERT_EQ(line, "bereit") << a.readAllStandardError().toStdString();
    QProcess& b = StartInstance({u"typ"_s, u"Typ B"_s}, &line);
    ASSERT_EQ(line, "bereit") << b.readAllStandardError().toStdString();
    a.write("los\n");
    b.write("los\n");
    for (QProcess* p : {&a, &b}) {
        ASSERT_TRUE(p->waitForFinished(30000));
        EXPECT_EQ(p->exitCode(), 0) << p->readAllStandardError().toStdString();
        EXPECT_EQ(p->readAll().trimmed(), "fertig");
    }
    TTypeLibrary saved;
    LoadFromFile(saved, QDir(DefaultFolder()).filePath(TWorkspace::kTypesFileName));
    QStringList names;
    for (const TDeviceTypePtr& t : saved.Items())
        names.append(t->Name);
    EXPECT_EQ(names, (QStringList{u"Typ A"_s, u"Typ B"_s}));
    EXPECT_EQ(Leftovers(), QStringList());
}

TEST_F(SharedFolderTest, RecoveryCopiesOfARunningInstanceAreNeitherOfferedNorRemoved)
{
    QByteArray line;
    QProcess& other = StartInstance({u"sofort"_s}, &line);
    ASSERT_EQ(line, "geändert") << other.readAllStandardError().toStdString();
    ASSERT_EQ(Copies().size(), 1);
    const QString copy = Copies()[0];

    // This instance opens the same folder, changes the site and closes without saving.
    Start();
    EXPECT_EQ(RestoreQuestions(), 0);
    EXPECT_EQ(Site(0)->Name, u"Zentrale"_s);
    Site(0)->Notes = u"hier"_s;
    Form().NodeChanged(Site(0));
    Form().AutoSave().WriteNow();
    EXPECT_EQ(Copies().size(), 2);
    FPrompts.YesNoCancelAnswers = {TAnswer::No};
    EXPECT_TRUE(Form().close());
    EXPECT_EQ(Copies(), QStringList{copy}) << "only its own copy goes";
    FForm.reset();

    // Once the other instance has died, its copy is offered.
    ::kill(static_cast<pid_t>(other.processId()), SIGKILL);
    ASSERT_TRUE(other.waitForFinished(10000));
    FPrompts.ClearCalls();
    FPrompts.ConfirmAnswers = {true};
    Start();
    EXPECT_EQ(RestoreQuestions(), 1);
    EXPECT_EQ(Site(0)->Name, u"Nach dem Absturz"_s);
}

TEST_F(SharedFolderTest, RecoveryCopiesAndTheirFoldersAreTheUsersAlone)
{
    const mode_t oldMask = ::umask(022);
    Start();
    Site(0)->Notes = u"geheim"_s;
    Form().NodeChanged(Site(0));
    Form().AutoSave().WriteNow();
    ::umask(oldMask);
    ASSERT_EQ(Copies().size(), 1);
    const QFileInfo copy(Copies()[0]);
    const auto modeOf = [](const QString& path) {
        struct stat st {};
        return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & 0777 : 0777u;
    };
    EXPECT_EQ(modeOf(copy.absoluteFilePath()), 0600u);
    EXPECT_EQ(modeOf(copy.absolutePath()), 0700u);
    EXPECT_EQ(modeOf(Paths().RecoveryFolder()), 0700u);
    for (const QFileInfo& f : QDir(copy.absolutePath()).entryInfoList(QDir::Files))
        EXPECT_EQ(modeOf(f.absoluteFilePath()), 0600u) << f.fileName().toStdString();
}

// Two nodes another instance and this one rename; the other saves first.
class SaveOverSaveTest : public SharedFolderTest {
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        TSite s;
        s.Name = u"Zentrale"_s;
        AddNode<TBuilding>(&s, u"Haus"_s);
        AddNode<TBuilding>(&s, u"Halle"_s);
        SaveSite(s, DefaultFolder());
        Start();
    }
    void RenameHere(const QString& from, const QString& to)
    {
        for (const auto& c : Site(0)->Children())
            if (c->Name == from) {
                Form().SelectNode(c.get());
                c->Name = to;
                Form().NodeChanged(c.get());
                return;
            }
        ADD_FAILURE() << from.toStdString();
    }
    void RenameInOtherInstance(const QString& from, const QString& to)
    {
        QByteArray line;
        QProcess& other = StartInstance({u"umbenennen"_s, from, to}, &line);
        EXPECT_EQ(line, "fertig 0") << other.readAllStandardError().toStdString();
        EXPECT_TRUE(other.waitForFinished(10000));
    }
    QStringList NamesInFile() const
    {
        QStringList names;
        const std::unique_ptr<TSite> s = TWorkspace::LoadSiteFile(SiteFile());
        for (const auto& c : s->Children())
            names.append(c->Name);
        return names;
    }
};

TEST_F(SaveOverSaveTest, EditsOfTwoInstancesToDifferentNodesAreMerged)
{
    RenameHere(u"Haus"_s, u"Haus hier"_s);
    RenameInOtherInstance(u"Halle"_s, u"Halle dort"_s);
    EXPECT_EQ(NamesInFile(), (QStringList{u"Haus"_s, u"Halle dort"_s}));

    FPrompts.ChooseAnswers = {0};
    EXPECT_TRUE(Form().SaveModifiedSites());
    EXPECT_EQ(FPrompts.Texts(TPromptCall::Choose),
              QStringList{TSaveMerge::ChangedQuestion(u"Zentrale"_s)});
    EXPECT_EQ(NamesInFile(), (QStringList{u"Haus hier"_s, u"Halle dort"_s}));
    EXPECT_EQ(TreeTexts(), (QStringList{u"Zentrale"_s, u"  Haus hier"_s, u"  Halle dort"_s}));
    EXPECT_EQ(Leftovers(), QStringList());

    // Undo takes the merge back as one step: this side's content before it, unsaved.
    ASSERT_EQ(Form().History().UndoName(), u"Zusammenführen"_s);
    Form().UndoClick();
    EXPECT_EQ(TreeTexts(), (QStringList{u"Zentrale *"_s, u"  Haus hier"_s, u"  Halle"_s}));
    EXPECT_EQ(NamesInFile(), (QStringList{u"Haus hier"_s, u"Halle dort"_s}));
    Form().RedoClick();
    EXPECT_EQ(TreeTexts(), (QStringList{u"Zentrale"_s, u"  Haus hier"_s, u"  Halle dort"_s}));
    EXPECT_FALSE(Site(0)->Modified) << "redone, the content is the saved one again";

    // The other instance saves once more on top of the merged file: no question.
    RenameInOtherInstance(u"Haus hier"_s, u"Haus 2"_s);
    RenameHere(u"Halle dort"_s, u"Halle 2"_s);
    FPrompts.ClearCalls();
    FPrompts.ChooseAnswers = {0};
    EXPECT_TRUE(Form().SaveModifiedSites());
    EXPECT_EQ(NamesInFile(), (QStringList{u"Haus 2"_s, u"Halle 2"_s}));
}

TEST_F(SaveOverSaveTest, TheSameNodeRenamedByBothIsDecidedInTheConflictList)
{
    RenameHere(u"Haus"_s, u"Haus hier"_s);
    RenameInOtherInstance(u"Haus"_s, u"Haus dort"_s);

    std::vector<TMergeConflict> listed;
    Form().SaveMerge().SetConflictChooser(
        [&](const TSiteMerge& merge, const QString&, QHash<QString, TMergeSide>& choices) {
            listed = merge.Conflicts();
            choices = merge.AllFor(TMergeSide::Theirs);
            return true;
        });
    FPrompts.ChooseAnswers = {0};
    EXPECT_TRUE(Form().SaveModifiedSites());
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0].Mine, u"Haus hier"_s);
    EXPECT_EQ(listed[0].Theirs, u"Haus dort"_s);
    EXPECT_EQ(NamesInFile(), (QStringList{u"Haus dort"_s, u"Halle"_s}));
    EXPECT_EQ(TreeTexts(), (QStringList{u"Zentrale"_s, u"  Haus dort"_s, u"  Halle"_s}));
    Form().UndoClick();
    EXPECT_EQ(TreeTexts(), (QStringList{u"Zentrale *"_s, u"  Haus hier"_s, u"  Halle"_s}));
}

} // namespace
