// SPDX-License-Identifier: GPL-3.0-or-later
// Taking a community definition: the device type gets the front picture the listing found.
#include "draw/images.h"
#include "draw/typedefinitionimage.h"
#include "tests/common/testpaths.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

const QString kLibrary = TestDataPath(u"devicetypes");

// A file that can't be opened is recorded as a non-fatal failure, because the fatal gtest macros
// need a void function; the caller then compares against empty bytes.
QByteArray FileBytes(const QString& fn)
{
    QFile f(fn);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << fn.toStdString();
    return f.readAll();
}

// Replaces a file that already exists. A failed open ends only this helper, so the calling test is
// marked failed but carries on.
void WriteFile(const QString& fn, const QByteArray& bytes)
{
    // Opening a QFile for writing doesn't create missing folders, so the whole parent path has to
    // exist first.
    QDir().mkpath(QFileInfo(fn).absolutePath());
    QFile f(fn);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The bytes are sure to be on disk only once f closes at the end of the function, which is
    // before any caller reads the file back.
    f.write(bytes);
}

QByteArray Jpeg(int w, int h)
{
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(0xFF336699);
    QByteArray bytes;
    // The buffer writes straight into bytes, so the encoded picture is complete there as soon as
    // save() returns.
    QBuffer buf(&bytes);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, "JPEG");
    return bytes;
}

// A usable definition of a small library in Dir whose picture file holds Bytes.
TTypeDefinition WithPicture(const QTemporaryDir& dir, const QString& picture,
                            const QByteArray& bytes)
{
    const QString yaml = dir.filePath(u"device-types/Acme/M1.yaml"_s);
    WriteFile(yaml, "manufacturer: Acme\nmodel: M1\nslug: acme-m1\nu_height: 1\n"
                    "front_image: true\n");
    // The picture goes into a sibling of device-types, under the same manufacturer folder, which
    // is how it is matched to the definition.
    WriteFile(dir.filePath(u"elevation-images/Acme/"_s + picture), bytes);
    // Read last: the picture is looked up while the definition is read, so it has to be in place
    // by then.
    return ReadTypeDefinition(yaml);
}

} // namespace

TEST(TakeTypeDefinition, PictureStoredAsReadAndDrawnBetweenEars)
{
    const TTypeDefinition d =
        ReadTypeDefinition(kLibrary + u"/device-types/Panduit/CP24BLY.yaml"_s);
    ASSERT_FALSE(d.ImagePath.isEmpty());
    // Starts non-empty so that the check below proves a successful call clears an old message.
    QString problem = u"old"_s;
    TDeviceTypePtr t = TakeTypeDefinition(d, &problem);
    ASSERT_NE(t, nullptr);
    EXPECT_TRUE(problem.isEmpty()) << problem.toStdString();
    EXPECT_EQ(t->Name, u"Mini-Com Shielded Patch Panel (24 Port, 1RU)"_s);
    EXPECT_EQ(t->Manufacturer, u"Panduit CP24BLY"_s);
    EXPECT_EQ(t->PortCount, 24);
    // Comparing whole files shows that a picture within the size limit is kept byte for byte, not
    // encoded again.
    EXPECT_EQ(t->ImageData,
              FileBytes(kLibrary + u"/elevation-images/Panduit/panduit-cp24bly.front.png"_s));
    EXPECT_EQ(t->ImageExt, u".png"_s);
    EXPECT_FALSE(t->ImageWithEars);
    EXPECT_EQ(DeviceTypeImageSize(t.get()), QSize(2189, 203));
}

