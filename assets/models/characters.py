"""The characters: the alien gunner, the melee creature, the two friends, the hostage, the
technician, the pilot and the drone.

    blender -b --factory-startup --python assets/models/characters.py -- OUT_DIR NAME [--preview DIR]

writes OUT_DIR/NAME.glb (and, with --preview, DIR/NAME.png).
"""

import math
import os
import sys

import bpy
from mathutils import Euler, Matrix, Vector

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import common  # noqa: E402
import rig  # noqa: E402
from common import Look, Part, srgb  # noqa: E402

BONES = {b[0]: (Vector(b[1]), Vector(b[2])) for b in rig._mirrored(rig.HUMAN_BONES)}


_deg = common.deg
limb = common.limb


def bone_limb(shape, bone, w, d=None, **kw):
    h, t = BONES[bone]
    kw.setdefault('bones', (bone,))
    return limb(shape, h, t, w, d, **kw)


def mirrored(p):
    def flip(name):
        return name[:-2] + '.R' if name.endswith('.L') else name
    q = Part(p.shape, p.size, (-p.loc[0], p.loc[1], p.loc[2]), (p.rot[0], -p.rot[1], -p.rot[2]), p.mat,
             tuple(flip(b) for b in p.bones), p.segments, p.bevel, p.bevel_segments, p.subdiv, p.taper,
             p.mirror, p.solidify, mirrored(p.cut) if p.cut else None)
    return q


def both(*parts):
    out = []
    for p in parts:
        out += [p, mirrored(p)]
    return out


# ---------------------------------------------------------------------------------------------
# People


def body(suit, boots, gloves, skin, bulk=1.0, pads=None, belt='Belt'):
    """The shared figure under every person's gear: boots, legs, pelvis, torso, arms, hands, neck."""
    k = bulk
    p = []
    p += both(
        Part('box', (0.125, 0.27, 0.11), (0.118, -0.05, 0.055), mat=boots, bones=('foot.L',), bevel=0.025,
             taper=(0.9, 0.85)),
        Part('cyl', (0.14, 0.15, 0.14), (0.115, 0.02, 0.16), mat=boots, bones=('shin.L',), segments=8,
             bevel=0.01),
        bone_limb('cyl', 'shin.L', 0.135 * k, 0.145 * k, segments=8, mat=suit, taper=(1.15, 1.2), bevel=0.01),
        bone_limb('cyl', 'thigh.L', 0.175 * k, 0.18 * k, segments=8, mat=suit, taper=(1.2, 1.15), extend=0.04,
                  bevel=0.01),
        bone_limb('cyl', 'upper_arm.L', 0.1 * k, 0.105 * k, segments=8, mat=suit, extend=0.05, bevel=0.01),
        bone_limb('cyl', 'forearm.L', 0.085 * k, 0.09 * k, segments=8, mat=suit, taper=(1.15, 1.15),
                  extend=0.03, bevel=0.01),
        Part('box', (0.06, 0.09, 0.1), (0.272, -0.02, 0.86), rot=(0, 4, 0), mat=gloves, bones=('hand.L',),
             bevel=0.018),
    )
    if pads:
        p += both(
            Part('sphere', (0.11, 0.08, 0.11), (0.112, -0.055, 0.52), mat=pads, bones=('shin.L',), segments=8),
            Part('sphere', (0.09, 0.09, 0.09), (0.25, 0.03, 1.16), mat=pads, bones=('forearm.L',), segments=8),
        )
    p += [
        Part('box', (0.34 * k, 0.21 * k, 0.2), (0, 0.0, 0.97), mat=suit, bones=('hips',), bevel=0.04,
             taper=(1.05, 1.0)),
        Part('box', (0.36 * k, 0.23 * k, 0.05), (0, -0.0, 1.07), mat=belt, bones=('hips',), bevel=0.015),
        Part('box', (0.3 * k, 0.19 * k, 0.22), (0, 0.005, 1.17), mat=suit, bones=('spine', 'chest', 'hips'),
             bevel=0.04),
        Part('box', (0.38 * k, 0.23 * k, 0.26), (0, 0.0, 1.37), mat=suit, bones=('chest', 'spine'), bevel=0.06,
             taper=(1.1, 1.05)),
        Part('cyl', (0.09, 0.09, 0.12), (0, -0.005, 1.52), mat=skin, bones=('neck',), segments=8),
    ]
    return p


def head(skin, eyes='Eye', hair=None, face=True):
    p = [Part('sphere', (0.19, 0.215, 0.24), (0, -0.015, 1.665), mat=skin, bones=('head',), segments=12)]
    if face:
        p += [Part('box', (0.045, 0.05, 0.05), (0, -0.125, 1.645), rot=(20, 0, 0), mat=skin, bones=('head',),
                   bevel=0.015)]
        p += both(Part('sphere', (0.03, 0.02, 0.022), (0.042, -0.112, 1.685), mat=eyes, bones=('head',),
                       segments=6))
    if hair:
        p += [Part('sphere', (0.2, 0.22, 0.16), (0, 0.0, 1.74), mat=hair, bones=('head',), segments=10),
              Part('box', (0.18, 0.07, 0.14), (0, 0.07, 1.68), mat=hair, bones=('head',), bevel=0.03)]
    return p


