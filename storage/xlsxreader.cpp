// SPDX-License-Identifier: GPL-3.0-or-later
#include "storage/xlsxreader.h"

#include "model/errors.h"
#include "storage/zipfile.h"

#include <QDate>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QIODevice>
#include <QSet>
#include <QXmlStreamReader>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace {

struct TRelation {
    QString Type;
    QString Target; // the part's entry name
};

// Target of a relationship from a part in folder Base ("xl/"), as an entry name.
QString ResolvePart(const QString& base, const QString& target)
{
    const QString joined = target.startsWith(u'/') ? target.mid(1) : base + target;
    QStringList out;
    for (const QString& seg : joined.split(u'/')) {
        if (seg.isEmpty() || seg == u"."_s)
            continue;
        if (seg == u".."_s) {
            if (!out.isEmpty())
                out.removeLast();
            continue;
        }
        out << seg;
    }
    return out.join(u'/');
}

QString FolderOf(const QString& part)
{
    const qsizetype slash = part.lastIndexOf(u'/');
    return slash < 0 ? QString() : part.left(slash + 1);
}

// Excel writes characters XML cannot hold as "_xHHHH_" (and a literal "_x" as "_x005F_x").
QString UnescapeOoxml(const QString& s)
{
    if (!s.contains(u"_x"_s))
        return s;
    QString out;
    out.reserve(s.size());
    for (qsizetype i = 0; i < s.size(); ++i) {
        if (s[i] == u'_' && i + 6 < s.size() && s[i + 1] == u'x' && s[i + 6] == u'_') {
            bool ok = false;
            const uint code = QStringView(s).mid(i + 2, 4).toUInt(&ok, 16);
            if (ok) {
                out += QChar(static_cast<char16_t>(code));
                i += 6;
                continue;
            }
        }
        out += s[i];
    }
    return out;
}

// Built-in number formats that show dates or times.
bool BuiltinDateFormat(int id)
{
    return (id >= 14 && id <= 22) || (id >= 27 && id <= 36) || (id >= 45 && id <= 47) ||
           (id >= 50 && id <= 58) || (id >= 71 && id <= 81);
}

// A format code shows a date or time when, outside quoted texts, escaped characters and
// brackets other than elapsed time ("[h]"), it names day, month, year, hour or second.
bool CustomDateFormat(QStringView code)
{
    bool quoted = false;
    for (qsizetype i = 0; i < code.size(); ++i) {
        const QChar c = code[i];
        if (quoted) {
            quoted = c != u'"';
            continue;
        }
        if (c == u'"') {
            quoted = true;
        } else if (c == u'\\' || c == u'_' || c == u'*') {
            ++i;
        } else if (c == u'[') {
            const qsizetype end = code.indexOf(u']', i);
            if (end < 0)
                return false;
            const QStringView inside = code.mid(i + 1, end - i - 1);
            bool elapsed = !inside.isEmpty();
            for (const QChar e : inside)
                elapsed = elapsed && QStringLiteral("hHmMsS").contains(e);
            if (elapsed)
                return true;
            i = end;
        } else if (QStringLiteral("dDmMyYhHsS").contains(c)) {
            return true;
        } else if (c == u';') {
            break; // the first section decides
        }
    }
    return false;
}

// 1-based column of a cell reference ("B3" → 2); 0 when it names none, kMaxSheetColumns + 1
// for any column beyond the limit.
int ColumnOf(QStringView ref)
{
    int col = 0;
    for (const QChar c : ref) {
        const char16_t u = c.unicode();
        if (u >= u'a' && u <= u'z')
            col = col * 26 + (u - u'a' + 1);
        else if (u >= u'A' && u <= u'Z')
            col = col * 26 + (u - u'A' + 1);
        else
            break;
        if (col > kMaxSheetColumns)
            return kMaxSheetColumns + 1;
    }
    return col;
}

QString NumberText(const QString& v, bool* ok)
{
    const double d = v.trimmed().toDouble(ok);
    if (!*ok || !std::isfinite(d))
        return v;
    if (d == std::floor(d) && std::fabs(d) < 1e15)
        return QString::number(static_cast<qint64>(d));
    return QString::number(d, 'g', 15);
}

