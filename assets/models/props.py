"""The mission objects and props: static models, no skeleton.

    blender -b --factory-startup --python assets/models/props.py -- OUT_DIR NAME [--preview DIR]

writes OUT_DIR/NAME.glb (and, with --preview, DIR/NAME.png). Sizes are real, in metres, with the
origin at the centre of the base; each model's node carries its size (width, height, depth, as
measured on the mesh) as `extras.size`.
"""

import math
import os
import sys

import bpy

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import common  # noqa: E402
from common import Look, Part, srgb  # noqa: E402

LOOKS = {
    'Steel': Look(srgb('8c9096'), srgb('6e7278'), rough=0.45, metal=0.8, pattern='panel', scale=3),
    'DarkSteel': Look(srgb('3a3d42'), srgb('2a2c30'), rough=0.5, metal=0.7, pattern='panel', scale=5, lines=0.4),
    'Paint': Look(srgb('d9dde0'), srgb('bfc4c8'), rough=0.5, metal=0.1, pattern='panel', scale=1.2, lines=0.25),
    'Hazard': Look(srgb('f2b81f'), srgb('d89e10'), rough=0.55, metal=0.1),
    'HazardDark': Look(srgb('222222'), rough=0.6),
    'CrateGreen': Look(srgb('56653e'), srgb('45522f'), rough=0.65, metal=0.2, pattern='panel', scale=2, lines=0.3),
    'Wood': Look(srgb('9c6b3e'), srgb('7a5230'), rough=0.8, pattern='fabric', scale=1.5, lines=0.5),
    'BarrelRed': Look(srgb('b8321f'), srgb('8e2616'), rough=0.5, metal=0.4, scale=3),
    'Rubber': Look(srgb('1e1e1e'), rough=0.9),
    'Alu': Look(srgb('c9ccd0'), srgb('a8acb0'), rough=0.3, metal=0.9, pattern='panel', scale=10, lines=0.2),
    'White': Look(srgb('f0f0ec'), srgb('dcdcd6'), rough=0.4),
    'RedCross': Look(srgb('d81e1e'), rough=0.4, emit=srgb('300404')),
    'Flare': Look(srgb('e0281c'), srgb('b81c12'), rough=0.4, emit=srgb('401008')),
    'Glass': Look(srgb('9fd6ff'), rough=0.1, metal=0.2, emit=srgb('9fd6ff')),
    'WarmLight': Look(srgb('ffd890'), rough=0.2, emit=srgb('ffd890')),
    'RedLight': Look(srgb('ff3020'), rough=0.2, emit=srgb('ff3020')),
    'GreenLight': Look(srgb('40ff70'), rough=0.2, emit=srgb('40ff70')),
    'Rock': Look(srgb('8a4a2c'), srgb('5e3220'), rough=0.9, pattern='cells', scale=2.5, bump=0.6, lines=0.3),
    'Concrete': Look(srgb('9a958e'), srgb('7c7770'), rough=0.9, pattern='panel', scale=0.6, lines=0.3),
    'Sandbag': Look(srgb('b59a6a'), srgb('96804f'), rough=0.95, pattern='fabric', scale=4, lines=0.4),
    'Orange': Look(srgb('e0641c'), srgb('c05214'), rough=0.5, metal=0.2, pattern='panel', scale=1.5, lines=0.25),
    'Blue': Look(srgb('3a5f9a'), srgb('2e4c7c'), rough=0.5, metal=0.2, pattern='panel', scale=1.5, lines=0.25),
    'Solar': Look(srgb('1a2a4a'), srgb('14203a'), rough=0.15, metal=0.6, pattern='panel', scale=6, lines=0.6),
    'Engine': Look(srgb('ffa040'), rough=0.2, emit=srgb('ff8020')),
}


