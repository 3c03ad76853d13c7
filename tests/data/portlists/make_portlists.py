#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
# Writes the workbooks and CSV files the port list tests read: lists as other programs write them
# (openpyxl, XlsxWriter, a hand-made package with inline strings) and hostile files. Run it in
# this folder; the outputs are committed, so the tests need no Python.
import datetime
import zipfile

import openpyxl
import xlsxwriter

HEADER = ["Standort", "Gebäude", "Etage", "Raum", "Schrank", "HE", "Gerät", "Geräteart", "Nr.",
          "Bezeichnung", "Ziel / Dose", "Gegenstelle (Switch/Port)", "Kabel", "Farbe", "VLAN",
          "Bemerkung"]

# openpyxl: shared strings, numbers where text is expected, a date, gaps, a sheet before "Ports".
wb = openpyxl.Workbook()
notes = wb.active
notes.title = "Notizen"
notes["A1"] = "nicht diese"
ws = wb.create_sheet("Ports")
ws.append(["Schrank", None, "Gerät", "Nr.", "Bezeichnung", "VLAN", "Bemerkung", "Farbe"])
ws.append(["R1", None, "PP-01", 1, "Büro 1.01", 10, "ok", "Grün"])
ws.append(["R1", None, "PP-01", 2.0, "Büro 1.02", 20, datetime.date(2024, 3, 1), "Blau"])
ws.append([])  # a gap row
ws["C5"] = "PP-01"
ws["D5"] = 48
ws["E5"] = "Letzter"
ws["I5"] = "hinter der letzten Spalte"
wb.save("openpyxl-shared.xlsx")

# XlsxWriter: rich text, booleans, a formula with its cached value, first sheet is the list.
wb = xlsxwriter.Workbook("xlsxwriter-rich.xlsx")
ws = wb.add_worksheet("Liste")
other = wb.add_worksheet("Andere")
bold = wb.add_format({"bold": True})
red = wb.add_format({"color": "red"})
for c, h in enumerate(["Gerät", "Nr.", "Bezeichnung", "Bemerkung", "VLAN"]):
    ws.write_string(0, c, h)
ws.write_string(1, 0, "PP-01")
ws.write_number(1, 1, 3)
ws.write_rich_string(1, 2, bold, "Fett", " und ", red, "rot")
ws.write_boolean(1, 3, True)
ws.write_formula(1, 4, "=5*2", None, 10)
ws.write_string(2, 0, "PP-01")
ws.write_string(2, 1, "4")
ws.write_string(2, 2, "=SUMME(A1)")
ws.write_number(2, 4, 1.5)
other.write_string(0, 0, "Gerät")
wb.close()