def rifle(metal, dark, glow=None, alien=False):
    """A rifle in its own frame: grip at the origin, barrel along -Y, top +Z. Returns parts and muzzle."""
    p = [
        Part('box', (0.055, 0.42, 0.1), (0, -0.12, 0.06), mat=metal, bones=('hand.R',), bevel=0.012),
        Part('box', (0.045, 0.05, 0.11), (0, 0.0, -0.03), rot=(-15, 0, 0), mat=dark, bones=('hand.R',),
             bevel=0.01),
        Part('box', (0.04, 0.06, 0.15), (0, -0.13, -0.05), rot=(10, 0, 0), mat=dark, bones=('hand.R',),
             bevel=0.008),
        Part('box', (0.05, 0.24, 0.09), (0, 0.21, 0.03), rot=(-6, 0, 0), mat=dark, bones=('hand.R',),
             bevel=0.015, taper=(1.0, 1.0)),
        Part('box', (0.065, 0.2, 0.075), (0, -0.38, 0.055), mat=dark, bones=('hand.R',), bevel=0.012),
        Part('cyl', (0.025, 0.025, 0.22), (0, -0.56, 0.075), rot=(90, 0, 0), mat=metal, bones=('hand.R',),
             segments=8),
        Part('box', (0.03, 0.1, 0.035), (0, -0.1, 0.125), mat=dark, bones=('hand.R',), bevel=0.006),
    ]
    muzzle = (0, -0.68, 0.075)
    if alien:
        # a bulkier energy rifle: coil housing and a glowing cell
        p = p[:4] + [
            Part('box', (0.09, 0.26, 0.12), (0, -0.36, 0.06), mat=metal, bones=('hand.R',), bevel=0.03),
            Part('cyl', (0.06, 0.06, 0.2), (0, -0.52, 0.06), rot=(90, 0, 0), mat=dark, bones=('hand.R',),
                 segments=8, bevel=0.01),
            Part('cyl', (0.075, 0.075, 0.03), (0, -0.46, 0.06), rot=(90, 0, 0), mat=glow, bones=('hand.R',),
                 segments=8),
            Part('cyl', (0.075, 0.075, 0.03), (0, -0.54, 0.06), rot=(90, 0, 0), mat=glow, bones=('hand.R',),
                 segments=8),
            Part('box', (0.03, 0.12, 0.04), (0.04, -0.08, 0.06), mat=glow, bones=('hand.R',)),
        ]
        muzzle = (0, -0.64, 0.06)
    return p, muzzle


def hand_frame(arm, clip):
    """Where the right hand's grip is, in the first key of a clip: maps the gun's own frame to the
    rest pose, so the gun lines up with the eyes when aiming."""
    act = rig.write_clip(arm, clip)
    bpy.context.scene.frame_set(1)
    bpy.context.view_layer.update()
    pr, pl = arm.pose.bones['hand.R'], arm.pose.bones['hand.L']
    grip = pr.matrix @ Vector((0, 0.05, 0.0))
    support = pl.matrix @ Vector((0, 0.05, 0.0))
    rest_of_pose = arm.data.bones['hand.R'].matrix_local @ pr.matrix.inverted()
    arm.animation_data.action = None
    bpy.data.actions.remove(act)
    for pb in arm.pose.bones:
        pb.rotation_quaternion = (1, 0, 0, 0)
        pb.location = (0, 0, 0)
    bpy.context.view_layer.update()
    return grip, support, rest_of_pose


def attach_gun(arm, gun_parts, muzzle, aim_clip):
    grip, support, rest_of_pose = hand_frame(arm, aim_clip)
    forward = support - grip
    forward.z = 0
    forward = forward.normalized() if forward.length > 0.05 else Vector((0, -1, 0))
    # gun frame: -Y along forward, +Z up
    yaw = math.atan2(forward.x, -forward.y)
    place = rest_of_pose @ Matrix.Translation(grip) @ Matrix.Rotation(yaw, 4, 'Z')
    out = []
    for p in gun_parts:
        m = place @ Matrix.Translation(p.loc) @ Euler([math.radians(a) for a in p.rot]).to_matrix().to_4x4()
        loc, rot, _ = m.decompose()
        p.loc, p.rot = tuple(loc), _deg(rot.to_euler())
        out.append(p)
    return out, place @ Vector(muzzle)


def add_muzzle(arm, bone, point):
    e = bpy.data.objects.new('muzzle', None)
    e.empty_display_size = 0.05
    bpy.context.scene.collection.objects.link(e)
    e.parent = arm
    e.parent_type = 'BONE'
    e.parent_bone = bone
    b = arm.data.bones[bone]
    # bone parenting places the child at the bone's tail
    tail = b.matrix_local.copy()
    tail.translation = b.tail_local
    e.matrix_parent_inverse = Matrix.Identity(4)
    e.matrix_basis = tail.inverted() @ Matrix.Translation(point)
    return e


MATS_PEOPLE = {
    'Eye': Look(srgb('1a1a1e'), rough=0.2),
    'Belt': Look(srgb('2b2622'), rough=0.7, pattern='fabric', bump=0.2),
    'GunMetal': Look(srgb('3a3d42'), srgb('2a2c30'), rough=0.35, metal=0.9, pattern='panel', scale=8, lines=0.5),
    'GunDark': Look(srgb('1e1f22'), rough=0.55, metal=0.2, bump=0.2),
}


