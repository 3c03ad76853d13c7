// SPDX-License-Identifier: GPL-3.0-or-later
#include "model/devicetype.h"

#include <algorithm>

using namespace Qt::StringLiterals;

// Keeps a device type's data and picture in step, stores its fields as JSON and holds the types in
// an owning list. WriteJson and FromJSON leave the picture bytes out, so a loaded type gets its
// picture through a separate SetImage call, while Assign copies fields and picture together.
// SetImage and ClearImage also drop the decoded picture. The library's Modified flag is set by Add
// and Remove and reset by Clear; Sort does not touch it.
TDeviceType::TDeviceType() : Id(NewId()) {}

TDeviceType::~TDeviceType() = default;

void TDeviceType::SetImage(const QByteArray& data, const QString& ext)
{
    ImageData = data;
    ImageExt = LowerAZ(ext);
    // Without an extension the picture counts as PNG, so ImageFileName still yields a name with an
    // ending.
    if (ImageExt.isEmpty())
        ImageExt = u".png"_s;
    // The cached picture was decoded from the previous bytes; kept, it would go on being drawn.
    FImageCache.reset();
}

void TDeviceType::ClearImage()
{
    ImageData.clear();
    ImageExt.clear();
    FImageCache.reset();
}

QString TDeviceType::ImageFileName() const
{
    return u"types/"_s + SafeFileName(Id) + ImageExt;
}

QString TDeviceType::DisplayText() const
{
    // All three texts go into one arg call, so a "%2" inside Name is not taken for a placeholder.
    QString s = u"%1  (%2, %3 HE"_s.arg(Name, WidthText(Width), QString::number(HeightHE));
    if (KindHasPorts(Kind))
        s += u", %1 Ports"_s.arg(PortCount);
    return s + u')';
}

void TDeviceType::WriteJson(TJsonOut& out, TJsonKey key) const
{
    out.BeginObject(key);
    out.String("id", Id);
    out.String("name", Name);
    if (!Manufacturer.isEmpty())
        out.String("manufacturer", Manufacturer);
    if (!Notes.isEmpty())
        out.String("notes", Notes);
    out.Int("kind", static_cast<int>(Kind));
    out.String("width", WidthText(Width));
    out.Int("he", HeightHE);
    out.Int("ports", PortCount);
    out.Bool("imageWithEars", ImageWithEars);
    out.EndObject();
}

void TDeviceType::FromJSON(const TJsonIn& o)
{
    // The present Id is the default: an object without an id keeps it, while a stored empty id
    // leads to a new one below.
    Id = o.String("id", Id);
    if (Id.isEmpty())
        Id = NewId();
    Name = o.String("name");
    Manufacturer = o.String("manufacturer");
    Notes = o.String("notes");
    Kind = KindFromOrdinal(o.Int("kind", 0));
    Width = WidthFromText(o.String("width"));
    // Out-of-range heights are pulled in rather than refused: 0 becomes 1, 40 becomes 10.
    HeightHE = std::clamp(o.Int("he", 1), 1, 10);
    PortCount = std::clamp(o.Int("ports", 0), 0, kMaxPorts);
    // An absent member leaves the present value, which is true in a new object.
    o.Bool("imageWithEars", ImageWithEars);
}

void TDeviceType::Assign(const TDeviceType& src)
{
    // The copy has the same Id as its source, so Find cannot tell the two apart if both are in the
    // library.
    Id = src.Id;
    Name = src.Name;
    Manufacturer = src.Manufacturer;
    Notes = src.Notes;
    Kind = src.Kind;
    Width = src.Width;
    HeightHE = src.HeightHE;
    PortCount = src.PortCount;
    ImageWithEars = src.ImageWithEars;
    if (src.HasImage())
        SetImage(src.ImageData, src.ImageExt);
    else
        ClearImage();
}

// ---------------------------------------------------------------------------------------------

void TTypeLibrary::Clear()
{
    FItems.clear();
    Modified = false;
}

TDeviceType* TTypeLibrary::Find(const QString& id) const
{
    if (id.isEmpty())
        return nullptr;
    for (const auto& t : FItems)
        if (t->Id == id)
            return t.get();
    return nullptr;
}

TDeviceType* TTypeLibrary::Add(TDeviceTypePtr t)
{
    // Taken before the move empties t. It stays valid when the vector grows, since only the owning
    // pointers are moved.
    TDeviceType* raw = t.get();
    FItems.push_back(std::move(t));
    Modified = true;
    return raw;
}

void TTypeLibrary::Remove(TDeviceType* t)
{
    auto it =
        std::find_if(FItems.begin(), FItems.end(), [t](const auto& p) { return p.get() == t; });
    if (it == FItems.end())
        return;
    // Erasing destroys the type, so t and other pointers to it dangle afterwards.
    FItems.erase(it);
    Modified = true;
}

void TTypeLibrary::Sort()
{
    // Types whose names compare equal keep their present order.
    std::stable_sort(FItems.begin(), FItems.end(), [](const auto& a, const auto& b) {
        return CompareTextAZ(a->Name, b->Name) < 0;
    });
}

TTypeLibrary& TypeLibrary()
{
    static TTypeLibrary library;
    return library;
}
