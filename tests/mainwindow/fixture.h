// SPDX-License-Identifier: GPL-3.0-or-later
// The widget test fixture: a main window on a temporary home folder with scripted prompts.
#pragma once

#include "appearance/apptheme.h"
#include "mainwindow/mainform.h"
#include "mainwindow/widgets.h"
#include "model/devicetype.h"
#include "storage/paths.h"
#include "storage/workspace.h"
#include "tests/common/sitebuilder.h"
#include "tests/support/scriptedprompts.h"

#include <QDir>
#include <QFile>
#include <QAbstractButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include <memory>

class MainWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(FHome.isValid());
        TypeLibrary().Clear();
    }
    void TearDown() override
    {
        FForm.reset();
        TypeLibrary().Clear();
        ApplySkin(skLight);
    }

    TPaths Paths() const { return TPaths::ForHome(FHome.path()); }
    QString Home(const QString& rel) const { return QDir(FHome.path()).filePath(rel); }
    QString SettingsFile() const { return Paths().SettingsFileName(); }
    QString DefaultFolder() const { return Home(QStringLiteral("Documents/Rangiro/Standorte")); }

    TMainForm& Start()
    {
        FForm = std::make_unique<TMainForm>(Paths(), FPrompts);
        return *FForm;
    }
    TMainForm& Form() { return *FForm; }
    // Shows the started window and waits until it is on the (offscreen) screen.
    void ShowWindow()
    {
        FForm->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(FForm.get()));
    }

    static QByteArray ReadFile(const QString& path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    static void WriteFile(const QString& path, const QByteArray& data)
    {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(data);
    }
    void WriteSettings(const QByteArray& text) { WriteFile(SettingsFile(), text); }

    // S as a site file in Folder, named after it, as an earlier session would have saved it.
    static void SaveSite(const TSite& s, const QString& folder)
    {
        QDir().mkpath(folder);
        TWorkspace::WriteSiteFile(&s, QDir(folder).filePath(s.Name + QStringLiteral(".lvsite")));
    }
    // A site file in Folder with a building.
    static void PutSite(const QString& folder, const QString& name)
    {
        TSite s;
        s.Name = name;
        AddNode<TBuilding>(&s, QStringLiteral("Haus"));
        SaveSite(s, folder);
    }

    // Texts of the tree's items, depth first, indented by two spaces per level.
    QStringList TreeTexts() const
    {
        QStringList out;
        std::function<void(QTreeWidgetItem*, int)> walk = [&](QTreeWidgetItem* item, int depth) {
            out.append(QString(depth * 2, u' ') + item->text(0));
            for (int i = 0; i < item->childCount(); ++i)
                walk(item->child(i), depth + 1);
        };
        QTreeWidget* tree = FForm->Tree();
        for (int i = 0; i < tree->topLevelItemCount(); ++i)
            walk(tree->topLevelItem(i), 0);
        return out;
    }
    QString CurrentItemText() const
    {
        QTreeWidgetItem* item = FForm->Tree()->currentItem();
        return item ? item->text(0) : QString();
    }
    // Clicks a tool bar button by its caption.
    void Click(const QString& caption)
    {
        QAbstractButton* b = FForm->FindButton(caption);
        ASSERT_NE(b, nullptr) << caption.toStdString();
        b->click();
    }
    void Trigger(const QString& menuCaption)
    {
        QAction* a = FForm->FindMenuItem(menuCaption);
        ASSERT_NE(a, nullptr) << menuCaption.toStdString();
        a->trigger();
    }
    TSite* Site(int i) const { return static_cast<TSite*>(FForm->Workspace().Root()->Child(i)); }

    QTemporaryDir FHome;
    TScriptedPrompts FPrompts;
    std::unique_ptr<TMainForm> FForm;
};
