"""The shared skeletons and their animation clips.

Poses are written as rotations in the armature's own axes (Blender: X to the model's left, -Y
forward, Z up), applied at each bone's head in its parent's current frame. A positive X angle tips
a bone forward at its top: it leans a spine forward, but swings a hanging arm or leg backward.
"""

import math

import bpy
from mathutils import Euler, Quaternion, Vector

FPS = 30

# (name, head, tail, parent); heights for a 1.80 m figure, origin between the feet, facing -Y
HUMAN_BONES = [
    ('root', (0, 0, 0), (0, 0.25, 0), None),
    ('hips', (0, 0, 0.98), (0, 0, 1.10), 'root'),
    ('spine', (0, 0, 1.10), (0, 0, 1.27), 'hips'),
    ('chest', (0, 0, 1.27), (0, 0, 1.48), 'spine'),
    ('neck', (0, 0, 1.48), (0, -0.01, 1.57), 'chest'),
    ('head', (0, -0.01, 1.57), (0, -0.01, 1.80), 'neck'),
    ('upper_arm.L', (0.20, 0.01, 1.43), (0.25, 0.02, 1.16), 'chest'),
    ('forearm.L', (0.25, 0.02, 1.16), (0.27, -0.01, 0.92), 'upper_arm.L'),
    ('hand.L', (0.27, -0.01, 0.92), (0.275, -0.02, 0.82), 'forearm.L'),
    ('thigh.L', (0.10, 0, 0.95), (0.11, -0.01, 0.52), 'hips'),
    ('shin.L', (0.11, -0.01, 0.52), (0.115, 0.02, 0.09), 'thigh.L'),
    ('foot.L', (0.115, 0.02, 0.09), (0.12, -0.13, 0.03), 'shin.L'),
]


def _mirrored(bones):
    out = []
    for name, head, tail, parent in bones:
        out.append((name, head, tail, parent))
        if name.endswith('.L'):
            out.append((name[:-2] + '.R', (-head[0], head[1], head[2]), (-tail[0], tail[1], tail[2]),
                        parent[:-2] + '.R' if parent.endswith('.L') else parent))
    return out


def build_armature(name, bones, scale=1.0):
    """Creates the armature; `bones` lists (name, head, tail, parent), .L bones mirrored to .R."""
    arm_data = bpy.data.armatures.new(name + '_rig')
    arm = bpy.data.objects.new(name + '_rig', arm_data)
    bpy.context.scene.collection.objects.link(arm)
    bpy.context.view_layer.objects.active = arm
    for o in bpy.context.scene.objects:
        o.select_set(o == arm)
    bpy.ops.object.mode_set(mode='EDIT')
    edit = arm_data.edit_bones
    for bname, head, tail, parent in _mirrored(bones):
        b = edit.new(bname)
        b.head = Vector(head) * scale
        b.tail = Vector(tail) * scale
        b.roll = 0.0
        if parent:
            b.parent = edit[parent]
            b.use_connect = False
    bpy.ops.object.mode_set(mode='OBJECT')
    for pb in arm.pose.bones:
        pb.rotation_mode = 'QUATERNION'
    return arm


def _q(euler_deg):
    return Euler([math.radians(a) for a in euler_deg], 'XYZ').to_quaternion()


class Clip:
    """Keys for one action: key(t, pose) with pose {bone: (rx, ry, rz)} plus optional 'loc' entries
    {bone: (x, y, z)} offsets in armature axes."""

    def __init__(self, name, length, loop):
        self.name, self.length, self.loop = name, length, loop
        self.keys = []

    def key(self, t, rot=None, loc=None):
        self.keys.append((t, rot or {}, loc or {}))
        return self


