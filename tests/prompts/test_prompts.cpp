// SPDX-License-Identifier: GPL-3.0-or-later
#include "prompts/qtprompts.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QTest>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>
#include <gtest/gtest.h>

#include <functional>

using namespace Qt::StringLiterals;

namespace {

// The input alternates label and patterns, split at each bar. Two pairs come out joined by ";;",
// semicolons between patterns turn into spaces, and "*.*" turns into "*". A label that names no
// pattern gets its own appended: "Ohne Muster|*.txt" gives "Ohne Muster (*.txt)". Empty input
// gives an empty filter.
TEST(QtFileFilter, PipeSeparatedPairsBecomeQtFilters)
{
    const std::pair<const char*, const char*> cases[] = {
        {"Rangiro-Standort (*.lvsite)|*.lvsite", "Rangiro-Standort (*.lvsite)"},
        {"Rangiro-Standort (*.lvsite)|*.lvsite|Alle Dateien (*.*)|*.*",
         "Rangiro-Standort (*.lvsite);;Alle Dateien (*)"},
        {"Bilder (*.png;*.jpg;*.jpeg)|*.png;*.jpg;*.jpeg", "Bilder (*.png *.jpg *.jpeg)"},
        {"PNG-Bild (*.png)|*.png", "PNG-Bild (*.png)"},
        {"Ohne Muster|*.txt", "Ohne Muster (*.txt)"},
        {"", ""},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(QtFileFilter(QString::fromUtf8(in)).toStdString(), out) << in;
}

TEST(ExternalUrl, LinksStayLinksAndPathsBecomeFileUrls)
{
    EXPECT_EQ(ExternalUrl(u"https://www.orbelon.example"_s),
              QUrl(u"https://www.orbelon.example"_s));
    // A mailto link has no slashes after its scheme, so it must be told from a path without
    // looking for "://".
    EXPECT_EQ(ExternalUrl(u"mailto:support@orbelon.example?subject=Rangiro%202.0.0"_s).scheme(),
              u"mailto"_s);
    const QUrl folder = ExternalUrl(u"/home/anna/Documents/Rangiro/Standorte"_s);
    EXPECT_TRUE(folder.isLocalFile());
    EXPECT_EQ(folder.toLocalFile(), u"/home/anna/Documents/Rangiro/Standorte"_s);
    // A folder name with a colon, quotes or a hash is still one path, not a scheme or fragment.
    const QString odd = u"/tmp/a:b/Anna's #1 Ordner"_s;
    // Parsed as a URL, this text would end its path before the hash and turn "1 Ordner" into a
    // fragment. The round trip through toLocalFile shows that nothing is cut off.
    EXPECT_EQ(ExternalUrl(odd).toLocalFile(), odd);
}

// The input dialog: one line per prompt, each announced by its label, the edits come back on OK.
TEST(InputValues, EachFieldIsLabelledByItsPromptAndOkReturnsTheEdits)
{
    const QStringList prompts{u"Präfix"_s, u"Startnummer"_s};
    QStringList values{u"A-"_s, u"1"_s};
    QStringList labelled;
    bool seen = false;
    // InputValues blocks until its dialog closes, so the answer has to be queued before the call.
    // The timer fires in the dialog's own event loop, when the dialog is the active modal widget.
    // The captured locals outlive that call.
    QTimer::singleShot(0, [&] {
        auto* dlg = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dlg, nullptr);
        // A failed ASSERT leaves only this lambda, not the test, so the flag tells the test body
        // that a dialog was really found.
        seen = true;
        EXPECT_EQ(dlg->windowTitle(), u"Ports automatisch beschriften"_s);
        const QList<QLineEdit*> edits = dlg->findChildren<QLineEdit*>();
        ASSERT_EQ(edits.size(), 2);
        // Runs before the edit below, so it records the starting values, for example
        // "Startnummer=1/Startnummer". Labels without a line edit as buddy are passed over.
        for (QLabel* l : dlg->findChildren<QLabel*>())
            if (auto* e = qobject_cast<QLineEdit*>(l->buddy()))
                labelled.append(l->text() + u'=' + e->text() + u'/' + e->accessibleName());
        // Only the second field changes, so the final comparison also shows that an unedited field
        // comes back as it was.
        edits[1]->setText(u"7"_s);
        dlg->accept();
    });
    EXPECT_TRUE(TQtPrompts().InputValues(u"Ports automatisch beschriften"_s, prompts, values));
    EXPECT_TRUE(seen);
    labelled.sort();
    EXPECT_EQ(labelled, (QStringList{u"Präfix=A-/Präfix"_s, u"Startnummer=1/Startnummer"_s}));
    EXPECT_EQ(values, (QStringList{u"A-"_s, u"7"_s}));

    // Closing a dialog without accepting it counts as a rejection, so the call must return false
    // and leave the list alone.
    QTimer::singleShot(0, [] { QApplication::activeModalWidget()->close(); });
    QStringList untouched{u"x"_s};
    EXPECT_FALSE(TQtPrompts().InputValues(u"T"_s, {u"P"_s}, untouched));
    EXPECT_EQ(untouched, QStringList{u"x"_s});
}

// A question with buttons of given captions answers with the index of the button, whatever
// order the box shows them in; Enter takes the default, Escape the escape button.
TEST(Choose, AnswersTheIndexOfTheChosenButton)
{
    const QStringList buttons{u"Zusammenführen"_s, u"Als Kopie speichern"_s, u"Abbrechen"_s};
    struct TCase {
        const char* What;
        std::function<void(QMessageBox*)> Act;
        int Expected;
    };
    // The caption is captured by value because the returned function runs long after the argument
    // is gone. The match is exact, so it also relies on the box showing captions unaltered.
    const auto click = [](const QString& caption) {
        return [caption](QMessageBox* box) {
            for (QAbstractButton* b : box->buttons())
                if (b->text() == caption)
                    b->click();
        };
    };
    const TCase cases[] = {
        {"second button", click(u"Als Kopie speichern"_s), 1},
        {"third button", click(u"Abbrechen"_s), 2},
        {"Enter", [](QMessageBox* box) { QTest::keyClick(box, Qt::Key_Return); }, 0},
        {"Escape", [](QMessageBox* box) { QTest::keyClick(box, Qt::Key_Escape); }, 2},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.What);
        QStringList shown;
        QTimer::singleShot(0, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            ASSERT_NE(box, nullptr);
            EXPECT_EQ(box->text(), u"Frage"_s);
            // Captions are collected before Act runs, while the box is still open and unanswered.
            for (QAbstractButton* b : box->buttons())
                shown.append(b->text());
            EXPECT_EQ(box->defaultButton()->text(), u"Zusammenführen"_s);
            c.Act(box);
        });
        EXPECT_EQ(TQtPrompts().Choose(u"Frage"_s, buttons, 0, 2), c.Expected);
        // Both lists are sorted because the button layout may differ from the order passed in;
        // only the set of captions counts.
        shown.sort();
        QStringList all = buttons;
        all.sort();
        EXPECT_EQ(shown, all);
    }
}