// The cell types of the attribute "t"; a missing or unknown one is read as a number.
enum class TCellType { Number, Shared, Inline, Text, Boolean, Date };

TCellType CellType(QStringView t)
{
    if (t == u"s")
        return TCellType::Shared;
    if (t == u"inlineStr")
        return TCellType::Inline;
    if (t == u"str" || t == u"e")
        return TCellType::Text;
    if (t == u"b")
        return TCellType::Boolean;
    if (t == u"d")
        return TCellType::Date;
    return TCellType::Number;
}

QString DateText(const QString& v)
{
    bool ok = false;
    const double d = v.toDouble(&ok);
    if (!ok || !std::isfinite(d) || d < 0 || d > 3e6)
        return v;
    // Serial day numbers count from 30 Dec 1899 (Excel's leap-year slip included).
    const QDate date = QDate(1899, 12, 30).addDays(static_cast<qint64>(std::floor(d)));
    return date.isValid() ? date.toString(u"dd.MM.yyyy"_s) : v;
}

// The text of the "t" elements inside the current element (rich-text runs joined, phonetic
// runs left out), read up to its end.
QString RunText(QXmlStreamReader& x)
{
    QString text;
    int depth = 1;
    while (depth > 0 && !x.atEnd()) {
        const auto token = x.readNext();
        if (token == QXmlStreamReader::StartElement) {
            if (x.name() == u"t"_s) {
                text += x.readElementText(QXmlStreamReader::SkipChildElements);
                if (text.size() > kMaxCellText)
                    return text; // the caller refuses it
            } else if (x.name() == u"rPh"_s) {
                x.skipCurrentElement();
            } else {
                ++depth;
            }
        } else if (token == QXmlStreamReader::EndElement) {
            --depth;
        } else if (token == QXmlStreamReader::DTD) {
            return text; // the caller's loop sees it
        }
    }
    return UnescapeOoxml(text);
}

} // namespace

// ---------------------------------------------------------------------------------------------

namespace {

// Walks one part of the workbook with the checks every part gets.
class TPartReader {
public:
    TPartReader(TZipReader& zip, const QString& part, std::function<void(const QString&)> refuse)
        : FPart(part), FRefuse(std::move(refuse))
    {
        try {
            FDevice = zip.OpenEntry(part);
        } catch (const TZipFormatError& e) {
            FRefuse(u"ist beschädigt: %1"_s.arg(e.Message()));
        }
        X.setDevice(FDevice.get());
        X.setNamespaceProcessing(true);
    }
    // The next token; refuses DTDs (their entities could blow up) and damaged XML.
    QXmlStreamReader::TokenType Next()
    {
        const auto token = X.readNext();
        if (token == QXmlStreamReader::DTD)
            FRefuse(u"enthält eine Dokumenttypdefinition (DTD) in \"%1\"; so eine Arbeitsmappe "
                    u"wird nicht gelesen."_s.arg(FPart));
        Check();
        return token;
    }
    void Check()
    {
        if (!X.hasError())
            return;
        const QString failure = EntryReadFailure(FDevice.get());
        if (!failure.isEmpty())
            FRefuse(u"ist beschädigt: %1"_s.arg(failure));
        FRefuse(u"ist beschädigt: \"%1\", Zeile %2: %3"_s.arg(
            FPart, QString::number(X.lineNumber()), X.errorString()));
    }
    bool AtEnd() const { return X.atEnd(); }

    QXmlStreamReader X;

private:
    QString FPart;
    std::function<void(const QString&)> FRefuse;
    std::unique_ptr<QIODevice> FDevice;
};

QString Attr(const QXmlStreamReader& x, const QString& name)
{
    return x.attributes().value(name).toString();
}

// The value of the attribute "id" in the relationships namespace ("r:id").
QString RelationId(const QXmlStreamReader& x)
{
    for (const QXmlStreamAttribute& a : x.attributes())
        if (a.name() == u"id"_s && a.namespaceUri().contains(u"relationships"_s))
            return a.value().toString();
    return {};
}

} // namespace

