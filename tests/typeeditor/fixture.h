// SPDX-License-Identifier: GPL-3.0-or-later
// The type editor test fixture: a workspace on a temporary data folder, the shared library with
// a few types, scripted prompts and the editor window shown offscreen.
#pragma once

#include "model/devicetype.h"
#include "model/node.h"
#include "model/rack.h"
#include "storage/workspace.h"
#include "tests/support/scriptedprompts.h"
#include "typeeditor/typepreview.h"
#include "typeeditor/typesform.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <memory>

class TypeEditorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(FDir.isValid());
        TypeLibrary().Clear();
        FWs.SetFolder(FDir.path());
    }
    void TearDown() override
    {
        FForm.reset();
        TypeLibrary().Clear();
    }

    // A type in the shared library, as a loaded library file would have it (not modified).
    static TDeviceType* AddType(const QString& name, TPanelKind kind = pkCopper, int ports = 24,
                                TRackWidth width = rw19, int heightHE = 1)
    {
        auto t = std::make_unique<TDeviceType>();
        t->Name = name;
        t->Kind = kind;
        t->PortCount = ports;
        t->Width = width;
        t->HeightHE = heightHE;
        TDeviceType* added = TypeLibrary().Add(std::move(t));
        TypeLibrary().Modified = false;
        return added;
    }

    // A loaded, unmodified site with one rack.
    TRack* AddRack(const QString& siteName)
    {
        auto s = std::make_unique<TSite>();
        s->Name = siteName;
        TSite* site = FWs.AddSite(std::move(s));
        auto r = std::make_unique<TRack>();
        r->Name = QStringLiteral("R1");
        return site->AddChild(std::move(r));
    }

    // A device made from T at the next free unit of Rack.
    static TPatchPanel* AddDevice(TRack* rack, const TDeviceType* t, const QString& name)
    {
        auto p = std::make_unique<TPatchPanel>();
        p->Name = name;
        p->ApplyType(t);
        p->PosHE = rack->NextFreeHE(p->HeightHE);
        return rack->AddChild(std::move(p));
    }

    static TSite* SiteOf(TDocNode* n) { return static_cast<TSite*>(n->Ancestor(ntSite)); }

    TTypesForm& Open()
    {
        FForm = std::make_unique<TTypesForm>(FWs, FPrompts);
        FForm->show();
        return *FForm;
    }
    TTypesForm& Form() { return *FForm; }

    void Click(const QString& caption)
    {
        QPushButton* b = FForm->FindButton(caption);
        ASSERT_NE(b, nullptr) << caption.toStdString();
        ASSERT_TRUE(b->isEnabled()) << caption.toStdString();
        b->click();
    }
    // "Schließen"; true when the window closed.
    bool CloseWindow()
    {
        Click(QStringLiteral("Schließen"));
        return !FForm->isVisible();
    }
    // Selects the list row of T as a user would.
    void Select(const TDeviceType* t)
    {
        QListWidget* list = FForm->List();
        for (int i = 0; i < list->count(); ++i)
            if (list->item(i)->text() == t->DisplayText())
                list->setCurrentRow(i);
    }
    QStringList ListTexts() const
    {
        QStringList out;
        for (int i = 0; i < FForm->List()->count(); ++i)
            out.append(FForm->List()->item(i)->text());
        return out;
    }
    QString TypesFile() const { return FWs.TypesFile(); }

    QTemporaryDir FDir;
    TWorkspace FWs;
    TScriptedPrompts FPrompts;
    std::unique_ptr<TTypesForm> FForm;
};