def person(name, parts_fn, looks, armed, style='soldier'):
    common.reset_scene()
    all_looks = dict(MATS_PEOPLE)
    all_looks.update(looks)
    arm = rig.build_armature(name, rig.HUMAN_BONES)
    clips, speeds = rig.human_clips(armed, style)
    parts = parts_fn()
    muzzle = None
    if armed:
        gun, tip = rifle(armed[0], armed[1], armed[2] if len(armed) > 2 else None, alien=armed[3] if len(armed) > 3 else False)
        aim = next(c for c in clips if c.name == 'aim')
        gun, muzzle = attach_gun(arm, gun, tip, aim)
        parts += gun
    used = sorted({p.mat for p in parts} | {p.cut.mat for p in parts if p.cut})
    for m in used:
        common.make_material(m, all_looks[m])
    obj, part_of = common.build_mesh(name, parts, used)
    common.unwrap(obj)
    common.bake_textures(obj, name, 512)
    common.skin(obj, arm, parts, part_of)
    if muzzle is not None:
        add_muzzle(arm, 'hand.R', muzzle)
    for c in clips:
        rig.write_clip(arm, c)
    arm.animation_data.action = None
    arm['walk_speed'] = speeds['walk']
    arm['run_speed'] = speeds['run']
    return obj, arm, speeds


# ---------------------------------------------------------------------------------------------


def alien_parts():
    A, T, G = 'AlienArmour', 'AlienTrim', 'AlienGlow'
    p = body('AlienSuit', A, T, 'AlienSuit', bulk=1.12, pads=T, belt=T)
    p += [
        # chest carapace with a glowing core, raised collar
        Part('box', (0.46, 0.29, 0.3), (0, -0.005, 1.38), mat=A, bones=('chest',), bevel=0.07, bevel_segments=2,
             taper=(1.15, 1.0)),
        Part('cyl', (0.1, 0.03, 0.1), (0, -0.155, 1.36), rot=(90, 0, 0), mat=G, bones=('chest',), segments=6),
        Part('box', (0.3, 0.12, 0.1), (0, 0.02, 1.52), mat=A, bones=('chest',), bevel=0.03, taper=(1.2, 1.3)),
        Part('box', (0.34, 0.24, 0.14), (0, -0.01, 1.16), mat=T, bones=('spine',), bevel=0.04),
        # back unit with two glowing tubes
        Part('box', (0.3, 0.14, 0.36), (0, 0.18, 1.33), mat=T, bones=('chest',), bevel=0.04),
        # helmet: long back, crest fin, visor slit
        Part('sphere', (0.25, 0.3, 0.3), (0, 0.01, 1.68), mat=A, bones=('head',), segments=12),
        Part('box', (0.03, 0.3, 0.12), (0, 0.04, 1.83), rot=(-12, 0, 0), mat=T, bones=('head',), bevel=0.012,
             taper=(1, 0.5)),
        Part('box', (0.21, 0.05, 0.06), (0, -0.145, 1.69), rot=(8, 0, 0), mat=G, bones=('head',), bevel=0.02),
        Part('box', (0.16, 0.06, 0.1), (0, -0.13, 1.58), rot=(-10, 0, 0), mat=T, bones=('head',), bevel=0.02,
             taper=(0.6, 1.0)),
    ]
    p += both(
        Part('cyl', (0.04, 0.04, 0.3), (0.09, 0.26, 1.36), mat=G, bones=('chest',), segments=6),
        # big angled pauldrons: the alien's outline from afar
        Part('sphere', (0.24, 0.26, 0.17), (0.27, 0.0, 1.47), rot=(0, -25, 0), mat=A, bones=('upper_arm.L',),
             segments=10),
        Part('box', (0.05, 0.2, 0.1), (0.34, 0.0, 1.56), rot=(0, -35, 0), mat=T, bones=('upper_arm.L',),
             bevel=0.015, taper=(0.4, 0.7)),
        Part('box', (0.1, 0.11, 0.2), (0.265, 0.0, 1.02), rot=(0, 4, 0), mat=A, bones=('forearm.L',), bevel=0.03),
        Part('box', (0.15, 0.19, 0.3), (0.11, -0.015, 0.76), mat=A, bones=('thigh.L',), bevel=0.04,
             taper=(0.85, 0.9)),
        Part('box', (0.14, 0.1, 0.3), (0.115, -0.05, 0.31), mat=A, bones=('shin.L',), bevel=0.03,
             taper=(1.1, 1.0)),
        Part('box', (0.03, 0.02, 0.12), (0.115, -0.102, 0.32), mat=G, bones=('shin.L',)),
        Part('sphere', (0.06, 0.05, 0.04), (0.065, -0.145, 1.695), mat=G, bones=('head',), segments=6),
    )
    return p