TXlsxReader::~TXlsxReader() = default;

void TXlsxReader::Refuse(const QString& why) const
{
    throw TError(u"Die Datei \"%1\" %2"_s.arg(FFileName, why));
}

TXlsxReader::TXlsxReader(const QString& path, qint64 maxPart, const QString& sheet)
    : FFileName(QFileInfo(path).fileName())
{
    {
        QFile file(path);
        if (file.open(QIODevice::ReadOnly) && file.peek(4) == QByteArrayView("\xD0\xCF\x11\xE0"))
            Refuse(u"ist eine verschlüsselte Arbeitsmappe oder eine Arbeitsmappe im alten "
                   u"Excel-Format (.xls). Bitte in der Tabellenkalkulation ohne Kennwort als .xlsx "
                   u"speichern."_s);
    }
    try {
        FZip = std::make_unique<TZipReader>(path, maxPart, 4 * maxPart);
    } catch (const TZipFormatError&) {
        Refuse(u"ist keine XLSX-Arbeitsmappe (kein ZIP-Archiv)."_s);
    }
    const auto refuse = [this](const QString& why) { Refuse(why); };
    const QString odsMessage = u"ist eine OpenDocument-Tabelle. Bitte in der Tabellenkalkulation "
                               u"als .xlsx oder .csv speichern."_s;
    if (FZip->HasEntry(u"mimetype"_s)) {
        QByteArray mime;
        try {
            mime = FZip->ReadEntry(u"mimetype"_s).left(100);
        } catch (const TZipFormatError&) {
        }
        if (mime.startsWith("application/vnd.oasis.opendocument"))
            Refuse(odsMessage);
    }

    // Part names are matched as Excel does, without case; some writers on Windows store them
    // with backslashes.
    QHash<QString, QString> entries;
    for (const QString& name : FZip->EntryNames())
        entries.insert(QString(name).replace(u'\\', u'/').toLower(), name);
    const auto entry = [&entries](const QString& part) { return entries.value(part.toLower()); };

    const auto readRelations = [&](const QString& relsPart) {
        QHash<QString, TRelation> rels;
        if (entry(relsPart).isEmpty())
            return rels;
        const QString base = FolderOf(FolderOf(relsPart).chopped(1)); // above "_rels/"
        TPartReader r(*FZip, entry(relsPart), refuse);
        while (!r.AtEnd()) {
            if (r.Next() == QXmlStreamReader::StartElement && r.X.name() == u"Relationship"_s &&
                Attr(r.X, u"TargetMode"_s) != u"External"_s)
                rels.insert(Attr(r.X, u"Id"_s),
                            {Attr(r.X, u"Type"_s), ResolvePart(base, Attr(r.X, u"Target"_s))});
        }
        return rels;
    };

    QString workbook;
    for (const TRelation& rel : readRelations(u"_rels/.rels"_s))
        if (rel.Type.endsWith(u"/officeDocument"_s))
            workbook = rel.Target;
    if (workbook.isEmpty() && !entry(u"xl/workbook.xml"_s).isEmpty())
        workbook = u"xl/workbook.xml"_s;
    if (workbook.isEmpty() && !entry(u"content.xml"_s).isEmpty())
        Refuse(odsMessage);
    if (workbook.endsWith(u".bin"_s))
        Refuse(u"ist eine binäre Arbeitsmappe (.xlsb). Bitte in der Tabellenkalkulation als "
               u".xlsx speichern."_s);
    if (workbook.isEmpty() || entry(workbook).isEmpty())
        Refuse(u"ist keine XLSX-Arbeitsmappe (sie enthält keine Arbeitsmappe)."_s);

    const QString folder = FolderOf(workbook);
    const QHash<QString, TRelation> rels =
        readRelations(folder + u"_rels/"_s + workbook.mid(folder.size()) + u".rels"_s);

    // The sheets in their order, with the worksheet part of each.
    std::vector<std::pair<QString, QString>> sheets;
    {
        TPartReader r(*FZip, entry(workbook), refuse);
        while (!r.AtEnd()) {
            if (r.Next() != QXmlStreamReader::StartElement || r.X.name() != u"sheet"_s)
                continue;
            const TRelation rel = rels.value(RelationId(r.X));
            if (rel.Type.endsWith(u"/worksheet"_s) && !entry(rel.Target).isEmpty())
                sheets.emplace_back(Attr(r.X, u"name"_s), entry(rel.Target));
        }
    }
    if (sheets.empty())
        Refuse(u"enthält kein Tabellenblatt."_s);
    FSheetName = sheets.front().first;
    FSheetPart = sheets.front().second;
    for (const auto& [name, part] : sheets)
        if (name == sheet) {
            FSheetName = name;
            FSheetPart = part;
            break;
        }

    QString shared, styles;
    for (const TRelation& rel : rels) {
        if (rel.Type.endsWith(u"/sharedStrings"_s))
            shared = rel.Target;
        else if (rel.Type.endsWith(u"/styles"_s))
            styles = rel.Target;
    }
    if (!entry(shared).isEmpty())
        ReadSharedStrings(entry(shared));
    if (!entry(styles).isEmpty())
        ReadStyles(entry(styles));
}

