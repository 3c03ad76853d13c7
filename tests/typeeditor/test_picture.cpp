// SPDX-License-Identifier: GPL-3.0-or-later
// The front picture of a type ("Bild laden…", "Bild entfernen") and the preview.
#include "fixture.h"

#include "draw/images.h"
#include "draw/recordcanvas.h"
#include "typeeditor/typepreview.h"
#include "tests/common/testpaths.h"

using namespace Qt::StringLiterals;

namespace {

const QString kFront48 = TestDataPath(u"images/generic-48-port-copper-patch-panel.front.png");
const QString kImages = TestDataPath(u"images/");
const QString kFilter =
    u"Bilder (*.png;*.jpg;*.jpeg;*.bmp;*.gif;*.tif;*.tiff)|*.png;*.jpg;*.jpeg;*.bmp;*.gif;*.tif;"
    u"*.tiff|Alle Dateien (*.*)|*.*"_s;
const QString kTip = u"\nTipp: PDF-Dateien bitte vorher als PNG oder JPG exportieren."_s;

QByteArray ReadAll(const QString& fn)
{
    QFile f(fn);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << fn.toStdString();
    return f.readAll();
}

// The union of the rectangles the preview filled or drew a picture into.
QRectF PaintedArea(const TRecordCanvas& rec)
{
    QRectF area;
    for (const TDrawOp& op : rec.Ops)
        if (op.Kind == TDrawOp::FillRect || op.Kind == TDrawOp::Image)
            area = area.united(op.Rect);
    return area;
}

} // namespace

TEST_F(TypeEditorTest, LoadingAndRemovingAFrontPicture)
{
    TDeviceType* t = AddType(u"PP 48"_s, pkCopper, 48, rw19, 2);
    AddDevice(AddRack(u"Nord"_s), t, u"PP-1"_s);
    TTypesForm& f = Open();
    FPrompts.FileAnswers = {kFront48};

    Click(u"Bild laden…"_s);
    ASSERT_EQ(FPrompts.Calls.size(), 1u);
    EXPECT_EQ(FPrompts.Calls[0].Kind, TPromptCall::OpenFile);
    EXPECT_EQ(FPrompts.Calls[0].Text, u"Frontbild für \"PP 48\" laden"_s);
    EXPECT_EQ(FPrompts.Calls[0].Extra, kFilter);
    EXPECT_EQ(t->ImageData, ReadAll(kFront48)) << "a fitting PNG is stored as it is";
    EXPECT_EQ(t->ImageExt, u".png"_s);
    EXPECT_EQ(f.ImageInfo()->text(),
              u"Bild: 1461 x 269 Pixel – wird auf 19\" x 2 HE skaliert (Seitenverhältnis wird an "
              u"die Frontmaße angepasst). Verwendet von 1 Gerät(en)."_s);
    EXPECT_EQ(f.ChangedIds(), QStringList{t->Id});
    EXPECT_TRUE(TypeLibrary().Modified);

    TRecordCanvas rec;
    f.Preview()->Paint(rec);
    const auto images = rec.OfKind(TDrawOp::Image);
    ASSERT_EQ(images.size(), 1u);
    EXPECT_EQ(images[0].ImageSize, QSize(1461, 269));
    EXPECT_DOUBLE_EQ(images[0].Rect.left(), 4.0);
    EXPECT_TRUE(rec.Texts().isEmpty()) << "a picture front shows no port numbers";

    // The info follows the height the picture is scaled to.
    f.HeightSpin()->setValue(3);
    EXPECT_TRUE(f.ImageInfo()->text().contains(u"wird auf 19\" x 3 HE skaliert"_s));

    Click(u"Bild entfernen"_s);
    EXPECT_FALSE(t->HasImage());
    EXPECT_TRUE(t->ImageExt.isEmpty());
    EXPECT_EQ(f.ImageInfo()->text(),
              u"Kein Bild – die Front wird gezeichnet. Verwendet von 1 Gerät(en)."_s);
    rec.Clear();
    f.Preview()->Paint(rec);
    EXPECT_TRUE(rec.OfKind(TDrawOp::Image).empty());
    EXPECT_TRUE(rec.Texts().contains(u"48"_s)) << "the drawn front numbers its ports";
}

