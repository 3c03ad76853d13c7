// SPDX-License-Identifier: GPL-3.0-or-later
// The program's start: the application object, the main window and the event loop.
#include "draw/fonts.h"
#include "mainwindow/mainform.h"
#include "prompts/qtprompts.h"
#include "storage/paths.h"

#include <QApplication>
#include <QIcon>
#include <QLibraryInfo>
#include <QLocale>
#include <QTimer>
#include <QTranslator>

using namespace Qt::StringLiterals;

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(u"Rangiro"_s);
    QApplication::setApplicationVersion(QStringLiteral(RANGIRO_VERSION));
    QApplication::setDesktopFileName(u"rangiro"_s);
    QApplication::setWindowIcon(QIcon(u":/rangiro.png"_s));
    RegisterFontSubstitutes();

    // The toolkit's own dialogs (file and folder choosers) in German, when installed.
    QTranslator qtTexts;
    if (qtTexts.load(QLocale(QLocale::German), u"qtbase"_s, u"_"_s,
                     QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QApplication::installTranslator(&qtTexts);

    TQtPrompts prompts;
    TMainForm form(TPaths(), prompts);
    form.show();
    // Site files named on the command line (as the desktop passes them) are imported once the
    // window is up, each as by "Standort importieren…".
    const QStringList files = QApplication::arguments().mid(1);
    if (!files.isEmpty())
        QTimer::singleShot(0, &form, [&form, files] { form.ImportSiteFiles(files); });
    return QApplication::exec();
}
