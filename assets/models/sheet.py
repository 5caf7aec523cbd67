"""Puts preview pictures side by side into one picture for the README.

    blender -b --factory-startup --python assets/models/sheet.py -- [--crop X Y W H] OUT.png COLUMNS IN.png...

--crop keeps the W x H part of each picture whose top left corner is at X, Y (pixels from the top left).
"""

import sys

import bpy
import numpy as np

argv = sys.argv[sys.argv.index('--') + 1:]
crop = None
if argv[0] == '--crop':
    crop, argv = [int(v) for v in argv[1:5]], argv[5:]
out, cols, inputs = argv[0], int(argv[1]), argv[2:]
tiles = []
for path in inputs:
    img = bpy.data.images.load(path)
    a = np.empty(img.size[0] * img.size[1] * 4, dtype=np.float32)
    img.pixels.foreach_get(a)
    a = a.reshape(img.size[1], img.size[0], 4)
    if crop:
        x, y, w, h = crop
        a = a[a.shape[0] - y - h:a.shape[0] - y, x:x + w]
    tiles.append(a)
h = max(t.shape[0] for t in tiles)
w = max(t.shape[1] for t in tiles)
tiles += [np.zeros_like(tiles[0])] * (-len(tiles) % cols)
rows = []
for r in range(0, len(tiles), cols):
    row = [np.pad(t, ((h - t.shape[0], 0), (0, w - t.shape[1]), (0, 0))) for t in tiles[r:r + cols]]
    rows.append(np.concatenate(row, axis=1))
# Blender images start at the bottom row
sheet = np.concatenate(rows[::-1], axis=0)
img = bpy.data.images.new('sheet', sheet.shape[1], sheet.shape[0], alpha=False)
img.pixels.foreach_set(sheet.ravel())
img.filepath_raw = out
img.file_format = 'PNG'
img.save()