def write_clip(arm, clip, extras=None):
    act = bpy.data.actions.new(clip.name)
    act.use_fake_user = True
    arm.animation_data_create()
    arm.animation_data.action = act
    bones = arm.data.bones
    keys = sorted(clip.keys, key=lambda k: k[0])
    if clip.loop:
        t0, r0, l0 = keys[0]
        keys.append((clip.length, r0, l0))
    for t, rot, loc in keys:
        frame = round(t * FPS) + 1
        for pb in arm.pose.bones:
            rest = bones[pb.name].matrix_local.to_quaternion()
            q = _q(rot.get(pb.name, (0, 0, 0)))
            pb.rotation_quaternion = rest.inverted() @ q @ rest
            off = Vector(loc.get(pb.name, (0, 0, 0)))
            pb.location = rest.inverted() @ off
            pb.keyframe_insert('rotation_quaternion', frame=frame, group=pb.name)
            pb.keyframe_insert('location', frame=frame, group=pb.name)
    for fc in act.fcurves:
        for kp in fc.keyframe_points:
            kp.interpolation = 'BEZIER'
            kp.handle_left_type = kp.handle_right_type = 'AUTO_CLAMPED'
        fc.update()
    act.frame_range = (1, round(clip.length * FPS) + 1)
    if extras:
        for k, v in extras.items():
            act[k] = v
    return act


def mix(*poses):
    """Adds pose dictionaries bone by bone."""
    out = {}
    for p in poses:
        for k, v in p.items():
            a = out.get(k, (0, 0, 0))
            out[k] = tuple(x + y for x, y in zip(a, v))
    return out


def scaled(pose, f):
    return {k: tuple(x * f for x in v) for k, v in pose.items()}


# ---------------------------------------------------------------------------------------------
# Humanoid clips

LEG = 0.93  # hip joint to ground


