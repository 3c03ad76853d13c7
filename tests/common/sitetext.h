// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Generated "site.json" and "types.json" texts for reader tests: written by hand, not by the
// program's writer, with every oddity the reading rules must tolerate (values of the wrong JSON
// type, missing, null and duplicate members, unknown members, foreign elements in arrays, more
// than 96 ports). Deterministic for a seed: only raw std::mt19937 output is used.

#include <QByteArray>
#include <QString>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

namespace sitetext {

// Builds JSON as plain text, drawing its choices from one seeded random sequence, so adding,
// dropping or reordering a draw changes everything generated after it. Node() writes the tree
// depth first and hands each object's members to Members(); the port budget in FPortsLeft decides
// how many panels and racks appear. Type ids are drawn before the tree, because panels refer to
// them and TypesArray() writes one type for each. Ids and the room count carry over between calls,
// so use a fresh generator for each document.
class TGen {
public:
    explicit TGen(std::uint32_t seed, bool quirks) : FRnd(seed), FQuirks(quirks) {}

    // A whole site document with about Ports ports (and a "types" array of TypeCount types).
    QByteArray SiteDocument(int ports, int typeCount = 8)
    {
        FPortsLeft = ports;
        // The regular tree has 2 buildings × 2 floors × 1 room × 2 racks = 8 racks. 5,000 ports
        // give 625 per rack and 400 give 50; the minimum of 48 is one full panel.
        FPortsPerRack = std::max(48, ports / 8);
        // Made before the tree, so that panels can name types whose array is written after it.
        for (int i = 0; i < typeCount; ++i)
            FTypeIds.push_back(Guid());
        std::string s = "{\n  \"format\": \"Lanivo-Site\",\n  \"version\": 2,\n"
                        "  \"saved\": \"2026-01-02T03:04:05\",\n";
        if (FQuirks)
            s += "  \"extra\": [[1, 2, [3]], {\"a\": null}],\n";
        s += "  \"site\": " + Node("site", 0);
        s += ",\n  \"types\": " + TypesArray() + "\n}\n";
        return QByteArray::fromStdString(s);
    }

    // A library document ("types.json") with Count types.
    QByteArray TypesDocument(int count)
    {
        for (int i = 0; i < count; ++i)
            FTypeIds.push_back(Guid());
        return QByteArray::fromStdString(
            "{\"format\": \"Lanivo-Types\", \"version\": 1, \"types\": " + TypesArray() + "}\n");
    }

    // A version-1 document: the site object under "project".
    QByteArray V1Document(int ports)
    {
        // No type ids are drawn here, so with a fresh generator the panels carry no "deviceType".
        FPortsLeft = ports;
        FPortsPerRack = std::max(48, ports / 8);
        return QByteArray::fromStdString("{\"project\": " + Node("site", 0) + ", \"x\": 1}\n");
    }

private:
    // A number from 0 to n - 1; n must not be 0. The standard fixes the engine's sequence but not
    // that of its distributions, hence the plain remainder.
    std::uint32_t R(std::uint32_t n) { return FRnd() % n; }
    // True about once in oneIn draws. Without quirks it is false and draws nothing.
    bool Odd(std::uint32_t oneIn) { return FQuirks && R(oneIn) == 0; }

    std::string Guid()
    {
        static const char* hex = "0123456789ABCDEF";
        std::string g = "{";
        for (int i = 0; i < 32; ++i) {
            // Hyphens before digits 8, 12, 16 and 20 give the groups 8-4-4-4-12.
            if (i == 8 || i == 12 || i == 16 || i == 20)
                g += '-';
            g += hex[R(16)];
        }
        return g + "}";
    }

    // Adds quotes but escapes nothing, so the text passed in must already be valid inside a JSON
    // string.
    static std::string Quote(const std::string& s) { return "\"" + s + "\""; }

    std::string Word()
    {
        static const char* words[] = {"Technik",    "Büro",    "Lager", "Flur",
                                      "Serverraum", "Empfang", "Küche", "Archiv"};
        return words[R(8)];
    }

