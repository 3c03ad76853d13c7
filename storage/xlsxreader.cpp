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
#include <cstring>
#include <string>
#include <string_view>

using namespace Qt::StringLiterals;

namespace {

// Turns one worksheet of an .xlsx file into rows of cell texts for a sink. The TXlsxReader
// constructor opens the ZIP archive, follows the relationship parts from the package to the
// workbook and on to its sheets, picks a sheet and loads the shared texts and date styles, because
// the cells of the sheet refer to both by index. ReadRows then streams the sheet: TSheetScanner
// tokenizes UTF-8 parts, while ReadRowsXml handles other encodings through TPartReader and
// QXmlStreamReader. Both loops pass what they find through MakeCell and PlaceCell, so a change to
// the row or column rules in one loop belongs in the other too. Problems end in Refuse, which
// throws TError.
struct TRelation {
    QString Type;
    QString Target; // the part's entry name
};

// Target of a relationship from a part in folder Base ("xl/"), as an entry name.
QString ResolvePart(const QString& base, const QString& target)
{
    // A leading slash means the target counts from the archive's root, anything else from the
    // folder of the part that names it: with base "xl/", "worksheets/sheet1.xml" gives
    // "xl/worksheets/sheet1.xml" and "/xl/styles.xml" gives "xl/styles.xml".
    const QString joined = target.startsWith(u'/') ? target.mid(1) : base + target;
    QStringList out;
    for (const QString& seg : joined.split(u'/')) {
        if (seg.isEmpty() || seg == u"."_s)
            continue;
        if (seg == u".."_s) {
            // A ".." that would climb above the root is ignored: "xl/" with "../../a.xml" ends as
            // "a.xml".
            if (!out.isEmpty())
                out.removeLast();
            continue;
        }
        out << seg;
    }
    return out.join(u'/');
}

// The result keeps its trailing slash so that a name can be appended directly: "xl/workbook.xml"
// gives "xl/". A part at the root has the empty folder.
QString FolderOf(const QString& part)
{
    const qsizetype slash = part.lastIndexOf(u'/');
    return slash < 0 ? QString() : part.left(slash + 1);
}

// Excel writes characters XML cannot hold as "_xHHHH_" (and a literal "_x" as "_x005F_x").
QString UnescapeOoxml(const QString& s)
{
    // Texts without the marker are returned as they are, without building a copy.
    if (!s.contains(u"_x"_s))
        return s;
    QString out;
    out.reserve(s.size());
    for (qsizetype i = 0; i < s.size(); ++i) {
        // The escape is seven characters long, so the one at i + 6 must exist and be the closing
        // underscore. Four characters that are not a hexadecimal number leave the underscore as
        // ordinary text.
        if (s[i] == u'_' && i + 6 < s.size() && s[i + 1] == u'x' && s[i + 6] == u'_') {
            bool ok = false;
            const uint code = QStringView(s).mid(i + 2, 4).toUInt(&ok, 16);
            if (ok) {
                // The decoded character is not looked at again, which is what keeps an escaped
                // underscore literal: "_x005F_x000A_" becomes "_x000A_" and not a line feed. Each
                // escape yields one UTF-16 unit.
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
    // The ranges include both ends. ReadStyles looks up ids outside them among the workbook's own
    // formats.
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
            // These three characters make the next one literal text or padding, so it must not
            // count as a date letter: "0_d" is a plain number format.
            ++i;
        } else if (c == u'[') {
            const qsizetype end = code.indexOf(u']', i);
            // A bracket that never closes makes the code unreadable from here on; the cell then
            // stays a number.
            if (end < 0)
                return false;
            // Brackets hold colours, conditions and locales as well as elapsed time. Only a
            // non-empty run made up entirely of h, m and s counts: "[hh]" is a time, while "[Red]"
            // is skipped whole, as its "d" would otherwise turn "[Red]0.00" into a date format.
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

// The two overloads let ColumnOf work on the UTF-16 text of QXmlStreamReader and on the raw bytes
// of TSheetScanner with the same code.
char16_t Unit(QChar c)
{
    return c.unicode();
}
char16_t Unit(char c)
{
    // Plain char may be signed; going through unsigned char gives a byte of 0x80 or more a value
    // from 128 to 255 instead of a sign-extended one.
    return static_cast<unsigned char>(c);
}

// 1-based column of a cell reference ("B3" → 2); 0 when it names none, kMaxSheetColumns + 1
// for any column beyond the limit.
template <typename TText> int ColumnOf(const TText& ref)
{
    // Letters are the digits of a base-26 number that has no zero, in either case: for "AB3", A
    // gives 1, B gives 1 * 26 + 2 = 28, and the "3" ends the loop.
    int col = 0;
    for (const auto c : ref) {
        const char16_t u = Unit(c);
        if (u >= u'a' && u <= u'z')
            col = col * 26 + (u - u'a' + 1);
        else if (u >= u'A' && u <= u'Z')
            col = col * 26 + (u - u'A' + 1);
        else
            break;
        // Checked after each letter, so that a long run of letters cannot overflow the int.
        if (col > kMaxSheetColumns)
            return kMaxSheetColumns + 1;
    }
    return col;
}

// Gives a number the form a reader expects: "24.0" becomes "24" and "0.30000000000000004" becomes
// "0.3", since 15 significant digits hide the noise of binary fractions. Text that is not a finite
// number comes back unchanged; ok tells whether it parsed.
QString NumberText(const QString& v, bool* ok)
{
    const double d = v.trimmed().toDouble(ok);
    if (!*ok || !std::isfinite(d))
        return v;
    // The bound keeps the cast well inside the range of qint64. Whole numbers from 1e15 on take
    // the general format below and can show an exponent.
    if (d == std::floor(d) && std::fabs(d) < 1e15)
        return QString::number(static_cast<qint64>(d));
    return QString::number(d, 'g', 15);
}

// The cell types of the attribute "t"; a missing or unknown one is read as a number.
enum class TCellType { Number, Shared, Inline, Text, Boolean, Date };

TCellType CellType(std::string_view t)
{
    if (t == "s")
        return TCellType::Shared;
    if (t == "inlineStr")
        return TCellType::Inline;
    // Results of text formulas and error values such as "#N/A" are both shown as the text they
    // carry.
    if (t == "str" || t == "e")
        return TCellType::Text;
    if (t == "b")
        return TCellType::Boolean;
    if (t == "d")
        return TCellType::Date;
    return TCellType::Number;
}

// Converts and forwards, so that both readers of the rows use the same table of type names.
TCellType CellType(QStringView t)
{
    const QByteArray bytes = t.toUtf8();
    return CellType(std::string_view(bytes.constData(), size_t(bytes.size())));
}

// Turns a serial day number into a German date: 45292 gives "01.01.2024", and so does 45292.75,
// because the fraction, the time of day, is dropped by the floor. Values that are no number,
// negative or above three million are returned unchanged.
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
    // Depth counts the open elements, beginning with the one the caller stands in. Reading a "t"
    // and skipping an "rPh" consume their end tags as well, so only other elements, such as the
    // runs around a "t", change it.
    QString text;
    int depth = 1;
    while (depth > 0 && !x.atEnd()) {
        const auto token = x.readNext();
        if (token == QXmlStreamReader::StartElement) {
            if (x.name() == u"t"_s) {
                text += x.readElementText(QXmlStreamReader::SkipChildElements);
                // Tested after every run, so that a text made of very many runs stops growing soon
                // after it passes the limit.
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
    // Unescaping comes last, on the joined text, and only when the whole element was read.
    return UnescapeOoxml(text);
}

} // namespace

// ---------------------------------------------------------------------------------------------

namespace {

// Walks one part of the workbook with the checks every part gets.
class TPartReader {
public:
    // The refuse callback has to throw: after a failed open there is no device to read from, and
    // nothing here handles its return.
    TPartReader(TZipReader& zip, const QString& part, std::function<void(const QString&)> refuse)
        : FPart(part), FRefuse(std::move(refuse))
    {
        try {
            FDevice = zip.OpenEntry(part);
        } catch (const TZipFormatError& e) {
            FRefuse(u"ist beschädigt: %1"_s.arg(e.Message()));
        }
        X.setDevice(FDevice.get());
        // With namespaces on, name() gives the local name, so "x:row" and "row" are the same
        // element to the callers.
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
    // Has to be called after readElementText, skipCurrentElement or RunText, which read on without
    // Next and so leave an error unreported.
    void Check()
    {
        if (!X.hasError())
            return;
        // When the entry itself cannot be unpacked, the XML reader may only see a document that
        // breaks off. The device is therefore asked first, and its failure is reported instead of
        // the XML error that follows from it.
        const QString failure = EntryReadFailure(FDevice.get());
        if (!failure.isEmpty())
            FRefuse(u"ist beschädigt: %1"_s.arg(failure));
        FRefuse(u"ist beschädigt: \"%1\", Zeile %2: %3"_s.arg(
            FPart, QString::number(X.lineNumber()), X.errorString()));
    }
    // Also true once the XML reader has met an error, so loops on it end in either case.
    bool AtEnd() const { return X.atEnd(); }

    QXmlStreamReader X;

private:
    QString FPart;
    std::function<void(const QString&)> FRefuse;
    std::unique_ptr<QIODevice> FDevice;
};

// A missing attribute gives an empty string, which toInt and the comparisons of the callers then
// read as 0 or as no match.
QString Attr(const QXmlStreamReader& x, const QString& name)
{
    return x.attributes().value(name).toString();
}

// The value of the attribute "id" in the relationships namespace ("r:id").
QString RelationId(const QXmlStreamReader& x)
{
    // The prefix is up to the writer, so the namespace is compared instead. Looking for a part of
    // its name accepts both the transitional and the strict form of the format, whose namespace
    // names differ.
    for (const QXmlStreamAttribute& a : x.attributes())
        if (a.name() == u"id"_s && a.namespaceUri().contains(u"relationships"_s))
            return a.value().toString();
    return {};
}

} // namespace

// ---------------------------------------------------------------------------------------------
// The worksheet's rows

namespace {

// Longer texts or tags between two "<" are refused before they fill the memory: a cell's text,
// even written with character references, stays far below.
constexpr qsizetype kMaxSheetToken = 16LL << 20;

// Reads the XML of a worksheet in UTF-8, the only encoding spreadsheet programs write it in,
// several times faster than QXmlStreamReader: tokens are found in the raw bytes, and only the
// texts the rows need are decoded. It checks what a damaged or hostile part breaks: tags that do
// not match, a premature end, unknown entities, bytes that are not UTF-8, characters XML does
// not allow, a DTD. Element names are compared without their namespace prefix, as the reader
// of the other parts does.
class TSheetScanner {
public:
    enum TToken { StartElement, EndElement, Text, EndOfDocument };

    TSheetScanner(std::unique_ptr<QIODevice> device, QByteArray head, QString part,
                  std::function<void(const QString&)> refuse)
        : FDevice(std::move(device)), FBuf(std::move(head)), FPart(std::move(part)),
          FRefuse(std::move(refuse))
    {
        // A byte order mark is stepped over here; TryToken would otherwise take it for text before
        // the root element.
        if (FBuf.startsWith("\xEF\xBB\xBF"))
            FPos = 3;
    }

    // Moves to the next token. What Name, Attribute and AppendText give refers to the buffer,
    // which a further call may move or shorten, so it has to be used or copied before that call.
    TToken Next();
    // Of the element just started or ended, without prefix.
    std::string_view Name() const { return FName; }
    // Of the element just started: the value of an attribute (by its whole name, as
    // QXmlStreamAttributes::value takes it), its entities resolved (into Scratch when it holds
    // any); empty when missing.
    std::string_view Attribute(std::string_view name, std::string& scratch);
    // After a start: the text of the element (that of child elements left out), at most
    // kMaxCellText + 1 characters, read up to its end.
    QString ElementText();
    // After a start: reads up to the element's end.
    void SkipElement();
    // After a text: appends it.
    void AppendText(QString& out);

private:
    // Done means that a token is ready in the fields below. Skipped means that FPos moved past
    // something that yields no token, such as a comment. NeedMore leaves FPos where it was, so the
    // same token is tried again from its start once more bytes are there.
    enum TTry { Done, Skipped, NeedMore };
    TToken FToken = EndOfDocument;
    TTry TryToken();
    bool Fill(qsizetype atLeast);
    [[noreturn]] void Damaged(const QString& why);
    void Decode(const char* p, const char* end, bool entities, QString& out);
    const char* Data() const { return FBuf.constData(); }

    std::unique_ptr<QIODevice> FDevice;
    // The bytes from FPos on are still unread. Those before it stay until Fill drops them, and
    // FLines takes over the count of their line breaks.
    QByteArray FBuf;
    QString FPart;
    std::function<void(const QString&)> FRefuse;
    qsizetype FPos = 0;
    qint64 FLines = 1; // at FBuf's start
    bool FEof = false;
    // A self-closing tag was just returned as a start; the next call of Next returns its end
    // without reading anything. Callers therefore see "<c/>" exactly as "<c></c>".
    bool FPendingEnd = false;
    // Set when the root element has closed. After that only blanks, comments and processing
    // instructions may follow.
    bool FRootDone = false;
    // The current token, as offsets into FBuf.
    std::string_view FName;
    qsizetype FTextStart = 0, FTextEnd = 0;
    // The current text came from a CDATA section, in which "&" is an ordinary character.
    bool FCdata = false;
    // Offsets and lengths in FBuf, the value without its quotes. They hold from the start tag
    // until the next call of Next.
    struct TAttr {
        qsizetype Name, NameSize, Value, ValueSize;
    };
    std::vector<TAttr> FAttrs;
    // The open elements by their full names. The vector never shrinks: only the first FDepth
    // entries count, and the strings above them are reused, which saves allocations for the many
    // cells of a sheet.
    std::vector<std::string> FStack;
    size_t FDepth = 0;
};

bool IsXmlBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// "x:row" gives "row"; a name without a colon stays whole.
std::string_view LocalName(std::string_view qualified)
{
    const size_t colon = qualified.rfind(':');
    return colon == std::string_view::npos ? qualified : qualified.substr(colon + 1);
}

void TSheetScanner::Damaged(const QString& why)
{
    // The line is counted only when it is needed: the breaks already dropped from the buffer plus
    // those before FPos. For a tag that TryToken refuses, FPos is still at its "<", so the line is
    // the one the tag starts on.
    qint64 line = FLines;
    line += std::count(Data(), Data() + std::min(FPos, FBuf.size()), '\n');
    FRefuse(u"ist beschädigt: \"%1\", Zeile %2: %3"_s.arg(FPart, QString::number(line), why));
    std::abort(); // FRefuse throws
}

// Appends more bytes from the device and returns whether any arrived. The buffer can be
// reallocated or shifted, so pointers and offsets taken before the call are no longer valid.
bool TSheetScanner::Fill(qsizetype atLeast)
{
    if (FEof)
        return false;
    // Bytes already read are dropped once they are the larger part of the buffer.
    if (FPos > (1 << 20) && FPos > FBuf.size() / 2) {
        // The breaks must be counted before the bytes go, or later messages would name too small a
        // line.
        FLines += std::count(Data(), Data() + FPos, '\n');
        FBuf.remove(0, FPos);
        FPos = 0;
    }
    // Asks for at least as much as is still unread. A token longer than the buffer is scanned
    // again from its start after each Fill, and with the buffer growing by doubling the repeated
    // scans stay in proportion to the token's length.
    const qsizetype chunk = std::max<qsizetype>({atLeast, 256 << 10, FBuf.size() - FPos});
    const qsizetype at = FBuf.size();
    FBuf.resize(at + chunk);
    const qint64 got = FDevice->read(FBuf.data() + at, chunk);
    if (got < 0) {
        // The part of the buffer that was never written is cut off before the failure is reported,
        // since Damaged and others read up to its size.
        FBuf.resize(at);
        const QString failure = EntryReadFailure(FDevice.get());
        FRefuse(u"ist beschädigt: %1"_s.arg(failure.isEmpty() ? FDevice->errorString() : failure));
    }
    FBuf.resize(at + got);
    if (got == 0)
        FEof = true;
    return got > 0;
}

TSheetScanner::TTry TSheetScanner::TryToken()
{
    // Needs at least one unread byte, which Next ensures. Nothing in here refills the buffer, so
    // base stays valid throughout. Depth, stack and FPos change only when the token is complete,
    // which makes a retry after NeedMore harmless.
    const char* const base = Data();
    const qsizetype size = FBuf.size();
    const qsizetype pos = FPos;
    const auto find = [&](qsizetype from, std::string_view what) -> qsizetype {
        const void* hit = memmem(base + from, size_t(size - from), what.data(), what.size());
        return hit ? static_cast<const char*>(hit) - base : -1;
    };
    if (base[pos] != '<') {
        const void* lt = memchr(base + pos, '<', size_t(size - pos));
        // Without a "<" the text may go on in the next chunk; only at the end of the input is the
        // rest taken as it is. Next then finds the element still open and refuses the document.
        if (!lt && !FEof)
            return NeedMore;
        FTextStart = pos;
        FTextEnd = lt ? static_cast<const char*>(lt) - base : size;
        FCdata = false;
        FPos = FTextEnd;
        // Outside the root element blanks are allowed and passed over, anything else is an error.
        if (FDepth == 0)
            for (qsizetype i = FTextStart; i < FTextEnd; ++i)
                if (!IsXmlBlank(base[i]))
                    Damaged(u"Text außerhalb des Wurzelelements"_s);
        FToken = Text;
        return FDepth == 0 ? Skipped : Done;
    }
    if (size - pos < 2)
        return NeedMore;
    // Processing instructions, the XML declaration among them, carry nothing the rows need.
    // IsUtf8Xml has looked at the declared encoding before the scanner was created.
    if (base[pos + 1] == '?') {
        const qsizetype end = find(pos + 2, "?>");
        if (end < 0)
            return NeedMore;
        FPos = end + 2;
        return Skipped;
    }
    // Nine bytes are the length of both "<![CDATA[" and "<!DOCTYPE", the longest openings compared
    // below. Deciding on fewer could take a section cut off by the end of the buffer for unknown
    // markup.
    if (base[pos + 1] == '!' && size - pos < 9) {
        if (FEof)
            Damaged(u"das Dokument endet vorzeitig"_s);
        return NeedMore; // enough to tell the kinds of markup apart
    }
    const std::string_view head(base + pos, size_t(std::min<qsizetype>(size - pos, 9)));
    if (head.starts_with("<!--")) {
        // The search starts behind the four opening characters, so that "<!-->" is not taken for a
        // complete comment.
        const qsizetype end = find(pos + 4, "-->");
        if (end < 0)
            return NeedMore;
        FPos = end + 3;
        return Skipped;
    }
    if (head.starts_with("<![CDATA[")) {
        const qsizetype end = find(pos + 9, "]]>");
        if (end < 0)
            return NeedMore;
        if (FDepth == 0)
            Damaged(u"CDATA außerhalb des Wurzelelements"_s);
        FTextStart = pos + 9;
        FTextEnd = end;
        FCdata = true;
        FPos = end + 3;
        FToken = Text;
        return Done;
    }
    if (head.starts_with("<!DOCTYPE"))
        FRefuse(u"enthält eine Dokumenttypdefinition (DTD) in \"%1\"; so eine Arbeitsmappe wird "
                u"nicht gelesen."_s.arg(FPart));
    if (head.starts_with("<!"))
        Damaged(u"unbekannte Markierung"_s);
    const bool closing = base[pos + 1] == '/';
    qsizetype i = pos + (closing ? 2 : 1);
    const qsizetype nameStart = i;
    while (i < size && !IsXmlBlank(base[i]) && base[i] != '>' && base[i] != '/' && base[i] != '<' &&
           base[i] != '=' && base[i] != '"' && base[i] != '\'')
        ++i;
    // The name reaches the end of the buffer and may continue in the next chunk, so it must not be
    // used yet.
    if (i == size)
        return NeedMore;
    if (i == nameStart)
        Damaged(u"ein Element ohne Namen"_s);
    const std::string_view qualified(base + nameStart, size_t(i - nameStart));
    if (closing) {
        while (i < size && IsXmlBlank(base[i]))
            ++i;
        if (i == size)
            return NeedMore;
        if (base[i] != '>')
            Damaged(u"ein Endtag ist nicht geschlossen"_s);
        // Start and end are compared by their full names, prefix included, as XML demands;
        // "</row>" does not close "<x:row>".
        if (FDepth == 0 || FStack[FDepth - 1] != qualified)
            Damaged(u"das Endtag </%1> passt nicht"_s.arg(
                QString::fromUtf8(qualified.data(), qsizetype(qualified.size()))));
        --FDepth;
        FRootDone = FDepth == 0;
        FName = LocalName(qualified);
        FPos = i + 1;
        FToken = EndElement;
        return Done;
    }
    FAttrs.clear();
    bool empty = false;
    for (;;) {
        // Remembered to see whether a blank stood before the next attribute. In a="1"b="2" the
        // second name begins right behind the quote, so i has not moved and the tag is refused.
        const qsizetype before = i;
        while (i < size && IsXmlBlank(base[i]))
            ++i;
        if (i == size)
            return NeedMore;
        if (base[i] == '>')
            break;
        if (base[i] == '/') {
            if (i + 1 == size)
                return NeedMore;
            if (base[i + 1] != '>')
                Damaged(u"ein Tag ist nicht geschlossen"_s);
            empty = true;
            // Moves on to the ">", so that FPos = i + 1 below is right for both kinds of tag.
            ++i;
            break;
        }
        if (i == before)
            Damaged(u"zwischen Attributen fehlt ein Leerzeichen"_s);
        const qsizetype attrName = i;
        while (i < size && !IsXmlBlank(base[i]) && base[i] != '=' && base[i] != '>' &&
               base[i] != '/' && base[i] != '<' && base[i] != '"' && base[i] != '\'')
            ++i;
        const qsizetype attrNameEnd = i;
        while (i < size && IsXmlBlank(base[i]))
            ++i;
        if (i == size)
            return NeedMore;
        if (attrNameEnd == attrName || base[i] != '=')
            Damaged(u"ein Attribut ohne Wert"_s);
        ++i;
        while (i < size && IsXmlBlank(base[i]))
            ++i;
        if (i == size)
            return NeedMore;
        const char quote = base[i];
        if (quote != '"' && quote != '\'')
            Damaged(u"ein Attributwert ohne Anführungszeichen"_s);
        // Only the same kind of quote ends the value, so a ">" or the other quote inside it is
        // accepted.
        const void* close = memchr(base + i + 1, quote, size_t(size - i - 1));
        if (!close)
            return NeedMore;
        const qsizetype valueEnd = static_cast<const char*>(close) - base;
        if (memchr(base + i + 1, '<', size_t(valueEnd - i - 1)))
            Damaged(u"ein \"<\" in einem Attributwert"_s);
        FAttrs.push_back({attrName, attrNameEnd - attrName, i + 1, valueEnd - i - 1});
        i = valueEnd + 1;
    }
    // A second root element ends up here, because the first one's end has set FRootDone.
    if (FRootDone)
        Damaged(u"Inhalt nach dem Ende des Dokuments"_s);
    if (FDepth == FStack.size())
        FStack.emplace_back();
    FStack[FDepth++].assign(qualified);
    FName = LocalName(qualified);
    FPendingEnd = empty;
    FPos = i + 1;
    FToken = StartElement;
    return Done;
}

TSheetScanner::TToken TSheetScanner::Next()
{
    // The end of a self-closing tag. It has no end tag to compare, so the depth is taken back
    // directly.
    if (FPendingEnd) {
        FPendingEnd = false;
        --FDepth;
        FRootDone = FDepth == 0;
        return EndElement; // the name stays the start's
    }
    for (;;) {
        if (FPos == FBuf.size() && !Fill(0)) {
            // The input may end only after a root element was opened and closed; an empty part is
            // refused as well.
            if (FDepth > 0 || !FRootDone)
                Damaged(u"das Dokument endet vorzeitig"_s);
            return EndOfDocument;
        }
        const qsizetype before = FBuf.size();
        switch (TryToken()) {
        case Done: return FToken;
        case Skipped: continue;
        case NeedMore:
            // Checked before more is read, so that a token without an end cannot make the buffer
            // grow on and on.
            if (FBuf.size() - FPos > kMaxSheetToken)
                Damaged(u"ein Element oder Text ist länger als %1 Bytes"_s.arg(kMaxSheetToken));
            if (!Fill(before - FPos))
                Damaged(u"das Dokument endet vorzeitig"_s);
            continue;
        }
    }
}

// Appends the decoded bytes to out and refuses what is not valid. The work is done through a raw
// pointer into a string enlarged beforehand.
void TSheetScanner::Decode(const char* p, const char* end, bool entities, QString& out)
{
    const qsizetype at = out.size();
    // One UTF-16 unit per input byte is always enough: three bytes of UTF-8 give one unit, four
    // give two, and even a reference as short as "&lt;" takes four bytes for one. The string is
    // cut to the units really written at the end.
    out.resize(at + (end - p));
    auto* const begin = reinterpret_cast<char16_t*>(out.data());
    char16_t* o = begin + at;
    const auto put = [&o](char32_t u) {
        if (u >= 0x10000) {
            *o++ = QChar::highSurrogate(u);
            *o++ = QChar::lowSurrogate(u);
        } else {
            *o++ = static_cast<char16_t>(u);
        }
    };
    while (p < end) {
        const auto b = static_cast<unsigned char>(*p);
        if (b < 0x80) {
            ++p;
            if (b == '&' && entities) {
                // The semicolon must come within 12 bytes after the "&"; the highest code point,
                // "#x10FFFF;", needs 9. The limit also avoids searching a long text for the end of
                // a stray "&".
                const auto* semi = static_cast<const char*>(
                    memchr(p, ';', size_t(std::min<qsizetype>(end - p, 12))));
                if (!semi)
                    Damaged(u"ein \"&\" ohne Entität"_s);
                const std::string_view name(p, size_t(semi - p));
                char32_t u = 0;
                if (name == "lt")
                    u = '<';
                else if (name == "gt")
                    u = '>';
                else if (name == "amp")
                    u = '&';
                else if (name == "quot")
                    u = '"';
                else if (name == "apos")
                    u = '\'';
                else if (name.size() >= 2 && name[0] == '#') {
                    const bool hex = name[1] == 'x';
                    const std::string_view digits = name.substr(hex ? 2 : 1);
                    bool ok = !digits.empty();
                    for (const char c : digits) {
                        const int d = c >= '0' && c <= '9'          ? c - '0'
                                      : hex && c >= 'a' && c <= 'f' ? c - 'a' + 10
                                      : hex && c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                                    : -1;
                        ok = ok && d >= 0;
                        // The range is tested after each digit. At most 0x10FFFF is thus
                        // multiplied by 16, which still fits in 32 bits, and a failed digit cannot
                        // become valid again because ok stays false.
                        u = ok ? u * (hex ? 16 : 10) + char32_t(d) : 0;
                        ok = ok && u <= 0x10FFFF;
                    }
                    if (!ok || !(u == 0x9 || u == 0xA || u == 0xD || (u >= 0x20 && u <= 0xD7FF) ||
                                 (u >= 0xE000 && u <= 0xFFFD) || u >= 0x10000))
                        Damaged(u"ein Zeichenverweis auf ein Zeichen, das XML nicht erlaubt"_s);
                } else {
                    Damaged(u"die unbekannte Entität &%1;"_s.arg(
                        QString::fromUtf8(name.data(), qsizetype(name.size()))));
                }
                // Written directly, past the rule for line breaks below: "&#13;" stays a carriage
                // return, as XML has it.
                put(u);
                p = semi + 1;
                continue;
            }
            if (b == '\r') {
                // XML reads every line break as LF.
                *o++ = u'\n';
                // CR LF counts as one break. Texts are decoded only when they are complete, so the
                // pair is not torn apart by the end of a chunk.
                if (p < end && *p == '\n')
                    ++p;
                continue;
            }
            if (b < 0x20 && b != '\t' && b != '\n')
                Damaged(u"ein Steuerzeichen, das XML nicht erlaubt"_s);
            *o++ = b;
            continue;
        }
        // n is the number of bytes that follow the lead byte. A stray continuation byte or a lead
        // byte from 0xF8 on leaves it at 0 and is refused. For C3 A4: n is 1, and 0x03 shifted by
        // six bits with 0x24 added gives 0xE4, "ä".
        int n = 0;
        char32_t u = 0;
        if ((b & 0xE0) == 0xC0) {
            n = 1;
            u = b & 0x1F;
        } else if ((b & 0xF0) == 0xE0) {
            n = 2;
            u = b & 0x0F;
        } else if ((b & 0xF8) == 0xF0) {
            n = 3;
            u = b & 0x07;
        }
        bool ok = n > 0 && end - p > n;
        for (int k = 1; ok && k <= n; ++k) {
            const auto c = static_cast<unsigned char>(p[k]);
            ok = (c & 0xC0) == 0x80;
            u = (u << 6) | (c & 0x3F);
        }
        // The smallest value that needs n following bytes. Anything below it was written longer
        // than necessary, such as C0 80 for 0, and is not valid UTF-8.
        static constexpr char32_t kLeast[] = {0, 0x80, 0x800, 0x10000};
        if (!ok || u < kLeast[n] || u > 0x10FFFF || (u >= 0xD800 && u <= 0xDFFF) || u == 0xFFFE ||
            u == 0xFFFF)
            Damaged(u"Bytes, die kein UTF-8 sind"_s);
        p += n + 1;
        put(u);
    }
    out.resize(o - begin);
}

void TSheetScanner::AppendText(QString& out)
{
    Decode(Data() + FTextStart, Data() + FTextEnd, !FCdata, out);
}

std::string_view TSheetScanner::Attribute(std::string_view name, std::string& scratch)
{
    // The first attribute of that name wins. A value without "&" is returned as a view into the
    // buffer and leaves scratch alone; otherwise the view is into scratch, and the next call with
    // the same scratch can overwrite it.
    for (const TAttr& a : FAttrs) {
        if (std::string_view(Data() + a.Name, size_t(a.NameSize)) != name)
            continue;
        const std::string_view raw(Data() + a.Value, size_t(a.ValueSize));
        if (raw.find('&') == std::string_view::npos)
            return raw;
        QString text;
        Decode(raw.data(), raw.data() + raw.size(), true, text);
        scratch = text.toStdString();
        return scratch;
    }
    return {};
}

QString TSheetScanner::ElementText()
{
    QString text;
    int depth = 1;
    while (depth > 0) {
        switch (Next()) {
        case StartElement: ++depth; break;
        case EndElement: --depth; break;
        case Text:
            // Once the text is over the limit, nothing more is added, but reading goes on to the
            // end tag so that the caller's depth stays right. One character beyond the limit is
            // kept, so the length still shows that the text was too long.
            if (depth == 1 && text.size() <= kMaxCellText) {
                AppendText(text);
                if (text.size() > kMaxCellText + 1)
                    text.truncate(kMaxCellText + 1);
            }
            break;
        case EndOfDocument: return text;
        }
    }
    return text;
}

void TSheetScanner::SkipElement()
{
    // A self-closing element needs no special case, as Next delivers an end for it too.
    int depth = 1;
    while (depth > 0) {
        switch (Next()) {
        case StartElement: ++depth; break;
        case EndElement: --depth; break;
        case Text: break;
        case EndOfDocument: return;
        }
    }
}

// The text of the "t" elements inside the current element, as RunText above.
QString RunText(TSheetScanner& x)
{
    QString text;
    int depth = 1;
    while (depth > 0) {
        const auto token = x.Next();
        if (token == TSheetScanner::StartElement) {
            if (x.Name() == "t") {
                // ElementText and SkipElement read past the end tag, so depth counts only the
                // elements this loop descends into. A DTD needs no branch here, since the scanner
                // refuses it itself.
                text += x.ElementText();
                if (text.size() > kMaxCellText)
                    return text; // the caller refuses it
            } else if (x.Name() == "rPh") {
                x.SkipElement();
            } else {
                ++depth;
            }
        } else if (token == TSheetScanner::EndElement) {
            --depth;
        } else if (token == TSheetScanner::EndOfDocument) {
            break;
        }
    }
    return UnescapeOoxml(text);
}

// Whether the first bytes of a part declare UTF-8 (or nothing, which means UTF-8).
bool IsUtf8Xml(QByteArrayView head)
{
    if (head.startsWith("\xEF\xBB\xBF"))
        head = head.sliced(3);
    if (head.startsWith("<?xml")) {
        const qsizetype end = head.indexOf("?>");
        // The declaration does not end within the bytes given, so its encoding is unknown. The
        // answer no sends the sheet to the slower XML reader, which works it out itself.
        if (end < 0)
            return false;
        const QByteArrayView decl = head.first(end);
        const qsizetype at = decl.indexOf("encoding");
        if (at < 0)
            return true;
        // Blanks, equals signs and quotes are removed, and the rest of the declaration stays
        // attached: encoding="UTF-8" standalone="yes" becomes "utf-8standaloneyes". That is why
        // only the beginning is compared.
        QByteArray value = decl.sliced(at + 8).toByteArray();
        value.replace(' ', "").replace('=', "").replace('"', "").replace('\'', "");
        value = value.trimmed().toLower();
        return value.startsWith("utf-8") || value.startsWith("utf8");
    }
    // Without a declaration the part must begin with markup or a blank. The byte order marks of
    // UTF-16 start with neither, so such a part goes to the XML reader.
    return head.isEmpty() || head.front() == '<' || IsXmlBlank(head.front());
}

} // namespace

TXlsxReader::~TXlsxReader() = default;

// The reason completes a sentence that begins with the file's name, so callers pass a text
// starting with a verb ("ist beschädigt: ..."). It always throws, and the code behind its calls
// relies on that.
void TXlsxReader::Refuse(const QString& why) const
{
    throw TError(u"Die Datei \"%1\" %2"_s.arg(FFileName, why));
}

TXlsxReader::TXlsxReader(const QString& path, qint64 maxPart, const QString& sheet)
    : FFileName(QFileInfo(path).fileName())
{
    {
        // Looked at before the archive is opened, which could only report that this is no ZIP
        // file. A file that cannot be opened here is left to TZipReader.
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
    // OpenDocument files name their type in this entry. If it cannot be read, mime stays empty and
    // the checks below decide.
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
    // Maps the normalized name to the one stored in the archive, which is what opening an entry
    // needs. Of two names that differ only in case or slashes, the later one wins.
    for (const QString& name : FZip->EntryNames())
        entries.insert(QString(name).replace(u'\\', u'/').toLower(), name);
    // Gives an empty string for a part that is not in the archive; the code below uses this as its
    // test for existence.
    const auto entry = [&entries](const QString& part) { return entries.value(part.toLower()); };

    const auto readRelations = [&](const QString& relsPart) {
        QHash<QString, TRelation> rels;
        // A part without relationships simply has none. Whether a required one is missing is
        // decided by the callers.
        if (entry(relsPart).isEmpty())
            return rels;
        // Targets count from the folder of the part described, not from "_rels/": for
        // "xl/_rels/workbook.xml.rels" the inner call gives "xl/_rels/", without its slash the
        // outer one gives "xl/".
        const QString base = FolderOf(FolderOf(relsPart).chopped(1)); // above "_rels/"
        TPartReader r(*FZip, entry(relsPart), refuse);
        while (!r.AtEnd()) {
            // External targets are addresses outside the archive and must not be resolved to an
            // entry name.
            if (r.Next() == QXmlStreamReader::StartElement && r.X.name() == u"Relationship"_s &&
                Attr(r.X, u"TargetMode"_s) != u"External"_s)
                rels.insert(Attr(r.X, u"Id"_s),
                            {Attr(r.X, u"Type"_s), ResolvePart(base, Attr(r.X, u"Target"_s))});
        }
        return rels;
    };

    QString workbook;
    // Only the end of the type is compared, because its beginning differs between the transitional
    // and the strict form of the format.
    for (const TRelation& rel : readRelations(u"_rels/.rels"_s))
        if (rel.Type.endsWith(u"/officeDocument"_s))
            workbook = rel.Target;
    // Falls back to the customary place when the package relationships name no workbook.
    if (workbook.isEmpty() && !entry(u"xl/workbook.xml"_s).isEmpty())
        workbook = u"xl/workbook.xml"_s;
    // Reached only when no workbook was found, this recognizes OpenDocument files whose "mimetype"
    // entry is missing or of no help.
    if (workbook.isEmpty() && !entry(u"content.xml"_s).isEmpty())
        Refuse(odsMessage);
    if (workbook.endsWith(u".bin"_s))
        Refuse(u"ist eine binäre Arbeitsmappe (.xlsb). Bitte in der Tabellenkalkulation als "
               u".xlsx speichern."_s);
    if (workbook.isEmpty() || entry(workbook).isEmpty())
        Refuse(u"ist keine XLSX-Arbeitsmappe (sie enthält keine Arbeitsmappe)."_s);

    const QString folder = FolderOf(workbook);
    // The relationships of a part lie beside it under its full name: "xl/workbook.xml" has them in
    // "xl/_rels/workbook.xml.rels".
    const QHash<QString, TRelation> rels =
        readRelations(folder + u"_rels/"_s + workbook.mid(folder.size()) + u".rels"_s);

    // The sheets in their order, with the worksheet part of each.
    std::vector<std::pair<QString, QString>> sheets;
    {
        TPartReader r(*FZip, entry(workbook), refuse);
        while (!r.AtEnd()) {
            if (r.Next() != QXmlStreamReader::StartElement || r.X.name() != u"sheet"_s)
                continue;
            // An unknown id gives an empty relation, whose type fails the next test. Chart sheets
            // and sheets whose part is not in the archive are passed over in the same way.
            const TRelation rel = rels.value(RelationId(r.X));
            if (rel.Type.endsWith(u"/worksheet"_s) && !entry(rel.Target).isEmpty())
                sheets.emplace_back(Attr(r.X, u"name"_s), entry(rel.Target));
        }
    }
    if (sheets.empty())
        Refuse(u"enthält kein Tabellenblatt."_s);
    // The first sheet is the default and remains chosen when no sheet has exactly the name asked
    // for. Of several with that name the first is taken.
    FSheetName = sheets.front().first;
    FSheetPart = sheets.front().second;
    for (const auto& [name, part] : sheets)
        if (name == sheet) {
            FSheetName = name;
            FSheetPart = part;
            break;
        }

    QString shared, styles;
    // Both parts are optional: without shared texts a cell that refers to one is refused, without
    // styles no number is shown as a date.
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
        // RunText reads on without Next, so an error it met has to be picked up here before its
        // incomplete text is stored.
        r.Check();
        if (text.size() > kMaxCellText)
            Refuse(u"enthält einen Text mit mehr als %1 Zeichen."_s.arg(kMaxCellText));
        // All texts lie one after the other in FPool, with only their starts kept apart: "Port"
        // and "VLAN" give "PortVLAN" with the starts 0 and 4. An empty text gets its entry too,
        // since cells refer to texts by position.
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
    // "xf" elements also occur in the list of named styles, but the style index of a cell counts
    // only those inside "cellXfs".
    bool inCellXfs = false;
    while (!r.AtEnd()) {
        const auto token = r.Next();
        if (token == QXmlStreamReader::StartElement) {
            if (r.X.name() == u"numFmt"_s) {
                // The formats must be known before the "xf" elements that use them are read; a
                // stylesheet lists them ahead of "cellXfs".
                if (CustomDateFormat(r.X.attributes().value(u"formatCode"_s)))
                    dateFormats.insert(Attr(r.X, u"numFmtId"_s).toInt());
            } else if (r.X.name() == u"cellXfs"_s) {
                inCellXfs = true;
            } else if (inCellXfs && r.X.name() == u"xf"_s) {
                const int id = Attr(r.X, u"numFmtId"_s).toInt();
                // One entry for each "xf", date or not, because a cell's attribute "s" is the
                // position in this list.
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
    // A text ends where the next one starts, and the last one at the end of the pool.
    const qsizetype end = i + 1 < FStarts.size() ? FStarts[i + 1] : FPool.size();
    return FPool.mid(start, end - start);
}

TSheetCell TXlsxReader::MakeCell(int type, bool dateStyle, const QString& value, bool hasValue,
                                 const QString& inlineText, bool hasInline) const
{
    // TCellType exists only in this source file, so the type is handed over as an int. Both row
    // loops build their cells here, which keeps the results the same whichever reader was used.
    const auto cellType = static_cast<TCellType>(type);
    TSheetCell cell;
    if (cellType == TCellType::Shared) {
        // An empty value is an empty cell; anything else must name a text.
        bool isIndex = false;
        const qint64 index = value.trimmed().toLongLong(&isIndex);
        // Text that is no number is turned into the index -1, which SharedString refuses like any
        // other index out of range.
        if (!value.trimmed().isEmpty())
            cell.Text = SharedString(isIndex ? index : -1);
    } else if (cellType == TCellType::Inline) {
        // inlineText has already been unescaped by RunText, a plain value has not. Unescaping
        // twice would damage literal underscores.
        cell.Text = hasInline ? inlineText : UnescapeOoxml(value);
    } else if (cellType == TCellType::Text) {
        cell.Text = UnescapeOoxml(value);
    } else if (cellType == TCellType::Boolean) {
        // Without a value the cell stays empty instead of becoming FALSCH.
        if (hasValue)
            cell.Text = value.trimmed() == u"1"_s ? u"WAHR"_s : u"FALSCH"_s;
    } else if (cellType == TCellType::Date) {
        // The cell carries its date as text already, so it is passed on as written and only
        // marked.
        cell.Text = value;
        cell.IsDate = hasValue;
    } else if (hasValue) {
        bool number = false;
        cell.Text = NumberText(value, &number);
        // A date style alone is not enough: a value that does not parse as a number keeps its
        // text. With such a style "45292" becomes "01.01.2024" instead of "45292".
        if (dateStyle && number) {
            cell.Text = DateText(value);
            cell.IsDate = true;
        }
    }
    return cell;
}

bool TXlsxReader::PlaceCell(TSheetRow& row, int col, qint64 rowNumber, TSheetCell cell) const
{
    // Comes before the limits, so that cells that are merely formatted, however far to the right
    // or down, do not get the file refused. The result tells the caller whether the row holds
    // anything.
    if (cell.Text.isEmpty() && !cell.IsDate)
        return false;
    if (cell.Text.size() > kMaxCellText)
        Refuse(u"enthält einen Text mit mehr als %1 Zeichen."_s.arg(kMaxCellText));
    // ColumnOf reports any column that is too far right as one beyond the limit, which is refused
    // here. A column below 1 must not arrive; the callers replace 0 by the next free column.
    if (col > kMaxSheetColumns)
        Refuse(u"hat Werte in mehr als %1 Spalten; eine Portliste hat weit weniger."_s.arg(
            kMaxSheetColumns));
    if (rowNumber > kMaxSheetRows)
        Refuse(u"hat mehr als %1 Zeilen."_s.arg(kMaxSheetRows));
    // The row grows only as far as its last cell with a value; cells passed over on the way are
    // empty ones.
    if (row.size() < static_cast<size_t>(col))
        row.resize(static_cast<size_t>(col));
    row[static_cast<size_t>(col - 1)] = std::move(cell);
    return true;
}

void TXlsxReader::ReadRowsXml(const TRowSink& sink)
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
            // What follows the cell data in a worksheet is not needed and is left unread.
            if (r.X.name() == u"sheetData"_s)
                break;
            // Rows without a value are not reported, so the numbers the sink receives can have
            // gaps. The row object is cleared and filled again for the next one.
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
            // A number that is missing or does not lie beyond the previous row is replaced by the
            // next one, so the numbers strictly rise up to the limit: "5", none and "3" are
            // counted as 5, 6 and 7.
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
            // A cell without a usable reference follows directly on the one before it.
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
                        // Formulas and other children are skipped whole, so the only end tag this
                        // loop can meet is that of the cell itself.
                        r.X.skipCurrentElement();
                    }
                    r.Check();
                } else if (t == QXmlStreamReader::EndElement) {
                    --depth;
                }
            }
            if (PlaceCell(row, col, rowNumber,
                          MakeCell(static_cast<int>(type), dateStyle, value, hasValue, inlineText,
                                   hasInline)))
                rowHasValue = true;
        }
    }
    r.Check();
}

void TXlsxReader::ReadRows(const TRowSink& sink)
{
    const auto refuse = [this](const QString& why) { Refuse(why); };
    std::unique_ptr<QIODevice> device;
    try {
        device = FZip->OpenEntry(FSheetPart);
    } catch (const TZipFormatError& e) {
        Refuse(u"ist beschädigt: %1"_s.arg(e.Message()));
    }
    // The first bytes decide which reader is used. They are already taken from the device, so the
    // scanner gets them as the beginning of its buffer.
    QByteArray head(4096, Qt::Uninitialized);
    const qint64 got = device->read(head.data(), head.size());
    if (got < 0) {
        const QString failure = EntryReadFailure(device.get());
        Refuse(u"ist beschädigt: %1"_s.arg(failure.isEmpty() ? device->errorString() : failure));
    }
    head.resize(got);
    if (!IsUtf8Xml(head)) {
        // The device has moved on past the head. It is closed, and ReadRowsXml opens the entry
        // anew from its beginning.
        device.reset();
        ReadRowsXml(sink);
        return;
    }
    TSheetScanner x(std::move(device), std::move(head), FSheetPart, refuse);
    TSheetRow row;
    std::string scratch;
    qint64 rowNumber = 0;
    bool rowHasValue = false;
    int lastCol = 0;
    bool inData = false;
    QString value, inlineText;
    for (;;) {
        const auto token = x.Next();
        if (token == TSheetScanner::EndOfDocument)
            break;
        if (token == TSheetScanner::EndElement) {
            if (x.Name() == "sheetData")
                break;
            if (inData && x.Name() == "row" && rowHasValue)
                sink(rowNumber, row);
            continue;
        }
        if (token != TSheetScanner::StartElement)
            continue;
        // A view into the scanner's buffer, good only until the next call of x.Next; the branches
        // therefore compare it before they read on.
        const std::string_view name = x.Name();
        if (name == "sheetData") {
            inData = true;
        } else if (inData && name == "row") {
            bool ok = false;
            const std::string_view r = x.Attribute("r", scratch);
            const qint64 n = QByteArrayView(r.data(), qsizetype(r.size())).toLongLong(&ok);
            // Held just beyond the limit: a row beyond it is refused once it holds a value.
            rowNumber = std::min(ok && n > rowNumber ? n : rowNumber + 1, kMaxSheetRows + 1);
            row.clear();
            rowHasValue = false;
            lastCol = 0;
        } else if (inData && name == "c") {
            // The attributes share scratch, so each one is converted to its final value before the
            // next is asked for.
            int col = ColumnOf(x.Attribute("r", scratch));
            const TCellType type = CellType(x.Attribute("t", scratch));
            bool ok = false;
            const std::string_view s = x.Attribute("s", scratch);
            const qint64 style = QByteArrayView(s.data(), qsizetype(s.size())).toLongLong(&ok);
            // A style that is missing, negative or beyond the list counts as no date style, which
            // leaves the cell a plain number.
            const bool dateStyle = ok && style >= 0 &&
                                   style < static_cast<qint64>(FDateStyles.size()) &&
                                   FDateStyles[static_cast<size_t>(style)];
            if (col == 0)
                col = lastCol + 1;
            lastCol = col;
            value.clear();
            inlineText.clear();
            bool hasValue = false, hasInline = false;
            int depth = 1;
            while (depth > 0) {
                const auto t = x.Next();
                if (t == TSheetScanner::StartElement) {
                    if (x.Name() == "v") {
                        // The scanner refuses damaged input by itself, so unlike in ReadRowsXml no
                        // check has to follow the reading of a child.
                        value = x.ElementText();
                        hasValue = true;
                    } else if (x.Name() == "is") {
                        inlineText = RunText(x);
                        hasInline = true;
                    } else {
                        x.SkipElement();
                    }
                } else if (t == TSheetScanner::EndElement) {
                    --depth;
                } else if (t == TSheetScanner::EndOfDocument) {
                    break;
                }
            }
            if (PlaceCell(row, col, rowNumber,
                          MakeCell(static_cast<int>(type), dateStyle, value, hasValue, inlineText,
                                   hasInline)))
                rowHasValue = true;
        }
    }
}
