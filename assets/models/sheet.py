"""Puts preview pictures side by side into one picture for the README.

    blender -b --factory-startup --python assets/models/sheet.py -- OUT.png IN.png...
"""

import sys

import bpy
import numpy as np

argv = sys.argv[sys.argv.index('--') + 1:]
out, inputs = argv[0], argv[1:]
tiles = []
for path in inputs:
    img = bpy.data.images.load(path)
    a = np.empty(img.size[0] * img.size[1] * 4, dtype=np.float32)
    img.pixels.foreach_get(a)
    tiles.append(a.reshape(img.size[1], img.size[0], 4))
h = max(t.shape[0] for t in tiles)
sheet = np.concatenate([np.pad(t, ((h - t.shape[0], 0), (0, 0), (0, 0))) for t in tiles], axis=1)
img = bpy.data.images.new('sheet', sheet.shape[1], sheet.shape[0], alpha=False)
img.pixels.foreach_set(sheet.ravel())
img.filepath_raw = out
img.file_format = 'PNG'
img.save()