    // A string member value with the oddities JsonString tolerates.
    std::string Text(const std::string& normal)
    {
        if (!FQuirks)
            return Quote(normal);
        // Eleven of 24 draws give an odd value, the other 13 the normal one.
        switch (R(24)) {
        case 0: return "null";
        case 1: return std::to_string(static_cast<int>(R(2000)) - 1000);
        case 2: return "12.5e3";
        case 3: return "true";
        case 4: return "{\"x\": [1, 2]}";
        case 5: return "[\"a\"]";
        case 6: return "\"esc \\\"\\\\\\/\\b\\f\\n\\r\\t \\u00e4\\u20ac\\ud83d\\ude00\"";
        case 7: return "\"\"";
        case 8: return "-0.0";
        case 9: return "0.1";
        default: return Quote(normal);
        }
    }

    // An integer member value: in range, out of range, as text, or of no usable type.
    std::string Int(int normal)
    {
        if (!FQuirks)
            return std::to_string(normal);
        switch (R(20)) {
        case 0: return "\"" + std::to_string(normal) + "\"";
        case 1: return "\" 7 \"";
        case 2: return "\"x\"";
        case 3: return "null";
        // Negative, then the two ends of the 32-bit range: valid integers, though senseless as a
        // height or position.
        case 4: return "-3";
        case 5: return "2147483647";
        case 6: return "-2147483648";
        case 7: return "false";
        case 8: return "[]";
        case 9: return "99";
        case 10: return "\"12.0\"";
        default: return std::to_string(normal);
        }
    }

    std::string Float(double normal)
    {
        char buf[32];
        // Five decimals hold the coordinates Port() passes exactly: 12345 / 100000.0 becomes
        // "0.12345".
        std::snprintf(buf, sizeof buf, "%.5f", normal);
        if (!FQuirks)
            return buf;
        switch (R(14)) {
        // This and the next value lie outside the 0 to 1 range that the normal coordinates keep
        // to.
        case 0: return "1.5";
        case 1: return "-0.2";
        case 2: return "5e-1";
        case 3: return "\"0.25\"";
        case 4: return "\"abc\"";
        case 5: return "null";
        case 6: return "1";
        case 7: return "\" 3E-1 \"";
        case 8: return "1.00000000000000000001";
        default: return buf;
        }
    }

    std::string Width()
    {
        static const char* w[] = {"\"19\\\"\"", "\"10\\\"\"", "\"10\"", "19", "null"};
        // Regular documents draw from the first two spellings only; odd ones also get the text
        // without the inch mark, a bare number and null.
        return FQuirks ? w[R(5)] : w[R(2)];
    }

    // The second of each pair is finished JSON text and is written unquoted. The list is taken by
    // value because the quirks change it.
    std::string Members(std::vector<std::pair<std::string, std::string>> m, int indent)
    {
        if (FQuirks) {
            if (R(6) == 0)
                m.emplace_back("unknown", "{\"deep\": [[[{}]]], \"n\": [1, 2.5, -3e2]}");
            if (R(10) == 0 && !m.empty()) { // a duplicate member: the later value counts
                const std::string& k = m[R(static_cast<std::uint32_t>(m.size()))].first;
                // These names are never repeated: a later "children" or "ports" would replace the
                // whole list, and the others hold the kind of node or integers.
                if (k != "type" && k != "children" && k != "ports" && k != "nr" && k != "he" &&
                    k != "pos" && k != "kind")
                    m.emplace_back(k, R(2) ? Quote("doppelt") : "null");
            }
            // In a node this can move "type" behind "children", so a reader meets the children
            // before it knows what their parent is.
            if (R(8) == 0 && m.size() > 2) // members in another order
                std::swap(m.front(), m.back());
        }
        // The opening brace gets no padding because the caller has already placed it; members
        // stand two columns further in, and the closing brace returns to indent.
        const std::string pad(static_cast<size_t>(indent) + 2, ' ');
        std::string s = "{\n";
        for (size_t i = 0; i < m.size(); ++i)
            s += pad + Quote(m[i].first) + ": " + m[i].second + (i + 1 < m.size() ? ",\n" : "\n");
        return s + std::string(static_cast<size_t>(indent), ' ') + "}";
    }

    std::string Id()
    {
        if (FQuirks) {
            switch (R(30)) {
            case 0: return "\"\"";
            case 1: return "42";
            default: break;
            }
        }
        return Quote(Guid());
    }

    std::string TypeWord(const char* kind)
    {
        std::string w = kind;
        // "rack" becomes "Rack". The arithmetic needs a kind that starts with a lower-case ASCII
        // letter.
        if (Odd(7))
            w[0] = static_cast<char>(w[0] - 'a' + 'A');
        return Quote(w);
    }

