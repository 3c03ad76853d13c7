// SPDX-License-Identifier: GPL-3.0-or-later
#include "appearance/aboutdialog.h"

#include "appearance/aboutheader.h"
#include "appearance/apptheme.h"
#include "draw/qtcanvas.h"
#include "prompts/prompts.h"
#include "storage/inifile.h"

#include <QApplication>
#include <QClipboard>
#include <QDateTime>
#include <QFileInfo>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSysInfo>

using namespace Qt::StringLiterals;

namespace {

constexpr int kClientWidth = 600;
constexpr int kClientHeight = 640;

// An invalid date, such as ProgramFileDate returns when there is no file, becomes "?" instead of
// an empty text.
QString DateText(const QDateTime& d, const QString& format)
{
    return d.isValid() ? d.toString(format) : u"?"_s;
}

// Unlike QString::trimmed, this keeps leading blanks, so indentation at the start of the text
// survives. Text made only of white space becomes empty.
QString TrimRight(const QString& s)
{
    qsizetype e = s.size();
    while (e > 0 && s[e - 1].isSpace())
        --e;
    return s.left(e);
}

} // namespace

// The version is fixed at compile time by a macro. Both a missing macro and one defined as an
// empty string give "?".
QString ProgramVersion()
{
#ifdef RANGIRO_VERSION
    const QString v = QStringLiteral(RANGIRO_VERSION);
    return v.isEmpty() ? u"?"_s : v;
#else
    return u"?"_s;
#endif
}

// This is the modification time of the executable on disk, not a time recorded by the build, so
// anything that rewrites the file's time changes the date shown in the window.
QDateTime ProgramFileDate()
{
    const QFileInfo fi(QCoreApplication::applicationFilePath());
    return fi.exists() ? fi.lastModified() : QDateTime();
}

// Clang has to be tested first because it defines __GNUC__ as well and would otherwise be reported
// as GNU C++.
QString CompilerText()
{
#if defined(__clang__)
    const QString name = u"Clang "_s + QString::fromLatin1(__clang_version__).trimmed();
    const QString shortVersion = u"%1.%2"_s.arg(__clang_major__).arg(__clang_minor__);
#elif defined(__GNUC__)
    const QString name = u"GNU C++ "_s + QString::fromLatin1(__VERSION__);
    const QString shortVersion = u"%1.%2"_s.arg(__GNUC__).arg(__GNUC_MINOR__);
#else
    const QString name = u"C++"_s;
    const QString shortVersion = u"?"_s;
#endif
#if defined(Q_OS_MACOS)
    const QString system = u"macOS"_s;
#elif defined(Q_OS_WIN)
    const QString system = u"Windows"_s;
#elif defined(Q_OS_LINUX)
    const QString system = u"Linux"_s;
#else
    const QString system = QSysInfo::kernelType();
#endif
    // One arg call with all four texts replaces the markers in a single pass, so a percent sign
    // inside a compiler's version text can't be taken for a marker.
    return u"%1 (%2) (%3 %4)"_s.arg(name, shortVersion, system, QSysInfo::buildCpuArchitecture());
}

// The accent colour is read once here, so a label that already exists keeps its colour if the skin
// changes later. The prompts are held by reference and must outlive the label.
TLinkLabel::TLinkLabel(const QString& caption, const QString& target, TPrompts& prompts,
                       QWidget* parent)
    : QLabel(caption, parent), FTarget(target), FPrompts(prompts)
{
    QFont f = font();
    f.setPixelSize(12);
    f.setUnderline(true);
    setFont(f);
    QPalette p = palette();
    p.setColor(QPalette::WindowText, QColor::fromRgba(AccentColor()));
    setPalette(p);
    setCursor(Qt::PointingHandCursor);
    setToolTip(target);
}

void TLinkLabel::mouseReleaseEvent(QMouseEvent* e)
{
    // Qt sends the release to the widget on which the button was pressed, even if the pointer has
    // left it since. The test of the rectangle therefore lets the user cancel a click by dragging
    // off the text.
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()))
        FPrompts.OpenExternal(FTarget);
    QLabel::mouseReleaseEvent(e);
}

