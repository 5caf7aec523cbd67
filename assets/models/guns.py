"""The player's guns, the knife, the grenade and the things they fire or lay.

    blender -b --factory-startup --python assets/models/guns.py -- OUT_DIR NAME [--preview DIR]

writes OUT_DIR/NAME.glb (and, with --preview, DIR/NAME.png). Each gun sits in its own frame: the
hand's grip at the origin, the barrel along Blender's -Y (glTF +Z), the top up. A small skeleton
moves it: `gun` (the whole gun, turning about the grip), `slide` (slide, bolt, pump or hammer) and
`mag` (magazine, cylinder or shell); the empty `muzzle` rides on `gun` at the barrel's end. Clips:
idle, fire, reload, draw, holster. The four handguns wear three materials, Body, Mag and Parts,
sharing one baked texture set in light greys; their colour is the material's factor, so a finish
that replaces the factor keeps the texture's detail.
"""

import json
import math
import os
import struct
import sys

import bpy
from mathutils import Matrix, Vector

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import common  # noqa: E402
import rig  # noqa: E402
from common import Look, Part, srgb  # noqa: E402

LOOKS = {
    'Black': Look(srgb('2a2b2e'), srgb('1f2023'), rough=0.6, metal=0.15, pattern='panel', scale=9, lines=0.4),
    'Steel': Look(srgb('5c6066'), srgb('474a50'), rough=0.35, metal=0.85, pattern='panel', scale=7, lines=0.45),
    'Bright': Look(srgb('b8bcc2'), srgb('9ea2a8'), rough=0.25, metal=0.95, scale=12, bump=0.15),
    'Grip': Look(srgb('242424'), srgb('1a1a1a'), rough=0.85, pattern='fabric', scale=8, lines=0.6, bump=0.5),
    'Olive': Look(srgb('5a6340'), srgb('4a5234'), rough=0.6, metal=0.2, pattern='panel', scale=5, lines=0.35),
    'Sand': Look(srgb('b09a70'), srgb('97825c'), rough=0.65, metal=0.1, pattern='panel', scale=4, lines=0.3),
    'Wood': Look(srgb('7a4a28'), srgb('5c361c'), rough=0.7, pattern='fabric', scale=2.5, lines=0.5),
    'Orange': Look(srgb('e0601a'), srgb('c04e12'), rough=0.5, metal=0.1, pattern='panel', scale=5, lines=0.3),
    'Red': Look(srgb('c02418'), srgb('981a10'), rough=0.45, metal=0.2),
    'White': Look(srgb('e6e8ea'), srgb('cfd2d6'), rough=0.35, metal=0.3, pattern='panel', scale=5, lines=0.25),
    'Glass': Look(srgb('60c8ff'), rough=0.1, metal=0.2, emit=srgb('3090d0')),
    'Glow': Look(srgb('70f0ff'), rough=0.2, emit=srgb('50e0ff')),
    'WaveGlow': Look(srgb('c080ff'), rough=0.2, emit=srgb('a060ff')),
    'RedGlow': Look(srgb('ff3020'), rough=0.2, emit=srgb('ff2010')),
    'Brass': Look(srgb('c89a40'), srgb('a87c30'), rough=0.3, metal=0.9),
    # handguns: light greys for the texture's detail; the colour comes from the part's factor
    'HgBody': Look(srgb('dcdcdc'), srgb('c4c4c4'), rough=0.4, metal=0.6, pattern='panel', scale=10, lines=0.4),
    'HgMag': Look(srgb('d4d4d4'), srgb('bcbcbc'), rough=0.4, metal=0.7, pattern='panel', scale=14, lines=0.35),
    'HgParts': Look(srgb('e0e0e0'), srgb('c8c8c8'), rough=0.35, metal=0.8, scale=14, bump=0.2),
    'HgGrip': Look(srgb('d0d0d0'), srgb('a8a8a8'), rough=0.8, pattern='fabric', scale=10, lines=0.6, bump=0.5),
}
SLOT = {'HgBody': 'Body', 'HgMag': 'Mag', 'HgParts': 'Parts'}


def box(size, loc, mat, bone='gun', bevel=0.004, **kw):
    return Part('box', size, loc, mat=mat, bones=(bone,), bevel=bevel, **kw)


def tube(d, length, loc, mat, bone='gun', segments=10, **kw):
    """A cylinder along the barrel (Y)."""
    return Part('cyl', (d, d, length), loc, rot=(90, 0, 0), mat=mat, bones=(bone,), segments=segments, **kw)


def ring(d, loc, mat, bone='gun', segments=12, thick=0.01):
    """A flat ring round the barrel axis."""
    return Part('torus', (d, d, thick), loc, rot=(90, 0, 0), mat=mat, bones=(bone,), segments=segments)


def guard(loc, size, mat, bone='gun'):
    """A trigger guard: a ring standing in the gun's plane."""
    return Part('torus', (size[1], size[0], 0.012), loc, rot=(0, 90, 0), mat=mat, bones=(bone,), segments=12)


def trigger(mat):
    """The long guns' trigger and its guard, just ahead of the grip."""
    return [guard((0, -0.035, -0.005), (0.05, 0.04), mat),
            box((0.006, 0.012, 0.024), (0, -0.03, -0.002), 'Steel', rot=(-10, 0, 0), bevel=0.0)]


class Gun:
    def __init__(self, parts, muzzle, tex=512, slide=None, mag=None, kick=6.0, back=0.02, travel=0.025,
                 fire=0.12, reload=1.5, colors=None, clips='gun', grip_slot='Parts'):
        self.parts, self.muzzle, self.tex = parts, muzzle, tex
        # bone heads: the slide's is its pivot (hammers and bolts turn about it)
        self.slide = slide or (0, -0.05, 0.05)
        self.mag = mag or (0, 0, -0.04)
        self.kick, self.back, self.travel, self.fire, self.reload = kick, back, travel, fire, reload
        self.colors, self.clips, self.grip_slot = colors, clips, grip_slot