    std::string Port(int nr, int indent, const std::string& floorId)
    {
        // A braced list is evaluated from left to right, so moving a member also moves its random
        // draws.
        std::vector<std::pair<std::string, std::string>> m = {
            {"nr", Int(nr)},
            {"caption", Text("E." + std::to_string(nr))},
            {"target", Text(Word() + " Dose " + std::to_string(R(4) + 1))},
            {"remote", Text("SW-" + std::to_string(R(3)) + "/" + std::to_string(nr))},
            {"cable", Text("Cat6A")},
            {"color", Text("Blau")},
            {"vlan", Text(std::to_string(10 + R(5)))},
            {"notes", Text("")},
        };
        // About half the ports get a place on the plan of the floor they belong to; an empty
        // floorId gives none.
        if (!floorId.empty() && R(2) == 0) {
            std::string plan = "{\"floor\": " + Quote(floorId) +
                               ", \"x\": " + Float(R(100000) / 100000.0) +
                               ", \"y\": " + Float(R(100000) / 100000.0) + "}";
            if (Odd(15))
                plan = R(2) ? "\"plans/x.png\"" : "[0.5, 0.5]";
            m.emplace_back("plan", plan);
        }
        // Drops one member at random, which may be "nr" itself. The list has at least eight
        // entries, so the range is never empty.
        if (Odd(12))
            m.erase(m.begin() + static_cast<long>(R(static_cast<std::uint32_t>(m.size()))));
        return Members(m, indent);
    }

    std::string PortsArray(int count, int indent, const std::string& floorId)
    {
        const std::string pad(static_cast<size_t>(indent) + 2, ' ');
        std::string s = "[";
        for (int i = 0; i < count; ++i) {
            s += (i ? ",\n" : "\n") + pad;
            // The foreign element comes in addition, so the array still holds count real ports
            // numbered from 1.
            if (Odd(25)) {
                s += R(2) ? "17" : "[{\"nr\": 1}]"; // not a port object: skipped
                s += ",\n" + pad;
            }
            s += Port(i + 1, indent + 2, floorId);
        }
        return s + "\n" + std::string(static_cast<size_t>(indent), ' ') + "]";
    }