def friend_a_parts():
    S, A, V = 'BlueSuit', 'BlueArmour', 'Visor'
    p = body(S, 'Boot', 'Glove', 'Skin', bulk=1.05, pads=A)
    p += [
        Part('box', (0.42, 0.28, 0.3), (0, -0.01, 1.35), mat=A, bones=('chest',), bevel=0.05, taper=(1.08, 1.0)),
        Part('box', (0.3, 0.05, 0.12), (0, -0.15, 1.26), mat='Webbing', bones=('chest', 'spine'), bevel=0.015),
        Part('box', (0.32, 0.16, 0.4), (0, 0.21, 1.3), mat='Webbing', bones=('chest',), bevel=0.05),
        Part('box', (0.26, 0.12, 0.12), (0, 0.22, 1.55), mat='Boot', bones=('chest',), bevel=0.04),
        # helmet with a wide smoked visor and a lamp
        Part('sphere', (0.27, 0.3, 0.25), (0, 0.0, 1.72), mat=A, bones=('head',), segments=12),
        Part('box', (0.26, 0.3, 0.05), (0, 0.0, 1.63), mat=A, bones=('head',), bevel=0.02),
        Part('box', (0.22, 0.06, 0.09), (0, -0.135, 1.665), rot=(-10, 0, 0), mat=V, bones=('head',), bevel=0.025),
        Part('cyl', (0.04, 0.04, 0.05), (0.12, -0.08, 1.78), rot=(90, 0, 0), mat='Lamp', bones=('head',),
             segments=6),
        Part('box', (0.14, 0.06, 0.07), (0, -0.12, 1.58), mat='Boot', bones=('head',), bevel=0.02),
    ]
    p += head('Skin', face=False)
    p += both(
        Part('box', (0.15, 0.2, 0.09), (0.25, 0.0, 1.47), rot=(0, -20, 0), mat=A, bones=('upper_arm.L',),
             bevel=0.03),
        Part('box', (0.07, 0.06, 0.09), (0.12, -0.16, 1.16), mat='Webbing', bones=('spine',), bevel=0.015),
        Part('box', (0.06, 0.1, 0.1), (0.19, 0.0, 0.82), mat='Webbing', bones=('thigh.L',), bevel=0.015),
        Part('box', (0.03, 0.015, 0.05), (0.14, -0.16, 1.42), mat='Stripe', bones=('chest',)),
    )
    return p


def friend_b_parts():
    S, V = 'GreenSuit', 'Vest'
    p = body(S, 'Boot', 'Glove', 'SkinDark', bulk=0.98, pads='Boot')
    p += head('SkinDark')
    p += [
        # plate carrier, radio pack, scarf
        Part('box', (0.4, 0.27, 0.27), (0, -0.005, 1.34), mat=V, bones=('chest',), bevel=0.04),
        Part('box', (0.2, 0.1, 0.26), (0.03, 0.17, 1.3), mat=V, bones=('chest',), bevel=0.03),
        Part('cyl', (0.015, 0.015, 0.45), (0.1, 0.2, 1.6), rot=(-8, 0, 0), mat='Boot', bones=('chest',),
             segments=4),
        Part('cyl', (0.2, 0.2, 0.07), (0, 0.0, 1.5), mat='Scarf', bones=('neck',), segments=10, bevel=0.02),
        # cap with a peak, goggles pushed up, headset
        Part('sphere', (0.22, 0.24, 0.15), (0, -0.005, 1.75), mat='Cap', bones=('head',), segments=12),
        Part('box', (0.17, 0.1, 0.015), (0, -0.14, 1.72), rot=(-8, 0, 0), mat='Cap', bones=('head',),
             bevel=0.008),
        Part('box', (0.2, 0.05, 0.04), (0, -0.1, 1.77), rot=(25, 0, 0), mat='Visor', bones=('head',), bevel=0.015),
        Part('box', (0.15, 0.06, 0.06), (0, -0.1, 1.575), mat='Beard', bones=('head',), bevel=0.025),
    ]
    p += both(
        Part('cyl', (0.07, 0.04, 0.07), (0.1, -0.005, 1.67), rot=(0, 90, 0), mat='Boot', bones=('head',),
             segments=8),
        Part('box', (0.08, 0.05, 0.1), (0.12, -0.16, 1.32), mat='Pouch', bones=('chest',), bevel=0.015),
        Part('box', (0.07, 0.1, 0.12), (0.19, 0.02, 0.8), mat='Pouch', bones=('thigh.L',), bevel=0.015),
        Part('box', (0.12, 0.12, 0.06), (0.235, 0.015, 1.4), rot=(0, -30, 0), mat=V, bones=('upper_arm.L',),
             bevel=0.02),
    )
    return p


def hostage_parts():
    p = body('Shirt', 'Shoe', 'Skin', 'Skin', bulk=0.92, belt='Belt')
    for q in p:  # trousers below the belt
        if q.mat == 'Shirt' and q.bones[0].split('.')[0] in ('hips', 'thigh', 'shin'):
            q.mat = 'Trousers'
    p += head('Skin', hair='Hair')
    p += [Part('box', (0.06, 0.03, 0.22), (0, -0.125, 1.36), rot=(-8, 0, 0), mat='Tie', bones=('chest',),
               bevel=0.01, taper=(1.4, 1)),
          Part('box', (0.34, 0.2, 0.08), (0, 0.0, 1.02), mat='Trousers', bones=('hips',), bevel=0.02)]
    p += both(Part('box', (0.05, 0.012, 0.06), (0.06, -0.12, 1.66), mat='Bruise', bones=('head',)))
    return p


