// SPDX-License-Identifier: GPL-3.0-or-later
// A small site with pages to preview, print and export, scripted prompts and a printer that
// writes PDF files.
#pragma once

#include "model/devicetype.h"
#include "print/pagelist.h"
#include "printwindow/printing.h"
#include "tests/common/sitebuilder.h"
#include "tests/support/pdfprinters.h"
#include "tests/support/scriptedprompts.h"

#include <QDir>
#include <QFile>
#include <QPrinter>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

// The MediaBox of every page object of a PDF written by Qt, in page order.
inline std::vector<QRectF> PdfPageBoxes(const QByteArray& pdf)
{
    std::vector<QRectF> boxes;
    static const QRegularExpression re(
        QStringLiteral(R"(/Type /Page\b[^>]*?/MediaBox \[(\S+) (\S+) (\S+) (\S+)\])"));
    auto it = re.globalMatch(QString::fromLatin1(pdf));
    while (it.hasNext()) {
        const auto m = it.next();
        boxes.emplace_back(QPointF(m.captured(1).toDouble(), m.captured(2).toDouble()),
                           QPointF(m.captured(3).toDouble(), m.captured(4).toDouble()));
    }
    return boxes;
}

// The document title of a PDF written by Qt (a literal or hex string, UTF-16 with its mark).
inline QString PdfTitle(const QByteArray& pdf)
{
    static const QRegularExpression re(QStringLiteral(R"(/Title\s*(<([0-9A-Fa-f]*)>|\((.*?)\)))"));
    const auto m = re.match(QString::fromLatin1(pdf));
    if (!m.hasMatch())
        return QString();
    QByteArray raw = m.captured(2).isEmpty() ? m.captured(3).toLatin1()
                                             : QByteArray::fromHex(m.captured(2).toLatin1());
    if (raw.startsWith("\xfe\xff")) {
        QString s;
        for (qsizetype i = 2; i + 1 < raw.size(); i += 2)
            s.append(QChar((static_cast<uchar>(raw[i]) << 8) | static_cast<uchar>(raw[i + 1])));
        return s;
    }
    return QString::fromLatin1(raw);
}

inline QByteArray ReadAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

class PrintWindowTest : public ::testing::Test {
protected:
    TSiteFixture S;
    TScriptedPrompts Prompts;
    TPdfPrinters Printers;
    QTemporaryDir Dir;

    void SetUp() override
    {
        ASSERT_TRUE(Dir.isValid());
        Printers.File = Path(QStringLiteral("druck.pdf"));
    }
    void TearDown() override { TypeLibrary().Clear(); }

    QString Path(const QString& name) const { return QDir(Dir.path()).filePath(name); }
    QStringList Files() const
    {
        return QDir(Dir.path())
            .entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    }

    // Rack page, then a page per device: N pages in all.
    TPageList Pages(int n)
    {
        for (int i = 1; i < n; ++i)
            AddPanel(S.Rack, QStringLiteral("PP-%1").arg(i), i, 24);
        TPageList pages = BuildPageList(S.Rack, true);
        EXPECT_EQ(static_cast<int>(pages.size()), n);
        return pages;
    }
};