def crate():
    s = 1.0
    p = [Part('box', (s * 0.96, s * 0.96, s * 0.96), (0, 0, s / 2), mat='CrateGreen', bevel=0.02)]
    for x in (-1, 1):
        for y in (-1, 1):
            p.append(Part('box', (0.08, 0.08, s), (x * 0.46, y * 0.46, s / 2), mat='DarkSteel'))
        p.append(Part('box', (0.08, s, 0.08), (x * 0.46, 0, 0.04), mat='DarkSteel'))
        p.append(Part('box', (0.08, s, 0.08), (x * 0.46, 0, s - 0.04), mat='DarkSteel'))
        p.append(Part('box', (s, 0.08, 0.08), (0, x * 0.46, 0.04), mat='DarkSteel'))
        p.append(Part('box', (s, 0.08, 0.08), (0, x * 0.46, s - 0.04), mat='DarkSteel'))
    p += [Part('box', (0.5, 0.02, 0.12), (0, -0.49, 0.62), mat='Hazard'),
          Part('box', (0.02, 0.3, 0.06), (0.49, 0, 0.7), mat='DarkSteel'),
          Part('box', (0.02, 0.3, 0.06), (-0.49, 0, 0.7), mat='DarkSteel')]
    return p, 256


def barrel():
    p = [Part('cyl', (0.6, 0.6, 0.88), (0, 0, 0.45), mat='BarrelRed', segments=14, bevel=0.02)]
    for z in (0.03, 0.3, 0.6, 0.87):
        p.append(Part('cyl', (0.62, 0.62, 0.03), (0, 0, z), mat='DarkSteel', segments=14))
    p += [Part('cyl', (0.62, 0.62, 0.1), (0, 0, 0.45), mat='Hazard', segments=14),
          Part('cyl', (0.07, 0.07, 0.03), (0.15, 0.1, 0.9), mat='DarkSteel', segments=6)]
    return p, 256


def briefcase():
    p = [Part('box', (0.46, 0.13, 0.33), (0, 0, 0.17), mat='Alu', bevel=0.02, bevel_segments=2),
         Part('box', (0.47, 0.135, 0.025), (0, 0, 0.22), mat='DarkSteel', bevel=0.005),
         Part('box', (0.16, 0.03, 0.025), (0, 0, 0.37), mat='Rubber', bevel=0.008)]
    p += [Part('box', (0.025, 0.03, 0.05), (x, 0, 0.355), mat='DarkSteel') for x in (-0.07, 0.07)]
    p += [Part('box', (0.04, 0.02, 0.05), (x, -0.07, 0.25), mat='DarkSteel', bevel=0.005) for x in (-0.15, 0.15)]
    return p, 256


def health_kit():
    p = [Part('box', (0.42, 0.16, 0.3), (0, 0, 0.15), mat='White', bevel=0.03, bevel_segments=2),
         Part('box', (0.2, 0.02, 0.06), (0, -0.08, 0.16), mat='RedCross'),
         Part('box', (0.06, 0.02, 0.2), (0, -0.08, 0.16), mat='RedCross'),
         Part('box', (0.2, 0.02, 0.06), (0, 0.08, 0.16), mat='RedCross'),
         Part('box', (0.06, 0.02, 0.2), (0, 0.08, 0.16), mat='RedCross'),
         Part('box', (0.14, 0.03, 0.03), (0, 0, 0.33), mat='Rubber', bevel=0.01),
         Part('box', (0.43, 0.165, 0.02), (0, 0, 0.25), mat='DarkSteel')]
    return p, 256


def flare_pickup():
    p = [Part('box', (0.36, 0.22, 0.14), (0, 0, 0.07), mat='CrateGreen', bevel=0.015),
         Part('box', (0.37, 0.225, 0.02), (0, 0, 0.13), mat='DarkSteel')]
    for i in range(3):
        x = -0.09 + 0.09 * i
        p += [Part('cyl', (0.05, 0.05, 0.2), (x, 0, 0.22), rot=(0, 0, 0), mat='Flare', segments=8),
              Part('cyl', (0.055, 0.055, 0.03), (x, 0, 0.14), mat='DarkSteel', segments=8),
              Part('cone', (0.05, 0.05, 0.04), (x, 0, 0.34), mat='Hazard', segments=8)]
    return p, 256


def lamp():
    p = [Part('cyl', (0.4, 0.4, 0.12), (0, 0, 0.06), mat='Concrete', segments=8, bevel=0.01),
         Part('cyl', (0.09, 0.09, 3.0), (0, 0, 1.6), mat='DarkSteel', segments=8),
         Part('box', (0.1, 0.7, 0.08), (0, -0.3, 3.05), mat='DarkSteel', bevel=0.01),
         Part('box', (0.3, 0.36, 0.12), (0, -0.62, 3.0), mat='Paint', bevel=0.02, taper=(0.8, 0.8)),
         Part('box', (0.24, 0.3, 0.02), (0, -0.62, 2.94), mat='WarmLight'),
         Part('box', (0.16, 0.06, 0.3), (0, 0.06, 0.6), mat='Hazard', bevel=0.01)]
    return p, 256


