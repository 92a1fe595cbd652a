#!/usr/bin/env bash
# Measures randveeg against its floor and its peers, checks that they give the
# same answers where they answer the same question, and prints one table and a
# PASS/FAIL line per target.
#
#   bench/run.sh [--quick] [--runs N] [--size MIB] [--seed N] [--bin FILE]
#                [--out FILE] [--json DIR]
#
#   --quick      smoke run: corpora of 64 MiB instead of 1024 MiB, 3 runs
#   --runs N     timed runs per command on the large corpora (default 5, quick 3)
#   --size MIB   size of the large corpora in MiB (default 1024, quick 64)
#   --seed N     seed of the corpus generator (default 1)
#   --bin FILE   measure this binary instead of building build/release/randveeg
#   --out FILE   also write the report (Markdown) to FILE
#   --json DIR   keep hyperfine's JSON export of every corpus in DIR
#
# Environment:
#   BENCH_DIR    where the corpora are kept between runs (default
#                /tmp/randveeg-bench; about 4.2 times the large size is needed)
#
# The release binary is built in build/release, the corpus generator and the
# peak-memory wrapper in build-bench. hyperfine, ripgrep and dos2unix are
# installed with apt-get when missing and root or sudo is available; a missing
# peer is skipped with a note, a missing hyperfine ends the run.
#
# Exit status: 0 when every target and every agreement check passed, 1 when one
# failed, 2 when the benchmark could not be run.
set -euo pipefail

# Byte semantics for every tool: the corpora are single-byte text, and grep in
# a UTF-8 locale is an order of magnitude slower than in C, which would flatter
# the comparison.
export LC_ALL=C

script=$(realpath "${BASH_SOURCE[0]}")
repo=$(dirname "$(dirname "$script")")
cd "$repo"

note() { printf 'bench: %s\n' "$*" >&2; }
die() { note "$*"; exit 2; }
usage() {   # exit status: 0 for --help, which prints to standard output
    if (($1 == 0)); then exec 2>&1; fi
    sed -n '/^#   bench/,/^#   --json/p' "$script" | sed 's/^# \{0,1\}//' >&2
    exit "$1"
}

# --- options -------------------------------------------------------------------
quick=0 runs="" size_mb="" seed=1 bin="" out="" json_dir=""
while (($# > 0)); do
    case $1 in
    --quick) quick=1 ;;
    --runs | --size | --seed | --bin | --out | --json)
        (($# >= 2)) || usage 2
        case $1 in
        --runs) runs=$2 ;;
        --size) size_mb=$2 ;;
        --seed) seed=$2 ;;
        --bin) bin=$2 ;;
        --out) out=$2 ;;
        --json) json_dir=$2 ;;
        esac
        shift
        ;;
    -h | --help) usage 0 ;;
    *) note "unknown argument: $1"; usage 2 ;;
    esac
    shift
done
if ((quick)); then
    size_mb=${size_mb:-64}
    runs=${runs:-3}
else
    size_mb=${size_mb:-1024}
    runs=${runs:-5}
fi
[[ $size_mb =~ ^[1-9][0-9]*$ ]] || die "--size must be a positive whole number of MiB"
[[ $runs =~ ^[1-9][0-9]*$ ]] || die "--runs must be a positive whole number"
[[ $seed =~ ^[0-9]+$ ]] || die "--seed must be a whole number"
# A run on 1 KiB or 1 MiB lasts about a millisecond, mostly process start; many
# runs keep the medians steady enough for the cost-per-byte comparison.
small_runs=200
mid_runs=$((runs > 10 ? runs : 10))

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
trap 'exit 130' INT TERM HUP

# Runs a command with its output kept aside, and shows that output only when
# the command fails.
quietly() {
    local what=$1
    shift
    if ! "$@" >"$tmp/step.log" 2>&1; then
        tail -n 40 "$tmp/step.log" >&2
        die "$what failed"
    fi
}

