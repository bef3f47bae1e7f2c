#!/usr/bin/env bash
# Draws the two window icons of pastelw with ImageMagick: "aaa_orchard" (the main window: a small
# orchard of three trees on a hill) and "INDENT" (a file child: a page of indented lines).
set -euo pipefail
cd "$(dirname "$0")"
convert -size 32x32 xc:none \
  -fill '#6fb04a' -draw 'ellipse 16,34 22,10 0,360' \
  -fill '#7a4a21' -draw 'rectangle 6,16 7,24' -draw 'rectangle 15,12 16,22' -draw 'rectangle 24,16 25,24' \
  -fill '#2e7d32' -draw 'circle 7,13 7,7' -draw 'circle 16,9 16,2' -draw 'circle 25,13 25,7' \
  -fill '#d32f2f' -draw 'circle 5,12 5,11' -draw 'circle 9,15 9,14' -draw 'circle 14,7 14,6' \
  -draw 'circle 18,10 18,9' -draw 'circle 23,12 23,11' -draw 'circle 27,15 27,14' \
  aaa_orchard.png
convert -size 32x32 xc:none \
  -fill white -stroke '#404040' -draw 'rectangle 5,2 26,29' -stroke none \
  -fill '#1565c0' -draw 'rectangle 8,6 20,7' -draw 'rectangle 11,10 23,11' -draw 'rectangle 14,14 22,15' \
  -draw 'rectangle 14,18 20,19' -draw 'rectangle 11,22 18,23' -draw 'rectangle 8,26 14,27' \
  INDENT.png