def technician_parts():
    O, Y = 'Overall', 'HiVis'
    p = body(O, 'Boot', 'Glove', 'Skin', bulk=1.0, pads='Glove')
    p += head('Skin')
    p += [
        Part('box', (0.36, 0.06, 0.05), (0, -0.12, 1.3), mat=Y, bones=('chest',)),
        Part('box', (0.36, 0.06, 0.05), (0, 0.12, 1.3), mat=Y, bones=('chest',)),
        Part('box', (0.4, 0.25, 0.08), (0, 0.0, 1.06), mat='ToolBelt', bones=('hips',), bevel=0.02),
        Part('box', (0.1, 0.07, 0.12), (0.17, -0.1, 1.0), mat='ToolBelt', bones=('hips',), bevel=0.02),
        Part('cyl', (0.02, 0.02, 0.16), (-0.19, -0.05, 0.98), mat='GunMetal', bones=('hips',), segments=6),
        # hard hat with a brim and lamp, safety glasses
        Part('sphere', (0.23, 0.25, 0.2), (0, 0.0, 1.74), mat='HardHat', bones=('head',), segments=12),
        Part('cyl', (0.3, 0.32, 0.02), (0, 0.0, 1.705), mat='HardHat', bones=('head',), segments=12),
        Part('box', (0.03, 0.2, 0.04), (0, 0.0, 1.84), mat='HardHat', bones=('head',), bevel=0.012),
        Part('cyl', (0.045, 0.045, 0.04), (0, -0.13, 1.76), rot=(90, 0, 0), mat='Lamp', bones=('head',),
             segments=6),
        Part('box', (0.17, 0.03, 0.035), (0, -0.112, 1.685), mat='Visor', bones=('head',), bevel=0.01),
    ]
    p += both(
        Part('box', (0.05, 0.04, 0.35), (0.12, -0.12, 1.3), mat=Y, bones=('chest',)),
        Part('cyl', (0.11, 0.11, 0.04), (0.11, 0.0, 0.62), mat=Y, bones=('thigh.L',), segments=8),
        Part('cyl', (0.1, 0.1, 0.04), (0.255, 0.02, 1.06), rot=(0, 5, 0), mat=Y, bones=('forearm.L',), segments=8),
    )
    return p


def pilot_parts():
    F = 'FlightSuit'
    p = body(F, 'Boot', 'Glove', 'Skin', bulk=0.97, belt='Harness')
    p += head('Skin', face=False)
    p += [
        Part('box', (0.36, 0.23, 0.06), (0, 0.0, 1.42), mat='Harness', bones=('chest',), bevel=0.02),
        Part('box', (0.06, 0.24, 0.3), (0.0, 0.0, 1.28), mat='Harness', bones=('chest', 'spine'), bevel=0.015),
        Part('box', (0.12, 0.04, 0.08), (-0.08, -0.125, 1.37), mat='Patch', bones=('chest',), bevel=0.01),
        Part('box', (0.26, 0.12, 0.16), (0, 0.16, 1.3), mat='Harness', bones=('chest',), bevel=0.04),
        # flight helmet, mirrored gold visor and its breathing mask
        Part('sphere', (0.26, 0.29, 0.28), (0, 0.0, 1.695), mat='Helmet', bones=('head',), segments=12),
        Part('sphere', (0.22, 0.12, 0.13), (0, -0.105, 1.69), mat='GoldVisor', bones=('head',), segments=12),
        Part('box', (0.1, 0.1, 0.08), (0, -0.13, 1.585), rot=(-20, 0, 0), mat='Harness', bones=('head',),
             bevel=0.03, taper=(0.7, 0.8)),
        Part('box', (0.05, 0.2, 0.05), (0, 0.02, 1.85), mat='Patch', bones=('head',), bevel=0.015),
    ]
    p += both(
        Part('box', (0.045, 0.015, 0.2), (0.25, -0.05, 1.3), rot=(0, 8, 0), mat='Patch', bones=('upper_arm.L',)),
        Part('box', (0.07, 0.11, 0.12), (0.19, 0.0, 0.75), mat='Harness', bones=('thigh.L',), bevel=0.015),
        Part('cyl', (0.05, 0.05, 0.06), (0.13, -0.03, 1.69), rot=(0, 90, 0), mat='Helmet', bones=('head',),
             segments=8),
    )
    return p


