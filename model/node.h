// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "model/fieldio.h"

#include <QString>
#include <QByteArray>

#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

enum class TNodeType { ntProject, ntSite, ntBuilding, ntFloor, ntRoom, ntRack, ntPanel };
using enum TNodeType;

// A decoded image held by a model object on behalf of the drawing code. The model only owns
// and frees it; what it holds is the drawing code's business (the model never links Qt Gui).
class TImageCacheBase {
public:
    virtual ~TImageCacheBase() = default;
};

class TDocNode;
// The kind of the children a node of kind T holds; none for devices.
std::optional<TNodeType> ChildClassOf(TNodeType t);
using TDocNodePtr = std::unique_ptr<TDocNode>;

// Base of every node of the document tree: identity, name, notes, the owned children and the
// JSON form (written and read through the seams of fieldio.h). Never instantiated itself.
class TDocNode {
public:
    TDocNode();
    virtual ~TDocNode();
    TDocNode(const TDocNode&) = delete;
    TDocNode& operator=(const TDocNode&) = delete;

    QString Id;
    QString Name;
    QString Notes;

    TDocNode* Parent() const { return FParent; } // not owned
    const std::vector<TDocNodePtr>& Children() const { return FChildren; }
    int ChildCount() const { return static_cast<int>(FChildren.size()); }
    TDocNode* Child(int i) const { return FChildren[static_cast<size_t>(i)].get(); }
    int IndexOf(const TDocNode* n) const;

    // Takes ownership of N, appends it and returns it.
    TDocNode* AddChild(TDocNodePtr n);
    template <class T> T* AddChild(std::unique_ptr<T> n)
    {
        return static_cast<T*>(AddChild(TDocNodePtr(std::move(n))));
    }
    // Takes ownership of N and inserts it at Index (clamped to the list).
    TDocNode* InsertChild(int index, TDocNodePtr n);
    // Destroys N with its subtree; does nothing when N is not a child.
    void DeleteChild(TDocNode* n);
    // Hands N back to the caller; nullptr when N is not a child.
    TDocNodePtr ExtractChild(TDocNode* n);
    void ExchangeChildren(int i, int j);
    void SortChildren(const std::function<bool(const TDocNode*, const TDocNode*)>& less);
    // Destroys all children.
    void ClearChildren();

    TDocNode* Ancestor(TNodeType t);
    const TDocNode* Ancestor(TNodeType t) const;

    // The node's JSON object with its subtree written to Out, as member Key of the open object
    // (empty: as an element or the outermost value).
    void WriteJson(TJsonOut& out, TJsonKey key = {}) const;
    void FromJSON(const TJsonIn& o);
    // Deep copy with new ids; see the .cpp for what it carries.
    TDocNodePtr Clone() const;

    virtual void WriteFields(TJsonOut& o) const;
    virtual void ReadFields(const TJsonIn& o);
    virtual TNodeType NodeType() const = 0;
    // The kind of the children this kind holds; none for devices.
    std::optional<TNodeType> ChildClass() const { return ChildClassOf(NodeType()); }
    virtual QString DisplayText() const;

private:
    TDocNode* FParent = nullptr;
    std::vector<TDocNodePtr> FChildren;
};

class TProject : public TDocNode {
public:
    TNodeType NodeType() const override { return ntProject; }
};

class TSite : public TDocNode {
public:
    QString ShortName;
    QString Address;
    QString Contact;
    QString FileName;   // full path of the file loaded from or last saved to
    QString LoadedName; // Name when last loaded or saved
    bool Modified = false;

    TNodeType NodeType() const override { return ntSite; }
    void WriteFields(TJsonOut& o) const override;
    void ReadFields(const TJsonIn& o) override;
    QString DisplayText() const override;
};

class TBuilding : public TDocNode {
public:
    QString Address;

    TNodeType NodeType() const override { return ntBuilding; }
    void WriteFields(TJsonOut& o) const override;
    void ReadFields(const TJsonIn& o) override;
};

class TFloor : public TDocNode {
public:
    ~TFloor() override;

    QString Level;
    QByteArray PlanData; // the complete encoded plan image; empty: no plan
    QString PlanExt;     // lower case, with the dot
    QString PlanFile;    // container entry name, meaningful only while loading

    TImageCacheBase* PlanCache() const { return FPlanCache.get(); }
    void SetPlanCache(std::unique_ptr<TImageCacheBase> c) { FPlanCache = std::move(c); }

    bool HasPlan() const { return !PlanData.isEmpty(); }
    // "plans/" + SafeFileName(Id) + PlanExt: the container entry the plan is written to.
    QString PlanEntryName() const;
    void SetPlan(const QByteArray& data, const QString& ext);
    void ClearPlan();

    TNodeType NodeType() const override { return ntFloor; }
    void WriteFields(TJsonOut& o) const override;
    void ReadFields(const TJsonIn& o) override;

private:
    std::unique_ptr<TImageCacheBase> FPlanCache;
};

class TRoom : public TDocNode {
public:
    QString RoomNo;

    TNodeType NodeType() const override { return ntRoom; }
    void WriteFields(TJsonOut& o) const override;
    void ReadFields(const TJsonIn& o) override;
    QString DisplayText() const override;
};

// Creates a node of kind T with its defaults; nullptr for a value outside the enumeration.
TDocNodePtr CreateNode(TNodeType t);
// The type word of a kind ("project", "site", …).
QString NodeTypeName(TNodeType t);
bool NodeTypeFromName(const QString& s, TNodeType& t);
QString NewId();
QString NodePath(const TDocNode* n, const QString& sep);
TDocNode* FindById(TDocNode* start, const QString& id);
void MarkModified(TDocNode* n);
QString SafeFileName(const QString& s);

// Lower-case extension with its dot taken from the last full stop after the last slash; "" if none.
QString EntryExtension(const QString& entryName);

// Comparison of names ignoring the case of A–Z only (other characters by their code).
int CompareTextAZ(const QString& a, const QString& b);
bool SameTextAZ(const QString& a, const QString& b);
QString LowerAZ(const QString& s);
QString UpperAZ(const QString& s);
// Removes characters with codes up to 32 at both ends.
QString TrimControl(const QString& s);

// Visits N and its subtree in pre-order.
void ForEachNode(TDocNode* n, const std::function<void(TDocNode*)>& f);
