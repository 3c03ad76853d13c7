// SPDX-License-Identifier: GPL-3.0-or-later
#include "prompts/qtprompts.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QUrl>

using namespace Qt::StringLiterals;

namespace {

// Puts questions to the user through modal Qt dialogs and turns what the user did into a plain
// bool, index or answer. Each call builds its box on the stack, parents it to the active window
// and blocks in a nested event loop until it closes, so it belongs on the GUI thread. The file
// dialogs share one remembered folder, read before opening and updated only after a choice. Output
// parameters are written only on acceptance, so a cancelled call leaves the caller's values as
// they were.
QWidget* DialogParent()
{
    // Null when no window of the program is active; the dialog then opens without a parent.
    return QApplication::activeWindow();
}

// The folder the file dialogs open in: that of the file last chosen in one, as the system
// dialogs elsewhere keep it, at first the home folder; never the working directory the program
// happened to be started in.
QString& LastFileFolder()
{
    // Lives until the program ends and is empty until a file has been chosen.
    static QString folder;
    return folder;
}

QString FileDialogFolder()
{
    const QString& last = LastFileFolder();
    // Checked at every opening, because the folder may have been deleted or unmounted since the
    // last choice.
    return !last.isEmpty() && QFileInfo(last).isDir() ? last : QDir::homePath();
}

void RememberFileFolder(const QString& file)
{
    // Keeps the folder only: "/data/plans/a.pdf" is remembered as "/data/plans".
    LastFileFolder() = QFileInfo(file).absolutePath();
}

QString BoxTitle()
{
    const QString name = QApplication::applicationDisplayName();
    return name.isEmpty() ? u"Rangiro"_s : name;
}

QMessageBox::StandardButton ButtonOf(TAnswer a)
{
    switch (a) {
    case TAnswer::Yes: return QMessageBox::Yes;
    case TAnswer::No: return QMessageBox::No;
    case TAnswer::Cancel: break;
    }
    // Cancel leaves the switch and ends here, so every path returns a button.
    return QMessageBox::Cancel;
}

// German captions whatever translations are installed.
void GermanButtons(QMessageBox& box)
{
    // Must run after the standard buttons are added. The box returns null for a button it lacks,
    // so one table serves every combination.
    const std::pair<QMessageBox::StandardButton, QString> captions[] = {
        {QMessageBox::Ok, u"OK"_s},
        {QMessageBox::Yes, u"&Ja"_s},
        {QMessageBox::No, u"&Nein"_s},
        {QMessageBox::Cancel, u"Abbrechen"_s},
    };
    for (const auto& [button, caption] : captions)
        if (QAbstractButton* b = box.button(button))
            b->setText(caption);
}

} // namespace

QList<QAbstractButton*> ConfigureChoice(QMessageBox& box, const QStringList& buttons,
                                        int defaultButton, int escapeButton)
{
    QList<QAbstractButton*> list;
    // When one index is both default and escape, it gets RejectRole, yet both setters below still
    // apply. An index outside the list, such as -1, marks no button.
    for (qsizetype i = 0; i < buttons.size(); ++i) {
        // The roles only place the buttons; the answer is the button's index.
        const QMessageBox::ButtonRole role = i == escapeButton    ? QMessageBox::RejectRole
                                             : i == defaultButton ? QMessageBox::AcceptRole
                                                                  : QMessageBox::ActionRole;
        QPushButton* b = box.addButton(buttons[i], role);
        if (i == defaultButton)
            box.setDefaultButton(b);
        if (i == escapeButton)
            box.setEscapeButton(b);
        // Appended in caption order, whatever order the platform shows the buttons in; Choose
        // relies on list position equalling caption index. The box owns the buttons.
        list.append(b);
    }
    return list;
}

QString QtFileFilter(const QString& filter)
{
    const QStringList parts = filter.split(u'|');
    QStringList out;
    // Strips patterns already named in the description, since they are appended again below:
    // "Bilder (*.png)|*.png;*.jpg" becomes "Bilder (*.png *.jpg)".
    static const QRegularExpression trailingPatterns(u"\\s*\\([^()]*\\)\\s*$"_s);
    // Walks description and pattern pairs; a last part without a partner is ignored, so an empty
    // filter gives an empty string.
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QString description = parts[i];
        description.remove(trailingPatterns);
        QStringList patterns = parts[i + 1].split(u';', Qt::SkipEmptyParts);
        for (QString& p : patterns)
            if (p.trimmed() == u"*.*"_s)
                p = u"*"_s; // every file, also one without an extension
        out.append(description + u" ("_s + patterns.join(u' ') + u')');
    }
    return out.join(u";;"_s);
}

QUrl ExternalUrl(const QString& target)
{
    // "mailto:" or "https:" at the start matches; "/home/plans" does not and becomes a file URL.
    static const QRegularExpression scheme(u"^[A-Za-z][A-Za-z0-9+.-]*:"_s);
    // "C:" of a Windows path is a drive, not a scheme.
    if (scheme.match(target).hasMatch() &&
        !QRegularExpression(u"^[A-Za-z]:[\\\\/]"_s).match(target).hasMatch())
        return QUrl(target, QUrl::TolerantMode);
    return QUrl::fromLocalFile(target);
}

void TQtPrompts::ShowMessage(const QString& text)
{
    QMessageBox box(QMessageBox::Information, BoxTitle(), text, QMessageBox::Ok, DialogParent());
    GermanButtons(box);
    box.exec();
}

