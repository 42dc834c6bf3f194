#!/bin/sh
# Draws the program's pictures with ImageMagick. Run it in this folder after a change;
# the PNG files it writes are the ones the program's resources hold.
set -e

# AAA: the program's icon. A blue tile with a white archive box and a green arrow into it.
convert -size 256x256 xc:none \
  -fill '#1f5a9e' -draw 'roundrectangle 8,8 247,247 44,44' \
  -fill '#2f74c0' -draw 'roundrectangle 8,8 247,150 44,44' \
  -fill '#2f74c0' -draw 'rectangle 8,100 247,150' \
  -fill '#dfe9f5' -draw 'polygon 44,112 212,112 200,140 56,140' \
  -fill white -draw 'roundrectangle 56,136 200,220 10,10' \
  -fill '#b8cde6' -draw 'rectangle 100,160 156,172' \
  -fill '#38b54a' -draw 'rectangle 110,28 146,92' \
  -fill '#38b54a' -draw 'polygon 82,86 174,86 128,140' \
  AAA.png

# New Item: a page with a folded corner and a green plus.
convert -size 48x48 xc:none \
  -fill white -stroke '#5a6a7a' -strokewidth 2 -draw 'polygon 9,3 30,3 39,12 39,45 9,45' \
  -fill '#dde4ec' -draw 'polygon 30,3 30,12 39,12' \
  -stroke none -fill '#2e9e3f' -draw 'rectangle 25,24 31,46' -draw 'rectangle 17,32 39,38' \
  newitem.png

# Backup: the archive box with a green arrow going in.
convert -size 48x48 xc:none \
  -fill '#dfe9f5' -stroke '#3a5f8a' -strokewidth 1.5 -draw 'polygon 4,22 44,22 41,29 7,29' \
  -fill white -draw 'roundrectangle 7,28 41,45 3,3' \
  -stroke none -fill '#9fb9d8' -draw 'rectangle 18,33 30,36' \
  -fill '#2e9e3f' -draw 'rectangle 20,2 28,16' -draw 'polygon 13,14 35,14 24,26' \
  backup.png

# Restore: the archive box with a blue arrow coming out.
convert -size 48x48 xc:none \
  -fill '#dfe9f5' -stroke '#3a5f8a' -strokewidth 1.5 -draw 'polygon 4,22 44,22 41,29 7,29' \
  -fill white -draw 'roundrectangle 7,28 41,45 3,3' \
  -stroke none -fill '#9fb9d8' -draw 'rectangle 18,33 30,36' \
  -fill '#1f6fc4' -draw 'polygon 13,13 35,13 24,1' -draw 'rectangle 20,12 28,25' \
  restore.png

# Delete: a bin with a red cross.
convert -size 48x48 xc:none \
  -fill '#c9d3de' -stroke '#56636f' -strokewidth 1.5 -draw 'polygon 10,14 38,14 35,45 13,45' \
  -draw 'rectangle 7,9 41,14' -draw 'rectangle 19,5 29,9' \
  -stroke '#d42a2a' -strokewidth 5 -draw 'line 16,21 32,39' -draw 'line 32,21 16,39' \
  delete.png

# Settings: three sliders.
convert -size 48x48 xc:none \
  -stroke '#56636f' -strokewidth 3 -draw 'line 6,11 42,11' -draw 'line 6,24 42,24' -draw 'line 6,37 42,37' \
  -stroke '#2b4d73' -strokewidth 1.5 -fill '#f2b632' \
  -draw 'roundrectangle 12,5 20,17 2,2' -draw 'roundrectangle 28,18 36,30 2,2' -draw 'roundrectangle 17,31 25,43 2,2' \
  settings.png

# Web site: a globe.
convert -size 48x48 xc:none \
  -fill '#2f7fd0' -stroke '#1c4f86' -strokewidth 2 -draw 'circle 24,24 24,3' \
  -fill none -stroke '#dcecff' -strokewidth 2 -draw 'ellipse 24,24 9,20 0,360' \
  -draw 'line 4,24 44,24' -draw 'line 24,4 24,44' -draw 'line 8,14 40,14' -draw 'line 8,34 40,34' \
  website.png

# Refresh: a round arrow.
convert -size 48x48 xc:none \
  -fill none -stroke '#2e9e3f' -strokewidth 6 -draw 'arc 8,8 40,40 200,520' \
  -stroke none -fill '#2e9e3f' -draw 'polygon 4,15 18,21 6,29' \
  refresh.png
