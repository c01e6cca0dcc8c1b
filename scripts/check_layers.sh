#!/usr/bin/env bash
# Every #include "..." under src/ and frontends/ reaches into the file's own
# folder or a lower one, never a higher one. The folders, lowest first:
#   platform < arith < vga < toolkit < scenes < driver < host < session < frontends
# (every folder under frontends/ is one level). An include is looked up under
# src/, then frontends/, then beside the including file; one that resolves
# nowhere, or a folder of src/ outside the order, fails as well.
#
# Usage: check_layers.sh [ROOT]   (ROOT defaults to the repository)
# Prints each violation as FILE:LINE: message and exits 1 if there is any.
set -euo pipefail
root=${1:-"$(dirname "$0")/.."}
cd "$root"

layers=(platform arith vga toolkit scenes driver host session)
frontends_rank=${#layers[@]}

# The rank of a folder of src/, or nothing when it is not in the order.
rank_of_src_folder() {
  local i
  for i in "${!layers[@]}"; do
    if [ "${layers[$i]}" = "$1" ]; then
      echo "$i"
      return
    fi
  done
}

# FILE (relative to ROOT): "rank name", or "" when outside the order.
rank_of_file() {
  case "$1" in
    src/*/*)
      local folder=${1#src/}
      folder=${folder%%/*}
      local rank
      rank=$(rank_of_src_folder "$folder")
      if [ -n "$rank" ]; then echo "$rank $folder"; fi
      ;;
    frontends/*) echo "$frontends_rank frontends" ;;
  esac
}

failures=0
report() {
  printf '%s\n' "$1" >&2
  failures=$((failures + 1))
}

while IFS= read -r -d '' file; do
  file=${file#./}
  own=$(rank_of_file "$file")
  if [ -z "$own" ]; then
    report "$file:1: its folder is not in the layer order (${layers[*]} frontends)"
    continue
  fi
  own_rank=${own%% *}
  own_name=${own#* }
  line_number=0
  while IFS= read -r line || [ -n "$line" ]; do
    line_number=$((line_number + 1))
    [[ $line =~ ^[[:space:]]*#[[:space:]]*include[[:space:]]*\"([^\"]+)\" ]] || continue
    included=${BASH_REMATCH[1]}
    if [ -f "src/$included" ]; then
      target="src/$included"
    elif [ -f "frontends/$included" ]; then
      target="frontends/$included"
    elif [ -f "$(dirname "$file")/$included" ]; then
      target="$(dirname "$file")/$included"
    else
      report "$file:$line_number: \"$included\" is found in neither src/ nor frontends/"
      continue
    fi
    theirs=$(rank_of_file "$target")
    if [ -z "$theirs" ]; then
      report "$file:$line_number: \"$included\" lies in a folder outside the layer order"
      continue
    fi
    their_rank=${theirs%% *}
    their_name=${theirs#* }
    if [ "$their_rank" -gt "$own_rank" ]; then
      report "$file:$line_number: $own_name includes \"$included\" from $their_name, a higher layer"
    fi
  done <"$file"
done < <(find src frontends -type f \( -name '*.h' -o -name '*.cpp' \) -print0 | sort -z)

if [ "$failures" -gt 0 ]; then
  printf 'check_layers: %d include(s) break the layer order\n' "$failures" >&2
  exit 1
fi
echo "check_layers: every include goes to its own folder or a lower one"
