#!/usr/bin/env python3
# Builds the hand-written site, library and version-1 fixtures with Python's own ZIP writer, so the
# readers are tested against files the program did not write. Run it after editing src/.
import pathlib, struct, zipfile, zlib

here = pathlib.Path(__file__).resolve().parent
src = here / "src"
def png(width, height, rgb):
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    rows = b"".join(b"\0" + bytes(rgb) * width for _ in range(height))
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b""))

PNG = png(40, 30, (200, 220, 240))  # a small light-blue plan
JPG_BYTES = b"\xff\xd8\xff\xe0fake jpeg bytes"

def zipped(name, entries):
    with zipfile.ZipFile(here / name, "w") as z:
        for entry, data, method in entries:
            z.writestr(zipfile.ZipInfo(entry, (2026, 1, 2, 3, 4, 6)), data, compress_type=method)

S, D = zipfile.ZIP_STORED, zipfile.ZIP_DEFLATED
site = (src / "basic.site.json").read_bytes()
zipped("basic.lvsite", [
    ("site.json", site, D),
    ("plans/{33333333-3333-3333-3333-333333333333}.PNG", PNG, S),
    ("types/{AAAAAAAA-0000-0000-0000-000000000001}.JPG", JPG_BYTES, S),
    ("../../etc/passwd", b"never used as a path", S),
])
zipped("no-site-json.lvsite", [("readme.txt", b"no site here", D)])
zipped("broken-json.lvsite", [("site.json", b'{"site": {"name": "x"', D)])
zipped("array-json.lvsite", [("site.json", b'[{"site": {}}]', D)])
zipped("no-site.lvsite", [("site.json", b'{"format": "Lanivo-Site", "site": []}', D)])
zipped("fraction.lvsite", [("site.json", b'{"site": {"children": [{"type": "building", '
       b'"children": [{"type": "floor", "children": [{"type": "room", "children": '
       b'[{"type": "rack", "he": 24.5}]}]}]}]}}', D)])
(here / "not-a-zip.lvsite").write_bytes(b"This is plain text, not a ZIP container.\n")
zipped("types.lvtypes", [
    ("types/{T-B}.png", PNG, S),
    ("types.json", (src / "types.json").read_bytes(), D),
])
zipped("types-broken-json.lvtypes", [("types.json", b"{\"types\": [", D)])
(here / "not-a-zip.lvtypes").write_bytes(b"PK but not really")
(here / "lanivo-v1.json").write_bytes(b"\xef\xbb\xbf" + (src / "lanivo-v1.json").read_bytes())
(here / "lanivo-array.json").write_bytes(b'[{"project": {}}]')
(here / "lanivo-no-project.json").write_bytes(b'{"projekt": {"name": "x"}}')