// The file dialogs open where the user last chose a file in one of them, whichever kind of
// dialog that was, and at first in the home folder rather than the working directory.
TEST(FileDialogs, OpenWhereTheLastFileWasChosen)
{
    QTemporaryDir a, b;
    ASSERT_TRUE(a.isValid() && b.isValid());
    // The files have to exist, since a dialog for opening files does not accept a missing one.
    for (const QString& fn : {a.filePath(u"plan.png"_s), b.filePath(u"liste.csv"_s)}) {
        QFile f(fn);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    const QString startedIn = QDir::currentPath();
    // With the working directory away from home, a first dialog that opened there would show up in
    // the comparison at the end.
    ASSERT_TRUE(QDir::setCurrent(b.path()));
    // Shows the next file dialog's folder and answers it with File (empty: cancel).
    QStringList shownIn;
    const auto answer = [&](const QString& file) {
        // The file name is copied because the timer fires after answer has returned; shownIn is
        // shared, so each dialog adds one entry in order.
        QTimer::singleShot(0, [&shownIn, file] {
            auto* dlg = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            ASSERT_NE(dlg, nullptr);
            shownIn.append(QDir(dlg->directory()).canonicalPath());
            if (file.isEmpty()) {
                dlg->reject();
                return;
            }
            dlg->selectFile(file);
            static_cast<QDialog*>(dlg)->accept(); // QFileDialog's own, through the public slot
        });
    };
    TQtPrompts prompts;
    const QString filter = u"Alle Dateien (*.*)|*.*"_s;
    QString file;
    answer(QString());
    EXPECT_FALSE(prompts.OpenFile(u"Öffnen"_s, filter, file));
    answer(a.filePath(u"plan.png"_s));
    EXPECT_TRUE(prompts.OpenFile(u"Öffnen"_s, filter, file));
    EXPECT_EQ(file, a.filePath(u"plan.png"_s));
    answer(b.filePath(u"liste.csv"_s));
    QStringList files;
    EXPECT_TRUE(prompts.OpenFiles(u"Öffnen"_s, filter, files));
    answer(QString());
    EXPECT_FALSE(prompts.SaveFile(u"Speichern"_s, filter, u"csv"_s, u"Ports.csv"_s, file));
    // Restored before the temporary folders are deleted at the end of the test, so later tests do
    // not run in a removed directory.
    QDir::setCurrent(startedIn);
    const auto canonical = [](const QString& path) { return QDir(path).canonicalPath(); };
    // The first dialog opens at home and is cancelled, which leaves the second at home too.
    // Choosing plan.png there moves the third to a, and choosing liste.csv in the third moves the
    // save dialog to b. Canonical paths keep symbolic links in the temporary or home path from
    // spoiling the comparison.
    EXPECT_EQ(shownIn, (QStringList{canonical(QDir::homePath()), canonical(QDir::homePath()),
                                    canonical(a.path()), canonical(b.path())}));
}

} // namespace
