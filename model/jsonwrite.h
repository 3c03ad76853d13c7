// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "model/node.h"

#include <QByteArray>
#include <QStringView>

#include <cstdint>
#include <string>
#include <vector>

// Where the model objects write their JSON form to: a stream of members and elements in the
// order they are written. Key is the member name inside an object and nullptr inside an array.
// One writing function per object serves both the value tree (TJsonTree) and the text
// (TJsonText), so the two cannot differ in their members.
class TJsonOut {
public:
    virtual ~TJsonOut() = default;
    virtual void String(const char* key, QStringView value) = 0;
    virtual void Int(const char* key, std::int64_t value) = 0;
    virtual void Float(const char* key, double value) = 0;
    virtual void Bool(const char* key, bool value) = 0;
    virtual void BeginObject(const char* key) = 0;
    virtual void EndObject() = 0;
    virtual void BeginArray(const char* key) = 0;
    virtual void EndArray() = 0;
    // A whole value that exists as a tree already.
    virtual void Value(const char* key, const TJson& value) = 0;
};

// Builds a TJson value; later writes of a member already present replace it, as TJson does.
class TJsonTree final : public TJsonOut {
public:
    TJsonTree();
    ~TJsonTree() override;
    void String(const char* key, QStringView value) override;
    void Int(const char* key, std::int64_t value) override;
    void Float(const char* key, double value) override;
    void Bool(const char* key, bool value) override;
    void BeginObject(const char* key) override;
    void EndObject() override;
    void BeginArray(const char* key) override;
    void EndArray() override;
    void Value(const char* key, const TJson& value) override;
    // The outermost value written; call once, after it has been closed.
    TJson Take();

private:
    struct TOpen;
    void Put(const char* key, TJson&& v);
    std::vector<TOpen> FOpen;
    std::vector<TJson> FDone;
};

// Writes UTF-8 JSON text exactly as TJson's dump(Indent, ' ', false, replace) writes the same
// value: compact for Indent < 0, otherwise one member or element a line. Text from QString is
// converted as QString::toUtf8 does, a lone surrogate becoming '?'.
class TJsonText final : public TJsonOut {
public:
    explicit TJsonText(int indent = -1, qsizetype reserve = 0);
    void String(const char* key, QStringView value) override;
    void Int(const char* key, std::int64_t value) override;
    void Float(const char* key, double value) override;
    void Bool(const char* key, bool value) override;
    void BeginObject(const char* key) override;
    void EndObject() override;
    void BeginArray(const char* key) override;
    void EndArray() override;
    void Value(const char* key, const TJson& value) override;
    // The text written so far; the writer is empty afterwards.
    QByteArray Take();

private:
    char* Room(qsizetype n);
    void Raw(const char* s, qsizetype n);
    void Next(const char* key);
    void Close(char c);
    void Newline(size_t depth);
    QByteArray FBuf;
    qsizetype FLen = 0;
    int FIndent;
    std::vector<bool> FEmpty; // per open container: nothing written into it yet
};