def rock(seed):
    def make():
        p = [Part('rock', (1.6, 1.3, 1.0), (0, 0, 0.25), mat='Rock', segments=seed, subdiv=1)]
        p.append(Part('rock', (0.7, 0.6, 0.5), (0.75, 0.3, 0.1), rot=(0, 0, 30), mat='Rock', segments=seed + 5,
                      subdiv=1))
        return p, 256
    return make


def dome():
    r, h = 4.0, 3.0
    cut = Part('box', (12, 12, 6), (0, 0, -3.0))
    p = [Part('sphere', (2 * r, 2 * r, 2 * h), (0, 0, 0), mat='Paint', segments=20, cut=cut),
         Part('cyl', (2 * r + 0.3, 2 * r + 0.3, 0.5), (0, 0, 0.25), mat='DarkSteel', segments=20, bevel=0.05),
         # airlock
         Part('cyl', (1.6, 1.6, 2.2), (0, -r - 0.6, 1.0), rot=(90, 0, 0), mat='Paint', segments=12, bevel=0.05),
         Part('box', (1.0, 0.1, 1.7), (0, -r - 1.7, 0.95), mat='Hazard', bevel=0.02),
         Part('box', (0.5, 0.12, 0.3), (0, -r - 1.72, 1.55), mat='Glass'),
         Part('cyl', (1.75, 1.75, 0.12), (0, -r - 1.62, 1.0), rot=(90, 0, 0), mat='DarkSteel', segments=12)]
    # a band of windows round the top and ribs down the shell
    for i in range(8):
        a = 2 * math.pi * (i + 0.5) / 8
        p.append(Part('box', (0.9, 0.1, 0.35), (math.sin(a) * r * 0.86, -math.cos(a) * r * 0.86, 1.55),
                      rot=(-30, 0, math.degrees(a)), mat='Glass'))
    for i in range(6):
        a = 2 * math.pi * i / 6
        p.append(Part('box', (0.2, 0.2, 1.0), (math.sin(a) * (r + 0.1), -math.cos(a) * (r + 0.1), 0.5),
                      rot=(0, 0, math.degrees(a)), mat='DarkSteel', bevel=0.03))
    p += [Part('cyl', (0.8, 0.8, 0.3), (0, 0, h - 0.05), mat='DarkSteel', segments=10),
          Part('cyl', (0.06, 0.06, 1.2), (0.5, 0.3, h + 0.4), mat='DarkSteel', segments=4),
          Part('sphere', (0.15, 0.15, 0.15), (0.5, 0.3, h + 1.0), mat='RedLight', segments=6)]
    return p, 512


def tank():
    r, h = 1.6, 4.5
    p = [Part('cyl', (2 * r, 2 * r, h), (0, 0, h / 2 + 0.3), mat='Paint', segments=16, bevel=0.03),
         Part('sphere', (2 * r, 2 * r, 1.0), (0, 0, h + 0.3), mat='Paint', segments=16,
              cut=Part('box', (4, 4, 2), (0, 0, h + 0.3 - 1.0))),
         Part('cyl', (2 * r + 0.2, 2 * r + 0.2, 0.3), (0, 0, 0.15), mat='Concrete', segments=16)]
    for z in (1.5, 3.0, 4.3):
        p.append(Part('cyl', (2 * r + 0.08, 2 * r + 0.08, 0.1), (0, 0, z), mat='DarkSteel', segments=16))
    p.append(Part('cyl', (2 * r + 0.1, 2 * r + 0.1, 0.5), (0, 0, 2.2), mat='Orange', segments=16))
    # ladder up the front, a pipe out of the side
    for x in (-0.22, 0.22):
        p.append(Part('box', (0.05, 0.05, h), (x, -r - 0.15, h / 2 + 0.3), mat='DarkSteel'))
    for i in range(9):
        p.append(Part('box', (0.44, 0.04, 0.04), (0, -r - 0.15, 0.6 + i * 0.5), mat='DarkSteel'))
    p += [Part('cyl', (0.35, 0.35, 1.6), (r + 0.7, 0, 0.9), rot=(0, 90, 0), mat='Steel', segments=10),
          Part('cyl', (0.5, 0.5, 0.08), (r + 0.1, 0, 0.9), rot=(0, 90, 0), mat='DarkSteel', segments=10),
          Part('cyl', (0.5, 0.5, 0.08), (r + 1.45, 0, 0.9), rot=(0, 90, 0), mat='DarkSteel', segments=10),
          Part('cyl', (0.3, 0.3, 0.5), (r + 0.6, 0, 1.4), mat='Hazard', segments=10)]
    return p, 256