// A picture that is refused gives its message and leaves the type and the library as they were:
// a file too large to be read, pictures whose headers claim too many pixels to decode, one that
// does not decode, an empty one, one that is missing.
TEST_F(TypeEditorTest, RefusedPicturesChangeNothing)
{
    QFile huge(FDir.filePath(u"riesig.png"_s));
    ASSERT_TRUE(huge.open(QIODevice::WriteOnly));
    ASSERT_TRUE(huge.resize(kMaxImageFileBytes + 1)); // sparse: costs no disk space
    huge.close();
    QFile broken(FDir.filePath(u"kaputt.png"_s));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("Dies ist kein Bild, nur Text mit der Endung .png\n");
    broken.close();
    QFile empty(FDir.filePath(u"leer.jpg"_s));
    ASSERT_TRUE(empty.open(QIODevice::WriteOnly));
    empty.close();

    struct TCase {
        QString File;
        QString Prefix; // the message starts so
        QString Suffix; // and ends so
    };
    const TCase cases[] = {
        {huge.fileName(),
         u"Das Bild konnte nicht gelesen werden: die Datei „riesig.png“ ist größer als 256 MB."_s,
         {}},
        {kImages + u"claims-60000x40000.png"_s,
         u"Das Bild „claims-60000x40000.png“ ist zu groß (60000 × 40000 Pixel)."_s,
         u"ist zu groß (60000 × 40000 Pixel)."_s},
        {kImages + u"claims-65535x65535.gif"_s,
         u"Das Bild „claims-65535x65535.gif“ ist zu groß (65535 × 65535 Pixel)."_s,
         u"ist zu groß (65535 × 65535 Pixel)."_s},
        {broken.fileName(), u"Das Bild konnte nicht gelesen werden: "_s, kTip},
        {empty.fileName(), u"Das Bild ist leer oder wird nicht unterstützt."_s, {}},
        {FDir.filePath(u"fehlt.png"_s),
         u"Die Datei „fehlt.png“ konnte nicht geöffnet werden"_s,
         {}},
    };

    TDeviceType* t = AddType(u"PP 48"_s, pkCopper, 48, rw19, 2);
    t->SetImage(ReadAll(kFront48), u".png"_s);
    const QByteArray before = t->ImageData;
    TTypesForm& f = Open();
    const QString info = f.ImageInfo()->text();
    ASSERT_TRUE(info.startsWith(u"Bild: 1461 x 269 Pixel"_s)) << info.toStdString();

    for (const TCase& c : cases) {
        SCOPED_TRACE(c.File.toStdString());
        FPrompts.ClearCalls();
        FPrompts.FileAnswers = {c.File};
        Click(u"Bild laden…"_s);
        const QStringList messages = FPrompts.Messages();
        ASSERT_EQ(messages.size(), 1);
        EXPECT_TRUE(messages[0].startsWith(c.Prefix)) << messages[0].toStdString();
        EXPECT_TRUE(messages[0].endsWith(c.Suffix)) << messages[0].toStdString();
        EXPECT_EQ(t->ImageData, before);
        EXPECT_EQ(t->ImageExt, u".png"_s);
        EXPECT_EQ(f.ImageInfo()->text(), info);
        EXPECT_TRUE(f.ChangedIds().isEmpty());
        EXPECT_FALSE(TypeLibrary().Modified);
    }

    // Cancelling the file dialog does nothing either.
    FPrompts.ClearCalls();
    FPrompts.FileAnswers = {QString()};
    Click(u"Bild laden…"_s);
    EXPECT_TRUE(FPrompts.Messages().isEmpty());
    EXPECT_EQ(t->ImageData, before);
    EXPECT_FALSE(f.Changed());
}