# ---------------------------------------------------------------------------------------------
# Handguns


def glock():
    B, M, P, G = 'HgBody', 'HgMag', 'HgParts', 'HgGrip'
    p = [box((0.03, 0.19, 0.034), (0, -0.07, 0.052), B, 'slide', bevel=0.006),
         box((0.028, 0.16, 0.024), (0, -0.06, 0.024), B, bevel=0.005),
         box((0.032, 0.055, 0.12), (0, 0.012, -0.035), G, rot=(18, 0, 0), bevel=0.008),
         box((0.024, 0.04, 0.12), (0, 0.012, -0.045), M, 'mag', rot=(18, 0, 0), bevel=0.003),
         box((0.034, 0.05, 0.012), (0, 0.03, -0.103), M, 'mag', rot=(18, 0, 0), bevel=0.003),
         guard((0, -0.045, -0.002), (0.05, 0.04), B),
         box((0.006, 0.012, 0.026), (0, -0.038, -0.002), P, rot=(-10, 0, 0), bevel=0.0),
         tube(0.014, 0.012, (0, -0.166, 0.055), P, 'slide', segments=8),
         box((0.006, 0.008, 0.008), (0, -0.155, 0.073), P, 'slide', bevel=0.0),
         box((0.02, 0.008, 0.008), (0, 0.012, 0.073), P, 'slide', bevel=0.0),
         box((0.031, 0.045, 0.004), (0, -0.01, 0.07), P, 'slide', bevel=0.0),
         box((0.008, 0.05, 0.01), (0.014, -0.085, 0.03), P, bevel=0.002)]
    for i in range(5):
        p.append(box((0.032, 0.003, 0.026), (0, 0.0 - 0.007 * i, 0.052), B, 'slide', bevel=0.0))
    return Gun(p, (0, -0.175, 0.055), slide=(0, 0.02, 0.05), mag=(0, 0.012, -0.04), kick=9, back=0.02,
               travel=0.03, colors={'Body': '2b2c30', 'Mag': '1d1d20', 'Parts': '8c9096'}, grip_slot='Body')


def revolver(big):
    B, M, P, G = 'HgBody', 'HgMag', 'HgParts', 'HgGrip'
    s = 1.15 if big else 1.0
    bl = 0.21 if big else 0.13
    p = [box((0.03 * s, 0.07 * s, 0.05 * s), (0, -0.02, 0.045 * s), B, bevel=0.006),
         box((0.024, 0.05, 0.02), (0, -0.005, 0.01), B, bevel=0.004),
         Part('cyl', (0.048 * s, 0.048 * s, 0.046 * s), (0, -0.025, 0.047 * s), rot=(90, 0, 0), mat=M,
              bones=('mag',), segments=12, bevel=0.004),
         tube(0.022 * s, bl, (0, -0.05 - bl / 2, 0.058 * s), B, segments=10),
         box((0.014, bl, 0.012), (0, -0.05 - bl / 2, 0.072 * s), B, bevel=0.002),
         box((0.03, 0.06, 0.115), (0, 0.022, -0.04), G, rot=(22, 0, 0), bevel=0.012, taper=(1.0, 0.8)),
         guard((0, -0.02, -0.005), (0.045, 0.035), B),
         box((0.006, 0.01, 0.024), (0, -0.016, -0.003), P, rot=(-10, 0, 0), bevel=0.0),
         box((0.008, 0.022, 0.018), (0, 0.022, 0.075 * s), P, 'slide', rot=(-35, 0, 0), bevel=0.002),
         box((0.005, 0.012, 0.014), (0, -0.04 - bl, 0.082 * s), P, bevel=0.0),
         tube(0.026 * s, 0.012, (0, -0.052 - bl, 0.058 * s), P, segments=10)]
    for i in range(6):
        # flutes on the cylinder
        a = 2 * math.pi * (i + 0.5) / 6
        p.append(box((0.008, 0.04 * s, 0.006), (math.cos(a) * 0.024 * s, -0.025, 0.047 * s + math.sin(a) * 0.024 * s),
                     M, 'mag', rot=(0, -math.degrees(a), 0), bevel=0.0))
    if big:
        # a full-length underlug and a ported rib
        p.append(box((0.02, bl, 0.028), (0, -0.05 - bl / 2, 0.038 * s), B, bevel=0.005))
        p += [box((0.016, 0.008, 0.006), (0, -0.07 - 0.035 * i, 0.08 * s), P, bevel=0.0) for i in range(4)]
    colors = ({'Body': 'a9adb3', 'Mag': 'c4c7cc', 'Parts': '3d2c20'} if big else
              {'Body': '30343a', 'Mag': '464b52', 'Parts': '6a4024'})
    return Gun(p, (0, -0.06 - bl, 0.058 * s), slide=(0, 0.012, 0.06 * s), mag=(0, -0.025, 0.047 * s),
               kick=14 if big else 11, back=0.025, travel=0.0, fire=0.18, colors=colors, clips='revolver')


