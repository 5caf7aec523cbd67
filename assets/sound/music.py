"""The game's music as scores: each piece is written as a General MIDI file.

Loops are written twice over; the renderer keeps the second pass, which already carries the
reverb and release tails of the first, so the end joins the start without a gap or a click.
"""
import struct

TPB = 480  # ticks per beat

# General MIDI programs (0-based) and drum keys used below.
STRINGS, SLOW_STRINGS, CHOIR, HORN, BRASS, TUBA, TIMPANI, HARP = 48, 49, 52, 60, 61, 58, 47, 46
PAD_WARM, PAD_SWEEP, ATMOS, SYNTH_BASS, SYNTH_BASS2, VIBES, CELLO = 89, 95, 99, 38, 39, 11, 42
KICK, RIM, SNARE, CLOSED_HAT, OPEN_HAT, CRASH, LOW_TOM, MID_TOM, HIGH_TOM, SHAKER, RIDE = (
    36, 37, 38, 42, 46, 49, 45, 47, 50, 70, 51)


def vlq(n):
    out = [n & 0x7F]
    n >>= 7
    while n:
        out.append(0x80 | (n & 0x7F))
        n >>= 7
    return bytes(reversed(out))


class Part:
    def __init__(self, channel, program, volume=100, pan=64, reverb=60, chorus=0):
        self.channel, self.events = channel, []
        setup = [(0xB0, 7, volume), (0xB0, 10, pan), (0xB0, 91, reverb), (0xB0, 93, chorus)]
        for status, a, b in setup:
            self.events.append((0, 0, bytes([status | channel, a, b])))
        if channel != 9:
            self.events.append((0, 0, bytes([0xC0 | channel, program])))

    def note(self, beat, beats, key, vel=90):
        on, off = round(beat * TPB), round((beat + beats) * TPB) - 1
        self.events.append((on, 2, bytes([0x90 | self.channel, key, max(1, min(127, vel))])))
        self.events.append((off, 1, bytes([0x80 | self.channel, key, 0])))

    def chord(self, beat, beats, keys, vel=80):
        for k in keys:
            self.note(beat, beats, k, vel)

    def track(self):
        out, now = b"", 0
        for tick, _, data in sorted(self.events, key=lambda e: (e[0], e[1])):
            out += vlq(tick - now) + data
            now = tick
        return out + b"\x00\xff\x2f\x00"


def write(path, bpm, parts):
    tempo = round(60_000_000 / bpm)
    head = b"\x00\xff\x51\x03" + tempo.to_bytes(3, "big") + b"\x00\xff\x2f\x00"
    tracks = [head] + [p.track() for p in parts]
    with open(path, "wb") as f:
        f.write(b"MThd" + struct.pack(">IHHH", 6, 1, len(tracks), TPB))
        for t in tracks:
            f.write(b"MTrk" + struct.pack(">I", len(t)) + t)


def looped(build, bars, passes=2):
    """Calls build(parts, offset_beats) once per pass so the loop plays back to back."""
    parts = {}
    for p in range(passes):
        build(parts, p * bars * 4)
    return list(parts.values())


def part(parts, name, *args, **kw):
    if name not in parts:
        parts[name] = Part(*args, **kw)
    return parts[name]


# Chords as MIDI keys, root first.
def triad(root, minor):
    return [root, root + (3 if minor else 4), root + 7]