# --- peers and hyperfine -------------------------------------------------------
missing=()
command -v hyperfine >/dev/null || missing+=(hyperfine)
command -v rg >/dev/null || missing+=(ripgrep)
command -v dos2unix >/dev/null || missing+=(dos2unix)
if ((${#missing[@]} > 0)); then
    as_root=()
    if [[ $(id -u) != 0 ]] && command -v sudo >/dev/null && sudo -n true 2>/dev/null; then as_root=(sudo -n); fi
    if ! command -v apt-get >/dev/null; then
        note "no apt-get: not installing ${missing[*]}"
    elif [[ $(id -u) != 0 && ${#as_root[@]} == 0 ]]; then
        note "neither root nor sudo: not installing ${missing[*]}"
    else
        note "installing ${missing[*]}"
        export DEBIAN_FRONTEND=noninteractive
        "${as_root[@]}" apt-get update -qq >"$tmp/apt.log" 2>&1 || note "apt-get update failed"
        for package in "${missing[@]}"; do
            "${as_root[@]}" apt-get install -y -qq --no-install-recommends "$package" >>"$tmp/apt.log" 2>&1 ||
                note "could not install $package"
        done
    fi
fi
command -v hyperfine >/dev/null || die "hyperfine is needed and missing"
have_rg=0; command -v rg >/dev/null && have_rg=1
have_dos2unix=0; command -v dos2unix >/dev/null && have_dos2unix=1
((have_rg)) || note "ripgrep missing: the rg peer and its count are skipped"
((have_dos2unix)) || note "dos2unix missing: the dos2unix peer and the line-end comparison are skipped"

# --- build ---------------------------------------------------------------------
if [[ -n $bin ]]; then
    [[ -f $bin && -x $bin ]] || die "--bin $bin is not an executable file"
    bin=$(realpath "$bin")
else
    note "building the release binary (build/release)"
    quietly "configuring the release preset" cmake --preset release
    quietly "building randveeg" cmake --build --preset release --target randveeg --parallel 4
    bin=$repo/build/release/randveeg
fi
note "building the benchmark tools (build-bench)"
tools=$repo/build-bench
quietly "configuring bench/" cmake -S bench -B "$tools" -DCMAKE_BUILD_TYPE=Release
quietly "building bench/" cmake --build "$tools" --target gen_corpus peak_rss --parallel 4
gen=$tools/gen_corpus
[[ -x $bin ]] || die "no binary at $bin"
[[ -x $gen && -x $tools/peak_rss ]] || die "no benchmark tools in $tools"

# --- corpora -------------------------------------------------------------------
# Kept between runs: one directory per version of the generator's source, so a
# changed generator never meets the files of an older one.
root=${BENCH_DIR:-/tmp/randveeg-bench}
fingerprint=$(cat bench/corpus.h bench/gen_corpus.cpp | sha256sum | cut -c1-12)
corpus_dir=$root/corpus-$fingerprint
mkdir -p "$corpus_dir" || die "cannot create $corpus_dir"
for old in "$root"/corpus-*; do
    if [[ -d $old && $old != "$corpus_dir" && $(basename "$old") =~ ^corpus-[0-9a-f]{12}$ ]]; then
        note "removing the corpora of an older generator: $old"
        rm -rf "$old"
    fi
done

size=$((size_mb * 1048576))
check_size=$((size_mb < 64 ? size : 64 * 1048576))
# key, kind, bytes, label: the timed corpora, then those of the agreement checks.
corpora=(
    "tiny tiny 1024 tiny-1KiB"
    "prose1 prose 1048576 prose-1MiB"
)
((size_mb != 64)) && corpora+=("prose64 prose $((64 * 1048576)) prose-64MiB")
corpora+=(
    "prose prose $size prose-${size_mb}MiB"
    "blanks blanks $size blanks-${size_mb}MiB"
    "long long $size long-${size_mb}MiB"
    "empty empty $size empty-${size_mb}MiB"
    "mixed mixed $check_size mixed-$((check_size / 1048576))MiB"
    "clean prose $check_size clean-$((check_size / 1048576))MiB"
)
declare -A file label bytes
need=0
for entry in "${corpora[@]}"; do
    read -r key kind n name <<<"$entry"
    file[$key]=$corpus_dir/$kind-$n-s$seed.txt
    label[$key]=$name
    bytes[$key]=$n
done
while IFS= read -r f; do
    [[ -f $f ]] || need=$((need + $(basename "$f" | cut -d- -f2)))
done < <(printf '%s\n' "${file[@]}" | sort -u)
free=$(($(df -Pk "$corpus_dir" | awk 'NR == 2 { print $4 }') * 1024))
# The agreement checks keep randveeg's report of the blanks corpus in $TMPDIR.
((need == 0 || free > need + size / 8)) ||
    die "$((need / 1048576)) MiB needed in $corpus_dir, $((free / 1048576)) MiB free (set BENCH_DIR)"

pids=()
declare -A queued
for entry in "${corpora[@]}"; do
    read -r key kind n _ <<<"$entry"
    f=${file[$key]}
    [[ -f $f || -n ${queued[$f]:-} ]] && continue
    queued[$f]=1
    note "generating $(basename "$f")"
    # Written under another name first: a file under its own name is complete.
    ("$gen" --kind "$kind" --size "$n" --seed "$seed" --out "$f.part" && mv "$f.part" "$f") &
    pids+=($!)
done
for pid in "${pids[@]}"; do wait "$pid" || die "corpus generation failed"; done
note "corpora in $corpus_dir"
# Into the page cache: the targets are about the cost of the work, not the disk.
printf '%s\0' "${file[@]}" | sort -zu | xargs -0 cat >/dev/null

# --- timing --------------------------------------------------------------------
cr=$'\r'
# A word for hyperfine's own command-line splitting (it runs without a shell).
word() { printf "'%s'" "${1//\'/\'\\\'\'}"; }

# The commands of one corpus, as "name<TAB>command line" for hyperfine; the same
# lines run again for the memory figures.
commands_for() {
    local f=$1 with_peers=$2 q
    q=$(word "$f")
    printf 'floor\tsh -c %s\n' "$(word "dd if=$q of=/dev/null bs=16384; dd if=$q of=/dev/null bs=16384")"
    printf 'randveeg\t%s %s\n' "$(word "$bin")" "$q"
    ((with_peers)) || return 0
    # GNU grep stops at the first match when its output is /dev/null, as
    # hyperfine's is: the counts go to files, which also lets the agreement
    # checks see what the timed runs counted.
    ((have_rg)) &&
        printf 'rg -c\tsh -c %s\n' "$(word "rg -c $(word '[[:blank:]]\r?$') $q >$(word "$tmp/rg.count")")"
    printf 'grep -c\tsh -c %s\n' "$(word "grep -c -E $(word "[[:blank:]]$cr?\$") $q >$(word "$tmp/grep.count")")"
    ((have_dos2unix)) && printf 'dos2unix -i\tdos2unix -i %s\n' "$q"
    return 0
}

# Peak resident set size of a command line in KiB, the median of `count` runs:
# the same run varies by a hundred KiB or so with where the loader maps the
# shared libraries.
peak_kib() {
    local line=$1 count=$2 i
    for ((i = 0; i < count; i++)); do
        # The words of the line are quoted by word(), so eval only splits them.
        eval "\"\$tools/peak_rss\" \"\$tmp/rss\" $line" >/dev/null 2>&1 || true
        cat "$tmp/rss"
    done | sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'
}

: >"$tmp/results.tsv"
time_corpus() {
    local key=$1 with_peers=$2 n=$3 args=() name line median kib
    while IFS=$'\t' read -r name line; do
        args+=(-n "$name" "$line")
    done < <(commands_for "${file[$key]}" "$with_peers")
    note "timing ${label[$key]} ($n runs per command)"
    quietly "hyperfine on ${label[$key]}" hyperfine -N -i --output=null --style none --warmup 1 --runs "$n" \
        --export-csv "$tmp/$key.csv" --export-json "$tmp/$key.json" "${args[@]}"
    while IFS=$'\t' read -r name line; do
        median=$(awk -F, -v want="$name" 'NR == 1 { for (i = 1; i <= NF; i++) if ($i == "median") c = i; next }
                                          $1 == want { print $c }' "$tmp/$key.csv")
        [[ -n $median ]] || die "no median for $name in hyperfine's export"
        if [[ $name == randveeg ]]; then kib=$(peak_kib "$line" 5); else kib=$(peak_kib "$line" 1); fi
        printf '%s\t%s\t%s\t%s\n' "$key" "$name" "$median" "$kib" >>"$tmp/results.tsv"
    done < <(commands_for "${file[$key]}" "$with_peers")
}

# The cost per byte at 1 MiB is the difference of two runs of a few
# milliseconds, which a change of load between two hyperfine calls shifts by
# half: randveeg on 1 KiB and on 1 MiB alternates in rounds, and the median of
# the rounds' differences counts (with their spread in the report).
alternate() {
    local rounds=10 r args=() key
    for ((r = 1; r <= rounds; r++)); do
        for key in tiny prose1; do args+=(-n "$key#$r" "$(word "$bin") $(word "${file[$key]}")"); done
    done
    note "timing randveeg on ${label[tiny]} and ${label[prose1]} in $rounds alternating rounds"
    quietly "hyperfine on the alternating rounds" hyperfine -N -i --output=null --style none --warmup 5 \
        --runs $((2 * small_runs / rounds)) --export-csv "$tmp/alternate.csv" "${args[@]}"
    awk -F, 'NR == 1 { for (i = 1; i <= NF; i++) if ($i == "median") c = i; next }
             { split($1, name, "#"); t[name[1], name[2]] = $c; if (name[2] > rounds) rounds = name[2] }
             END { for (r = 1; r <= rounds; r++) print t["prose1", r] - t["tiny", r] }' "$tmp/alternate.csv" |
        sort -g | awk '{ v[NR] = $1 } END { printf "alternate\t%s\t%s\t%s\n", v[int((NR + 1) / 2)], v[1], v[NR] }' \
        >>"$tmp/results.tsv"
}

load_before=$(cut -d' ' -f1-3 /proc/loadavg)
time_corpus tiny 0 "$small_runs"
time_corpus prose1 0 "$small_runs"
alternate
[[ -n ${file[prose64]:-} ]] && time_corpus prose64 0 "$mid_runs"
time_corpus prose 1 "$runs"
time_corpus blanks 1 "$runs"
# The timed runs of the blanks corpus came last: their counts are kept.
timed_grep=$(cat "$tmp/grep.count")
timed_rg=$( ((have_rg)) && cat "$tmp/rg.count" || echo none)
time_corpus long 0 "$runs"
time_corpus empty 0 "$runs"
load_after=$(cut -d' ' -f1-3 /proc/loadavg)

# --- agreement -------------------------------------------------------------------
note "checking that randveeg and the peers agree"
checks=()
check() {   # description, randveeg's answer, the peers' answer
    if [[ $2 == "$3" ]]; then
        checks+=("PASS  agreement, $1: $2")
    else
        checks+=("FAIL  agreement, $1: randveeg $2, peers $3")
    fi
}
randveeg_out() { "$bin" "$1" >"$tmp/out" 2>/dev/null || true; }
count_lines() { grep -c "$@" || true; }   # grep -c exits 1 on a count of 0
# The number after PREFIX on randveeg's output line that starts with it, or "none".
figure() {
    awk -v p="$1" 'index($0, p) == 1 { s = substr($0, length(p) + 1); sub(/[^0-9].*/, "", s); print s; f = 1; exit }
                   END { if (!f) print "none" }' "$tmp/out"
}
# Randveeg's verdict on the file of its last output: which of its final messages it gave.
verdict() {
    if grep -q '^Mogelijke gegevensfout in: ' "$tmp/out"; then
        echo mixed
    elif grep -q 'minder dan 0,5% van het netto totaal' "$tmp/out"; then
        echo rare
    elif grep -q -e '^Geen blanco tekens direct v' -e '^Er staan mogelijk ' "$tmp/out"; then
        echo accepted
    else
        echo "no verdict"
    fi
}
# The verdict that line-end counts give: CR, LF and CR LF all equal, and at
# least one pair per 200 bytes of net text (the bytes outside the pairs).
expected_verdict() {   # CR, LF, CR LF, file size
    local net=$(($4 - 2 * $3))
    if (($1 != $3 || $2 != $3)); then
        echo mixed
    elif ((net > 200 && net > 200 * $3)); then
        echo rare
    else
        echo accepted
    fi
}
# Line-end counts of dos2unix -i as CR, LF and CR LF: it counts CR LF pairs, LF
# alone and CR alone, so CR = pairs + CR alone and LF = pairs + LF alone.
dos2unix_counts() {
    local dos unix mac
    read -r dos unix mac _ < <(dos2unix -i "$1" 2>/dev/null)
    echo "$((dos + mac)) $((dos + unix)) $dos"
}

# Lines ending in blanks: randveeg's report lines against the peers' counts,
# also the counts of their timed runs.
f=${file[blanks]}
randveeg_out "$f"
reports=$(count_lines '^Regel [0-9][0-9]*: -->"' "$tmp/out")
peer=$(count_lines -E "[[:blank:]]$cr?\$" "$f")
[[ $timed_grep == "$peer" ]] || peer="grep $peer, timed grep $timed_grep"
if ((have_rg)); then
    rg_count=$(rg -c '[[:blank:]]\r?$' "$f" || echo 0)
    [[ $rg_count == "$peer" && $timed_rg == "$peer" ]] || peer="$peer, rg $rg_count, timed rg $timed_rg"
fi
check "${label[blanks]}, lines ending in blanks" "$reports" "$peer"
# The summary's total against the blanks that grep finds before the line ends.
total=$(figure 'Er staan mogelijk ')
peer=$(grep -o -E "[[:blank:]]+$cr?\$" "$f" | tr -d '\r\n' | wc -c)
check "${label[blanks]}, blanks before line ends in all" "$total" "$peer"

# Corpora without trailing blanks: the no-findings message where grep counts 0.
for key in prose empty; do
    f=${file[$key]}
    randveeg_out "$f"
    found=$(count_lines -E "[[:blank:]]$cr?\$" "$f")
    if grep -q '^Geen blanco tekens direct v' "$tmp/out"; then mine=0; else mine="no no-findings message"; fi
    check "${label[$key]}, lines ending in blanks" "$mine" "$found"
done

# Line ends: randveeg's counts on a mix, and its verdicts on clean, long-line
# and empty-line files, against the counts of dos2unix (or of grep without it).
if ((have_dos2unix)); then
    f=${file[mixed]}
    randveeg_out "$f"
    mine="$(figure "Aantal keer '0D'x  : ") $(figure "Aantal keer '0A'x  : ") $(figure "Aantal keer '0D0A'x: ")"
    check "${label[mixed]}, CR LF CR-LF counts" "$mine" "$(dos2unix_counts "$f")"
fi
for key in clean long empty; do
    f=${file[$key]}
    randveeg_out "$f"
    if ((have_dos2unix)); then
        read -r crs lfs pairs < <(dos2unix_counts "$f")
        source="dos2unix $crs $lfs $pairs"
    else
        crs=$(tr -cd '\r' <"$f" | wc -c)
        lfs=$(tr -cd '\n' <"$f" | wc -c)
        pairs=$(count_lines "$cr\$" "$f")
        source="tr/grep $crs $lfs $pairs"
    fi
    check "${label[$key]}, verdict ($source)" "$(verdict)" "$(expected_verdict "$crs" "$lfs" "$pairs" "${bytes[$key]}")"
done

# --- report --------------------------------------------------------------------
report=$tmp/report.md
{
    printf '# Randveeg benchmark\n\n'
    printf -- '- %s, %s cores, %s GiB RAM, Linux %s\n' \
        "$(lscpu | sed -n 's/^Model name: *//p' | head -n 1)" "$(nproc)" \
        "$(awk '/^MemTotal/ { printf "%.0f", $2 / 1048576 }' /proc/meminfo)" "$(uname -r)"
    printf -- '- load average %s before the timings, %s after\n' "$load_before" "$load_after"
    printf -- '- randveeg %s (%s), %s\n' "$(git describe --always --dirty 2>/dev/null || echo '?')" "$bin" \
        "$(hyperfine --version)"
    printf -- '- corpora of %s MiB, seed %s, from the page cache; medians of %s runs (%s on 1 KiB and 1 MiB, %s on 64 MiB)\n' \
        "$size_mb" "$seed" "$runs" "$small_runs" "$mid_runs"
    printf -- '- floor: dd bs=16384 reading the file twice; rg and grep (C locale) write their counts to a file\n'
    printf -- '- peak KiB: maximum resident set size, median of 5 runs for randveeg, 1 run for the others\n'
    printf -- '- cost per byte: time beyond the 1 KiB run; 1 KiB and 1 MiB timed again in 10 alternating rounds\n'
    printf -- '- %s has fewer than one line end per 200 bytes: randveeg refuses it after reading it once\n\n' \
        "${label[long]}"
    for key in "${!label[@]}"; do printf 'label\t%s\t%s\t%s\n' "$key" "${label[$key]}" "${bytes[$key]}"; done |
        cat - "$tmp/results.tsv" |
        awk -F'\t' -v size_mb="$size_mb" '
        $1 == "label" { label[$2] = $3; bytes[$2] = $4; next }
        $1 == "alternate" { alt = $2; alt_lo = $3; alt_hi = $4; next }
        { n++; key[n] = $1; cmd[n] = $2; med[$1, $2] = $3; kib[$1, $2] = $4; seen[$1, $2] = 1 }
        function verdict(ok, text) { printf "%s  %s\n", ok ? "PASS" : "FAIL", text }
        function ratio(k) { return med[k, "randveeg"] / med[k, "floor"] }
        function floor_target(k, limit) {
            verdict(ratio(k) <= limit, sprintf("%s: randveeg %.2fx the floor (at most %.1fx)", label[k], ratio(k), limit))
        }
        function peer_target(k,    p, best, name) {
            best = 0
            split("rg -c|grep -c|dos2unix -i", peers, "|")
            for (p = 1; p <= 3; p++)
                if (seen[k, peers[p]] && (best == 0 || med[k, peers[p]] < best)) { best = med[k, peers[p]]; name = peers[p] }
            verdict(best / med[k, "randveeg"] >= 5,
                    sprintf("%s: randveeg %.1fx faster than the fastest peer, %s (at least 5x)", label[k], best / med[k, "randveeg"], name))
        }
        # Time per byte beyond the 1 KiB run, which is almost only process start;
        # at 1 MiB from the alternating rounds.
        function per_byte(k, c) {
            if (k == "prose1" && c == "randveeg") return alt / (bytes[k] - bytes["tiny"])
            return (med[k, c] - med["tiny", c]) / (bytes[k] - bytes["tiny"])
        }
        END {
            printf "| %-15s | %-11s | %9s | %7s | %10s | %8s |\n", "corpus", "command", "median s", "x floor", "x randveeg", "peak KiB"
            printf "|-----------------|-------------|----------:|--------:|-----------:|---------:|\n"
            for (i = 1; i <= n; i++) {
                k = key[i]; c = cmd[i]
                printf "| %-15s | %-11s | %9.4f | %7.2f | %10.2f | %8d |\n", label[k], c, med[k, c],
                       med[k, c] / med[k, "floor"], med[k, c] / med[k, "randveeg"], kib[k, c]
            }
            printf "\n"
            if (size_mb != 1024) printf "Corpora of %s MiB: the targets are set for 1024 MiB.\n\n", size_mb
            printf "```\n"
            floor_target("prose", 1.5)
            floor_target("blanks", 2.0)
            peer_target("prose")
            peer_target("blanks")
            small = kib["tiny", "randveeg"]; large = kib["prose", "randveeg"]; most = 0
            for (i = 1; i <= n; i++) if (cmd[i] == "randveeg" && kib[key[i], "randveeg"] > most) most = kib[key[i], "randveeg"]
            d = large - small; if (d < 0) d = -d
            verdict(d <= 64, sprintf("peak memory %s %d KiB, %s %d KiB (within 64 KiB)", label["tiny"], small, label["prose"], large))
            verdict(most < 4096, sprintf("peak memory at most %d KiB on every corpus (under 4096 KiB)", most))
            lo = 0; hi = 0; text = ""; floors = ""
            split("prose1 prose64 prose", sized, " ")
            if (bytes["prose"] < bytes["prose64"]) { sized[2] = "prose"; sized[3] = "prose64" }
            for (j = 1; j <= 3; j++) {
                k = sized[j]; if (!seen[k, "randveeg"]) continue
                c = per_byte(k, "randveeg"); if (lo == 0 || c < lo) lo = c; if (c > hi) hi = c
                text = text sprintf("%s%s %.3f ns", text == "" ? "" : ", ", label[k], c * 1e9)
                floors = floors sprintf("%s%.3f", floors == "" ? "" : ", ", per_byte(k, "floor") * 1e9)
            }
            verdict(lo > 0 && hi <= lo * 1.2, sprintf("cost per byte beyond the 1 KiB run: %s (within 20%%)", text))
            printf "      the 1 MiB rounds ranged from %.3f to %.3f ns; the floor per byte at the same sizes: %s ns\n",
                   alt_lo / (bytes["prose1"] - bytes["tiny"]) * 1e9, alt_hi / (bytes["prose1"] - bytes["tiny"]) * 1e9, floors
            floor_target("long", 2.0)
            floor_target("empty", 2.0)
        }'
    printf '%s\n' "${checks[@]}"
    printf '```\n'
} >"$report"

cat "$report"
if [[ -n $out ]]; then
    cp "$report" "$out" || die "cannot write $out"
fi
if [[ -n $json_dir ]]; then
    if ! mkdir -p "$json_dir" || ! cp "$tmp"/*.json "$json_dir"/; then
        die "cannot write $json_dir"
    fi
fi
if grep -q '^FAIL ' "$report"; then exit 1; fi
exit 0