def deagle():
    B, M, P, G = 'HgBody', 'HgMag', 'HgParts', 'HgGrip'
    p = [box((0.036, 0.25, 0.04), (0, -0.1, 0.06), B, 'slide', bevel=0.006, taper=(0.8, 1.0)),
         box((0.032, 0.2, 0.03), (0, -0.08, 0.026), B, bevel=0.006),
         box((0.036, 0.06, 0.13), (0, 0.02, -0.04), G, rot=(16, 0, 0), bevel=0.01),
         box((0.026, 0.045, 0.13), (0, 0.02, -0.05), M, 'mag', rot=(16, 0, 0), bevel=0.003),
         box((0.036, 0.055, 0.014), (0, 0.04, -0.117), M, 'mag', rot=(16, 0, 0), bevel=0.004),
         guard((0, -0.04, -0.004), (0.056, 0.045), B),
         box((0.006, 0.012, 0.028), (0, -0.032, -0.004), P, rot=(-10, 0, 0), bevel=0.0),
         tube(0.02, 0.014, (0, -0.228, 0.06), P, 'slide', segments=10),
         box((0.03, 0.03, 0.012), (0, -0.19, 0.086), P, 'slide', bevel=0.002),
         box((0.024, 0.01, 0.01), (0, 0.018, 0.083), P, 'slide', bevel=0.0),
         box((0.012, 0.03, 0.02), (0, 0.035, 0.07), P, 'slide', rot=(-25, 0, 0), bevel=0.002),
         box((0.006, 0.07, 0.014), (0.018, -0.09, 0.028), P, bevel=0.002)]
    for i in range(6):
        p.append(box((0.037, 0.003, 0.03), (0, 0.0 - 0.008 * i, 0.06), B, 'slide', bevel=0.0))
    return Gun(p, (0, -0.237, 0.06), slide=(0, 0.02, 0.06), mag=(0, 0.02, -0.05), kick=15, back=0.03,
               travel=0.035, fire=0.16, colors={'Body': '8a8e94', 'Mag': '2c2d30', 'Parts': '1e1e20'},
               grip_slot='Body')


# ---------------------------------------------------------------------------------------------
# Long guns


def stock(mat, y0, length, z=0.02, drop=6, h=0.07, w=0.04):
    return box((w, length, h), (0, y0 + length / 2, z), mat, rot=(-drop, 0, 0), bevel=0.01, taper=(1.0, 1.0))


def pistol_grip(mat):
    return box((0.034, 0.045, 0.11), (0, 0.01, -0.04), mat, rot=(18, 0, 0), bevel=0.01)


def carbine():
    p = [box((0.05, 0.26, 0.07), (0, -0.06, 0.05), 'Sand', bevel=0.008),
         box((0.054, 0.2, 0.06), (0, -0.28, 0.055), 'Black', bevel=0.015, taper=(0.95, 1.0)),
         tube(0.016, 0.12, (0, -0.44, 0.06), 'Steel', segments=8),
         tube(0.026, 0.04, (0, -0.51, 0.06), 'Black', segments=8),
         pistol_grip('Grip'),
         box((0.03, 0.05, 0.17), (0, -0.12, -0.06), 'Black', 'mag', rot=(12, 0, 0), bevel=0.005, taper=(1.0, 0.85)),
         stock('Sand', 0.06, 0.22, z=0.04, drop=3, h=0.06),
         box((0.02, 0.03, 0.1), (0, 0.27, 0.02), 'Grip', bevel=0.006),
         box((0.024, 0.16, 0.012), (0, -0.12, 0.09), 'Black', bevel=0.002),
         box((0.024, 0.04, 0.03), (0, -0.16, 0.108), 'Steel', bevel=0.004),
         box((0.024, 0.03, 0.03), (0, 0.0, 0.108), 'Steel', bevel=0.004),
         box((0.012, 0.03, 0.012), (0.03, -0.05, 0.065), 'Steel', 'slide', bevel=0.002),
         *trigger('Black')]
    return Gun(p, (0, -0.535, 0.06), slide=(0.03, -0.05, 0.065), mag=(0, -0.12, -0.03), kick=4, back=0.018,
               travel=0.04, fire=0.1)


def rifle():
    p = [box((0.052, 0.3, 0.075), (0, -0.07, 0.05), 'Olive', bevel=0.008),
         box((0.058, 0.26, 0.065), (0, -0.34, 0.055), 'Olive', bevel=0.014),
         tube(0.018, 0.2, (0, -0.56, 0.06), 'Steel', segments=8),
         tube(0.03, 0.05, (0, -0.68, 0.06), 'Black', segments=8),
         pistol_grip('Grip'),
         box((0.03, 0.055, 0.19), (0, -0.13, -0.07), 'Black', 'mag', rot=(16, 0, 0), bevel=0.005, taper=(1.0, 0.8)),
         stock('Black', 0.08, 0.26, z=0.035, drop=5, h=0.075),
         box((0.045, 0.03, 0.12), (0, 0.33, 0.02), 'Grip', bevel=0.008),
         box((0.024, 0.3, 0.012), (0, -0.16, 0.094), 'Black', bevel=0.002),
         tube(0.036, 0.18, (0, -0.1, 0.13), 'Black', segments=10),
         tube(0.046, 0.04, (0, -0.2, 0.13), 'Black', segments=10),
         tube(0.04, 0.03, (0, -0.0, 0.13), 'Black', segments=10),
         tube(0.034, 0.004, (0, -0.222, 0.13), 'Glass', segments=10),
         box((0.018, 0.03, 0.028), (0, -0.1, 0.108), 'Steel', bevel=0.003),
         box((0.014, 0.035, 0.014), (0.032, -0.04, 0.065), 'Steel', 'slide', bevel=0.002),
         *trigger('Black'),
         box((0.03, 0.1, 0.03), (0, -0.36, 0.005), 'Grip', bevel=0.006)]
    return Gun(p, (0, -0.71, 0.06), slide=(0.032, -0.04, 0.065), mag=(0, -0.13, -0.04), kick=4.5, back=0.02,
               travel=0.045, fire=0.09)