def silo():
    # a tall store with a domed cap and a ladder, no outlet, so it fills its footprint
    r, h = 2.0, 12.0
    p = [Part('cyl', (2 * r + 0.3, 2 * r + 0.3, 0.4), (0, 0, 0.2), mat='Concrete', segments=16),
         Part('cyl', (2 * r, 2 * r, h - 0.4), (0, 0, 0.4 + (h - 0.4) / 2), mat='Paint', segments=16, bevel=0.03),
         Part('sphere', (2 * r, 2 * r, 1.6), (0, 0, h), mat='Paint', segments=16,
              cut=Part('box', (5, 5, 2), (0, 0, h - 1.0))),
         Part('cyl', (2 * r + 0.12, 2 * r + 0.12, 0.6), (0, 0, 3.0), mat='Orange', segments=16),
         Part('cyl', (2 * r + 0.3, 2 * r + 0.3, 0.1), (0, 0, h + 0.02), mat='DarkSteel', segments=16),
         Part('cyl', (0.6, 0.6, 0.5), (0.6, 0.4, h + 0.85), mat='DarkSteel', segments=8)]
    for z in (1.5, 5.0, 8.5, 11.2):
        p.append(Part('cyl', (2 * r + 0.08, 2 * r + 0.08, 0.12), (0, 0, z), mat='DarkSteel', segments=16))
    for x in (-0.25, 0.25):
        p.append(Part('box', (0.05, 0.05, h - 0.6), (x, -r - 0.15, (h - 0.6) / 2 + 0.6), mat='DarkSteel'))
    for i in range(15):
        p.append(Part('box', (0.5, 0.04, 0.04), (0, -r - 0.15, 0.8 + i * 0.75), mat='DarkSteel'))
    p.append(Part('box', (0.9, 0.1, 0.5), (0, -r - 0.02, 1.6), mat='Hazard', bevel=0.02))
    return p, 256


def solar():
    # a 4 x 2.4 m panel tilted 25 degrees towards the front, its centre 1.4 m up, on four legs
    tilt, cz = 25.0, 1.4
    s, c = math.sin(math.radians(tilt)), math.cos(math.radians(tilt))

    def on_panel(x, y, z=0.0):
        # a point in the panel's own frame (y across its depth, z along its normal) in the model's
        return (x, y * c - z * s, cz + y * s + z * c)

    p = [Part('box', (4.0, 2.4, 0.1), on_panel(0, 0), rot=(tilt, 0, 0), mat='Solar'),
         Part('box', (0.5, 0.3, 0.12), on_panel(1.2, 0.6, -0.12), rot=(tilt, 0, 0), mat='DarkSteel', bevel=0.01)]
    for y in (-1.2, 1.2):
        p.append(Part('box', (4.06, 0.06, 0.14), on_panel(0, y), rot=(tilt, 0, 0), mat='Alu'))
    for x in (-2.0, 0.0, 2.0):
        p.append(Part('box', (0.06, 2.4, 0.14), on_panel(x, 0), rot=(tilt, 0, 0), mat='Alu'))
    for x in (-1.5, 1.5):
        for y in (-0.75, 0.75):
            top = on_panel(x, y, -0.06)
            p += [Part('box', (0.08, 0.08, top[2]), (x, top[1], top[2] / 2), mat='DarkSteel'),
                  Part('box', (0.3, 0.3, 0.12), (x, top[1], 0.06), mat='Concrete', bevel=0.02)]
        front, back = on_panel(x, -0.75), on_panel(x, 0.75)
        p.append(Part('box', (0.05, back[1] - front[1], 0.05), (x, 0, 0.5), mat='DarkSteel'))
    return p, 256