def human_clips(armed, style='soldier'):
    """The clip set every person shares. Armed figures hold a rifle in both hands; the others swing
    their arms and, for aim and shoot, raise a hand. Returns (clips, ground speeds by clip)."""
    clips, speeds = [], {}

    # how the arms hold the rifle: low at the hip when moving, at the shoulder when aiming
    if armed:
        carry = {'upper_arm.R': (-25, 0, 10), 'forearm.R': (-75, 0, 25), 'hand.R': (0, 0, 0),
                 'upper_arm.L': (-45, 0, -30), 'forearm.L': (-60, 0, -25), 'hand.L': (0, 0, 0)}
        aim = {'upper_arm.R': (-62, 0, 28), 'forearm.R': (-62, 0, 30),
               'upper_arm.L': (-80, 0, -24), 'forearm.L': (-12, 0, -40),
               'chest': (4, 0, 8), 'neck': (2, 0, -6), 'head': (4, 0, -4)}
    else:
        carry = {'upper_arm.R': (0, 6, 0), 'upper_arm.L': (0, -6, 0),
                 'forearm.R': (-12, 0, 0), 'forearm.L': (-12, 0, 0)}
        if style == 'hostage':
            # hands up, shoulders drawn in
            aim = {'upper_arm.R': (-10, 150, 0), 'upper_arm.L': (-10, -150, 0),
                   'forearm.R': (-20, -40, 0), 'forearm.L': (-20, 40, 0),
                   'chest': (12, 0, 0), 'neck': (10, 0, 0)}
        else:
            # a pointing arm: the pistol stance of the crew
            aim = {'upper_arm.R': (-85, 0, 15), 'forearm.R': (-5, 0, 0),
                   'upper_arm.L': (-70, 0, -35), 'forearm.L': (-25, 0, -30),
                   'chest': (0, 0, 10)}

    # idle: breathing, a slow weight shift
    c = Clip('idle', 2.4, True)
    for i in range(4):
        t = i * 0.6
        s = math.sin(2 * math.pi * t / 2.4)
        c.key(t, mix(carry, {'chest': (2 * s, 0, 0), 'spine': (0, 1.5 * s, 0), 'head': (-2 * s, 0, 3 * s),
                             'thigh.L': (0, 0, 0), 'shin.L': (0, 0, 0)}),
              {'hips': (0.01 * s, 0, -0.005 + 0.005 * s)})
    clips.append(c)

    def gait(name, period, amp, knee, lean, arm_amp, bob, samples=8):
        c = Clip(name, period, True)
        for i in range(samples):
            ph = i / samples
            s = math.sin(2 * math.pi * ph)
            sw_l, sw_r = amp * s, -amp * s
            vel_l = math.cos(2 * math.pi * ph)
            bend_l = knee * max(0.0, vel_l) + 6
            bend_r = knee * max(0.0, -vel_l) + 6
            pose = {
                'thigh.L': (-sw_l, 0, 0), 'thigh.R': (-sw_r, 0, 0),
                'shin.L': (bend_l, 0, 0), 'shin.R': (bend_r, 0, 0),
                'foot.L': (-0.5 * bend_l + 0.6 * sw_l, 0, 0), 'foot.R': (-0.5 * bend_r + 0.6 * sw_r, 0, 0),
                'spine': (lean, 0, 4 * s), 'chest': (0, 0, -6 * s), 'head': (-lean, 0, 2 * s),
            }
            if armed:
                pose = mix(pose, carry, {'chest': (0, 0, 6 * s)})
            else:
                pose = mix(pose, carry, {'upper_arm.L': (arm_amp * s, 0, 0),
                                         'upper_arm.R': (-arm_amp * s, 0, 0),
                                         'forearm.L': (-12 - 10 * max(0.0, -s), 0, 0),
                                         'forearm.R': (-12 - 10 * max(0.0, s), 0, 0)})
            # the legs spread lowers the hips; a spring adds the bounce of the pace
            drop = LEG * (1 - math.cos(math.radians(amp * abs(s)))) + bob * (1 - abs(s))
            c.key(ph * period, pose, {'hips': (0, 0, -drop)})
        clips.append(c)
        # feet planted for half a cycle: the stance foot travels the full swing in that time
        return round(2 * LEG * math.sin(math.radians(amp)) / (period / 2), 2)

    speeds['walk'] = gait('walk', 1.1, 24, 40, 4, 22, 0.0)
    speeds['run'] = gait('run', 0.66, 36, 85, 14, 45, 0.05)

    c = Clip('aim', 1.6, True)
    for i, t in enumerate((0, 0.8)):
        sway = 1 if i == 0 else -1
        c.key(t, mix(aim, {'spine': (0, 0, 0.6 * sway), 'thigh.L': (-12, 0, -4), 'shin.L': (14, 0, 0),
                           'thigh.R': (8, 0, 8), 'shin.R': (6, 0, 0), 'foot.L': (-4, 0, 0)}),
              {'hips': (0, 0, -0.03)})
    clips.append(c)

    stance = {'thigh.L': (-12, 0, -4), 'shin.L': (14, 0, 0), 'thigh.R': (8, 0, 8),
              'shin.R': (6, 0, 0), 'foot.L': (-4, 0, 0)}
    c = Clip('shoot', 0.2, True)
    c.key(0, mix(aim, stance), {'hips': (0, 0, -0.03)})
    c.key(0.05, mix(aim, stance, {'chest': (-5, 0, 1), 'upper_arm.R': (-6, 0, 0), 'forearm.R': (6, 0, 0),
                                  'head': (-3, 0, 0)}), {'hips': (0, 0.01, -0.03)})
    clips.append(c)

    c = Clip('reload', 2.0, False)
    if armed:
        mag_out = {'upper_arm.L': (-20, 0, -20), 'forearm.L': (-70, 0, -45), 'hand.L': (20, 0, 0),
                   'head': (20, 0, 0), 'neck': (10, 0, 0)}
        c.key(0, carry).key(0.35, mix(carry, {'head': (15, 0, 0)}))
        c.key(0.7, mix(carry, mag_out))
        c.key(1.0, mix(carry, {'upper_arm.L': (10, -10, 0), 'forearm.L': (-40, 0, 0), 'head': (18, 0, 0)}))
        c.key(1.45, mix(carry, mag_out))
        c.key(1.65, mix(carry, {'upper_arm.R': (0, 0, -6), 'head': (8, 0, 0)}))
        c.key(2.0, carry)
    else:
        c.key(0, carry).key(0.5, mix(carry, {'upper_arm.R': (-40, 0, 30), 'forearm.R': (-70, 0, 0),
                                             'head': (15, 0, 0)}))
        c.key(1.4, mix(carry, {'upper_arm.R': (-40, 0, 30), 'forearm.R': (-90, 0, 0), 'head': (20, 0, 10)}))
        c.key(2.0, carry)
    clips.append(c)

    c = Clip('hit', 0.5, False)
    c.key(0, carry)
    c.key(0.08, mix(carry, {'spine': (-10, 0, 8), 'chest': (-12, 6, 0), 'head': (-15, 0, 10),
                            'upper_arm.L': (0, -20, 0), 'thigh.R': (-10, 0, 0), 'shin.R': (15, 0, 0)}),
          {'hips': (0, 0.05, -0.02)})
    c.key(0.5, carry)
    clips.append(c)

    # death_a: buckles at the knees, falls backward onto the back
    c = Clip('death_a', 1.3, False)
    c.key(0, carry)
    c.key(0.25, mix(carry, {'spine': (-15, 0, 0), 'head': (-25, 0, 0), 'upper_arm.L': (-20, -40, 0),
                            'upper_arm.R': (-20, 40, 0), 'thigh.L': (-30, 0, 0), 'thigh.R': (-20, 0, 0),
                            'shin.L': (50, 0, 0), 'shin.R': (40, 0, 0)}), {'hips': (0, 0.05, -0.2)})
    c.key(0.75, {'root': (-85, 0, 0), 'spine': (-5, 0, 0), 'head': (-10, 0, 15),
                 'upper_arm.L': (-30, -80, 0), 'upper_arm.R': (-40, 70, 0), 'forearm.L': (-30, 0, 0),
                 'thigh.L': (-25, 0, 0), 'shin.L': (30, 0, 0), 'thigh.R': (-10, 0, 0), 'shin.R': (10, 0, 0)},
          {'root': (0, 0.2, 0.2)})
    c.key(1.3, {'root': (-90, 0, 0), 'head': (-5, 0, 30), 'upper_arm.L': (-20, -85, 0),
                'upper_arm.R': (-30, 80, 0), 'forearm.L': (-20, 0, 0), 'forearm.R': (-15, 0, 0),
                'thigh.L': (-15, 0, 0), 'shin.L': (20, 0, 0), 'foot.L': (40, 0, 0), 'foot.R': (50, 0, 0)},
          {'root': (0, 0.25, 0.17)})
    clips.append(c)

    # death_b: spun by the shot, drops to the knees and falls on its side, the gun arm down along the
    # body so a rifle lies on the ground rather than pointing at the sky
    c = Clip('death_b', 1.4, False)
    c.key(0, carry)
    c.key(0.3, mix(carry, {'root': (0, 0, -35), 'spine': (15, 10, 0), 'head': (20, 0, 0),
                           'thigh.L': (-60, 0, 0), 'shin.L': (100, 0, 0), 'thigh.R': (-40, 0, 0),
                           'shin.R': (80, 0, 0)}), {'hips': (0, 0, -0.35)})
    c.key(0.8, {'root': (0, 75, -45), 'spine': (20, 0, 0), 'head': (10, 0, 20), 'upper_arm.L': (-40, -30, 0),
                'upper_arm.R': (-35, 20, 0), 'forearm.R': (-25, 0, 0), 'hand.R': (0, 45, 0),
                'thigh.L': (-50, 0, 0), 'shin.L': (80, 0, 0), 'thigh.R': (-30, 0, 0), 'shin.R': (60, 0, 0)},
          {'root': (-0.25, 0, 0.05), 'hips': (0, 0, -0.2)})
    c.key(1.4, {'root': (0, 88, -45), 'spine': (25, 0, 0), 'head': (5, 10, 25), 'upper_arm.L': (-60, -20, 0),
                'upper_arm.R': (-15, 10, 0), 'forearm.L': (-30, 0, 0), 'forearm.R': (-10, 0, 0),
                'hand.R': (0, 90, 0), 'thigh.L': (-55, 0, 0), 'shin.L': (85, 0, 0), 'thigh.R': (-35, 0, 0),
                'shin.R': (70, 0, 0)},
          {'root': (-0.18, 0, 0.15), 'hips': (0, 0, -0.2)})
    clips.append(c)
    return clips, speeds


