// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "model/fieldio.h"

#include <QString>

#include <cstdint>
#include <string>
#include <vector>

// The written form of a model object held in memory, read back by the same rules as a document:
// Clone copies through it, so a copy carries exactly what the stored form carries.
class TFieldTree final : public TJsonOut {
public:
    TFieldTree();
    ~TFieldTree() override;
    void String(TJsonKey key, QStringView value) override;
    void Int(TJsonKey key, std::int64_t value) override;
    void Float(TJsonKey key, double value) override;
    void Bool(TJsonKey key, bool value) override;
    void BeginObject(TJsonKey key) override;
    void EndObject() override;
    void BeginArray(TJsonKey key) override;
    void EndArray() override;

    // Calls F with the outermost object written (once it is closed); nothing when it is none.
    void Read(const TJsonInVisit& f) const;

    struct TValue {
        enum class TKind : std::uint8_t { Null, String, Int, Float, Bool, Object, Array };
        TKind Kind = TKind::Null;
        bool B = false;
        std::int64_t I = 0;
        double D = 0;
        QString S;
        std::string Key; // the member name inside an object
        std::vector<TValue> Items;
    };

private:
    TValue& Put(TJsonKey key, TValue::TKind kind);
    TValue FRoot;
    bool FWritten = false;
    std::vector<TValue*> FOpen;
};