def pipes():
    p = []
    for y in (-0.35, 0.35):
        p.append(Part('cyl', (0.4, 0.4, 4.0), (0, y, 1.0), rot=(0, 90, 0), mat='Steel', segments=10))
        for x in (-1.9, 0, 1.9):
            p.append(Part('cyl', (0.52, 0.52, 0.08), (x, y, 1.0), rot=(0, 90, 0), mat='DarkSteel', segments=10))
    for x in (-1.2, 1.2):
        p += [Part('box', (0.15, 1.4, 0.12), (x, 0, 0.75), mat='Hazard', bevel=0.01),
              Part('box', (0.12, 0.12, 0.75), (x, -0.6, 0.37), mat='DarkSteel'),
              Part('box', (0.12, 0.12, 0.75), (x, 0.6, 0.37), mat='DarkSteel')]
    p.append(Part('cyl', (0.3, 0.3, 0.6), (0.6, -0.35, 1.45), mat='Steel', segments=10))
    p.append(Part('cyl', (0.5, 0.5, 0.06), (0.6, -0.35, 1.75), mat='RedLight', segments=10))
    return p, 256


def radar():
    p = [Part('box', (1.0, 1.0, 0.8), (0, 0, 0.4), mat='Paint', bevel=0.05),
         Part('box', (0.3, 0.02, 0.2), (0, -0.51, 0.55), mat='GreenLight'),
         Part('cyl', (0.25, 0.25, 1.4), (0, 0, 1.4), mat='DarkSteel', segments=10),
         Part('cyl', (0.4, 0.4, 0.2), (0, 0, 2.1), mat='Steel', segments=10),
         # a shallow dish: a flattened sphere with its inside taken away, tilted up
         Part('sphere', (2.0, 2.0, 0.9), (0, -0.2, 2.6), rot=(-60, 0, 0), mat='White', segments=14,
              cut=Part('sphere', (1.9, 1.9, 0.9), (0, -0.28, 2.65), rot=(-60, 0, 0), segments=14)),
         Part('cyl', (0.05, 0.05, 0.9), (0, -0.55, 2.85), rot=(30, 0, 0), mat='DarkSteel', segments=4),
         Part('sphere', (0.14, 0.14, 0.14), (0, -0.78, 3.25), mat='RedLight', segments=6)]
    return p, 256


def door():
    w, h, t = 2.0, 2.4, 0.2
    p = [Part('box', (w, t, h), (0, 0, h / 2), mat='Steel', bevel=0.02),
         Part('box', (w * 0.9, t + 0.02, 0.12), (0, 0, h * 0.3), mat='Hazard'),
         Part('box', (w * 0.9, t + 0.02, 0.12), (0, 0, h * 0.25), mat='HazardDark'),
         Part('box', (0.8, t + 0.04, 0.35), (0, 0, h * 0.72), mat='Glass', bevel=0.01),
         Part('box', (0.9, t + 0.01, 0.45), (0, 0, h * 0.72), mat='DarkSteel', bevel=0.01)]
    for x in (-w / 2 + 0.05, w / 2 - 0.05):
        p.append(Part('box', (0.1, t + 0.04, h), (x, 0, h / 2), mat='DarkSteel', bevel=0.01))
    return p, 256


def mounted_post():
    p = []
    for i in range(9):
        a = math.radians(-100 + 25 * i)
        for z, off in ((0.14, 0), (0.4, 12), (0.66, 0)):
            b = a + math.radians(off)
            p.append(Part('sphere', (0.55, 0.3, 0.24), (math.sin(b) * 1.1, -math.cos(b) * 1.1, z),
                          rot=(0, 0, math.degrees(b)), mat='Sandbag', segments=8))
    for i in range(3):
        a = math.radians(120 * i + 60)
        p.append(common.limb('cyl', (0, 0, 0.95), (math.sin(a) * 0.45, -math.cos(a) * 0.45, 0.0), 0.05,
                             mat='DarkSteel', segments=4))
    p += [Part('cyl', (0.12, 0.12, 0.35), (0, 0, 0.95), mat='DarkSteel', segments=8),
          Part('box', (0.3, 0.3, 0.06), (0, 0, 1.13), mat='Steel', bevel=0.01)]
    return p, 256