void TXlsxReader::ReadSharedStrings(const QString& part)
{
    TPartReader r(*FZip, part, [this](const QString& why) { Refuse(why); });
    while (!r.AtEnd()) {
        if (r.Next() != QXmlStreamReader::StartElement || r.X.name() != u"si"_s)
            continue;
        const QString text = RunText(r.X);
        r.Check();
        if (text.size() > kMaxCellText)
            Refuse(u"enthält einen Text mit mehr als %1 Zeichen."_s.arg(kMaxCellText));
        FStarts.push_back(static_cast<quint32>(FPool.size()));
        FPool += text;
    }
    FPool.squeeze();
    FStarts.shrink_to_fit();
}

void TXlsxReader::ReadStyles(const QString& part)
{
    TPartReader r(*FZip, part, [this](const QString& why) { Refuse(why); });
    QSet<int> dateFormats;
    bool inCellXfs = false;
    while (!r.AtEnd()) {
        const auto token = r.Next();
        if (token == QXmlStreamReader::StartElement) {
            if (r.X.name() == u"numFmt"_s) {
                if (CustomDateFormat(r.X.attributes().value(u"formatCode"_s)))
                    dateFormats.insert(Attr(r.X, u"numFmtId"_s).toInt());
            } else if (r.X.name() == u"cellXfs"_s) {
                inCellXfs = true;
            } else if (inCellXfs && r.X.name() == u"xf"_s) {
                const int id = Attr(r.X, u"numFmtId"_s).toInt();
                FDateStyles.push_back(BuiltinDateFormat(id) || dateFormats.contains(id));
            }
        } else if (token == QXmlStreamReader::EndElement && r.X.name() == u"cellXfs"_s) {
            inCellXfs = false;
        }
    }
}

QString TXlsxReader::SharedString(qint64 index) const
{
    if (index < 0 || index >= static_cast<qint64>(FStarts.size()))
        Refuse(u"ist beschädigt: eine Zelle verweist auf einen Text, den es nicht gibt."_s);
    const auto i = static_cast<size_t>(index);
    const qsizetype start = FStarts[i];
    const qsizetype end = i + 1 < FStarts.size() ? FStarts[i + 1] : FPool.size();
    return FPool.mid(start, end - start);
}