TEST_F(TypeEditorTest, RemovingAPictureThatIsNotThereChangesNothing)
{
    AddType(u"PP 24"_s);
    TTypesForm& f = Open();
    Click(u"Bild entfernen"_s);
    EXPECT_TRUE(f.ChangedIds().isEmpty());
    EXPECT_FALSE(TypeLibrary().Modified);
    EXPECT_FALSE(f.Changed());
}

// A 10-inch type shows at the left edge of the preview at the scale of a 19-inch type of the
// same height, so it is narrower by 254 : 482.6.
TEST_F(TypeEditorTest, TenInchPreviewIsNarrowerAtTheSameScale)
{
    TDeviceType* wide = AddType(u"A 19 Zoll"_s, pkCopper, 24, rw19, 2);
    TDeviceType* narrow = AddType(u"B 10 Zoll"_s, pkCopper, 12, rw10, 2);
    TTypesForm& f = Open();
    ASSERT_GT(f.Preview()->width(), 300);

    auto paintedFor = [&](const TDeviceType* t) {
        Select(t);
        TRecordCanvas rec;
        f.Preview()->Paint(rec);
        return PaintedArea(rec);
    };
    const QRectF w = paintedFor(wide);
    const QRectF n = paintedFor(narrow);
    EXPECT_DOUBLE_EQ(w.left(), 4.0);
    EXPECT_DOUBLE_EQ(n.left(), 4.0);
    EXPECT_NEAR(n.width(), w.width() * 254 / 482.6, 1e-3);
    EXPECT_NEAR(n.height(), w.height(), 1e-3);
    EXPECT_NEAR(n.top(), w.top(), 1e-3);
    // The front keeps its true proportions: 482.6 mm wide, 2 HE = 88.1 mm high.
    EXPECT_NEAR(w.width() / w.height(), 482.6 / 88.1, 1e-3);
}

// Where the preview puts a front: inset by 4, at most 260 high, fitted at 19-inch proportions,
// vertically centred, moved to the left edge; 10 inches narrowed at the same scale.
TEST(TypePreviewGeometry, FitsTheNineteenInchProportionAndNarrowsTenInch)
{
    struct TCase {
        const char* Name;
        QSizeF Box;
        TRackWidth Width;
        int HeightHE;
        QRectF Expected;
    };
    const double h1 = 44.45 - 0.8;       // 1 HE in mm
    const double h10 = 10 * 44.45 - 0.8; // 10 HE
    const double s1 = 704 / 482.6;       // width-bound scale in a 712 wide box
    const double s10 = 260 / h10;        // height-bound by the 260 limit
    const TCase cases[] = {
        {"1 HE, width bound",
         {712, 300},
         rw19,
         1,
         QRectF(4, 4 + (260 - h1 * s1) / 2, 704, h1 * s1)},
        {"1 HE, low box", {712, 100}, rw19, 1, QRectF(4, 4 + (92 - h1 * s1) / 2, 704, h1 * s1)},
        {"10 HE, height limit 260", {712, 600}, rw19, 10, QRectF(4, 4, 482.6 * s10, 260)},
        {"10 HE, 10 inch", {712, 600}, rw10, 10, QRectF(4, 4, 254 * s10, 260)},
        {"1 HE, 10 inch",
         {712, 300},
         rw10,
         1,
         QRectF(4, 4 + (260 - h1 * s1) / 2, 254 * s1, h1 * s1)},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const QRectF r = TypePreviewRect(c.Box, c.Width, c.HeightHE);
        EXPECT_NEAR(r.left(), c.Expected.left(), 1e-3);
        EXPECT_NEAR(r.top(), c.Expected.top(), 1e-3);
        EXPECT_NEAR(r.width(), c.Expected.width(), 1e-3);
        EXPECT_NEAR(r.height(), c.Expected.height(), 1e-3);
    }
}