def smg():
    p = [box((0.05, 0.3, 0.065), (0, -0.1, 0.05), 'Black', bevel=0.01),
         tube(0.05, 0.12, (0, -0.3, 0.05), 'Steel', segments=12),
         tube(0.02, 0.08, (0, -0.38, 0.05), 'Steel', segments=8),
         pistol_grip('Grip'),
         box((0.024, 0.035, 0.2), (0, -0.19, -0.06), 'Steel', 'mag', bevel=0.003),
         box((0.03, 0.045, 0.03), (0, -0.19, 0.005), 'Black', bevel=0.005),
         box((0.03, 0.05, 0.06), (0, -0.25, 0.005), 'Grip', rot=(-10, 0, 0), bevel=0.01),
         box((0.01, 0.2, 0.01), (0.018, 0.14, 0.05), 'Steel', bevel=0.0),
         box((0.01, 0.2, 0.01), (-0.018, 0.14, 0.05), 'Steel', bevel=0.0),
         box((0.045, 0.012, 0.07), (0, 0.24, 0.035), 'Steel', bevel=0.003),
         box((0.01, 0.012, 0.02), (0, -0.22, 0.092), 'Steel', bevel=0.0),
         box((0.024, 0.02, 0.02), (0, 0.02, 0.09), 'Steel', bevel=0.002),
         box((0.01, 0.02, 0.016), (0, -0.06, 0.09), 'Steel', 'slide', bevel=0.002),
         guard((0, -0.03, -0.004), (0.045, 0.035), 'Black'),
         box((0.006, 0.012, 0.022), (0, -0.026, -0.002), 'Steel', rot=(-10, 0, 0), bevel=0.0)]
    return Gun(p, (0, -0.42, 0.05), slide=(0, -0.06, 0.09), mag=(0, -0.19, -0.04), kick=3, back=0.012,
               travel=0.03, fire=0.07)


def shotgun():
    B, M, P, G = 'HgBody', 'HgMag', 'HgParts', 'HgGrip'
    p = [box((0.05, 0.22, 0.075), (0, -0.05, 0.045), B, bevel=0.01),
         tube(0.028, 0.5, (0, -0.41, 0.066), B, segments=10),
         tube(0.024, 0.4, (0, -0.34, 0.03), M, segments=10),
         tube(0.044, 0.16, (0, -0.27, 0.036), G, 'slide', segments=10, bevel=0.004),
         tube(0.032, 0.03, (0, -0.655, 0.066), P, segments=10),
         box((0.006, 0.012, 0.01), (0, -0.64, 0.085), P, bevel=0.0),
         pistol_grip(G),
         stock(G, 0.06, 0.27, z=0.03, drop=7, h=0.08, w=0.042),
         box((0.046, 0.025, 0.13), (0, 0.35, 0.0), P, rot=(-7, 0, 0), bevel=0.008),
         box((0.004, 0.06, 0.03), (0.026, -0.06, 0.05), P, bevel=0.0),
         guard((0, -0.03, -0.005), (0.05, 0.04), B),
         box((0.006, 0.012, 0.024), (0, -0.026, -0.002), P, rot=(-10, 0, 0), bevel=0.0),
         # the shell that goes in as it reloads, hidden in the receiver at rest
         tube(0.02, 0.05, (0, -0.06, 0.03), 'Red', 'mag', segments=8),
         tube(0.021, 0.01, (0, -0.03, 0.03), 'Brass', 'mag', segments=8)]
    return Gun(p, (0, -0.67, 0.066), slide=(0, -0.27, 0.036), mag=(0, -0.06, 0.03), kick=12, back=0.04,
               travel=0.08, fire=0.55, colors={'Body': '2e3034', 'Mag': '3a3c40', 'Parts': '5a3a22'},
               clips='pump')


def sniper():
    p = [box((0.05, 0.24, 0.07), (0, -0.05, 0.05), 'Steel', bevel=0.008),
         tube(0.03, 0.5, (0, -0.42, 0.06), 'Steel', segments=10),
         tube(0.02, 0.2, (0, -0.77, 0.06), 'Steel', segments=8),
         box((0.045, 0.06, 0.04), (0, -0.89, 0.06), 'Black', bevel=0.008),
         box((0.06, 0.46, 0.05), (0, -0.28, 0.02), 'Olive', bevel=0.012),
         pistol_grip('Grip'),
         stock('Olive', 0.07, 0.3, z=0.03, drop=4, h=0.1, w=0.046),
         box((0.03, 0.12, 0.03), (0, 0.17, 0.095), 'Olive', bevel=0.008),
         box((0.05, 0.025, 0.15), (0, 0.385, 0.0), 'Grip', rot=(-4, 0, 0), bevel=0.01),
         box((0.024, 0.04, 0.1), (0, -0.12, -0.03), 'Black', 'mag', bevel=0.004),
         tube(0.044, 0.3, (0, -0.08, 0.14), 'Black', segments=12),
         tube(0.058, 0.07, (0, -0.25, 0.14), 'Black', segments=12),
         tube(0.052, 0.06, (0, 0.09, 0.14), 'Black', segments=12),
         tube(0.05, 0.004, (0, -0.286, 0.14), 'Glass', segments=12),
         Part('cyl', (0.026, 0.026, 0.03), (0, -0.08, 0.17), mat='Black', bones=('gun',), segments=8),
         Part('cyl', (0.026, 0.026, 0.03), (0.03, -0.08, 0.14), rot=(0, 90, 0), mat='Black', bones=('gun',),
              segments=8),
         box((0.02, 0.04, 0.03), (0, -0.07, 0.1), 'Steel', bevel=0.004),
         box((0.02, 0.04, 0.03), (0, -0.02 - 0.11, 0.1), 'Steel', bevel=0.004),
         # the bolt handle, turning on the bolt's axis
         box((0.06, 0.012, 0.012), (0.04, 0.03, 0.06), 'Steel', 'slide', bevel=0.002),
         Part('sphere', (0.02, 0.02, 0.02), (0.07, 0.03, 0.06), mat='Steel', bones=('slide',), segments=8),
         *trigger('Black'),
         # folded bipod
         box((0.01, 0.18, 0.01), (0.02, -0.38, -0.012), 'Black', bevel=0.0),
         box((0.01, 0.18, 0.01), (-0.02, -0.38, -0.012), 'Black', bevel=0.0)]
    return Gun(p, (0, -0.92, 0.06), slide=(0, 0.03, 0.06), mag=(0, -0.12, -0.03), kick=10, back=0.05,
               travel=0.07, fire=0.9, reload=2.1, clips='bolt')