TAboutHeader::TAboutHeader(const QString& shortName, QWidget* parent)
    : QWidget(parent), FShortName(shortName)
{
}

void TAboutHeader::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    TQtCanvas c(p);
    PaintAboutHeader(c, width(), height(), FShortName);
}

// CustomizeWindowHint turns off the default title bar hints, leaving just the title and the close
// button. The window stays empty until Build has run.
TAboutForm::TAboutForm(TPrompts& prompts, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint),
      FPrompts(prompts)
{
}

// Places one line at the given height and leaves advancing y to the caller. The label belongs to
// the window, which deletes it; long text is cut at the right edge rather than wrapped.
QLabel* TAboutForm::AddRow(const QString& text, int y, int size, bool bold)
{
    auto* l = new QLabel(text, this);
    QFont f = l->font();
    f.setPixelSize(size);
    f.setBold(bold);
    l->setFont(f);
    l->setWordWrap(false);
    l->setGeometry(24, y, kClientWidth - 48, size + 10);
    return l;
}

// Meant to run once per window and before it is shown: each call creates a new set of child
// widgets, and children added to a visible parent stay hidden until shown themselves. The running
// y places the rows, so rows left out move everything below them up.
void TAboutForm::Build(const QString& iniFileName, const QString& extraInfo)
{
    FIniFileName = iniFileName;
    setWindowTitle(u"Über Rangiro"_s);
    setFixedSize(kClientWidth, kClientHeight);

    const TIniFile ini(iniFileName);
    const QString section = u"Hersteller"_s;
    const QString web = ini.ReadString(section, u"Web"_s, Maker::Web);
    const QString mail = ini.ReadString(section, u"EMail"_s, Maker::EMail);
    const QString phone = ini.ReadString(section, u"Telefon"_s, Maker::Phone);
    const QString fax = ini.ReadString(section, u"Fax"_s, Maker::Fax);
    const QString address = ini.ReadString(section, u"Anschrift"_s, Maker::Address);
    const QString name = ini.ReadString(section, u"Name"_s, Maker::Name);
    const QString shortName = ini.ReadString(section, u"Kurzname"_s, Maker::ShortName);

    FHeader = new TAboutHeader(shortName, this);
    FHeader->setGeometry(0, 0, kClientWidth, 118);

    const QString version = ProgramVersion();
    const QDateTime built = ProgramFileDate();
    int y = 132;
    AddRow(u"Version %1  ·  erstellt am %2"_s.arg(version, DateText(built, u"dd.MM.yyyy"_s)), y, 12,
           false);
    y += 22;
    AddRow(u"Dokumentiert Standorte, Gebäude, Etagen, Räume, Netzwerkschränke (19\" und 10\"),"_s,
           y, 12, false);
    y += 18;
    AddRow(u"Patchpanels und Switches mit Port-Belegung, Gerätetypen mit Frontbild und Dosen im"_s,
           y, 12, false);
    y += 18;
    AddRow(u"Etagen-Grundriss. Ausdruck auf A4 quer, Weitergabe ganzer Standorte als Datei."_s, y,
           12, false);
    y += 32;
    AddRow(u"Entwicklung und Support"_s, y, 13, true);
    y += 24;
    AddRow(name, y, 12, true);
    y += 20;
    if (!address.isEmpty()) {
        // The address is stored with "|" between its lines and shown on one row, so "Musterweg
        // 12|12345 Musterstadt" gets a centred dot in that place. The copy is needed because
        // replace changes the string it is called on.
        AddRow(QString(address).replace(u'|', u"  ·  "_s), y, 12, false);
        y += 20;
    }
    if (!phone.isEmpty() || !fax.isEmpty()) {
        QString text;
        if (!phone.isEmpty() && !fax.isEmpty())
            text = u"Telefon "_s + phone + u"  ·  Fax "_s + fax;
        else if (!phone.isEmpty())
            text = u"Telefon "_s + phone;
        else
            text = u"Fax "_s + fax;
        AddRow(text, y, 12, false);
        y += 20;
    }
    // Captures y by reference and moves it on by one row itself, unlike AddRow. The label shrinks
    // to its text, at most 320 wide, so that the empty rest of the row doesn't react to clicks.
    const auto addLink = [&](const QString& caption, const QString& target) {
        auto* l = new TLinkLabel(caption, target, FPrompts, this);
        l->move(24, y);
        l->adjustSize();
        l->resize(std::min(l->width(), 320), l->height());
        y += 20;
    };
    // A bare host name needs a scheme to be opened as a web address; a value that already starts
    // with "http" in any case is passed on as it is.
    if (!web.isEmpty())
        addLink(web, web.startsWith(u"http"_s, Qt::CaseInsensitive) ? web : u"https://"_s + web);
    if (!mail.isEmpty())
        addLink(mail, u"mailto:"_s + mail + u"?subject=Rangiro%20"_s + version);
    y += 14;
    AddRow(u"Systeminformationen"_s, y, 13, true);
    y += 24;

    FInfo = new QPlainTextEdit(this);
    FInfo->setReadOnly(true);
    FInfo->setLineWrapMode(QPlainTextEdit::NoWrap);
    QFont mono(u"Menlo"_s);
    // The hint makes Qt pick another fixed-width font where Menlo is not installed; the labels
    // below are padded with blanks and line up only in such a font.
    mono.setStyleHint(QFont::Monospace);
    mono.setPixelSize(11);
    FInfo->setFont(mono);
    // The box takes whatever height the rows above leave. With all contact rows present y is 384,
    // so it is 640 - 384 - 62 = 194 high and ends at 578, 16 above the buttons at 594. Without any
    // of the optional rows y is 304 and the box grows to 274.
    FInfo->setGeometry(24, y, kClientWidth - 48, kClientHeight - y - 62);
    const QStringList lines = {
        u"Programm      : Rangiro "_s + version + u"  ("_s +
            DateText(built, u"dd.MM.yyyy hh:mm"_s) + u')',
        u"Programmdatei : "_s + QCoreApplication::applicationFilePath(),
        u"Compiler      : "_s + CompilerText(),
        u"Betriebssystem: "_s + QSysInfo::prettyProductName(),
        u"Darstellung   : "_s + SkinCaption(CurrentSkin()),
        u"Einstellungen : "_s + iniFileName,
        TrimRight(extraInfo),
    };
    FInfo->setPlainText(lines.join(u'\n'));

    auto* copy = new QPushButton(u"Systeminfo kopieren"_s, this);
    copy->setGeometry(24, kClientHeight - 46, 170, 30);
    // Push buttons in a dialog are auto-default, so this one would take over the Enter key when
    // focused. Switched off, Enter stays with OK.
    copy->setAutoDefault(false);
    connect(copy, &QPushButton::clicked, this, &TAboutForm::CopyInfo);
    auto* ok = new QPushButton(u"OK"_s, this);
    ok->setGeometry(kClientWidth - 124, kClientHeight - 46, 100, 30);
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
}

QString TAboutForm::InfoText() const
{
    // Before Build there is no text box, and the result is an empty string.
    return FInfo ? FInfo->toPlainText() : QString();
}

void TAboutForm::CopyInfo()
{
    QClipboard* cb = QGuiApplication::clipboard();
    // Without a clipboard nothing is copied, and the message confirming the copy is skipped too.
    if (!cb)
        return;
    cb->setText(InfoText());
    FPrompts.ShowMessage(u"Systeminformationen in die Zwischenablage kopiert."_s);
}

void TAboutForm::reject()
{
    // QDialog routes Esc and the close box through this virtual method, so exec returns Accepted
    // however the user leaves.
    accept();
}

void ShowAboutDialog(const QString& iniFileName, const QString& extraInfo, TPrompts& prompts,
                     QWidget* parent)
{
    // The form lives on the stack and exec blocks until it is closed, so the prompts and the
    // parent need to last only for this call. The settings are read anew each time, and changed
    // contact data appears at the next opening.
    TAboutForm form(prompts, parent);
    ApplyFormSkin(&form);
    form.Build(iniFileName, extraInfo);
    form.exec();
}