# ---------------------------------------------------------------------------------------------
# The melee creature: a low, long-necked runner on four legs with a tail. Front legs use the arm
# names, back legs the leg names, so hit zones and tools find the same bones as on people.

CREATURE_BONES = [
    ('root', (0, 0, 0), (0, 0.25, 0), None),
    ('hips', (0, 0.45, 0.72), (0, 0.15, 0.76), 'root'),
    ('spine', (0, 0.15, 0.76), (0, -0.15, 0.8), 'hips'),
    ('chest', (0, -0.15, 0.8), (0, -0.45, 0.86), 'spine'),
    ('neck', (0, -0.45, 0.86), (0, -0.7, 0.98), 'chest'),
    ('head', (0, -0.7, 0.98), (0, -1.05, 0.95), 'neck'),
    ('jaw', (0, -0.75, 0.9), (0, -1.02, 0.84), 'head'),
    ('tail_1', (0, 0.5, 0.74), (0, 0.9, 0.68), 'hips'),
    ('tail_2', (0, 0.9, 0.68), (0, 1.35, 0.55), 'tail_1'),
    ('upper_arm.L', (0.2, -0.4, 0.78), (0.25, -0.45, 0.45), 'chest'),
    ('forearm.L', (0.25, -0.45, 0.45), (0.25, -0.42, 0.1), 'upper_arm.L'),
    ('hand.L', (0.25, -0.42, 0.1), (0.26, -0.58, 0.03), 'forearm.L'),
    ('thigh.L', (0.2, 0.4, 0.72), (0.24, 0.25, 0.42), 'hips'),
    ('shin.L', (0.24, 0.25, 0.42), (0.24, 0.42, 0.12), 'thigh.L'),
    ('foot.L', (0.24, 0.42, 0.12), (0.25, 0.3, 0.02), 'shin.L'),
]

