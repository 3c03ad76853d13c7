#!/usr/bin/env bash
# Builds the fuzz targets (clang, libFuzzer, AddressSanitizer + UBSan) and runs each for SECONDS
# (default 60), then prints executions, speed, coverage and findings per target.
#   scripts/fuzz.sh [SECONDS] [TARGET…]     targets: site_file site_json types_file types_json
#                                                     v1_file image settings xlsx_parts
#                                                     portlist_csv png_rows
#   RANGIRO_FUZZ_JOBS=2 runs two targets at a time; the fuzzers run at the lowest priority.
#   RANGIRO_FUZZ_TIMEOUT=N counts an input as hung after N seconds (default 30; raise it on a
#   busy machine, where the lowest priority starves large pictures).
# Findings land in build/fuzz/findings/<target>/; copy each into tests/data/fuzz-regress/<target>/
# once it is fixed, so that the test suite replays it.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

seconds=${1:-60}
shift || true
all=(site_file site_json types_file types_json v1_file image settings xlsx_parts portlist_csv
    png_rows)
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=("${all[@]}")
jobs=${RANGIRO_FUZZ_JOBS:-1}
build=${RANGIRO_FUZZ_BUILD_DIR:-build/fuzz}
corpora=${RANGIRO_CORPORA:-$root/../shared/corpora}

./scripts/install-deps.sh
need=()
for p in clang libclang-rt-14-dev python3; do
    dpkg -s "$p" >/dev/null 2>&1 || need+=("$p")
done
if [ ${#need[@]} -gt 0 ]; then
    SUDO=""
    [ "$(id -u)" -eq 0 ] || SUDO="sudo"
    DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y --no-install-recommends "${need[@]}"
fi

launcher=()
if command -v ccache >/dev/null; then launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache); fi
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang \
    -DCMAKE_CXX_COMPILER=clang++ -DRANGIRO_FUZZ=ON -DRANGIRO_TESTS=OFF -DRANGIRO_BENCH=OFF \
    "${launcher[@]}" >/dev/null
cmake --build "$build" --target "${targets[@]/#/fuzz_}"

# Seeds: the project's own fixtures and regression inputs, and the shared corpora when present.
seeds="$build/seeds"
rm -rf "$seeds"
extract() { # zip entry folder: the entry of every container in the folder, one seed each
    python3 - "$@" <<'EOF'
import sys, zipfile, pathlib
entry, out = sys.argv[1], pathlib.Path(sys.argv[2])
for n, f in enumerate(sys.argv[3:]):
    try:
        with zipfile.ZipFile(f) as z:
            (out / f"{pathlib.Path(f).stem}-{n}.json").write_bytes(z.read(entry))
    except Exception:
        pass
EOF
}
small() { # copies the files below 1 MB
    local dest=$1
    shift
    for f in "$@"; do
        [ -f "$f" ] && [ "$(stat -c %s "$f")" -lt 1048576 ] && cp "$f" "$dest/" || true
    done
}
for t in "${targets[@]}"; do
    mkdir -p "$seeds/$t" "$build/corpus/$t" "$build/findings/$t"
    small "$seeds/$t" tests/data/fuzz-regress/"$t"/*
    case $t in
    site_file)
        small "$seeds/$t" tests/data/files/*.lvsite "$corpora"/libzip-regress/*.zip ;;
    types_file)
        small "$seeds/$t" tests/data/files/*.lvtypes "$corpora"/libzip-regress/*.zip ;;
    site_json)
        extract site.json "$seeds/$t" tests/data/files/*.lvsite
        small "$seeds/$t" "$corpora"/JSONTestSuite/test_parsing/y_*.json ;;
    types_json)
        extract types.json "$seeds/$t" tests/data/files/*.lvtypes
        small "$seeds/$t" "$corpora"/JSONTestSuite/test_parsing/y_*.json ;;
    v1_file)
        small "$seeds/$t" tests/data/files/lanivo*.json \
            "$corpora"/JSONTestSuite/test_parsing/[yi]_*.json ;;
    image)
        small "$seeds/$t" tests/data/images/*.png tests/data/images/*.jpg \
            "$corpora"/PngSuite/png/*.png "$corpora"/PngSuite/bmp/*.bmp \
            "$corpora"/netbox-elevation-images/elevation-images/*/* ;;
    xlsx_parts) # shared strings, NUL, sheet: from the test workbooks and the corpus
        python3 - "$seeds/$t" tests/data/portlists/*.xlsx "$corpora"/xlsx-calamine/*.xlsx <<'EOF'
import sys, zipfile, pathlib
out = pathlib.Path(sys.argv[1])
for n, f in enumerate(sys.argv[2:]):
    try:
        with zipfile.ZipFile(f) as z:
            names = z.namelist()
            shared = z.read("xl/sharedStrings.xml") if "xl/sharedStrings.xml" in names else b""
            sheet = z.read("xl/worksheets/sheet1.xml")
            if len(shared) + len(sheet) < 1 << 20:
                (out / f"{pathlib.Path(f).stem}-{n}.xml").write_bytes(shared + b"\0" + sheet)
    except Exception:
        pass
EOF
        ;;
    portlist_csv)
        small "$seeds/$t" tests/data/portlists/*.csv ;;
    png_rows)
        small "$seeds/$t" tests/data/images/*.png "$corpora"/PngSuite/png/*.png ;;
    settings)
        printf '[Allgemein]\nDatenordner=/home/anna/Standorte\n\n[Darstellung]\nSkin=Dunkel\n' \
            >"$seeds/$t/settings.ini"
        printf '\xef\xbb\xbf; Kommentar\r\n[Hersteller]\r\nName=Orbelon, Inh. A. Muster\r\nTelefon=+49 1\r\n' \
            >"$seeds/$t/maker.ini" ;;
    esac
done

run() {
    local t=$1 dict=()
    case $t in
    site_file | site_json | types_file | types_json | v1_file) dict=(-dict=fuzz/json.dict) ;;
    esac
    nice -n 19 "$build/fuzz/fuzz_$t" -max_total_time="$seconds" -timeout="${RANGIRO_FUZZ_TIMEOUT:-30}" -rss_limit_mb=2048 \
        -print_final_stats=1 "${dict[@]}" -artifact_prefix="$build/findings/$t/" \
        "$build/corpus/$t" "$seeds/$t" >"$build/fuzz_$t.log" 2>&1 || true
}
running=0
for t in "${targets[@]}"; do
    echo "fuzz_$t: ${seconds}s …"
    run "$t" &
    running=$((running + 1))
    if [ "$running" -ge "$jobs" ]; then
        wait -n || true
        running=$((running - 1))
    fi
done
wait || true

printf '\n%-11s %12s %9s %8s %8s %7s %9s\n' target executions exec/s cov ft corpus findings
for t in "${targets[@]}"; do
    log="$build/fuzz_$t.log"
    execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
    speed=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -1)
    last=$(grep -E '^#[0-9]+' "$log" | grep -o 'cov: [0-9]* ft: [0-9]* corp: [0-9]*' | tail -1)
    cov=$(echo "$last" | awk '{print $2}')
    ft=$(echo "$last" | awk '{print $4}')
    corp=$(echo "$last" | awk '{print $6}')
    found=$(find "$build/findings/$t" -type f | wc -l)
    printf '%-11s %12s %9s %8s %8s %7s %9s\n' "$t" "${execs:-?}" "${speed:-?}" "${cov:-?}" \
        "${ft:-?}" "${corp:-?}" "$found"
done
echo
echo "Logs: $build/fuzz_<target>.log; findings: $build/findings/<target>/"
