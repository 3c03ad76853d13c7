// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "model/fieldio.h"
#include "storage/json.h"

#include <QByteArray>
#include <QStringView>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// A TJsonOut that also takes whole values that exist as a tree already.
class TJsonSink : public TJsonOut {
public:
    virtual void Value(TJsonKey key, const TJson& value) = 0;
};

// Builds a TJson value; later writes of a member already present replace it, as TJson does.
class TJsonTree final : public TJsonSink {
public:
    TJsonTree();
    ~TJsonTree() override;
    void String(TJsonKey key, QStringView value) override;
    void Int(TJsonKey key, std::int64_t value) override;
    void Float(TJsonKey key, double value) override;
    void Bool(TJsonKey key, bool value) override;
    void BeginObject(TJsonKey key) override;
    void EndObject() override;
    void BeginArray(TJsonKey key) override;
    void EndArray() override;
    void Value(TJsonKey key, const TJson& value) override;
    // The outermost value written; call once, after it has been closed.
    TJson Take();

private:
    struct TOpen;
    void Put(TJsonKey key, TJson&& v);
    std::vector<TOpen> FOpen;
    std::vector<TJson> FDone;
};

// Writes UTF-8 JSON text exactly as TJson's dump(Indent, ' ', false, replace) writes the same
// value: compact for Indent < 0, otherwise one member or element a line. Text from QString is
// converted as QString::toUtf8 does, a lone surrogate becoming '?'.
class TJsonText final : public TJsonSink {
public:
    explicit TJsonText(int indent = -1);
    void String(TJsonKey key, QStringView value) override;
    void Int(TJsonKey key, std::int64_t value) override;
    void Float(TJsonKey key, double value) override;
    void Bool(TJsonKey key, bool value) override;
    void BeginObject(TJsonKey key) override;
    void EndObject() override;
    void BeginArray(TJsonKey key) override;
    void EndArray() override;
    void Value(TJsonKey key, const TJson& value) override;
    // The text written so far; the writer is empty afterwards.
    QByteArray Take();

private:
    // Space for N more bytes at the end of the text.
    char* Room(qsizetype n) { return FLen + n <= FCap ? FData + FLen : Grow(n); }
    char* Grow(qsizetype n);
    void Raw(const char* s, qsizetype n);
    void Next(TJsonKey key);
    void Close(char c);
    void Newline(size_t depth);
    QByteArray FBuf;
    char* FData = nullptr; // FBuf's bytes, FCap of them
    qsizetype FCap = 0;
    qsizetype FLen = 0;
    int FIndent;
    struct TOpen {
        bool Object;
        bool Empty; // nothing written into it yet
    };
    void Open(bool object, char c);
    std::vector<TOpen> FOpen;
};