def package(name, sheet_xml, shared=None, styles=None, workbook_sheets=None, extra=None):
    """A minimal workbook written by hand, as a small program might."""
    sheets = workbook_sheets or '<sheet name="Ports" sheetId="1" r:id="rId1"/>'
    rels = ('<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/'
            '2006/relationships/worksheet" Target="worksheets/sheet1.xml"/>')
    if shared is not None:
        rels += ('<Relationship Id="rId2" Type="http://schemas.openxmlformats.org/officeDocument/'
                 '2006/relationships/sharedStrings" Target="/xl/sharedStrings.xml"/>')
    if styles is not None:
        rels += ('<Relationship Id="rId3" Type="http://schemas.openxmlformats.org/officeDocument/'
                 '2006/relationships/styles" Target="styles.xml"/>')
    with zipfile.ZipFile(name, "w", zipfile.ZIP_DEFLATED) as z:
        z.writestr("[Content_Types].xml",
                   '<?xml version="1.0"?><Types xmlns="http://schemas.openxmlformats.org/'
                   'package/2006/content-types"/>')
        z.writestr("_rels/.rels",
                   '<?xml version="1.0"?><Relationships xmlns="http://schemas.openxmlformats.org/'
                   'package/2006/relationships"><Relationship Id="rId1" Type="http://'
                   'schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" '
                   'Target="xl/workbook.xml"/></Relationships>')
        z.writestr("xl/workbook.xml",
                   '<?xml version="1.0"?><workbook xmlns="http://schemas.openxmlformats.org/'
                   'spreadsheetml/2006/main" xmlns:r="http://schemas.openxmlformats.org/'
                   'officeDocument/2006/relationships"><sheets>' + sheets +
                   '</sheets></workbook>')
        z.writestr("xl/_rels/workbook.xml.rels",
                   '<?xml version="1.0"?><Relationships xmlns="http://schemas.openxmlformats.org/'
                   'package/2006/relationships">' + rels + '</Relationships>')
        z.writestr("xl/worksheets/sheet1.xml",
                   '<?xml version="1.0"?><x:worksheet xmlns:x="http://schemas.openxmlformats.org/'
                   'spreadsheetml/2006/main"><x:sheetData>' + sheet_xml +
                   '</x:sheetData></x:worksheet>')
        if shared is not None:
            z.writestr("xl/sharedStrings.xml",
                       '<?xml version="1.0"?><sst xmlns="http://schemas.openxmlformats.org/'
                       'spreadsheetml/2006/main">' + shared + '</sst>')
        if styles is not None:
            z.writestr("xl/styles.xml",
                       '<?xml version="1.0"?><styleSheet xmlns="http://schemas.openxmlformats.org/'
                       'spreadsheetml/2006/main">' + styles + '</styleSheet>')
        for entry, data in (extra or {}).items():
            z.writestr(entry, data)


def c(ref, inline):
    return f'<x:c r="{ref}" t="inlineStr"><x:is><x:t>{inline}</x:t></x:is></x:c>'


# Inline strings, cells and rows without references, escapes, phonetic runs, a custom date format.
package("inline-gaps.xlsx",
        '<x:row r="2">' + c("B2", "Gerät") + c("C2", "Nr.") + c("D2", "Bemerkung") +
        c("E2", "Ziel / Dose") + '</x:row>'
        '<x:row r="4"><x:c r="B4" t="s"><x:v>0</x:v></x:c><x:c t="n"><x:v>7</x:v></x:c>'
        '<x:c t="inlineStr"><x:is><x:r><x:t>Zeile_x000D_</x:t></x:r><x:r><x:t xml:space="preserve">'
        ' zwei </x:t></x:r><x:rPh><x:t>ふりがな</x:t></x:rPh></x:is></x:c>'
        '<x:c t="str"><x:f>A1</x:f><x:v>=formelwert</x:v></x:c></x:row>'
        '<x:row><x:c r="B5" t="s"><x:v>1</x:v></x:c><x:c r="C5"><x:v>8</x:v></x:c>'
        '<x:c r="D5" s="1"><x:v>45352</x:v></x:c><x:c r="E5" t="b"><x:v>0</x:v></x:c></x:row>',
        shared='<si><t>PP-01</t></si><si><r><t>PP</t></r><r><rPr><b/></rPr><t>-01</t></r></si>',
        styles='<numFmts count="1"><numFmt numFmtId="164" formatCode="dd/mm/yyyy;@"/></numFmts>'
               '<cellStyleXfs count="1"><xf numFmtId="14"/></cellStyleXfs>'
               '<cellXfs count="2"><xf numFmtId="0"/><xf numFmtId="164"/></cellXfs>')

# Hostile and foreign files.
with open("not-a-zip.xlsx", "wb") as f:
    f.write(b"Standort;Ger\xe4t\r\n")
with open("compound.xlsx", "wb") as f:
    f.write(b"\xd0\xcf\x11\xe0\xa1\xb1\x1a\xe1" + bytes(504))
with zipfile.ZipFile("opendocument.ods", "w") as z:
    z.writestr("mimetype", "application/vnd.oasis.opendocument.spreadsheet")
    z.writestr("content.xml", "<office:document-content/>")
