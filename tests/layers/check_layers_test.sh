#!/usr/bin/env bash
# scripts/check_layers.sh on small fake trees: a tree that keeps the order
# passes, and each kind of break fails, naming the file and the line.
set -euo pipefail
check=$(cd "$(dirname "$0")/../.." && pwd)/scripts/check_layers.sh
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
failed=0

# A tree that keeps the order: each folder includes its own or lower ones,
# the front ends include the core and each other, a file beside its includer.
make_good_tree() {
  rm -rf "$1"
  mkdir -p "$1"/src/{platform,arith,vga,toolkit,scenes,driver,host,session} "$1"/frontends/{common,record}
  printf '#pragma once\n' >"$1/src/platform/pc.h"
  printf '#include "platform/pc.h"\n' >"$1/src/arith/real48.h"
  printf '#include "arith/real48.h"\n#include "platform/pc.h"\n' >"$1/src/vga/line.h"
  printf '#include "vga/line.h"\n' >"$1/src/toolkit/font.h"
  printf '#include "toolkit/font.h"\n#include "fire.h"\n' >"$1/src/scenes/title.cpp"
  printf '#include "platform/pc.h"\n' >"$1/src/scenes/fire.h"
  printf '#include "scenes/fire.h"\n' >"$1/src/driver/driver.cpp"
  printf '#include "driver/driver.h"\n' >"$1/src/driver/dumps.cpp"
  printf '#pragma once\n' >"$1/src/driver/driver.h"
  printf '#include "driver/driver.h"\n' >"$1/src/host/dumps.h"
  printf '#include "host/dumps.h"\n#include "driver/driver.h"\n' >"$1/src/session/session.h"
  printf '#include "session/session.h"\n#include "record/wav.h"\n' >"$1/frontends/common/frontend.h"
  printf '#include "common/frontend.h"\n' >"$1/frontends/record/wav.h"
}

# expect NAME STATUS TEXT: the check ends with STATUS and its output holds TEXT.
expect() {
  local status=0
  local output
  output=$(bash "$check" "$scratch/tree" 2>&1) || status=$?
  if [ "$status" -ne "$2" ] || [[ $output != *"$3"* ]]; then
    printf 'FAIL %s: exit %d, wanted %d with "%s" in:\n%s\n' "$1" "$status" "$2" "$3" "$output" >&2
    failed=1
  fi
}

make_good_tree "$scratch/tree"
expect "ordered tree" 0 "every include goes to its own folder or a lower one"

make_good_tree "$scratch/tree"
printf '#pragma once\n\n#include "toolkit/font.h"\n' >>"$scratch/tree/src/vga/line.h"
expect "vga into toolkit" 1 'src/vga/line.h:5: vga includes "toolkit/font.h" from toolkit, a higher layer'

make_good_tree "$scratch/tree"
printf '#include "scenes/fire.h"\n' >>"$scratch/tree/src/platform/pc.h"
expect "platform into scenes" 1 'src/platform/pc.h:2: platform includes "scenes/fire.h" from scenes'

make_good_tree "$scratch/tree"
printf '#include "common/frontend.h"\n' >"$scratch/tree/src/driver/options.cpp"
expect "core into a front end" 1 'src/driver/options.cpp:1: driver includes "common/frontend.h" from frontends'

make_good_tree "$scratch/tree"
printf '#include "host/dumps.h"\n' >>"$scratch/tree/src/driver/driver.cpp"
expect "driver into host" 1 'src/driver/driver.cpp:2: driver includes "host/dumps.h" from host, a higher layer'

make_good_tree "$scratch/tree"
printf '#include "session/session.h"\n' >>"$scratch/tree/src/host/dumps.h"
expect "host into session" 1 'src/host/dumps.h:2: host includes "session/session.h" from session'

make_good_tree "$scratch/tree"
printf '  #  include "arith/real48.h"\n' >"$scratch/tree/src/platform/dac.cpp"
expect "spaced directive" 1 'src/platform/dac.cpp:1: platform includes "arith/real48.h" from arith'

make_good_tree "$scratch/tree"
printf '#include "vga/missing.h"\n' >"$scratch/tree/src/scenes/plasma.cpp"
expect "unresolved include" 1 'src/scenes/plasma.cpp:1: "vga/missing.h" is found in neither'

make_good_tree "$scratch/tree"
mkdir -p "$scratch/tree/src/extras"
printf '#pragma once\n' >"$scratch/tree/src/extras/tool.h"
expect "folder outside the order" 1 'src/extras/tool.h:1: its folder is not in the layer order'

make_good_tree "$scratch/tree"
printf '#include "vga/line.h"\n' >>"$scratch/tree/src/arith/real48.h"
printf '#include "driver/driver.h"\n' >>"$scratch/tree/src/toolkit/font.h"
expect "two breaks counted" 1 "check_layers: 2 include(s) break the layer order"

exit "$failed"