def heavy():
    p = [box((0.08, 0.34, 0.1), (0, -0.08, 0.055), 'Olive', bevel=0.012),
         tube(0.06, 0.34, (0, -0.42, 0.065), 'Black', segments=12),
         tube(0.03, 0.12, (0, -0.64, 0.065), 'Steel', segments=8),
         tube(0.045, 0.06, (0, -0.72, 0.065), 'Black', segments=8),
         pistol_grip('Grip'),
         stock('Olive', 0.09, 0.24, z=0.04, drop=3, h=0.09, w=0.05),
         box((0.05, 0.03, 0.14), (0, 0.33, 0.02), 'Grip', bevel=0.008),
         # the box magazine on the left and its belt
         box((0.09, 0.12, 0.12), (-0.075, -0.06, -0.02), 'Olive', 'mag', bevel=0.01),
         box((0.04, 0.08, 0.01), (-0.03, -0.06, 0.05), 'Brass', 'mag', bevel=0.0),
         # carry handle
         box((0.014, 0.16, 0.014), (0, -0.14, 0.15), 'Black', bevel=0.003),
         box((0.014, 0.014, 0.05), (0, -0.06, 0.125), 'Black', bevel=0.0),
         box((0.014, 0.014, 0.05), (0, -0.22, 0.125), 'Black', bevel=0.0),
         box((0.014, 0.04, 0.016), (0.045, -0.02, 0.07), 'Steel', 'slide', bevel=0.002),
         box((0.03, 0.03, 0.03), (0, -0.6, 0.1), 'Steel', bevel=0.003),
         *trigger('Black')]
    for i in range(4):
        p.append(ring(0.066, (0, -0.3 - 0.07 * i, 0.065), 'Steel'))
    p += [box((0.012, 0.22, 0.012), (0.03, -0.46, 0.0), 'Black', rot=(6, 0, 0), bevel=0.0),
          box((0.012, 0.22, 0.012), (-0.03, -0.46, 0.0), 'Black', rot=(6, 0, 0), bevel=0.0)]
    return Gun(p, (0, -0.75, 0.065), slide=(0.045, -0.02, 0.07), mag=(-0.075, -0.06, -0.02), kick=3.5,
               back=0.02, travel=0.04, fire=0.08, reload=2.5)


def mounted():
    p = [box((0.12, 0.4, 0.14), (0, -0.05, 0.07), 'Steel', bevel=0.014),
         tube(0.1, 0.5, (0, -0.5, 0.08), 'Black', segments=14),
         tube(0.04, 0.16, (0, -0.82, 0.08), 'Steel', segments=10),
         tube(0.07, 0.08, (0, -0.92, 0.08), 'Black', segments=10),
         # spade grips at the back, with the trigger between them
         box((0.03, 0.04, 0.12), (0.07, 0.19, 0.04), 'Grip', bevel=0.008),
         box((0.03, 0.04, 0.12), (-0.07, 0.19, 0.04), 'Grip', bevel=0.008),
         box((0.17, 0.03, 0.03), (0, 0.17, 0.1), 'Steel', bevel=0.004),
         box((0.17, 0.03, 0.03), (0, 0.17, -0.02), 'Steel', bevel=0.004),
         box((0.04, 0.02, 0.03), (0, 0.16, 0.04), 'Red', 'slide', bevel=0.003),
         # ammunition can and belt on the left
         box((0.12, 0.18, 0.16), (-0.14, -0.05, 0.0), 'Olive', 'mag', bevel=0.012),
         box((0.06, 0.1, 0.012), (-0.07, -0.05, 0.1), 'Brass', 'mag', bevel=0.0),
         box((0.03, 0.08, 0.02), (-0.14, -0.05, 0.09), 'Black', 'mag', bevel=0.003),
         # cradle under it
         box((0.14, 0.14, 0.05), (0, -0.05, -0.02), 'Black', bevel=0.01),
         box((0.024, 0.06, 0.03), (0, -0.72, 0.14), 'Steel', bevel=0.003),
         box((0.03, 0.04, 0.04), (0, 0.05, 0.16), 'Steel', bevel=0.004)]
    for i in range(6):
        p.append(ring(0.108, (0, -0.3 - 0.08 * i, 0.08), 'Steel', segments=14))
    return Gun(p, (0, -0.96, 0.08), slide=(0, 0.16, 0.04), mag=(-0.14, -0.05, 0.0), kick=1.5, back=0.025,
               travel=0.02, fire=0.08)


# ---------------------------------------------------------------------------------------------
# Energy guns


def laser():
    p = [Part('sphere', (0.07, 0.26, 0.09), (0, -0.1, 0.055), mat='White', bones=('gun',), segments=14),
         box((0.05, 0.2, 0.03), (0, -0.08, 0.01), 'White', bevel=0.01),
         tube(0.034, 0.22, (0, -0.32, 0.06), 'Steel', segments=12),
         tube(0.05, 0.03, (0, -0.43, 0.06), 'White', segments=12),
         tube(0.03, 0.006, (0, -0.447, 0.06), 'Glow', segments=12),
         pistol_grip('Grip'),
         stock('White', 0.04, 0.2, z=0.05, drop=3, h=0.06, w=0.045),
         box((0.03, 0.1, 0.02), (0, -0.1, 0.105), 'Glass', bevel=0.006),
         box((0.03, 0.06, 0.09), (0, -0.14, -0.04), 'Glow', 'mag', bevel=0.004),
         box((0.036, 0.066, 0.02), (0, -0.14, -0.09), 'Steel', 'mag', bevel=0.004),
         *trigger('Steel')]
    for i in range(3):
        p.append(ring(0.06, (0, -0.26 - 0.05 * i, 0.06), 'Glow', segments=12))
    for x in (-1, 1):
        p.append(box((0.008, 0.16, 0.01), (x * 0.036, -0.1, 0.06), 'Glow', bevel=0.0))
    return Gun(p, (0, -0.45, 0.06), slide=(0, -0.1, 0.06), mag=(0, -0.14, -0.04), kick=3, back=0.015,
               travel=0.0, fire=0.12)