CREATURE_LEG = 0.75


def creature_clips():
    clips, speeds = [], {}

    c = Clip('idle', 2.0, True)
    for i in range(4):
        t = i * 0.5
        s = math.sin(2 * math.pi * t / 2.0)
        c.key(t, {'chest': (-2 * s, 0, 0), 'neck': (3 * s, 0, 4 * s), 'head': (-3 * s, 0, -8 * s),
                  'jaw': (4 + 3 * s, 0, 0), 'tail_1': (0, 0, 12 * s), 'tail_2': (0, 0, 18 * s)},
              {'hips': (0, 0, 0.01 * s)})
    clips.append(c)

    def gait(name, period, amp, knee, bound, samples=8):
        c = Clip(name, period, True)
        for i in range(samples):
            ph = i / samples
            s = math.sin(2 * math.pi * ph)
            co = math.cos(2 * math.pi * ph)
            # diagonal pairs move together (a trot); the run is a bound with both fronts together
            front_r = -s if not bound else s
            pose = {
                'thigh.L': (-amp * s, 0, 0), 'thigh.R': (amp * s, 0, 0),
                'shin.L': (-knee * max(0, co), 0, 0), 'shin.R': (-knee * max(0, -co), 0, 0),
                'upper_arm.L': (amp * front_r, 0, 0), 'upper_arm.R': (-amp * front_r, 0, 0),
                'forearm.L': (knee * max(0, -co if not bound else co), 0, 0),
                'forearm.R': (knee * max(0, co if not bound else -co), 0, 0),
                'spine': ((6 if bound else 2) * co, 0, 3 * s), 'neck': (-4 * co, 0, 0),
                'head': (4 * co, 0, -4 * s), 'jaw': (8 if bound else 3, 0, 0),
                'tail_1': (4 * co, 0, 10 * s), 'tail_2': (6 * co, 0, 15 * s),
            }
            drop = CREATURE_LEG * (1 - math.cos(math.radians(amp * abs(s)))) + (0.06 * abs(co) if bound else 0)
            c.key(ph * period, pose, {'hips': (0, 0, -drop), 'chest': (0, 0, 0)})
        clips.append(c)
        return round(2 * CREATURE_LEG * math.sin(math.radians(amp)) / (period / 2), 2)

    speeds['walk'] = gait('walk', 0.9, 22, 35, False)
    speeds['run'] = gait('run', 0.45, 34, 60, True)

    crouch = {'thigh.L': (25, 0, 0), 'thigh.R': (25, 0, 0), 'shin.L': (-40, 0, 0), 'shin.R': (-40, 0, 0),
              'upper_arm.L': (-20, 0, 0), 'upper_arm.R': (-20, 0, 0), 'forearm.L': (30, 0, 0),
              'forearm.R': (30, 0, 0), 'neck': (20, 0, 0), 'head': (-25, 0, 0), 'jaw': (15, 0, 0),
              'tail_1': (-15, 0, 0), 'tail_2': (-10, 0, 0)}
    c = Clip('aim', 1.0, True)
    c.key(0, crouch, {'hips': (0, 0, -0.12)})
    c.key(0.5, mix(crouch, {'tail_1': (0, 0, 15), 'tail_2': (0, 0, 25), 'jaw': (5, 0, 0)}),
          {'hips': (0, 0, -0.13)})
    clips.append(c)

    # attack: rears, lunges with both claws and a bite, recovers
    c = Clip('attack', 0.8, False)
    c.key(0, {})
    c.key(0.2, {'spine': (-18, 0, 0), 'chest': (-10, 0, 0), 'neck': (-20, 0, 0), 'head': (10, 0, 0),
                'jaw': (35, 0, 0), 'upper_arm.L': (-70, 0, 10), 'upper_arm.R': (-70, 0, -10),
                'forearm.L': (50, 0, 0), 'forearm.R': (50, 0, 0), 'thigh.L': (20, 0, 0),
                'thigh.R': (20, 0, 0), 'shin.L': (-30, 0, 0), 'shin.R': (-30, 0, 0)}, {'hips': (0, 0.1, -0.05)})
    c.key(0.38, {'spine': (12, 0, 0), 'neck': (25, 0, 0), 'head': (-15, 0, 0), 'jaw': (2, 0, 0),
                 'upper_arm.L': (-85, 0, -10), 'upper_arm.R': (-60, 0, 10), 'forearm.L': (-10, 0, 0),
                 'forearm.R': (-20, 0, 0), 'thigh.L': (-15, 0, 0), 'thigh.R': (-10, 0, 0),
                 'tail_1': (-20, 0, 0)}, {'hips': (0, -0.25, 0.02)})
    c.key(0.8, {})
    clips.append(c)

    c = Clip('hit', 0.45, False)
    c.key(0, {})
    c.key(0.08, {'spine': (-8, 6, 0), 'neck': (-25, 0, 15), 'head': (-15, 0, 10), 'jaw': (25, 0, 0),
                 'tail_1': (20, 0, 0)}, {'hips': (0, 0.08, 0)})
    c.key(0.45, {})
    clips.append(c)

    c = Clip('death_a', 1.2, False)  # collapses onto its side
    c.key(0, {})
    c.key(0.3, {'neck': (-30, 0, 0), 'head': (-20, 0, 0), 'jaw': (40, 0, 0), 'thigh.L': (20, 0, 0),
                'thigh.R': (20, 0, 0), 'shin.L': (-40, 0, 0), 'shin.R': (-40, 0, 0)}, {'hips': (0, 0, -0.15)})
    c.key(1.2, {'root': (0, -86, 0), 'neck': (10, 0, -20), 'head': (0, 0, -15), 'jaw': (30, 0, 0),
                'upper_arm.L': (-30, 0, 0), 'forearm.L': (30, 0, 0), 'upper_arm.R': (-50, 0, 0),
                'thigh.L': (-30, 0, 0), 'thigh.R': (-10, 0, 0), 'tail_1': (0, 0, 25), 'tail_2': (0, 0, 30)},
          {'root': (0.25, 0, 0.22)})
    clips.append(c)

    c = Clip('death_b', 1.0, False)  # legs give way, slumps on its belly, head down
    c.key(0, {})
    c.key(0.35, {'upper_arm.L': (30, 0, 0), 'upper_arm.R': (30, 0, 0), 'forearm.L': (-50, 0, 0),
                 'forearm.R': (-50, 0, 0), 'neck': (30, 0, 0), 'jaw': (30, 0, 0)}, {'hips': (0, 0, -0.25)})
    c.key(1.0, {'upper_arm.L': (-60, -30, 0), 'upper_arm.R': (-60, 30, 0), 'forearm.L': (70, 0, 0),
                'forearm.R': (70, 0, 0), 'thigh.L': (-60, -20, 0), 'thigh.R': (-60, 20, 0),
                'shin.L': (20, 0, 0), 'shin.R': (20, 0, 0), 'neck': (45, 0, 10), 'head': (10, 0, 20),
                'jaw': (20, 0, 0), 'tail_1': (15, 0, 20), 'tail_2': (0, 0, 20)}, {'hips': (0, 0, -0.5)})
    clips.append(c)
    return clips, speeds