def landing_pad():
    r = 7.0
    p = [Part('cyl', (2 * r, 2 * r, 0.3), (0, 0, 0.15), rot=(0, 0, 22.5), mat='Concrete', segments=8, bevel=0.05),
         Part('cyl', (2 * r * 0.8, 2 * r * 0.8, 0.02), (0, 0, 0.3), rot=(0, 0, 22.5), mat='Hazard', segments=8),
         Part('cyl', (2 * r * 0.76, 2 * r * 0.76, 0.03), (0, 0, 0.3), rot=(0, 0, 22.5), mat='Concrete', segments=8),
         Part('box', (0.6, 4.0, 0.04), (-1.3, 0, 0.32), mat='White'),
         Part('box', (0.6, 4.0, 0.04), (1.3, 0, 0.32), mat='White'),
         Part('box', (2.0, 0.6, 0.04), (0, 0, 0.32), mat='White')]
    for i in range(8):
        a = math.radians(45 * i)
        p.append(Part('cyl', (0.25, 0.25, 0.12), (math.cos(a) * r * 0.88, math.sin(a) * r * 0.88, 0.34),
                      mat='GreenLight' if i % 2 else 'RedLight', segments=6))
    return p, 256


def control_tower():
    p = [Part('box', (3.0, 3.0, 0.5), (0, 0, 0.25), mat='Concrete', bevel=0.05),
         Part('cyl', (1.8, 1.8, 8.0), (0, 0, 4.2), mat='Paint', segments=10, bevel=0.03),
         Part('box', (0.9, 0.1, 2.0), (0, -0.92, 1.5), mat='Hazard', bevel=0.02),
         Part('cyl', (4.2, 4.2, 0.4), (0, 0, 8.3), mat='DarkSteel', segments=10),
         Part('cyl', (4.0, 4.0, 1.6), (0, 0, 9.3), mat='Glass', segments=10, taper=(1.15, 1.15)),
         Part('cyl', (4.8, 4.8, 0.35), (0, 0, 10.2), mat='Paint', segments=10),
         Part('cyl', (0.1, 0.1, 2.5), (0.8, 0.6, 11.5), mat='DarkSteel', segments=4),
         Part('sphere', (0.25, 0.25, 0.25), (0.8, 0.6, 12.8), mat='RedLight', segments=6),
         Part('box', (1.2, 0.1, 0.7), (-0.9, 0.7, 10.8), rot=(0, 0, 30), mat='Solar', bevel=0.01)]
    for i in range(5):
        p.append(Part('cyl', (1.9, 1.9, 0.12), (0, 0, 1.5 + i * 1.5), mat='Orange', segments=10))
    return p, 256


def supply_store():
    w, d, h = 7.0, 5.0, 3.2
    p = [Part('box', (w, d, h), (0, 0, h / 2), mat='Blue', bevel=0.08),
         Part('box', (w + 0.3, d + 0.3, 0.3), (0, 0, h + 0.1), mat='DarkSteel', bevel=0.03),
         Part('box', (3.0, 0.1, 2.4), (0, -d / 2 - 0.02, 1.2), mat='Steel', bevel=0.02),
         Part('box', (3.3, 0.16, 0.25), (0, -d / 2 - 0.04, 2.5), mat='DarkSteel'),
         Part('box', (2.6, 0.1, 0.5), (0, -d / 2 - 0.06, 2.9), mat='WarmLight', bevel=0.02),
         Part('box', (1.2, 0.08, 0.6), (-2.5, -d / 2 - 0.02, 1.7), mat='Glass'),
         Part('box', (1.2, 0.08, 0.6), (2.5, -d / 2 - 0.02, 1.7), mat='Glass'),
         Part('box', (1.4, 1.0, 0.6), (-1.8, 0.8, h + 0.55), mat='Steel', bevel=0.04),
         Part('cyl', (0.8, 0.8, 0.3), (1.8, 0.8, h + 0.4), mat='DarkSteel', segments=10)]
    for i in range(6):
        p.append(Part('box', (2.9, 0.12, 0.04), (0, -d / 2 - 0.06, 0.2 + i * 0.4), mat='DarkSteel'))
    p += [Part('box', (1.6, 1.0, 0.1), (x, 0.3, h + 0.55), rot=(20, 0, 0), mat='Solar') for x in (0.0,)]
    return p, 256