def wave_gun():
    p = [box((0.07, 0.28, 0.08), (0, -0.06, 0.055), 'Steel', bevel=0.016),
         Part('cone', (0.16, 0.16, 0.1), (0, -0.42, 0.065), rot=(90, 0, 0), mat='Black', bones=('gun',),
              segments=14, solidify=0.006),
         Part('sphere', (0.05, 0.05, 0.05), (0, -0.39, 0.065), mat='WaveGlow', bones=('gun',), segments=10),
         tube(0.03, 0.2, (0, -0.28, 0.065), 'Black', segments=10),
         pistol_grip('Grip'),
         stock('Steel', 0.08, 0.2, z=0.05, drop=4, h=0.065, w=0.045),
         box((0.05, 0.1, 0.07), (0, -0.08, -0.03), 'WaveGlow', 'mag', bevel=0.01),
         box((0.056, 0.106, 0.016), (0, -0.08, -0.07), 'Black', 'mag', bevel=0.004),
         box((0.02, 0.14, 0.02), (0, -0.08, 0.105), 'Black', bevel=0.004),
         *trigger('Black')]
    for i in range(4):
        p.append(ring(0.07 + 0.01 * i, (0, -0.2 - 0.045 * i, 0.065), 'WaveGlow', segments=12))
    return Gun(p, (0, -0.46, 0.065), slide=(0, -0.1, 0.06), mag=(0, -0.08, -0.03), kick=5, back=0.025,
               travel=0.0, fire=0.1)


def flare_gun():
    p = [box((0.036, 0.09, 0.05), (0, -0.02, 0.04), 'Orange', bevel=0.008),
         tube(0.045, 0.15, (0, -0.14, 0.052), 'Orange', 'slide', segments=12, bevel=0.004),
         tube(0.05, 0.02, (0, -0.205, 0.052), 'Black', 'slide', segments=12),
         box((0.034, 0.05, 0.11), (0, 0.01, -0.035), 'Orange', rot=(18, 0, 0), bevel=0.01),
         box((0.036, 0.04, 0.05), (0, 0.025, -0.06), 'Grip', rot=(18, 0, 0), bevel=0.006),
         guard((0, -0.03, -0.002), (0.045, 0.035), 'Black'),
         box((0.006, 0.012, 0.024), (0, -0.026, -0.002), 'Steel', rot=(-10, 0, 0), bevel=0.0),
         box((0.01, 0.02, 0.02), (0, 0.03, 0.07), 'Black', rot=(-30, 0, 0), bevel=0.002),
         # the round that goes in as the barrel tips open
         tube(0.04, 0.05, (0, -0.09, 0.052), 'Red', 'mag', segments=10)]
    return Gun(p, (0, -0.215, 0.052), slide=(0, -0.065, 0.025), mag=(0, -0.09, 0.052), kick=16, back=0.03,
               travel=0.0, fire=0.25, clips='break')


# ---------------------------------------------------------------------------------------------
# Knife, grenade and the things left in the world


def knife():
    p = [Part('box', (0.006, 0.17, 0.032), (0, -0.1, 0.0), mat='Bright', bones=('gun',), taper=None, bevel=0.002),
         Part('cone', (0.032, 0.006, 0.045), (0, -0.205, 0.0), rot=(90, 0, 0), mat='Bright', bones=('gun',),
              segments=4),
         box((0.002, 0.12, 0.008), (0.004, -0.09, 0.01), 'Steel', bevel=0.0),
         box((0.03, 0.012, 0.06), (0, -0.012, 0.0), 'Steel', bevel=0.003),
         tube(0.03, 0.1, (0, 0.045, 0.0), 'Grip', segments=8, bevel=0.004),
         tube(0.034, 0.016, (0, 0.1, 0.0), 'Steel', segments=8)]
    for i in range(3):
        p.append(ring(0.034, (0, 0.015 + 0.03 * i, 0.0), 'Black', segments=8))
    return Gun(p, (0, -0.23, 0.0), tex=256, kick=0, fire=0.4, clips='knife')


def grenade():
    p = [Part('sphere', (0.06, 0.06, 0.075), (0, 0, 0), mat='Olive', bones=('gun',), segments=12, bevel=0.0),
         Part('cyl', (0.028, 0.028, 0.022), (0, 0, 0.045), mat='Steel', bones=('gun',), segments=8),
         box((0.016, 0.014, 0.08), (0, 0.03, 0.02), 'Steel', rot=(-12, 0, 0), bevel=0.002),
         Part('torus', (0.024, 0.024, 0.01), (0.022, 0, 0.05), rot=(0, 90, 0), mat='Brass', bones=('gun',),
              segments=10),
         Part('cyl', (0.062, 0.062, 0.008), (0, 0, 0.015), mat='Sand', bones=('gun',),
              segments=12)]
    for z in (-0.015, 0.0):
        p.append(Part('cyl', (0.062, 0.062, 0.004), (0, 0, z), mat='Black', bones=('gun',), segments=12))
    return Gun(p, (0, -0.04, 0.0), tex=256, kick=0, fire=0.5, clips='throw')