bool TQtPrompts::Confirm(const QString& text)
{
    QMessageBox box(QMessageBox::Question, BoxTitle(), text, QMessageBox::Yes | QMessageBox::No,
                    DialogParent());
    box.setDefaultButton(QMessageBox::No);
    GermanButtons(box);
    return box.exec() == QMessageBox::Yes;
}

bool TQtPrompts::ConfirmWith(const QString& text, const QString& yesCaption,
                             const QString& noCaption)
{
    // Starts without standard buttons, so GermanButtons has nothing to translate here.
    QMessageBox box(QMessageBox::Question, BoxTitle(), text, QMessageBox::NoButton, DialogParent());
    QPushButton* yes = box.addButton(yesCaption, QMessageBox::AcceptRole);
    box.addButton(noCaption, QMessageBox::DestructiveRole);
    box.setDefaultButton(yes);
    // Escape and closing the box therefore count as a click on Yes, and the comparison below
    // returns true.
    box.setEscapeButton(yes);
    box.exec();
    return box.clickedButton() == yes;
}

int TQtPrompts::Choose(const QString& text, const QStringList& buttons, int defaultButton,
                       int escapeButton)
{
    QMessageBox box(QMessageBox::Question, BoxTitle(), text, QMessageBox::NoButton, DialogParent());
    const QList<QAbstractButton*> list = ConfigureChoice(box, buttons, defaultButton, escapeButton);
    box.exec();
    // For buttons added by caption, the value of exec() is not a usable answer, so the clicked
    // button is looked up; -1 means none of them was clicked.
    const qsizetype chosen = list.indexOf(box.clickedButton());
    return chosen < 0 ? escapeButton : static_cast<int>(chosen);
}

TAnswer TQtPrompts::AskYesNoCancel(const QString& text, TAnswer defaultAnswer)
{
    QMessageBox box(QMessageBox::Question, BoxTitle(), text,
                    QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, DialogParent());
    box.setDefaultButton(ButtonOf(defaultAnswer));
    // Closing the box answers Cancel even when the default answer is another button.
    box.setEscapeButton(QMessageBox::Cancel);
    GermanButtons(box);
    switch (box.exec()) {
    case QMessageBox::Yes: return TAnswer::Yes;
    case QMessageBox::No: return TAnswer::No;
    default: return TAnswer::Cancel;
    }
}

bool TQtPrompts::OpenFile(const QString& title, const QString& filter, QString& fileName)
{
    const QString fn = QFileDialog::getOpenFileName(DialogParent(), title, FileDialogFolder(),
                                                    QtFileFilter(filter));
    if (fn.isEmpty())
        return false;
    RememberFileFolder(fn);
    fileName = fn;
    return true;
}

bool TQtPrompts::OpenFiles(const QString& title, const QString& filter, QStringList& fileNames)
{
    const QStringList chosen = QFileDialog::getOpenFileNames(
        DialogParent(), title, FileDialogFolder(), QtFileFilter(filter));
    if (chosen.isEmpty())
        return false;
    // The first file stands for the whole selection when remembering the folder.
    RememberFileFolder(chosen.constFirst());
    fileNames = chosen;
    return true;
}

bool TQtPrompts::SaveFile(const QString& title, const QString& filter, const QString& defaultExt,
                          const QString& proposedName, QString& fileName)
{
    QFileDialog dlg(DialogParent(), title, FileDialogFolder(), QtFileFilter(filter));
    dlg.setAcceptMode(QFileDialog::AcceptSave);
    // Completes a name typed without an extension: "Plan" with "pdf" becomes "Plan.pdf".
    dlg.setDefaultSuffix(defaultExt);
    dlg.selectFile(proposedName);
    if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty())
        return false;
    fileName = dlg.selectedFiles().constFirst();
    RememberFileFolder(fileName);
    return true;
}

bool TQtPrompts::ChooseFolder(const QString& caption, const QString& startFolder, QString& folder)
{
    // Starts where the caller says and neither reads nor changes the folder remembered for files.
    const QString dir = QFileDialog::getExistingDirectory(DialogParent(), caption, startFolder);
    if (dir.isEmpty())
        return false;
    folder = dir;
    return true;
}

bool TQtPrompts::InputValues(const QString& title, const QStringList& prompts, QStringList& values)
{
    QDialog dlg(DialogParent());
    dlg.setWindowTitle(title);
    // This and the widgets below become children of the dialog, which deletes them when it goes
    // out of scope.
    auto* form = new QFormLayout(&dlg);
    QList<QLineEdit*> edits;
    for (qsizetype i = 0; i < prompts.size(); ++i) {
        // Prompts beyond the end of Values start with an empty field.
        auto* e = new QLineEdit(i < values.size() ? values[i] : QString(), &dlg);
        e->setMinimumWidth(220);
        e->setAccessibleName(prompts[i]);
        form->addRow(prompts[i], e); // the label becomes the field's buddy
        edits.append(e);
    }
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dlg);
    buttons->button(QDialogButtonBox::Cancel)->setText(u"Abbrechen"_s);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dlg, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dlg, &QDialog::reject);
    form->addRow(buttons);
    if (dlg.exec() != QDialog::Accepted)
        return false;
    // Cleared only after OK. Values then has one entry per prompt, in prompt order, so surplus
    // entries passed in are dropped.
    values.clear();
    for (QLineEdit* e : edits)
        values.append(e->text());
    return true;
}

void TQtPrompts::OpenExternal(const QString& target)
{
    // A bare path must become a file URL first, because the desktop picks the application by the
    // URL.
    QDesktopServices::openUrl(ExternalUrl(target));
}
