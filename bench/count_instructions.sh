#!/usr/bin/env bash
# Prints the instructions of one row of every shape of
# tablelog_row_instructions, counted by callgrind: each shape runs for two
# row counts, and the difference of the totals over the difference of the
# rows cancels everything but the rows (start-up, Open, Close).
#
#   bench/count_instructions.sh DRIVER [ROWS1 ROWS2]
#
# DRIVER is the built tablelog_row_instructions (a Release build: the bench
# preset's build/bench/bench/tablelog_row_instructions). Builds nothing.
set -euo pipefail

driver=${1:?usage: count_instructions.sh DRIVER [ROWS1 ROWS2]}
rows1=${2:-20000}
rows2=${3:-120000}
[[ -x $driver ]] || { echo "not an executable: $driver" >&2; exit 1; }
shapes=(column-texts column-texts-safe texts texts-parts escaped-texts aligned-texts cells font8 escaped8 span)

# Rows go to the null device, but those of a document in parts go to a file
# of their own, whose later parts are named after it: on a tmpfs where there
# is one, so that no disk is written.
parent=/dev/shm
[[ -d $parent && -w $parent ]] || parent=${TMPDIR:-/tmp}
scratch=$(mktemp -d "$parent/tablelog_instructions_XXXXXX")
trap 'rm -rf "$scratch"' EXIT
destination() {
  case $1 in
    *-parts) echo "$scratch/rows.htm" ;;
    *) echo /dev/null ;;
  esac
}

# Callgrind's total of instructions for one run: the "Collected" line of its
# report, written to stderr.
instructions() {
  local report
  if ! report=$(valgrind --tool=callgrind --callgrind-out-file=/dev/null \
    "$driver" "$1" "$2" "$(destination "$1")" 2>&1 >/dev/null); then
    printf '%s\n' "$report" >&2
    exit 1
  fi
  awk '/== Collected :/ { print $NF }' <<<"$report"
}

printf '%-17s %14s %14s %10s\n' shape "Ir($rows1)" "Ir($rows2)" Ir/row
for shape in "${shapes[@]}"; do
  ir1=$(instructions "$shape" "$rows1")
  ir2=$(instructions "$shape" "$rows2")
  awk -v shape="$shape" -v ir1="$ir1" -v ir2="$ir2" \
    -v rows1="$rows1" -v rows2="$rows2" 'BEGIN {
      printf "%-17s %14d %14d %10.1f\n", shape, ir1, ir2,
             (ir2 - ir1) / (rows2 - rows1)
    }'
done
