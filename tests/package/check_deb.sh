#!/usr/bin/env bash
# Builds the Debian package of a build folder and checks what a user gets: exactly the two
# programs, the .desktop file, the MIME type and the icon under /usr; a dependency on every
# package that holds a library the programs link or a Qt plugin they load; programs that run
# from the unpacked package.
# Arguments: build folder, cpack, version, Qt's plugin folder.
set -euo pipefail
build=$1 cpack=$2 version=$3 plugins=$4

out=$(mktemp -d "$build/package-check.XXXXXX")
trap 'rm -rf "$out"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

if ! "$cpack" --config "$build/CPackConfig.cmake" -G DEB -B "$out" >"$out/cpack.log" 2>&1; then
    cat "$out/cpack.log"
    fail "cpack"
fi
deb=$out/rangiro_${version}_$(dpkg --print-architecture).deb
[ -f "$deb" ] || fail "no $(basename "$deb") in: $(ls "$out")"

[ "$(dpkg-deb -f "$deb" Package)" = rangiro ] || fail "package name"
[ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "version"

# Files (not folders): exactly these, the programs executable.
listing=$(dpkg-deb -c "$deb")
files=$(awk '$1 !~ /^d/ { print $6 }' <<<"$listing" | sort)
expected=$(sort <<'LIST'
./usr/bin/Rangiro
./usr/bin/rangiro-cli
./usr/share/applications/rangiro.desktop
./usr/share/icons/hicolor/256x256/apps/rangiro.png
./usr/share/mime/packages/rangiro-site.xml
LIST
)
if [ "$files" != "$expected" ]; then
    diff <(echo "$expected") <(echo "$files") || true
    fail "file list (< expected, > in the package)"
fi
for program in Rangiro rangiro-cli; do
    grep -q "^-rwxr-xr-x .* \./usr/bin/$program\$" <<<"$listing" || fail "$program not executable"
done

# Dependencies: the names in Depends, without versions and alternatives' bars.
depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
names=" $(tr ',|' '\n\n' <<<"$depends" | sed 's/(.*)//; s/:.*//; s/ //g' | tr '\n' ' ') "
owner() { # the package holding a file, trying the path with and without /usr (merged /usr)
    local p=$1 alt=${1#/usr}
    [ "$alt" = "$p" ] && alt=/usr$p
    { dpkg -S "$p" 2>/dev/null || dpkg -S "$alt" 2>/dev/null; } | head -n1 | sed 's/[:,].*//'
}
needs() { # $1 package, $2 why
    [ -n "$1" ] || fail "no package holds $2"
    [[ "$names" == *" $1 "* ]] || fail "Depends lacks $1 ($2)"
}

dpkg-deb -x "$deb" "$out/root"
for program in Rangiro rangiro-cli; do
    bin=$out/root/usr/bin/$program
    if readelf -d "$bin" | grep -qE 'RPATH|RUNPATH'; then
        fail "$program keeps a library search path: $(readelf -d "$bin" | grep -E 'RPATH|RUNPATH')"
    fi
    resolved=$(ldd "$bin")
    for soname in $(readelf -d "$bin" | sed -n 's/.*Shared library: \[\(.*\)\]/\1/p'); do
        # "libx.so.1 => /path (address)", the dynamic loader as "/path/ld-linux….so.2 (address)"
        path=$(awk -v s="$soname" '$1 == s && $2 == "=>" { print $3 }
                                   { n = split($1, p, "/") } n > 1 && p[n] == s { print $1 }' \
               <<<"$resolved")
        [ -n "$path" ] || fail "$program: $soname not found"
        needs "$(owner "$(realpath "$path")")" "$soname of $program"
    done
done
for plugin in platforms/libqxcb.so imageformats/libqjpeg.so imageformats/libqgif.so \
              imageformats/libqtiff.so imageformats/libqwebp.so; do
    needs "$(owner "$plugins/$plugin")" "Qt plugin $plugin"
done

# The unpacked programs run from there.
help=$("$out/root/usr/bin/rangiro-cli" --help) || fail "rangiro-cli --help"
grep -q "^Rangiro-Kommandozeile $version\$" <<<"$help" && grep -q "rangiro-cli check" <<<"$help" \
     || fail "rangiro-cli --help says: $help"
echo "OK: $(basename "$deb")"