TEST(TakeTypeDefinition, LargePictureScaledToTheStoredLimit)
{
    QTemporaryDir dir;
    const TTypeDefinition d = WithPicture(dir, u"acme-m1.front.jpeg"_s, Jpeg(4000, 300));
    QString problem;
    TDeviceTypePtr t = TakeTypeDefinition(d, &problem);
    ASSERT_NE(t, nullptr);
    EXPECT_TRUE(problem.isEmpty()) << problem.toStdString();
    // A scaled picture has to be encoded anew, so the JPEG comes back as PNG.
    EXPECT_EQ(t->ImageExt, u".png"_s);
    // The longer side is cut from 4000 to 3000, a factor of 0.75, and the height follows: 300 *
    // 0.75 = 225.
    EXPECT_EQ(QImage::fromData(t->ImageData).size(), QSize(3000, 225));
}

TEST(TakeTypeDefinition, WithoutUsablePictureTheTypeStaysWithoutOne)
{
    QTemporaryDir dir;
    const TTypeDefinition broken = WithPicture(dir, u"acme-m1.front.png"_s, "kein Bild");
    QString problem;
    TDeviceTypePtr t = TakeTypeDefinition(broken, &problem);
    ASSERT_NE(t, nullptr);
    EXPECT_FALSE(t->HasImage());
    // Without a picture the flag keeps the value true; it turns false only in the cases where a
    // picture was taken.
    EXPECT_TRUE(t->ImageWithEars);
    EXPECT_TRUE(
        problem.startsWith(u"„acme-m1.front.png“: Das Bild konnte nicht gelesen werden: "_s))
        << problem.toStdString();
    EXPECT_FALSE(problem.contains(u'\n'));

    // The picture vanished between listing and taking.
    QFile::remove(broken.ImagePath);
    // The definition still carries the old path, so this call reaches a file that no longer
    // exists.
    t = TakeTypeDefinition(broken, &problem);
    ASSERT_NE(t, nullptr);
    EXPECT_FALSE(t->HasImage());
    EXPECT_TRUE(problem.contains(u"acme-m1.front.png"_s)) << problem.toStdString();

    // Announced but not there: no problem to report beyond the listing's own flag.
    const TTypeDefinition aruba =
        ReadTypeDefinition(kLibrary + u"/device-types/HPE/Aruba-2930F-48G-4SFPP.yaml"_s);
    ASSERT_TRUE(aruba.ImageMissing);
    t = TakeTypeDefinition(aruba, &problem);
    ASSERT_NE(t, nullptr);
    EXPECT_FALSE(t->HasImage());
    // The message from the vanished picture must be gone, as the same string is passed on from
    // case to case.
    EXPECT_TRUE(problem.isEmpty());

    const TTypeDefinition skipped =
        ReadTypeDefinition(kLibrary + u"/device-types/HPE/Aruba-6410.yaml"_s);
    EXPECT_EQ(TakeTypeDefinition(skipped, &problem), nullptr);
}

// Every picture the corpus definitions lead to is taken.
TEST(TakeTypeDefinitionCorpus, EveryFoundPictureLoads)
{
    const QString corpus = CorporaPath(u"netbox-devicetypes");
    const QString images = CorporaPath(u"netbox-elevation-images");
    if (!QFileInfo(corpus).isDir())
        GTEST_SKIP() << "corpus not present: " << corpus.toStdString();
    int taken = 0;
    for (const TTypeDefinition& d : ScanTypeDefinitions({corpus}, {images, {}})) {
        if (d.ImagePath.isEmpty())
            continue;
        QString problem;
        const TDeviceTypePtr t = TakeTypeDefinition(d, &problem);
        ASSERT_NE(t, nullptr);
        EXPECT_TRUE(problem.isEmpty()) << problem.toStdString();
        EXPECT_TRUE(t->HasImage()) << d.ImagePath.toStdString();
        EXPECT_FALSE(t->ImageWithEars);
        const QSize size = DeviceTypeImageSize(t.get());
        EXPECT_LE(std::max(size.width(), size.height()), kTypeImageDecodeMax)
            << d.ImagePath.toStdString();
        ++taken;
    }
    // Keeps the test from passing on an empty loop, for instance when the definitions are present
    // but the picture folder, which isn't checked above, is not.
    EXPECT_GT(taken, 0);
}