    std::string Node(const char* kind, int indent)
    {
        const std::string k = kind;
        std::vector<std::pair<std::string, std::string>> m = {
            {"type", TypeWord(kind)}, {"id", Id()}, {"name", Text(Word())}, {"notes", Text("")}};
        std::string childKind;
        int children = 0;
        if (k == "site") {
            m.emplace_back("short", Text("S1"));
            m.emplace_back("address", Text("Musterstraße 1"));
            m.emplace_back("contact", Text("IT"));
            childKind = "building";
            children = 2;
        } else if (k == "building") {
            m.emplace_back("address", Text("Hof"));
            childKind = "floor";
            children = 2;
        } else if (k == "floor") {
            FFloorId = Guid();
            // Replaces the id drawn above, so that the "floor" in the ports' plan entries names
            // this floor. Ports further down read FFloorId, which stays valid because the tree is
            // written depth first.
            m[1].second = Quote(FFloorId);
            m.emplace_back("level", Text(std::to_string(R(5))));
            m.emplace_back("plan", Text("plans/" + FFloorId + (R(2) ? ".PNG" : ".jpg")));
            childKind = "room";
            children = 1;
        } else if (k == "room") {
            m.emplace_back("roomno", Text("0.0" + std::to_string(R(9))));
            childKind = "rack";
            children = 2;
        } else if (k == "rack") {
            m.emplace_back("width", Width());
            m.emplace_back("he", Int(42));
            m.emplace_back("manufacturer", Text("Rittal"));
            m.emplace_back("location", Text(""));
            childKind = "panel";
            children = 0; // as many as the ports need
            // Must be set before the panels are written, since the child loop below stops on it.
            FRackLeft = FPortsPerRack;
        } else { // panel
            m.emplace_back("pos", Int(static_cast<int>(R(42)) + 1));
            m.emplace_back("he", Int(static_cast<int>(R(2)) + 1));
            m.emplace_back("width", Width());
            m.emplace_back("kind", Int(static_cast<int>(R(6))));
            // Two in three panels name a type; for one in ten of those, odd documents use an id
            // that no type has.
            if (!FTypeIds.empty() && R(3) != 0)
                m.emplace_back(
                    "deviceType",
                    Odd(10) ? Quote(Guid())
                            : Quote(FTypeIds[R(static_cast<std::uint32_t>(FTypeIds.size()))]));
            // Full panels until the budget runs low: 400 ports make eight of 48 and one of 16.
            int n = std::min(FPortsLeft, 48);
            if (Odd(40))
                n = 100; // more than a device keeps
            // Charges only the 96 ports a device keeps, even if 100 are written. With 16 left this
            // goes to -80, which is why the loops test for greater than 0.
            FPortsLeft -= std::min(n, 96);
            FRackLeft -= std::min(n, 96);
            m.emplace_back("ports", Odd(30) ? "{}" : PortsArray(n, indent + 2, FFloorId));
        }

        if (!childKind.empty()) {
            const std::string pad(static_cast<size_t>(indent) + 4, ' ');
            std::string arr = "[";
            bool first = true;
            auto add = [&](const std::string& element) {
                arr += (first ? "\n" : ",\n") + pad + element;
                first = false;
            };
            // A rack takes panels until its share is used up: 625 needs 14, since 13 × 48 = 624
            // leaves one. Every panel lowers FPortsLeft by at least 1, so the loops that wait for
            // it end.
            for (int i = 0; (childKind == "panel" ? (FPortsLeft > 0 && FRackLeft > 0 && i < 20)
                                                  : i < children);
                 ++i) {
                if (Odd(12))
                    add(R(2) ? "3" : "{\"type\": \"gizmo\", \"children\": []}");
                if (Odd(15))
                    add("{\"type\": \"room\", \"name\": \"am falschen Ort\"}");
                add(Node(childKind.c_str(), indent + 4));
            }
            // The last room takes the ports that are left in further racks.
            if (k == "room" && ++FRooms == 4)
                while (FPortsLeft > 0)
                    add(Node("rack", indent + 4));
            arr += "\n" + std::string(static_cast<size_t>(indent) + 2, ' ') + "]";
            // The children are generated even when "{}" takes their place, so their ports are
            // already spent.
            m.emplace_back("children", Odd(40) ? "{}" : arr);
        }
        return Members(m, indent);
    }

    std::string TypesArray()
    {
        std::string s = "[";
        for (size_t i = 0; i < FTypeIds.size(); ++i) {
            // Only the written id is odd; the image name and the repeat below still use the id in
            // FTypeIds.
            std::vector<std::pair<std::string, std::string>> m = {
                {"id", Odd(10) ? (R(2) ? "\"\"" : "null") : Quote(FTypeIds[i])},
                {"name", Text("Typ " + std::to_string(R(100)))},
                {"manufacturer", Text("Hersteller")},
                {"kind", Int(static_cast<int>(R(6)))},
                {"width", Width()},
                {"he", Int(static_cast<int>(R(3)) + 1)},
                {"ports", Int(static_cast<int>(R(49)))},
            };
            if (R(2))
                m.emplace_back("imageWithEars",
                               FQuirks && R(4) == 0 ? "\"true\"" : (R(2) ? "true" : "false"));
            if (R(2))
                m.emplace_back("image", Quote("types/" + FTypeIds[i] + ".png"));
            if (Odd(8))
                s += "1, ";
            s += Members(m, 4) + ", ";
            // Repeats the id of the type before under another name, so the first type has nothing
            // to repeat.
            if (Odd(8) && i > 0)
                s +=
                    Members({{"id", Quote(FTypeIds[i - 1])}, {"name", Quote("Doppelt")}}, 4) + ", ";
        }
        // Cuts the last ", "; with no types only "[" stands here and must stay.
        if (s.size() > 1)
            s.resize(s.size() - 2);
        return s + "]";
    }

    std::mt19937 FRnd;
    bool FQuirks;
    // Ports still to be written in the document; may fall below zero.
    int FPortsLeft = 0;
    int FPortsPerRack = 48;
    // What remains of the current rack's share.
    int FRackLeft = 0;
    // Rooms finished so far; the fourth is the last of the regular tree and takes the leftover
    // ports.
    int FRooms = 0;
    std::string FFloorId;
    std::vector<std::string> FTypeIds;
};

} // namespace sitetext