def looks():
    return {
        # the alien: deep violet armour with acid-green light, far from the reds and greys of the base
        'AlienArmour': Look(srgb('7a4ae8'), srgb('5533b0'), rough=0.32, metal=0.55, pattern='panel', scale=5),
        'AlienTrim': Look(srgb('25203a'), srgb('171428'), rough=0.45, metal=0.6, pattern='scales', scale=4),
        'AlienSuit': Look(srgb('4a3478'), srgb('36255a'), rough=0.6, pattern='fabric', scale=3, lines=0.6),
        'AlienGlow': Look(srgb('7dff3a'), rough=0.2, emit=srgb('7dff3a')),
        'BlueSuit': Look(srgb('4a5566'), srgb('39424f'), rough=0.8, pattern='fabric', scale=4),
        'BlueArmour': Look(srgb('3f6fb0'), srgb('2f5690'), rough=0.45, metal=0.2, pattern='panel', scale=6),
        'Webbing': Look(srgb('2e3238'), rough=0.85, pattern='fabric', scale=5),
        'Stripe': Look(srgb('e8e8e8'), rough=0.5, emit=srgb('5a6a80')),
        'Visor': Look(srgb('10161c'), srgb('1a2a38'), rough=0.08, metal=0.6),
        'Lamp': Look(srgb('fff2c0'), rough=0.2, emit=srgb('fff2c0')),
        'Boot': Look(srgb('26221f'), rough=0.75, bump=0.2),
        'Glove': Look(srgb('2f2b28'), rough=0.8, pattern='fabric'),
        'Skin': Look(srgb('d9a27f'), srgb('c28a68'), rough=0.6, bump=0.05),
        'SkinDark': Look(srgb('8d5a3b'), srgb('7a4c31'), rough=0.6, bump=0.05),
        'GreenSuit': Look(srgb('5e6b45'), srgb('4a5636'), rough=0.85, pattern='fabric', scale=4),
        'Vest': Look(srgb('b7a57c'), srgb('9c8a63'), rough=0.85, pattern='fabric', scale=5),
        'Pouch': Look(srgb('8d7d58'), rough=0.85, pattern='fabric'),
        'Scarf': Look(srgb('b03a2e'), srgb('8e2c22'), rough=0.9, pattern='fabric', scale=7),
        'Cap': Look(srgb('4c5a38'), rough=0.9, pattern='fabric', scale=6),
        'Beard': Look(srgb('2a1c14'), rough=0.95, pattern='fabric', scale=12),
        'Shirt': Look(srgb('dfe6ea'), srgb('c3ccd2'), rough=0.85, pattern='fabric', scale=5),
        'Trousers': Look(srgb('2c3346'), rough=0.85, pattern='fabric', scale=5),
        'Shoe': Look(srgb('3a2a1e'), rough=0.5),
        'Hair': Look(srgb('4a3020'), srgb('2e1d12'), rough=0.8, pattern='fabric', scale=14),
        'Tie': Look(srgb('8c1c1c'), rough=0.5),
        'Bruise': Look(srgb('a06a60'), rough=0.6),
        'Overall': Look(srgb('e3a21a'), srgb('c98a12'), rough=0.8, pattern='fabric', scale=4),
        'HiVis': Look(srgb('d8ff3a'), rough=0.4, emit=srgb('303a10')),
        'ToolBelt': Look(srgb('4a3526'), rough=0.7, pattern='fabric'),
        'HardHat': Look(srgb('f2f2ee'), srgb('dcdcd4'), rough=0.3),
        'FlightSuit': Look(srgb('3e4f6e'), srgb('33425d'), rough=0.8, pattern='fabric', scale=4),
        'Harness': Look(srgb('1f2226'), rough=0.7, pattern='fabric', scale=6),
        'Patch': Look(srgb('ff7a1a'), rough=0.6),
        'Helmet': Look(srgb('eeeeea'), srgb('d0d0cc'), rough=0.25, metal=0.1, pattern='panel', scale=4, lines=0.2),
        'GoldVisor': Look(srgb('e0a63c'), srgb('b07a20'), rough=0.06, metal=1.0),
        'AlienRifle': Look(srgb('2a2438'), srgb('1c1828'), rough=0.35, metal=0.8, pattern='panel', scale=8),
    }


# ---------------------------------------------------------------------------------------------
# The creature


