// SPDX-License-Identifier: GPL-3.0-or-later
// The program's start: the application object, the main window and the event loop.
#include "draw/fonts.h"
#include "mainwindow/mainform.h"
#include "model/paths.h"
#include "prompts/qtprompts.h"

#include <QApplication>
#include <QIcon>
#include <QLibraryInfo>
#include <QLocale>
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
    return QApplication::exec();
}