def mine():
    p = [Part('cyl', (0.5, 0.5, 0.05), (0, 0, 0), mat='Olive', bones=('gun',), segments=16, bevel=0.01),
         Part('cyl', (0.26, 0.26, 0.03), (0, 0, 0.035), mat='Black', bones=('gun',), segments=14, bevel=0.005),
         Part('sphere', (0.06, 0.06, 0.04), (0, 0, 0.055), mat='RedGlow', bones=('gun',), segments=8),
         box((0.05, 0.03, 0.02), (0.2, 0, 0.03), 'Steel', bevel=0.003)]
    for i in range(6):
        a = 2 * math.pi * i / 6
        p.append(box((0.04, 0.02, 0.01), (math.cos(a) * 0.16, math.sin(a) * 0.16, 0.052), 'Steel',
                     rot=(0, 0, math.degrees(a)), bevel=0.0))
    return Gun(p, None, tex=256, clips=None)


def flare_round():
    p = [Part('cyl', (0.12, 0.12, 0.18), (0, 0, 0), mat='Red', bones=('gun',), segments=12, bevel=0.004),
         Part('cyl', (0.13, 0.13, 0.03), (0, 0, -0.09), mat='Brass', bones=('gun',), segments=12, bevel=0.004),
         Part('cone', (0.12, 0.12, 0.04), (0, 0, 0.11), mat='RedGlow', bones=('gun',), segments=12),
         Part('cyl', (0.122, 0.122, 0.02), (0, 0, 0.04), mat='White', bones=('gun',), segments=12)]
    return Gun(p, None, tex=256, clips=None)


GUNS = {
    'glock': glock, 'revolver357': lambda: revolver(False), 'deagle': deagle,
    'revolver500': lambda: revolver(True), 'carbine': carbine, 'rifle': rifle, 'smg': smg,
    'shotgun': shotgun, 'sniper': sniper, 'heavy': heavy, 'mounted': mounted, 'laser': laser,
    'wave_gun': wave_gun, 'flare_gun': flare_gun, 'knife': knife, 'grenade': grenade, 'mine': mine,
    'flare_round': flare_round,
}


# ---------------------------------------------------------------------------------------------
# Clips


def clips(g):
    C = rig.Clip
    out = [C('idle', 1.0, True).key(0)]
    if g.clips is None:
        return out
    rest = {}
    fire = C('fire', g.fire, False).key(0)
    if g.clips == 'knife':
        fire.key(0.08, {'gun': (20, 0, -25)}, {'gun': (0.04, 0.03, 0.03)})
        fire.key(0.2, {'gun': (-10, 0, 40)}, {'gun': (-0.08, -0.12, -0.03)})
    elif g.clips == 'throw':
        fire.key(0.15, {'gun': (-40, 0, 0)}, {'gun': (0.0, 0.1, 0.1)})
        fire.key(0.3, {'gun': (40, 0, 0)}, {'gun': (0.0, -0.35, -0.05)})
        fire.key(0.45, {'gun': (40, 0, 0)}, {'gun': (0.0, -0.35, -0.3)})
    else:
        kick = ({'gun': (-g.kick, 0, 0)}, {'gun': (0, g.back, 0.004)})
        fire.key(min(0.03, g.fire * 0.3), kick[0], dict(kick[1], slide=(0, g.travel, 0)))
        if g.clips == 'pump':
            fire.key(0.16, {}, {'slide': (0, 0, 0)})
            fire.key(0.28, {'gun': (-3, 0, 4)}, {'slide': (0, g.travel, 0)})
            fire.key(0.42, {}, {'slide': (0, 0, 0)})
        elif g.clips == 'bolt':
            fire.key(0.2, {}, {})
            fire.key(0.32, {'gun': (0, 6, 0), 'slide': (0, 70, 0)}, {})
            fire.key(0.48, {'gun': (0, 6, 0), 'slide': (0, 70, 0)}, {'slide': (0, g.travel, 0)})
            fire.key(0.64, {'gun': (0, 6, 0), 'slide': (0, 70, 0)}, {})
            fire.key(0.76, {}, {})
        elif g.clips == 'revolver':
            fire.key(0.02, kick[0], dict(kick[1]))
            fire.key(0.04, kick[0], dict(kick[1], slide=(0, 0.006, -0.004)))
    fire.key(g.fire, rest)
    out.append(fire)
    draw = C('draw', 0.35, False).key(0, {'gun': (55, 0, 15)}, {'gun': (0.03, 0.05, -0.2)})
    draw.key(0.25, {'gun': (-4, 0, 0)}, {}).key(0.35)
    holster = C('holster', 0.3, False).key(0).key(0.3, {'gun': (55, 0, 15)}, {'gun': (0.03, 0.05, -0.2)})
    out += [draw, holster]
    if g.clips in ('knife', 'throw'):
        return out
    r = g.reload
    tilt = {'gun': (12, 22, -8)}
    lift = {'gun': (0, 0, 0.01)}
    rl = C('reload', r, False).key(0).key(0.2 * r, tilt, lift)
    if g.clips == 'revolver':
        # the cylinder swings out to the side, and back
        out_at = {'mag': (0.045, 0, -0.005)}
        rl.key(0.35 * r, tilt, dict(lift, **out_at)).key(0.65 * r, dict(tilt, gun=(-20, 22, -8)), dict(lift, **out_at))
        rl.key(0.8 * r, tilt, lift)
    elif g.clips in ('pump', 'break'):
        # a round pushed in from below (pump) or into the tipped-up barrel (break)
        if g.clips == 'break':
            tilt = {'gun': (25, 15, 0), 'slide': (30, 0, 0)}
        low = {'mag': (0, 0.06, -0.12)} if g.clips == 'pump' else {'mag': (0, 0.12, 0.02)}
        rl.key(0.22 * r, tilt, dict(lift, **low)).key(0.5 * r, tilt, dict(lift, **low))
        rl.key(0.7 * r, tilt, lift)
        if g.clips == 'pump':
            rl.key(0.8 * r, {}, {'slide': (0, g.travel, 0)})
            rl.key(0.9 * r, {}, {})
    else:
        down = {'mag': (0, 0.02, -0.2)} if g.mag[0] == 0 else {'mag': (-0.08, 0, -0.15)}
        rl.key(0.35 * r, tilt, dict(lift, **down)).key(0.55 * r, tilt, dict(lift, **down))
        rl.key(0.7 * r, tilt, lift)
        if g.travel > 0:
            rl.key(0.78 * r, {}, {'slide': (0, g.travel, 0)}).key(0.86 * r)
    rl.key(r)
    out.append(rl)
    return out