with zipfile.ZipFile("binary.xlsb", "w") as z:
    z.writestr("_rels/.rels",
               '<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
               '<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/'
               '2006/relationships/officeDocument" Target="xl/workbook.bin"/></Relationships>')
    z.writestr("xl/workbook.bin", b"\x83\x01\x00")
package("no-sheet.xlsx", "", workbook_sheets=" ")
package("wide.xlsx", '<x:row r="1">' + c("A1", "Gerät") + c("GS1", "zu weit") + '</x:row>')
package("long.xlsx", '<x:row r="1">' + c("A1", "Gerät") + '</x:row><x:row r="1000001">' +
        c("A1000001", "zu tief") + '</x:row>')
package("empty-far.xlsx", '<x:row r="1">' + c("A1", "Gerät") + c("B1", "Nr.") +
        '<x:c r="XFD1" s="0"/></x:row><x:row r="1048576"><x:c r="A1048576" s="0"/></x:row>')
# A DTD with nested entities in the shared strings.
laughs = ('<?xml version="1.0"?><!DOCTYPE sst [<!ENTITY a "aaaaaaaaaa">'
          '<!ENTITY b "&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;"><!ENTITY c "&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;">]>'
          '<sst xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">'
          '<si><t>&c;</t></si></sst>')
package("dtd.xlsx", '<x:row r="1"><x:c r="A1" t="s"><x:v>0</x:v></x:c></x:row>', shared="")
with zipfile.ZipFile("dtd.xlsx", "r") as src:
    items = {i.filename: src.read(i.filename) for i in src.infolist()}
items["xl/sharedStrings.xml"] = laughs.encode()
with zipfile.ZipFile("dtd.xlsx", "w", zipfile.ZIP_DEFLATED) as z:
    for k, v in items.items():
        z.writestr(k, v)
package("broken-xml.xlsx", '<x:row r="1"><x:c r="A1" t="inlineStr"><x:is><x:t>offen</x:is>')
package("bad-shared-index.xlsx", '<x:row r="1"><x:c r="A1" t="s"><x:v>5</x:v></x:c></x:row>',
        shared="<si><t>einer</t></si>")
# A sheet that inflates far beyond its size (the tests read it with a small part limit).
package("big-part.xlsx", '<x:row r="1">' + c("A1", "Gerät") + '</x:row>' + " " * 2_000_000)

# CSV in the three separators and both encodings.
rows = [["Gerät", "Nr.", "Bezeichnung", "Bemerkung"],
        ["PP-01", "1", "Büro; Süd", "Zeile 1\r\nZeile 2"],
        ["PP-01", "2", "'=1+1", "Preis 5 €"]]


def csv_text(sep):
    def field(f):
        if sep in f or '"' in f or "\n" in f or "\r" in f:
            return '"' + f.replace('"', '""') + '"'
        return f
    return "".join(sep.join(field(f) for f in r) + "\r\n" for r in rows)


with open("semicolon-bom.csv", "wb") as f:
    f.write(b"\xef\xbb\xbf" + csv_text(";").encode("utf-8"))
with open("comma.csv", "wb") as f:
    f.write(csv_text(",").encode("utf-8"))
with open("tab-cp1252.csv", "wb") as f:
    f.write(csv_text("\t").encode("cp1252"))

# A list Rangiro exported (rangiro-export.xlsx: the port list of "Patchfeld A" of the main window
# tests' site, exported with fixed ids) edited as a spreadsheet program does it: opened, three
# cells changed and a VLAN added (typed, so stored as a number), saved.
wb = openpyxl.load_workbook("rangiro-export.xlsx")
ws = wb["Ports"]
ws["J2"] = "Büro 1.01"    # port 1, Bezeichnung
ws["J4"] = "Uplink Core"  # port 3, Bezeichnung "Uplink"
ws["M5"] = "Cat6A"        # port 4, Kabel
ws["O9"] = 20             # port 8, VLAN
wb.save("openpyxl-edited.xlsx")
