// SPDX-License-Identifier: GPL-3.0-or-later
// rangiro-cli: checks, dumps and converts Rangiro files from scripts; read-only unless told to
// write.
#include "cli/commands.h"

#include "model/devicetype.h"
#include "model/errors.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>

#include <cstdio>
#include <memory>

#include <sys/stat.h>

using namespace Qt::StringLiterals;

namespace {

// Finds the handler for the command word and supplies the output and error helpers that the
// commands share. main looks the word up in this table, creates the kind of Qt application the
// entry asks for and calls Run with the remaining arguments. A handler can wrap its work in
// RunReporting, which surrounds it with an empty type library and turns exceptions into a message
// and status 1. The table is built once, on first use, and its order is the order of the help
// text.
std::vector<TCliCommand>& Commands()
{
    static std::vector<TCliCommand> list = [] {
        std::vector<TCliCommand> l;
        AddModelCommands(l);
        AddRenderCommands(l);
        AddTypeImportCommands(l);
        AddTraceCommands(l);
        AddLabelCommands(l);
        AddPortListCommands(l);
        AddDiffCommands(l);
        return l;
    }();
    return list;
}

void PrintHelp()
{
    // RANGIRO_VERSION has to be a string literal, since it is joined with its neighbours at
    // compile time.
    QString text = u"Rangiro-Kommandozeile " RANGIRO_VERSION "\n\nAufruf:\n"_s;
    for (const TCliCommand& c : Commands())
        text += u"  rangiro-cli %1 %2\n      %3\n"_s.arg(
            QString::fromUtf8(c.Name), QString::fromUtf8(c.Usage), QString::fromUtf8(c.Summary));
    text += u"  rangiro-cli --help\n      Zeigt diese Hilfe.\n\n"
            u"Exit-Status: 0 ohne Probleme, 1 bei Problemen, 2 bei falschem Aufruf.\n"_s;
    PrintOut(text);
}

int GeneralUsage()
{
    PrintErr(
        u"Aufruf: rangiro-cli BEFEHL [ARGUMENTE…]  (rangiro-cli --help zeigt die Befehle)\n"_s);
    return 2;
}

} // namespace

void PrintOut(const QString& text)
{
    PrintOutBytes(text.toUtf8());
}

void PrintOutBytes(const QByteArray& bytes)
{
    // Written by length, so zero bytes in the data do not cut it short. The flush keeps the order
    // right when standard output and standard error end up in the same place.
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stdout);
    std::fflush(stdout);
}

void PrintErr(const QString& text)
{
    const QByteArray b = text.toUtf8();
    std::fwrite(b.constData(), 1, static_cast<size_t>(b.size()), stderr);
    std::fflush(stderr);
}

int UsageError(const TCliCommand& command)
{
    PrintErr(u"Aufruf: rangiro-cli %1 %2\n"_s.arg(QString::fromUtf8(command.Name),
                                                  QString::fromUtf8(command.Usage)));
    return 2;
}

int RunReporting(const std::function<int()>& body)
{
    // The library is shared by the whole process: cleared before, so the body sees no types left
    // from earlier work, and again after it, also when the body threw.
    TypeLibrary().Clear();
    // This value stands when the body throws before returning a status.
    int status = 1;
    try {
        status = body();
    } catch (const std::exception& e) {
        PrintErr(ErrorMessage(e) + u'\n');
    } catch (...) {
        PrintErr(u"Unerwarteter Fehler.\n"_s);
    }
    TypeLibrary().Clear();
    return status;
}

void RequireRegularFile(const QString& path)
{
    // Missing files and folders are left to the readers, which name those cases themselves.
    struct stat st {};
    // stat follows symbolic links, so a link counts as what it points to, and it examines the path
    // without opening it.
    if (::stat(QFile::encodeName(path).constData(), &st) != 0 || S_ISDIR(st.st_mode))
        return;
    if (!S_ISREG(st.st_mode))
        throw TError(u"\"%1\" ist keine gewöhnliche Datei."_s.arg(QFileInfo(path).fileName()));
}

const TCliCommand& FindCommand(const char* name)
{
    for (const TCliCommand& c : Commands())
        if (qstrcmp(c.Name, name) == 0)
            return c;
    std::abort(); // only called with the names of registered commands
}

int main(int argc, char** argv)
{
    if (argc < 2)
        return GeneralUsage();
    // Help and unknown words are dealt with before any application object is made.
    const QByteArray word = argv[1];
    if (word == "--help" || word == "-h" || word == "help") {
        PrintHelp();
        return 0;
    }
    const TCliCommand* command = nullptr;
    // Pointing into the table is fine because it does not change once built.
    for (const TCliCommand& c : Commands())
        if (word == c.Name)
            command = &c;
    if (!command)
        return GeneralUsage();

    // Painting needs a GUI application; it never shows a window, so no display is needed.
    std::unique_ptr<QCoreApplication> app;
    if (command->NeedsGui) {
        // Must happen before the constructor, which picks the platform; a value already set in the
        // environment is kept.
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        app = std::make_unique<QGuiApplication>(argc, argv);
    } else {
        app = std::make_unique<QCoreApplication>(argc, argv);
    }
    // Read back from Qt, which decodes the words and has removed the options it handles itself;
    // mid(2) drops the program and the command word.
    QStringList args = QCoreApplication::arguments().mid(2);
    // Commands report their own errors; this is the net for whatever escapes them.
    try {
        return command->Run(args);
    } catch (const std::exception& e) {
        PrintErr(ErrorMessage(e) + u'\n');
    } catch (...) {
        PrintErr(u"Unerwarteter Fehler.\n"_s);
    }
    // Reached only after one of the handlers above has caught an exception.
    return 1;
}