# ---------------------------------------------------------------------------------------------


def add_muzzle(arm, point):
    e = bpy.data.objects.new('muzzle', None)
    e.empty_display_size = 0.02
    bpy.context.scene.collection.objects.link(e)
    e.parent = arm
    e.parent_type = 'BONE'
    e.parent_bone = 'gun'
    b = arm.data.bones['gun']
    # bone parenting places the child at the bone's tail
    tail = b.matrix_local.copy()
    tail.translation = b.tail_local
    e.matrix_parent_inverse = Matrix.Identity(4)
    e.matrix_basis = tail.inverted() @ Matrix.Translation(point)


def split_handgun_materials(obj, slots):
    """Gives each face of a handgun the Body, Mag or Parts copy of its baked material."""
    baked = obj.data.materials[0]
    names = sorted(set(slots))
    mats = {}
    obj.data.materials.clear()
    for n in names:
        m = baked.copy()
        m.name = n
        obj.data.materials.append(m)
        mats[n] = len(mats)
    for poly, s in zip(obj.data.polygons, slots):
        poly.material_index = mats[s]
    bpy.data.materials.remove(baked)


def set_factors(path, colors):
    """Writes each named material's base colour factor into the glb (linear, as glTF wants)."""
    with open(path, 'rb') as f:
        data = f.read()
    n = struct.unpack_from('<I', data, 12)[0]
    doc = json.loads(data[20:20 + n])
    rest = data[20 + n:]
    for m in doc.get('materials', []):
        if m['name'] in colors:
            m.setdefault('pbrMetallicRoughness', {})['baseColorFactor'] = [round(c, 4) for c in srgb(colors[m['name']])] + [1.0]
    text = json.dumps(doc, separators=(',', ':'), sort_keys=False).encode()
    text += b' ' * (-len(text) % 4)
    out = struct.pack('<III', 0x46546C67, 2, 12 + 8 + len(text) + len(rest)) + struct.pack('<II', len(text), 0x4E4F534A)
    with open(path, 'wb') as f:
        f.write(out + text + rest)


def main():
    argv = sys.argv[sys.argv.index('--') + 1:] if '--' in sys.argv else []
    if len(argv) < 2:
        raise SystemExit(__doc__)
    out_dir, name = argv[0], argv[1]
    if name not in GUNS:
        raise SystemExit('guns.py: unknown model %r (known: %s)' % (name, ', '.join(GUNS)))
    preview = argv[argv.index('--preview') + 1] if '--preview' in argv else None
    common.reset_scene()
    g = GUNS[name]()
    arm = rig.build_armature(name, [('gun', (0, 0, 0), (0, -0.05, 0), None),
                                    ('slide', g.slide, tuple(Vector(g.slide) + Vector((0, -0.03, 0))), 'gun'),
                                    ('mag', g.mag, tuple(Vector(g.mag) + Vector((0, 0, -0.03))), 'gun')])
    used = sorted({p.mat for p in g.parts})
    for m in used:
        common.make_material(m, LOOKS[m])
    obj, part_of = common.build_mesh(name, g.parts, used)
    slot_of = dict(SLOT, HgGrip=g.grip_slot)
    slots = [slot_of.get(used[p.material_index], 'Parts') for p in obj.data.polygons] if g.colors else None
    common.unwrap(obj)
    common.bake_textures(obj, name, g.tex, ao_samples=16)
    if slots:
        split_handgun_materials(obj, slots)
    common.skin(obj, arm, g.parts, part_of)
    if g.muzzle:
        add_muzzle(arm, g.muzzle)
    for c in clips(g):
        rig.write_clip(arm, c)
    arm.animation_data.action = None
    bpy.context.view_layer.update()
    size = tuple(obj.dimensions)
    print('guns.py: %s %d triangles, %.2f x %.2f x %.2f m, muzzle %s' % (
        name, common.triangle_count(obj), size[0], size[1], size[2], g.muzzle))
    os.makedirs(out_dir, exist_ok=True)
    path = os.path.join(out_dir, name + '.glb')
    common.export_glb(path)
    if g.colors:
        set_factors(path, g.colors)
    if preview:
        os.makedirs(preview, exist_ok=True)
        if g.colors:
            for m in obj.data.materials:
                bsdf = m.node_tree.nodes['Principled BSDF']
                tint = m.node_tree.nodes.new('ShaderNodeMixRGB')
                tint.blend_type = 'MULTIPLY'
                tint.inputs['Fac'].default_value = 1.0
                tint.inputs['Color2'].default_value = (*srgb(g.colors[m.name]), 1)
                src = bsdf.inputs['Base Color'].links[0].from_socket
                m.node_tree.links.new(src, tint.inputs['Color1'])
                m.node_tree.links.new(tint.outputs['Color'], bsdf.inputs['Base Color'])
        # seen from its right and a little above, held just over the floor
        span = max(size)
        ys = [v.co.y for v in obj.data.vertices]
        zs = [v.co.z for v in obj.data.vertices]
        arm.location = (0, -(min(ys) + max(ys)) / 2, 0.03 - min(zs))
        common.render_preview(os.path.join(preview, name + '.png'), size[2] + 0.06, size=(320, 240), yaw=75,
                              distance=span * 2.0 + 0.12, elevation=span * 0.3)


main()
