#!/usr/bin/env bash
# Sets up the machine, builds PASTEL and reformats copies of the bundled samples in batch mode.
# The repository's own samples are never touched: the copies go to out/samples.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo > /dev/null
cmake --build build -j"$(nproc)" --target pastel pastelw

work=out/samples
rm -rf "$work"
mkdir -p "$work"
cp samples/*.pas "$work"/

./build/bin/pastel "$work/*.pas" /B

echo
echo "Reformatted files: $work/*.pas (backups: $work/*.~as)"
echo "Batch log:         build/bin/PASTEL.LOG"