def menu(parts, o):
    """A slow, wide theme in A minor: strings and choir, a horn melody, harp and timpani."""
    prog = [(57, 1), (53, 0), (48, 0), (55, 0), (57, 1), (53, 0), (50, 1), (52, 0)] * 2
    melody = [  # (bar, beat, beats, key) over the second half
        (8, 0, 2, 69), (8, 2, 1, 71), (8, 3, 1, 72), (9, 0, 3, 69), (10, 0, 2, 67), (10, 2, 2, 64),
        (11, 0, 4, 67), (12, 0, 2, 69), (12, 2, 1, 72), (12, 3, 1, 74), (13, 0, 3, 76), (14, 0, 2, 74),
        (14, 2, 2, 72), (15, 0, 4, 68)]
    s = part(parts, "str", 0, SLOW_STRINGS, 92, 64, 90)
    c = part(parts, "choir", 1, CHOIR, 58, 50, 100)
    h = part(parts, "horn", 2, HORN, 88, 76, 90)
    hp = part(parts, "harp", 3, HARP, 60, 90, 80)
    b = part(parts, "bass", 4, CELLO, 80, 40, 70)
    t = part(parts, "timp", 5, TIMPANI, 70, 64, 70)
    for bar, (root, minor) in enumerate(prog):
        at = o + bar * 4
        s.chord(at, 4, triad(root, minor), 62)
        b.note(at, 4, root - 24, 72)
        if bar >= 4:
            c.chord(at, 4, [k + 12 for k in triad(root, minor)[1:]], 48)
        keys = triad(root, minor) + [root + 12]
        for i in range(8):
            hp.note(at + i * 0.5, 1.5, keys[(i * 3 + bar) % 4] + 12, 52 + (10 if i % 4 == 0 else 0))
        if bar % 2 == 0:
            t.note(at, 1, root - 12 if root - 12 >= 41 else root, 70)
    for bar, beat, beats, key in melody:
        h.note(o + bar * 4 + beat, beats, key, 84)


def calm(parts, o):
    """The mission's quiet track in D minor: a warm pad, a pulse of synth bass, vibes and light drums."""
    prog = [(50, 1), (46, 0), (53, 0), (48, 0), (43, 1), (46, 0), (45, 0), (45, 0)] * 2
    pad = part(parts, "pad", 0, PAD_WARM, 86, 64, 100, 40)
    air = part(parts, "air", 1, ATMOS, 52, 64, 110)
    bass = part(parts, "bass", 2, SYNTH_BASS2, 80, 64, 40)
    vib = part(parts, "vib", 3, VIBES, 62, 84, 90)
    dr = part(parts, "drums", 9, 0, 70, 64, 50)
    for bar, (root, minor) in enumerate(prog):
        at = o + bar * 4
        pad.chord(at, 4, triad(root, minor), 60)
        if bar % 4 == 0:
            air.note(at, 16, root + 24, 46)
        for i in range(8):
            bass.note(at + i * 0.5, 0.4, root - 12 + (12 if i == 6 else 0), 70 if i % 2 == 0 else 52)
        keys = triad(root, minor)
        if bar >= 2:
            for i, beat in enumerate((0, 1.5, 2.5, 3)):
                vib.note(at + beat, 1, keys[(i + bar) % 3] + 24, 50 + (8 if i == 0 else 0))
        dr.note(at, 0.5, KICK, 78)
        dr.note(at + 2.5, 0.5, KICK, 60)
        dr.note(at + 1, 0.5, RIM, 50)
        dr.note(at + 3, 0.5, RIM, 54)
        for i in range(8):
            dr.note(at + i * 0.5, 0.25, SHAKER, 34 + (12 if i % 2 else 0))