def creature():
    common.reset_scene()
    arm = rig.build_armature('creature', rig.CREATURE_BONES)
    clips, speeds = rig.creature_clips()
    H, P, C, E, M = 'Hide', 'BonePlate', 'Claw', 'CreatureEye', 'Mouth'
    B = {b[0]: (Vector(b[1]), Vector(b[2])) for b in rig._mirrored(rig.CREATURE_BONES)}

    def cl(shape, bone, w, d=None, **kw):
        h, t = B[bone]
        kw.setdefault('bones', (bone,))
        return limb(shape, h, t, w, d, **kw)

    p = [
        # body: a deep chest tapering to narrow hips, hunched
        limb('sphere', (0, 0.55, 0.74), (0, -0.55, 0.84), 0.5, 0.55, extend=0.1, mat=H,
             bones=('hips', 'spine', 'chest'), segments=10, subdiv=1),
        limb('sphere', (0, -0.05, 0.86), (0, -0.5, 0.9), 0.56, 0.6, mat=H, bones=('chest', 'spine'), segments=10),
        cl('cyl', 'neck', 0.22, 0.26, extend=0.12, mat=H, bones=('neck', 'chest', 'head'), segments=8, taper=(0.8, 0.8)),
        # skull and jaw
        cl('sphere', 'head', 0.3, 0.26, extend=0.12, mat=H, segments=10, subdiv=1),
        cl('box', 'jaw', 0.22, 0.11, extend=0.05, mat=M, segments=8, bevel=0.04, taper=(0.6, 0.6)),
        limb('cone', (0, -0.72, 1.06), (0, -0.45, 1.2), 0.18, 0.08, mat=P, bones=('head',), segments=6),
        cl('cyl', 'tail_1', 0.16, 0.14, extend=0.08, mat=H, segments=8, taper=(0.7, 0.7)),
        cl('cone', 'tail_2', 0.11, 0.1, extend=0.1, mat=H, segments=8, taper=(0.3, 0.3)),
    ]
    # bony plates along the spine: a ridge that reads against the sky
    for i, (y, z, s) in enumerate(((-0.45, 1.1, 0.2), (-0.22, 1.1, 0.24), (0.02, 1.06, 0.22),
                                   (0.25, 1.0, 0.18), (0.45, 0.93, 0.14))):
        bone = ('chest', 'chest', 'spine', 'hips', 'hips')[i]
        p.append(Part('cone', (0.12, s * 0.9, s), (0, y, z), rot=(15, 0, 0), mat=P, bones=(bone,), segments=4))
    for i in range(4):
        t = 0.1 + i * 0.1
        p += both(Part('cone', (0.04, 0.04, 0.08), (0.065 - 0.008 * i, -0.82 - t * 0.4, 0.88 - t * 0.05),
                       rot=(180, 0, 0), mat=P, bones=('jaw',), segments=4))
    p += both(
        Part('sphere', (0.07, 0.06, 0.05), (0.1, -0.92, 1.0), mat=E, bones=('head',), segments=6),
        Part('sphere', (0.05, 0.045, 0.04), (0.12, -0.82, 1.04), mat=E, bones=('head',), segments=6),
        limb('cone', (0.12, -0.75, 1.04), (0.2, -0.55, 1.2), 0.07, mat=P, bones=('head',), segments=5),
        # forelegs: heavy shoulders, long claws
        cl('sphere', 'upper_arm.L', 0.2, 0.22, extend=0.1, mat=H, segments=8, subdiv=1),
        cl('cyl', 'forearm.L', 0.11, 0.12, extend=0.06, mat=H, segments=8, taper=(1.3, 1.3)),
        cl('box', 'hand.L', 0.12, 0.1, extend=0.04, mat=H, bevel=0.03),
        limb('cone', (0.22, -0.55, 0.06), (0.2, -0.72, 0.0), 0.035, mat=C, bones=('hand.L',), segments=4),
        limb('cone', (0.26, -0.56, 0.06), (0.26, -0.73, 0.0), 0.035, mat=C, bones=('hand.L',), segments=4),
        limb('cone', (0.3, -0.55, 0.06), (0.32, -0.71, 0.0), 0.035, mat=C, bones=('hand.L',), segments=4),
        limb('cone', (0.28, -0.45, 0.45), (0.36, -0.4, 0.62), 0.06, mat=P, bones=('forearm.L',), segments=4),
        # hind legs: digitigrade
        cl('sphere', 'thigh.L', 0.22, 0.26, extend=0.14, mat=H, segments=8, subdiv=1),
        cl('cyl', 'shin.L', 0.1, 0.11, extend=0.05, mat=H, segments=8, taper=(1.3, 1.3)),
        cl('box', 'foot.L', 0.11, 0.1, extend=0.05, mat=H, bevel=0.03),
        limb('cone', (0.22, 0.28, 0.03), (0.21, 0.16, 0.0), 0.035, mat=C, bones=('foot.L',), segments=4),
        limb('cone', (0.27, 0.28, 0.03), (0.28, 0.16, 0.0), 0.035, mat=C, bones=('foot.L',), segments=4),
    )
    looks_c = {
        'Hide': Look(srgb('5a6e7c'), srgb('34424e'), rough=0.55, pattern='scales', scale=5, bump=0.5, lines=0.45),
        'BonePlate': Look(srgb('e4dcc4'), srgb('b8ab8c'), rough=0.5, pattern='cells', scale=8, lines=0.25),
        'Claw': Look(srgb('1c1a18'), rough=0.3),
        'CreatureEye': Look(srgb('ffd21a'), rough=0.1, emit=srgb('ffb000')),
        'Mouth': Look(srgb('6a1e24'), srgb('3a1014'), rough=0.4, pattern='scales', scale=10),
    }
    used = sorted({q.mat for q in p})
    for m in used:
        common.make_material(m, looks_c[m])
    obj, part_of = common.build_mesh('creature', p, used)
    common.unwrap(obj)
    common.bake_textures(obj, 'creature', 512)
    common.skin(obj, arm, p, part_of)
    for c in clips:
        rig.write_clip(arm, c)
    arm.animation_data.action = None
    arm['walk_speed'] = speeds['walk']
    arm['run_speed'] = speeds['run']
    return obj, arm, speeds


# ---------------------------------------------------------------------------------------------
# The drone: no skeleton; four propeller nodes the engine spins about their own up axis.

PROP_AT = [(0.53, -0.53), (-0.53, -0.53), (-0.53, 0.53), (0.53, 0.53)]  # Blender x, y