def spaceship():
    p = [Part('cyl', (3.2, 3.2, 2.4), (0, 0, 2.4), mat='Paint', segments=12, bevel=0.08, taper=(0.75, 0.75)),
         Part('cone', (2.4, 2.4, 1.6), (0, 0, 4.4), mat='Paint', segments=12, taper=(0.5, 0.5)),
         Part('sphere', (0.9, 0.9, 0.7), (0, 0, 5.2), mat='Orange', segments=10),
         Part('cyl', (3.4, 3.4, 0.25), (0, 0, 1.25), mat='DarkSteel', segments=12),
         Part('cone', (1.6, 1.6, 1.0), (0, 0, 0.8), rot=(180, 0, 0), mat='DarkSteel', segments=12),
         Part('cyl', (1.2, 1.2, 0.1), (0, 0, 0.3), mat='Engine', segments=12),
         Part('box', (1.2, 0.1, 0.4), (0, -1.3, 3.0), rot=(-12, 0, 0), mat='Glass', bevel=0.03),
         Part('box', (0.4, 0.1, 0.9), (0.9, -1.1, 2.0), rot=(-10, 0, 35), mat='Orange'),
         Part('box', (0.7, 0.08, 1.1), (0, -1.45, 1.9), rot=(-10, 0, 0), mat='Hazard', bevel=0.02)]
    for i in range(4):
        a = math.radians(45 + 90 * i)
        cx, cy = math.cos(a), math.sin(a)
        p += [common.limb('box', (cx * 1.4, cy * 1.4, 1.9), (cx * 2.3, cy * 2.3, 0.1), 0.18, mat='DarkSteel',
                          bevel=0.02),
              Part('cyl', (0.7, 0.7, 0.12), (cx * 2.3, cy * 2.3, 0.06), mat='Steel', segments=8),
              Part('box', (0.6, 0.5, 0.35), (cx * 1.55, cy * 1.55, 2.0), rot=(0, 0, math.degrees(a)),
                   mat='Steel', bevel=0.03)]
    return p, 256


PROPS = {
    'crate': crate, 'barrel': barrel, 'briefcase': briefcase, 'health_kit': health_kit,
    'flare_pickup': flare_pickup, 'lamp': lamp, 'rock_a': rock(3), 'rock_b': rock(11),
    'dome': dome, 'tank': tank, 'silo': silo, 'solar': solar, 'pipes': pipes, 'radar': radar, 'door': door,
    'mounted_post': mounted_post, 'landing_pad': landing_pad, 'control_tower': control_tower,
    'supply_store': supply_store, 'spaceship': spaceship,
}


def main():
    argv = sys.argv[sys.argv.index('--') + 1:] if '--' in sys.argv else []
    if len(argv) < 2:
        raise SystemExit(__doc__)
    out_dir, name = argv[0], argv[1]
    if name not in PROPS:
        raise SystemExit('props.py: unknown model %r (known: %s)' % (name, ', '.join(PROPS)))
    preview = argv[argv.index('--preview') + 1] if '--preview' in argv else None
    common.reset_scene()
    parts, tex = PROPS[name]()
    used = sorted({p.mat for p in parts})
    for m in used:
        common.make_material(m, LOOKS[m])
    obj, _ = common.build_mesh(name, parts, used)
    common.unwrap(obj)
    # props are the largest surfaces on screen: their occlusion rides in the colour
    common.bake_textures(obj, name, tex, ao_samples=16, ao_in_color=True)
    bpy.context.view_layer.update()
    size = tuple(obj.dimensions)
    obj['size'] = [round(size[0], 2), round(size[2], 2), round(size[1], 2)]  # glTF axes: x, up, depth
    print('props.py: %s %d triangles, %.2f x %.2f x %.2f m' % (name, common.triangle_count(obj), *obj['size']))
    os.makedirs(out_dir, exist_ok=True)
    common.export_glb(os.path.join(out_dir, name + '.glb'))
    if preview:
        os.makedirs(preview, exist_ok=True)
        span = max(size)
        common.render_preview(os.path.join(preview, name + '.png'), size[2], size=(320, 320), yaw=-35,
                              distance=span * 2.6 + 0.8, elevation=max(size[2] * 0.25, span * 0.6))


main()