def fight(parts, o):
    """The fight track in E minor at 140: driving strings, brass stabs, synth bass and full drums."""
    prog = [(52, 1), (48, 0), (50, 0), (47, 0), (52, 1), (48, 0), (45, 1), (47, 0)] * 2
    st = part(parts, "str", 0, STRINGS, 92, 58, 60)
    br = part(parts, "brass", 1, BRASS, 86, 72, 60)
    bass = part(parts, "bass", 2, SYNTH_BASS, 86, 64, 20)
    lo = part(parts, "low", 3, CELLO, 82, 50, 50)
    t = part(parts, "timp", 4, TIMPANI, 80, 64, 60)
    dr = part(parts, "drums", 9, 0, 96, 64, 40)
    for bar, (root, minor) in enumerate(prog):
        at = o + bar * 4
        keys = triad(root, minor)
        for i in range(16):  # sixteenths, accented on the beat
            st.note(at + i * 0.25, 0.2, keys[(i // 2) % 3] + 12, 72 if i % 4 == 0 else 54)
        lo.note(at, 1.5, root - 12, 80)
        lo.note(at + 2, 1.5, root - 12, 74)
        for i in range(8):
            bass.note(at + i * 0.5, 0.42, root - 24 + (7 if i == 7 else 0), 84 if i % 2 == 0 else 66)
        br.chord(at, 0.75, [k + 12 for k in keys], 86)
        br.chord(at + 1.5, 0.5, [k + 12 for k in keys], 74)
        if bar % 4 == 3:
            br.chord(at + 3, 1, [k + 14 for k in keys], 80)
        t.note(at, 1, 40 if root % 12 == 4 else 45, 84)
        for beat in (0, 1.5, 2, 2.75):
            dr.note(at + beat, 0.25, KICK, 100 if beat in (0, 2) else 82)
        for beat in (1, 3):
            dr.note(at + beat, 0.25, SNARE, 92)
        for i in range(8):
            dr.note(at + i * 0.5, 0.25, CLOSED_HAT, 58 + (14 if i % 2 == 0 else 0))
        if bar % 4 == 0:
            dr.note(at, 2, CRASH, 86)
        if bar % 8 == 7:  # a tom fill into the next phrase
            for i, tom in enumerate((HIGH_TOM, HIGH_TOM, MID_TOM, MID_TOM, LOW_TOM, LOW_TOM)):
                dr.note(at + 2.5 + i * 0.25, 0.25, tom, 80 + i * 3)


def win(parts, o):
    """A short brass fanfare in C major over a timpani roll and a cymbal."""
    br = part(parts, "brass", 0, BRASS, 100, 64, 80)
    hn = part(parts, "horn", 1, HORN, 90, 50, 80)
    s = part(parts, "str", 2, STRINGS, 84, 80, 90)
    t = part(parts, "timp", 3, TIMPANI, 90, 64, 70)
    dr = part(parts, "drums", 9, 0, 90, 64, 70)
    for i, beat in enumerate((0, 0.33, 0.67)):
        br.chord(o + beat, 0.3, [67, 72], 88 + i * 4)
    br.chord(o + 1, 1, [65, 69, 74], 96)
    br.chord(o + 2, 4, [67, 72, 76, 79], 108)
    hn.chord(o + 2, 4, [55, 60, 64], 90)
    s.chord(o + 2, 4, [48, 60, 67, 76], 86)
    for i in range(8):
        t.note(o + i * 0.25, 0.25, 43, 50 + i * 6)
    t.note(o + 2, 2, 36, 110)
    dr.note(o + 2, 4, CRASH, 100)


def lose(parts, o):
    """A falling minor line in low brass and strings, ending on a dark, held chord."""
    tb = part(parts, "tuba", 0, TUBA, 96, 64, 80)
    s = part(parts, "str", 1, SLOW_STRINGS, 96, 64, 100)
    c = part(parts, "choir", 2, CHOIR, 70, 64, 110)
    t = part(parts, "timp", 3, TIMPANI, 86, 64, 80)
    for i, key in enumerate((57, 56, 55, 53)):
        s.note(o + i, 1, key, 80 - i * 4)
        tb.note(o + i, 1, key - 24, 84)
    s.chord(o + 4, 4, [50, 53, 57], 76)
    c.chord(o + 4, 4, [62, 65], 60)
    tb.note(o + 4, 4, 26, 90)
    t.note(o, 1, 45, 90)
    t.note(o + 4, 3, 38, 100)


# name: (builder, beats per minute, bars of a loop or None for a one-off sting)
PIECES = {
    "menu_music": (menu, 84, 16),
    "mission_music": (calm, 96, 16),
    "fight_music": (fight, 140, 16),
    "win_sting": (win, 120, None),
    "lose_sting": (lose, 70, None),
}


def write_all(out_dir):
    """Writes NAME.mid for every piece; returns {name: loop seconds or None}."""
    loops = {}
    for name, (build, bpm, bars) in PIECES.items():
        parts = looped(build, bars) if bars else looped(build, 0, 1)
        write(f"{out_dir}/{name}.mid", bpm, parts)
        loops[name] = bars * 4 * 60 / bpm if bars else None
    return loops