void TXlsxReader::ReadRows(const TRowSink& sink)
{
    TPartReader r(*FZip, FSheetPart, [this](const QString& why) { Refuse(why); });
    TSheetRow row;
    qint64 rowNumber = 0;
    bool rowHasValue = false;
    int lastCol = 0;
    bool inData = false;
    while (!r.AtEnd()) {
        const auto token = r.Next();
        if (token == QXmlStreamReader::EndElement) {
            if (r.X.name() == u"sheetData"_s)
                break;
            if (inData && r.X.name() == u"row"_s && rowHasValue)
                sink(rowNumber, row);
            continue;
        }
        if (token != QXmlStreamReader::StartElement)
            continue;
        const QStringView name = r.X.name();
        if (name == u"sheetData"_s) {
            inData = true;
        } else if (inData && name == u"row"_s) {
            bool ok = false;
            const qint64 n = r.X.attributes().value(u"r"_s).toLongLong(&ok);
            // Held just beyond the limit: a row beyond it is refused once it holds a value.
            rowNumber = std::min(ok && n > rowNumber ? n : rowNumber + 1, kMaxSheetRows + 1);
            row.clear();
            rowHasValue = false;
            lastCol = 0;
        } else if (inData && name == u"c"_s) {
            int col = 0;
            TCellType type = TCellType::Number;
            bool dateStyle = false;
            {
                // The copy of the attributes must be gone before the reader reads on: while it
                // shares the reader's buffers, every cell would copy them.
                const QXmlStreamAttributes attributes = r.X.attributes();
                col = ColumnOf(attributes.value(u"r"_s));
                type = CellType(attributes.value(u"t"_s));
                bool ok = false;
                const qint64 style = attributes.value(u"s"_s).toLongLong(&ok);
                dateStyle = ok && style >= 0 && style < static_cast<qint64>(FDateStyles.size()) &&
                            FDateStyles[static_cast<size_t>(style)];
            }
            if (col == 0)
                col = lastCol + 1;
            lastCol = col;
            QString value, inlineText;
            bool hasValue = false, hasInline = false;
            int depth = 1;
            while (depth > 0 && !r.AtEnd()) {
                const auto t = r.Next();
                if (t == QXmlStreamReader::StartElement) {
                    if (r.X.name() == u"v"_s) {
                        value = r.X.readElementText(QXmlStreamReader::SkipChildElements);
                        hasValue = true;
                    } else if (r.X.name() == u"is"_s) {
                        inlineText = RunText(r.X);
                        hasInline = true;
                    } else {
                        r.X.skipCurrentElement();
                    }
                    r.Check();
                } else if (t == QXmlStreamReader::EndElement) {
                    --depth;
                }
            }
            TSheetCell cell;
            if (type == TCellType::Shared) {
                // An empty value is an empty cell; anything else must name a text.
                bool isIndex = false;
                const qint64 index = value.trimmed().toLongLong(&isIndex);
                if (!value.trimmed().isEmpty())
                    cell.Text = SharedString(isIndex ? index : -1);
            } else if (type == TCellType::Inline) {
                cell.Text = hasInline ? inlineText : UnescapeOoxml(value);
            } else if (type == TCellType::Text) {
                cell.Text = UnescapeOoxml(value);
            } else if (type == TCellType::Boolean) {
                if (hasValue)
                    cell.Text = value.trimmed() == u"1"_s ? u"WAHR"_s : u"FALSCH"_s;
            } else if (type == TCellType::Date) {
                cell.Text = value;
                cell.IsDate = hasValue;
            } else if (hasValue) {
                bool number = false;
                cell.Text = NumberText(value, &number);
                if (dateStyle && number) {
                    cell.Text = DateText(value);
                    cell.IsDate = true;
                }
            }
            if (cell.Text.isEmpty() && !cell.IsDate)
                continue;
            if (cell.Text.size() > kMaxCellText)
                Refuse(u"enthält einen Text mit mehr als %1 Zeichen."_s.arg(kMaxCellText));
            if (col > kMaxSheetColumns)
                Refuse(u"hat Werte in mehr als %1 Spalten; eine Portliste hat weit weniger."_s.arg(
                    kMaxSheetColumns));
            if (rowNumber > kMaxSheetRows)
                Refuse(u"hat mehr als %1 Zeilen."_s.arg(kMaxSheetRows));
            if (row.size() < static_cast<size_t>(col))
                row.resize(static_cast<size_t>(col));
            row[static_cast<size_t>(col - 1)] = std::move(cell);
            rowHasValue = true;
        }
    }
    r.Check();
}