def drone():
    common.reset_scene()
    D, F, K, L = 'DroneShell', 'DroneFrame', 'DroneBlade', 'DroneLight'
    p = [
        Part('cyl', (0.5, 0.56, 0.14), (0, 0, 0.0), mat=D, bones=('body',), segments=12, bevel=0.03),
        Part('sphere', (0.36, 0.4, 0.2), (0, 0.02, 0.07), mat=D, bones=('body',), segments=12),
        Part('box', (0.26, 0.12, 0.06), (0, 0.05, 0.16), mat=F, bones=('body',), bevel=0.015),
        Part('sphere', (0.18, 0.18, 0.18), (0, -0.2, -0.1), mat=F, bones=('body',), segments=10),
        Part('cyl', (0.09, 0.09, 0.04), (0, -0.285, -0.11), rot=(90, 0, 0), mat=L, bones=('body',), segments=8),
        Part('box', (0.05, 0.28, 0.05), (0, -0.1, -0.17), mat=F, bones=('body',), bevel=0.01),
        Part('cyl', (0.025, 0.025, 0.16), (0, -0.3, -0.17), rot=(90, 0, 0), mat=F, bones=('body',), segments=6),
    ]
    for i, (x, y) in enumerate(PROP_AT):
        ang = math.degrees(math.atan2(y, x))
        p += [
            Part('box', (0.62, 0.07, 0.04), (x / 2, y / 2, 0.02), rot=(0, 0, ang), mat=F, bones=('body',),
                 bevel=0.01),
            Part('cyl', (0.1, 0.1, 0.1), (x, y, 0.04), mat=F, bones=('body',), segments=8, bevel=0.01),
            Part('torus', (0.56, 0.56, 0.4), (x, y, 0.09), mat=D, bones=('body',), segments=16),
            Part('cyl', (0.04, 0.04, 0.04), (x * 1.3, y * 1.3, 0.0), mat=L if i < 2 else 'DroneTail',
                 bones=('body',), segments=6),
            Part('cyl', (0.02, 0.02, 0.16), (x * 0.7, y * 0.7, -0.1), mat=F, bones=('body',), segments=4),
        ]
    blades = []
    for i, (x, y) in enumerate(PROP_AT):
        spin = 20 + 35 * i
        blades.append(len(p))
        p += [Part('box', (0.46, 0.055, 0.008), (x, y, 0.1), rot=(8, 0, spin), mat=K, bones=('body',)),
              Part('cyl', (0.05, 0.05, 0.03), (x, y, 0.105), mat=F, bones=('body',), segments=6)]
    looks_d = {
        D: Look(srgb('d6d9dc'), srgb('b6babe'), rough=0.35, metal=0.3, pattern='panel', scale=7),
        F: Look(srgb('2a2d31'), rough=0.45, metal=0.7, pattern='panel', scale=10, lines=0.5),
        K: Look(srgb('1a1a1a'), rough=0.4),
        L: Look(srgb('ff3020'), rough=0.2, emit=srgb('ff3020')),
        'DroneTail': Look(srgb('30ff60'), rough=0.2, emit=srgb('30ff60')),
    }
    used = sorted({q.mat for q in p})
    for m in used:
        common.make_material(m, looks_d[m])
    obj, part_of = common.build_mesh('drone', p, used)
    common.unwrap(obj)
    common.bake_textures(obj, 'drone', 256, ao_samples=16)
    groups = [({first, first + 1}, 'propeller_%d' % (i + 1), (x, y, 0.1))
              for i, (first, (x, y)) in enumerate(zip(blades, PROP_AT))]
    for prop in common.split_off(obj, part_of, groups):
        prop.parent = obj
    m = bpy.data.objects.new('muzzle', None)
    bpy.context.scene.collection.objects.link(m)
    m.location = (0, -0.38, -0.17)
    m.parent = obj
    return obj, None, {}


# ---------------------------------------------------------------------------------------------

PEOPLE = {
    'alien': (alien_parts, ('AlienRifle', 'GunDark', 'AlienGlow', True), 'soldier'),
    'friend_a': (friend_a_parts, ('GunMetal', 'GunDark'), 'soldier'),
    'friend_b': (friend_b_parts, ('GunMetal', 'GunDark'), 'soldier'),
    'hostage': (hostage_parts, None, 'hostage'),
    'technician': (technician_parts, None, 'crew'),
    'pilot': (pilot_parts, None, 'crew'),
}
ALL = list(PEOPLE) + ['creature', 'drone']


def build(name):
    if name in PEOPLE:
        fn, armed, style = PEOPLE[name]
        return person(name, fn, looks(), armed, style)
    if name == 'creature':
        return creature()
    if name == 'drone':
        return drone()
    raise SystemExit('characters.py: unknown model %r (known: %s)' % (name, ', '.join(ALL)))


def main():
    argv = sys.argv[sys.argv.index('--') + 1:] if '--' in sys.argv else []
    if len(argv) < 2:
        raise SystemExit(__doc__)
    out_dir, name = argv[0], argv[1]
    preview = argv[argv.index('--preview') + 1] if '--preview' in argv else None
    yaw = float(argv[argv.index('--yaw') + 1]) if '--yaw' in argv else None
    obj, arm, speeds = build(name)
    tris = common.triangle_count(obj) + sum(common.triangle_count(c) for c in obj.children if c.type == 'MESH')
    print('characters.py: %s %d triangles, speeds %s' % (name, tris, speeds))
    os.makedirs(out_dir, exist_ok=True)
    common.export_glb(os.path.join(out_dir, name + '.glb'))
    if name == 'drone':
        # for scenes that spin propellers of their own: the body alone, and one propeller
        props = [c for c in obj.children if c.name.startswith('propeller_')]
        common.export_glb(os.path.join(out_dir, 'drone_body.glb'), [o for o in bpy.context.scene.objects
                                                                    if o not in props])
        blade = props[0]
        blade.parent = None
        at = blade.location.copy()
        blade.location = (0, 0, 0)
        blade.name = 'propeller'
        common.export_glb(os.path.join(out_dir, 'propeller.glb'), [blade])
        blade.location = at
        blade.parent = obj
    if preview:
        os.makedirs(preview, exist_ok=True)
        # the pose and the view that show each one best
        height, clip, frame, view, dist = {
            'creature': (1.1, 'idle', 1, -60, 4.4),
            'drone': (0.6, None, 0, -30, 5.0),
        }.get(name) or (1.9, 'aim' if PEOPLE[name][1] else 'idle', 1, -35, None)
        if '--pose' in argv:
            clip, frame = argv[argv.index('--pose') + 1], int(argv[argv.index('--pose') + 2])
        if name == 'drone':
            obj.location.z = 0.35
        common.render_preview(os.path.join(preview, name + '.png'), height,
                              frame_action=(arm, clip) if clip else None, frame=frame,
                              yaw=yaw if yaw is not None else view, distance=dist)

main()
