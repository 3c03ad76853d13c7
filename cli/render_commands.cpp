// SPDX-License-Identifier: GPL-3.0-or-later
// pages and render: the page list of a site file and its pages as PNG files or one PDF.
#include "cli/commands.h"

#include "draw/fonts.h"
#include "model/devicetype.h"
#include "model/errors.h"
#include "print/render.h"
#include "storage/safefile.h"
#include "storage/workspace.h"

#include <QFileInfo>

using namespace Qt::StringLiterals;

namespace {

// Turns one site file into a tab-separated page list or into drawn pages. Both commands parse
// their arguments into the same struct, load the site and ask PagesOf for the pages, so a number
// printed by the listing is the number the drawing uses for the same file and node. Argument
// errors are answered before RunReporting starts; later failures are thrown inside it. The pages
// point to nodes of the loaded site, so the site has to stay alive until the last page is printed
// or written.
struct TRenderArgs {
    QString File;
    QString NodeId;
    int Width = kPngExportWidthPx;
    QString Png;
    QString Pdf;
};

// Reads FILE [--node ID] and, for render, [--width PX] (--png BASE | --pdf FILE). False on any
// argument it does not understand.
bool ParseArgs(const QStringList& args, bool render, TRenderArgs& out)
{
    bool widthGiven = false;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        // An option that needs a value but stands last matches none of the value branches and ends
        // in the final else, which refuses the call.
        const bool hasValue = i + 1 < args.size();
        if (a == u"--node"_s && hasValue) {
            // A repeated --node replaces the earlier one, whereas a second --png or --pdf is
            // refused.
            out.NodeId = args[++i];
        } else if (render && a == u"--width"_s && hasValue) {
            bool ok = false;
            out.Width = args[++i].toInt(&ok);
            // Both limits are accepted values: 16 and 20000 pass, 15 and 20001 do not.
            if (!ok || out.Width < 16 || out.Width > 20000)
                return false;
            widthGiven = true;
        } else if (render && a == u"--png"_s && hasValue && out.Png.isEmpty()) {
            out.Png = args[++i];
        } else if (render && a == u"--pdf"_s && hasValue && out.Pdf.isEmpty()) {
            out.Pdf = args[++i];
        } else if (!a.startsWith(u"--"_s) && out.File.isEmpty()) {
            out.File = a;
        } else {
            return false;
        }
    }
    if (out.File.isEmpty())
        return false;
    // Equal answers mean that both targets or neither was given; exactly one is required.
    if (render && out.Png.isEmpty() == out.Pdf.isEmpty())
        return false;
    // The width is a bitmap width; a PDF page has none.
    return !(widthGiven && !out.Pdf.isEmpty());
}

// The site file with its device types merged into an empty library, so that a file from
// elsewhere is drawn with its own front pictures.
std::unique_ptr<TSite> LoadSite(const QString& file)
{
    RequireRegularFile(file);
    return TWorkspace::LoadSiteFile(file); // RunReporting has emptied the library
}

// An empty id selects the whole site. An unknown id ends the run with an error instead of falling
// back to the whole site.
TPageList PagesOf(TSite* site, const QString& nodeId)
{
    TDocNode* node = site;
    if (!nodeId.isEmpty()) {
        node = FindById(site, nodeId);
        if (!node)
            throw TError(
                u"Kein Knoten mit der Id \"%1\" im Standort \"%2\"."_s.arg(nodeId, site->Name));
    }
    return BuildPageList(node, true);
}

// The chosen file name with its extension removed, as the PNG export does.
QString PngBase(const QString& fileName)
{
    const QFileInfo info(fileName);
    // The dot is searched in the name alone, so the one in "v1.2/plan" is not mistaken for the
    // start of an extension.
    const QString name = info.fileName();
    const qsizetype dot = name.lastIndexOf(u'.');
    // Covers a name without a dot (-1) and one that begins with its only dot (0), such as ".png";
    // both stay whole.
    if (dot <= 0)
        return fileName;
    // For "out/plan.png" the name has 8 characters and its dot is at 4, so 4 characters are cut
    // and "out/plan" remains.
    return fileName.left(fileName.size() - (name.size() - dot));
}

int RunPages(const QStringList& args)
{
    TRenderArgs a;
    if (!ParseArgs(args, false, a))
        return UsageError(FindCommand("pages"));
    return RunReporting([&] {
        const std::unique_ptr<TSite> site = LoadSite(a.File);
        const TPageList pages = PagesOf(site.get(), a.NodeId);
        QString out;
        for (size_t i = 0; i < pages.size(); ++i) {
            const TPageDef& p = pages[i];
            // One arg call with all five texts replaces them in a single pass, so a "%1" inside a
            // node name stays as it is.
            out +=
                u"%1\t%2\t%3\t%4\t%5\n"_s.arg(QString::number(i + 1), PageKindWord(p.Kind),
                                              p.Node->Id, p.Node->Name, QString::number(p.SubPage));
        }
        PrintOut(out);
        return 0;
    });
}

int RunRender(const QStringList& args)
{
    TRenderArgs a;
    if (!ParseArgs(args, true, a))
        return UsageError(FindCommand("render"));
    RegisterFontSubstitutes();
    return RunReporting([&] {
        const std::unique_ptr<TSite> site = LoadSite(a.File);
        const TPageList pages = PagesOf(site.get(), a.NodeId);
        const int count = static_cast<int>(pages.size());
        if (count == 0) {
            PrintErr(u"Es gibt keine druckbaren Seiten für die aktuelle Auswahl.\n"_s);
            return 1;
        }
        // ParseArgs has made sure that exactly one target is set, so the else branch can rely on
        // Png.
        if (!a.Pdf.isEmpty()) {
            WriteFileAtomically(a.Pdf, RenderPagesPdf(pages));
        } else {
            const QString base = PngBase(a.Png);
            // Each page is drawn, encoded and written before the next begins. An error on page 3
            // therefore leaves the files of pages 1 and 2 in place.
            for (int no = 1; no <= count; ++no) {
                const QImage img =
                    RenderPageBitmap(pages[static_cast<size_t>(no - 1)], no, count, a.Width);
                const QByteArray png = EncodePng(img);
                // Checked before writing, so that a failed encoding does not replace an existing
                // picture with an empty file.
                if (png.isEmpty())
                    throw TError(u"Seite %1 konnte nicht als PNG kodiert werden."_s.arg(no));
                WriteFileAtomically(PngPageFileName(base, no, count), png);
            }
        }
        PrintOut(u"%1 Seite(n) gespeichert.\n"_s.arg(count));
        return 0;
    });
}

} // namespace

// The run functions look up their usage text with FindCommand by these same names, so a renamed
// command has to change in both places.
void AddRenderCommands(std::vector<TCliCommand>& list)
{
    list.push_back({"pages", "DATEI.lvsite [--node ID]",
                    "Listet die Druckseiten des Standorts (oder des Knotens ID): Nummer, Art "
                    "(rack, panel, floor), Id, Name und Unterseite, durch Tabulatoren getrennt.",
                    false, RunPages});
    list.push_back({"render",
                    "DATEI.lvsite [--node ID] [--width PX] (--png BASIS.png | --pdf DATEI.pdf)",
                    "Zeichnet die Druckseiten als PNG-Dateien (BASIS.png bzw. BASIS_01.png …, "
                    "Breite 3508 Pixel) oder als ein PDF-Dokument (A4 quer, Text bleibt Text).",
                    true, RunRender});
}
