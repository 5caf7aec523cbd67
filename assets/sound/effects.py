"""The game's effects, each a recipe of layers shaped with sox and mixed down to one mono file.

A layer is a source (seeded noise written here, a sox synth line, or a small MIDI phrase rendered
with the sound font) passed through sox effects, placed at an offset with a gain. The mix then goes
through the recipe's bus effects (filters, echo, reverb tails) and is brought to its peak level.
Peaks stay well below full scale so several sounds at once leave the mixer headroom.
"""
import math
import os
import random
import struct
import subprocess
import wave

RATE = 48000


def run(*args):
    subprocess.run([str(a) for a in args], check=True)


def noise(path, seconds, seed, color="white"):
    """Seeded noise as a 16-bit WAV: white, pink (Paul Kellet's filter) or brown."""
    rng = random.Random(seed)
    n = int(seconds * RATE)
    b0 = b1 = b2 = brown = 0.0
    frames = bytearray()
    for _ in range(n):
        w = rng.uniform(-1, 1)
        if color == "pink":
            b0 = 0.99765 * b0 + w * 0.0990460
            b1 = 0.96300 * b1 + w * 0.2965164
            b2 = 0.57000 * b2 + w * 1.0526913
            x = (b0 + b1 + b2 + w * 0.1848) * 0.2
        elif color == "brown":
            brown = (brown + 0.02 * w) / 1.02
            x = brown * 3.5
        else:
            x = w * 0.5
        frames += struct.pack("<h", int(max(-1.0, min(1.0, x)) * 32000))
    with wave.open(path, "wb") as f:
        f.setnchannels(1)
        f.setsampwidth(2)
        f.setframerate(RATE)
        f.writeframes(bytes(frames))


class Builder:
    def __init__(self, work, soundfont):
        self.work, self.soundfont, self.count = work, soundfont, 0

    def tmp(self):
        self.count += 1
        return os.path.join(self.work, f"layer{self.count}.wav")

    def layer(self, src, fx=(), gain=1.0, at=0.0):
        """src: ("noise", seconds, seed, color), ("synth", seconds, *synth args), ("midi", path) or
        ("file", path). Returns (wav, gain)."""
        out = self.tmp()
        kind = src[0]
        if kind == "noise":
            raw = self.tmp()
            noise(raw, src[1], src[2], src[3] if len(src) > 3 else "white")
            run("sox", "-V1", "-R", raw, "-b", "24", out, *fx, "pad", at, "0")
        elif kind == "synth":
            run("sox", "-V1", "-R", "-n", "-r", RATE, "-c", 1, "-b", 24, out, "synth", src[1], *src[2:], *fx,
                "pad", at, "0")
        elif kind == "midi":
            raw = self.tmp()
            run("fluidsynth", "-ni", "-q", "-g", "0.8", "-r", RATE, "-F", raw, self.soundfont, src[1])
            run("sox", "-V1", "-R", raw, "-b", "24", out, "remix", "-", "silence", "1", "1", "0.1%", *fx,
                "pad", at, "0")
        else:
            run("sox", "-V1", "-R", src[1], "-b", "24", "-r", RATE, "-c", 1, out, *fx, "pad", at, "0")
        return out, gain

    def mix(self, out, layers, bus=(), peak_db=-6.0):
        """Mixes the layers, runs the bus effects, trims trailing silence, sets the peak."""
        args = ["sox", "-V1", "-R", "-m"] if len(layers) > 1 else ["sox", "-V1", "-R"]
        for path, gain in layers:
            args += ["-v", gain, path]
        cut = self.tmp()
        run(*args, "-b", "24", cut, *bus, "reverse", "silence", "1", "0.002", "0.02%", "reverse")
        run("sox", "-V1", "-R", cut, out, "fade", "t", "0.001", "-0", "0.004", "gain", "-n", peak_db)


def shot(b, out, crack_hp, crack_len, body_lp, body_len, thump, tail, seed, drive=6, peak=-3.0):
    """A gun report: a bright crack, a noise body, a falling thump, then an outdoor tail."""
    t0, t1, tlen = thump
    layers = [
        b.layer(("noise", crack_len, seed), ["highpass", crack_hp, "fade", "l", 0, crack_len, crack_len], 0.9),
        b.layer(("noise", body_len, seed + 1, "pink"),
                ["lowpass", body_lp, "overdrive", drive, "fade", "l", 0.001, body_len, body_len * 0.95], 1.0),
        b.layer(("synth", tlen, "sine", f"{t0}:{t1}"), ["fade", "l", 0.001, tlen, tlen * 0.9], 0.8),
    ]
    delay, _, room = tail
    with_tail(b, out, layers, delay, room, 2200, 0.55, peak)


def with_tail(b, out, layers, delay, room, dull, gain, peak, bus=("lowpass", 11000, "highpass", 40)):
    """Mixes the layers dry and adds what the ground and the buildings throw back: duller than the
    source (low-passed at `dull`), later and softer, then a room of `room` seconds."""
    dry = b.tmp()
    run("sox", "-V1", "-R", "-m", *sum((["-v", g, f] for f, g in layers), []), "-b", "24", dry)
    echo = b.layer(("file", dry), ["lowpass", dull, "pad", 0, room, "echo", 0.8, 0.7, delay, 0.3, delay * 2.3, 0.15,
                                   "reverb", "-w", 45, 70, 90, 100, 12], gain)
    b.mix(out, [(dry, 1.0), echo], list(bus), peak)


def clicks(b, out, seed, parts, ring=(2300, 3700), peak=-10.0, room=0.15):
    """Metal clicks and clacks at the given (time, weight) places, with a short metallic ring."""
    layers = []
    for i, (at, weight) in enumerate(parts):
        layers.append(b.layer(("noise", 0.012, seed + i), ["bandpass", 3200 - 600 * weight, "1.2q",
                                                          "fade", "l", 0, 0.012, 0.011], 0.9, at))
        f1, f2 = ring
        layers.append(b.layer(("synth", 0.07, "sine", f1 - 400 * weight, "sine", f2 - 500 * weight),
                              ["fade", "l", 0, 0.07, 0.068], 0.25, at))
        if weight > 0.5:  # heavier parts thud
            layers.append(b.layer(("noise", 0.06, seed + 10 + i, "brown"),
                                  ["lowpass", 500, "fade", "l", 0, 0.06, 0.058], 0.9 * weight, at))
    b.mix(out, layers, ["pad", 0, room, "reverb", 20, 50, 30], peak)


def step(b, out, seed, metal, peak=-14.0):
    """A footstep: a heel and a toe, crunching sand or ringing on a metal floor."""
    layers = []
    for i, at in enumerate((0.0, 0.045)):
        layers.append(b.layer(("noise", 0.08, seed * 7 + i, "brown"),
                              ["lowpass", 420 if metal else 700, "fade", "l", 0.002, 0.08, 0.075], 1.0, at))
        if metal:
            layers.append(b.layer(("synth", 0.12, "sine", 610 + seed * 37, "sine", 1470 + seed * 53,
                                   "sine", 2630 + seed * 29), ["fade", "l", 0, 0.12, 0.118], 0.18, at))
        else:
            layers.append(b.layer(("noise", 0.07, seed * 7 + 3 + i),
                                  ["bandpass", 2600 + 300 * seed, "0.7q", "tremolo", 90 + 13 * seed, 80,
                                   "fade", "l", 0.004, 0.07, 0.06], 0.35, at))
    b.mix(out, layers, ["reverb", 10, 50, 20] if metal else [], peak)


def chime(b, out, notes, program, step_beats=0.25, bpm=120, peak=-9.0, room=0.4):
    """A short melodic cue played on a sound-font instrument."""
    import music
    p = music.Part(0, program, 110, 64, 50)
    for i, key in enumerate(notes):
        if isinstance(key, (list, tuple)):
            p.chord(i * step_beats, 2, key, 96)
        else:
            p.note(i * step_beats, 1.5, key, 96)
    mid = os.path.join(b.work, os.path.basename(out) + ".mid")
    music.write(mid, bpm, [p])
    b.mix(out, [b.layer(("midi", mid))], ["pad", 0, room], peak)


def growl(b, out, seed, f0, f1, seconds, wobble, peak=-6.0):
    """A creature's cry: a falling sawtooth through a throat-like band, rough and wet."""
    layers = [
        b.layer(("synth", seconds, "sawtooth", f"{f0}:{f1}", "sawtooth", f"{f0 * 1.49}:{f1 * 1.52}"),
                ["tremolo", wobble, 45, "bandpass", 900, "0.8q", "overdrive", 14, "fade", "h", 0.02, seconds,
                 seconds * 0.7], 0.9),
        b.layer(("noise", seconds, seed, "pink"),
                ["bandpass", 1400, "1q", "tremolo", wobble * 2.1, 70, "fade", "h", 0.01, seconds, seconds * 0.8],
                0.35),
    ]
    b.mix(out, layers, ["flanger", 0, 3, 0, 60, 1.5, "pad", 0, 0.4, "reverb", 40, 60, 60, "lowpass", 6000],
          peak)


def radio(b, out, text, voice, pitch, speed, seed, peak=-4.0):
    """A voice line spoken by espeak-ng and put through a field radio: band-limited, driven,
    between the keying click and a burst of squelch."""
    spoken = b.tmp()
    run("espeak-ng", "-v", voice, "-p", pitch, "-s", speed, "-w", spoken, text)
    voice_layer = b.layer(("file", spoken), ["highpass", 380, "lowpass", 3200, "overdrive", 12,
                                              "compand", "0.01,0.2", "-60,-60,-30,-12,0,-6", "-4",
                                              "equalizer", 1800, "1q", 5, "pad", 0.09, 0], 1.0)
    hiss = b.layer(("noise", 0.09, seed), ["bandpass", 2400, "0.5q", "fade", "t", 0.005, 0.09, 0.04], 0.3)
    length = float(subprocess.run(["soxi", "-D", voice_layer[0]], check=True, capture_output=True,
                                  text=True).stdout)
    tail = b.layer(("noise", 0.16, seed + 1), ["bandpass", 2000, "0.4q", "fade", "t", 0.005, 0.16, 0.1],
                   0.45, length + 0.02)
    key = b.layer(("synth", 0.01, "square", 1200), ["fade", "l", 0, 0.01, 0.009], 0.3)
    b.mix(out, [voice_layer, hiss, tail, key], ["highpass", 300, "lowpass", 3600], peak)


def build_all(work, out_dir, soundfont):
    b = Builder(work, soundfont)
    d = lambda name: os.path.join(out_dir, name + ".wav")  # noqa: E731

    # Guns: each family keeps its own crack, body and tail.
    shot(b, d("pistol_shot"), 2000, 0.02, 3200, 0.12, (170, 55, 0.09), (90, 0, 0.5), 100)
    shot(b, d("rifle_shot"), 2600, 0.014, 4600, 0.09, (140, 45, 0.08), (110, 0, 0.6), 110, drive=10)
    shot(b, d("shotgun_shot"), 1300, 0.03, 1900, 0.26, (95, 35, 0.2), (130, 0, 0.9), 120, drive=14)
    shot(b, d("sniper_shot"), 3200, 0.012, 5200, 0.16, (75, 28, 0.26), (180, 0, 1.4), 130, drive=8)
    shot(b, d("mg_shot"), 2200, 0.018, 3800, 0.11, (110, 38, 0.1), (120, 0, 0.7), 140, drive=12)
    shot(b, d("smg_shot"), 2800, 0.012, 4200, 0.07, (190, 60, 0.06), (80, 0, 0.4), 145, drive=8, peak=-4.0)
    shot(b, d("magnum_shot"), 1800, 0.022, 2800, 0.16, (120, 40, 0.14), (150, 0, 1.0), 150, drive=12)
    b.mix(d("plasma_shot"), [
        b.layer(("synth", 0.35, "sawtooth", "900:90", "sine", "1800:180"),
                ["lowpass", 3500, "tremolo", 60, 50, "fade", "l", 0.003, 0.35, 0.34], 0.6),
        b.layer(("synth", 0.2, "sine", "160:40"), ["fade", "l", 0.002, 0.2, 0.19], 0.7),
        b.layer(("noise", 0.12, 155, "pink"), ["bandpass", 2000, "0.7q", "fade", "l", 0, 0.12, 0.11], 0.4),
    ], ["flanger", 0, 2, 0, 50, 5, "pad", 0, 0.6, "reverb", 50, 50, 80], -4)
    b.mix(d("knife_swing"), [
        b.layer(("noise", 0.22, 158, "pink"), ["bandpass", 2200, "1.2q", "fade", "h", 0.11, 0.22, 0.1], 1.0),
    ], [], -12)
    b.mix(d("laser_shot"), [
        b.layer(("synth", 0.28, "sine", "2600:260", "square", "1300:130"), ["lowpass", 5000, "fade", "l", 0.002,
                                                                            0.28, 0.27], 0.7),
        b.layer(("noise", 0.05, 150), ["highpass", 3000, "fade", "l", 0, 0.05, 0.05], 0.4),
    ], ["phaser", 0.8, 0.74, 3, 0.4, 0.5, "-t", "pad", 0, 0.5, "reverb", 50, 50, 70], -4)
    b.mix(d("flare_shot"), [
        b.layer(("noise", 0.05, 160, "brown"), ["lowpass", 600, "fade", "l", 0, 0.05, 0.05], 1.0),
        b.layer(("noise", 0.6, 161, "pink"), ["bandpass", 1200, "0.6q", "fade", "q", 0.08, 0.6, 0.45], 0.6, 0.02),
    ], ["pad", 0, 0.4, "reverb", 40, 50, 80], -5)

    # Handling: reload steps, the whole reload, the empty click.
    clicks(b, d("reload_out"), 200, [(0, 0.3), (0.08, 0.6)])
    clicks(b, d("reload_in"), 210, [(0, 0.9), (0.03, 0.4)])
    clicks(b, d("reload_rack"), 220, [(0, 0.5), (0.12, 0.8)])
    clicks(b, d("reload"), 230, [(0.02, 0.3), (0.1, 0.6), (0.42, 0.9), (0.45, 0.4), (0.62, 0.5), (0.74, 0.8)])
    clicks(b, d("empty"), 240, [(0, 0.1)], ring=(3100, 4900), peak=-14)

    # Moving: footsteps on sand and metal, jump and landing.
    step(b, d("footstep"), 1, False)
    step(b, d("footstep_sand_2"), 2, False)
    step(b, d("footstep_sand_3"), 3, False)
    step(b, d("footstep_metal_1"), 1, True)
    step(b, d("footstep_metal_2"), 2, True)
    b.mix(d("jump"), [
        b.layer(("noise", 0.18, 300, "pink"), ["bandpass", 1500, "0.8q", "fade", "h", 0.05, 0.18, 0.1], 0.6),
        b.layer(("noise", 0.07, 301, "brown"), ["lowpass", 500, "fade", "l", 0.002, 0.07, 0.06], 1.0),
    ], [], -14)
    b.mix(d("land"), [
        b.layer(("noise", 0.16, 310, "brown"), ["lowpass", 320, "fade", "l", 0.002, 0.16, 0.15], 1.0),
        b.layer(("noise", 0.12, 311), ["bandpass", 2400, "0.6q", "tremolo", 70, 80, "fade", "l", 0.005, 0.12, 0.1],
                0.3, 0.01),
        b.layer(("synth", 0.12, "sine", "90:45"), ["fade", "l", 0, 0.12, 0.11], 0.6),
    ], [], -11)

    # Creatures.
    b.mix(d("alien_alert"), [
        b.layer(("synth", 0.7, "sawtooth", "320:880", "sawtooth", "480:1300"),
                ["tremolo", 28, 60, "bandpass", 1400, "0.9q", "overdrive", 10, "fade", "h", 0.04, 0.7, 0.35], 0.8),
        b.layer(("noise", 0.7, 400, "pink"), ["bandpass", 2500, "2q", "fade", "h", 0.1, 0.7, 0.3], 0.25),
    ], ["flanger", 0, 4, 0, 70, 3, "pad", 0, 0.5, "reverb", 45, 50, 70, "lowpass", 7000], -6)
    growl(b, d("alien_death_1"), 410, 190, 60, 0.75, 9)
    growl(b, d("alien_death_2"), 420, 250, 48, 0.9, 13)
    growl(b, d("alien_death_3"), 430, 150, 42, 0.65, 6)
    b.mix(d("alien_attack"), [
        b.layer(("synth", 0.35, "sawtooth", "140:260", "sawtooth", "210:380"),
                ["bandpass", 800, "0.7q", "overdrive", 16, "fade", "h", 0.03, 0.35, 0.15], 0.8),
        b.layer(("noise", 0.3, 440, "pink"), ["bandpass", 1800, "1.5q", "fade", "h", 0.12, 0.3, 0.15], 0.7, 0.15),
    ], ["pad", 0, 0.3, "reverb", 30, 50, 50], -6)
    b.mix(d("hurt"), [
        b.layer(("synth", 0.32, "sawtooth", "170:115", "sawtooth", "172:117"),
                ["bandpass", 750, "1.4q", "equalizer", 1200, "1q", 6, "overdrive", 6, "fade", "h", 0.02, 0.32, 0.2],
                1.0),
        b.layer(("noise", 0.3, 450, "pink"), ["bandpass", 1500, "1.2q", "fade", "h", 0.01, 0.3, 0.22], 0.3),
    ], ["lowpass", 4000, "highpass", 90], -5)

    # Machines and fire.
    b.mix(d("drone_hum"), [
        b.layer(("synth", 2.0, "sine", 110, "sine", 220.5, "sine", 331), ["tremolo", 8, 30], 0.7),
        b.layer(("synth", 2.0, "sawtooth", 55), ["lowpass", 400, "tremolo", 4, 20], 0.5),
    ], ["highpass", 60], -12)
    for name, sweep, clunk_at in (("door_open", "260:620", 0.55), ("door_close", "620:260", 0.55)):
        b.mix(d(name), [
            b.layer(("synth", 0.6, "sawtooth", sweep), ["lowpass", 900, "tremolo", 40, 30, "fade", "h", 0.05,
                                                        0.6, 0.1], 0.35),
            b.layer(("noise", 0.6, 500, "pink"), ["bandpass", 3000, "0.5q", "fade", "h", 0.1, 0.6, 0.2], 0.3),
            b.layer(("noise", 0.12, 501, "brown"), ["lowpass", 260, "fade", "l", 0, 0.12, 0.11], 1.0, clunk_at),
        ], ["pad", 0, 0.3, "reverb", 40, 50, 50], -9)
    with_tail(b, d("explosion"), [
        b.layer(("noise", 0.05, 600), ["highpass", 1000, "fade", "l", 0, 0.05, 0.05], 0.7),
        b.layer(("noise", 0.7, 601, "pink"), ["lowpass", 1400, "overdrive", 12, "fade", "l", 0.003, 0.7, 0.68], 1.0),
        b.layer(("noise", 2.4, 602, "brown"), ["lowpass", 260, "fade", "q", 0.01, 2.4, 2.3], 1.0),
        b.layer(("synth", 1.2, "sine", "70:28"), ["fade", "l", 0.003, 1.2, 1.15], 0.8),
        b.layer(("noise", 1.4, 603), ["bandpass", 2500, "1q", "tremolo", 23, 80, "fade", "h", 0.35, 1.4, 1.0],
                0.08, 0.1),
    ], 240, 1.2, 900, 0.7, -2, ("highpass", 30))
    b.mix(d("flare_burn"), [
        b.layer(("noise", 2.0, 610, "pink"), ["bandpass", 1500, "0.5q", "tremolo", 11, 35], 0.8),
        b.layer(("noise", 2.0, 611), ["highpass", 4000, "tremolo", 37, 90], 0.15),
        b.layer(("noise", 2.0, 612, "brown"), ["lowpass", 300], 0.5),
    ], ["fade", "t", 0.05, 2.0, 0.3], -12)

    # Impacts.
    b.mix(d("impact_sand"), [
        b.layer(("noise", 0.14, 700, "brown"), ["lowpass", 1100, "fade", "l", 0, 0.14, 0.13], 1.0),
        b.layer(("noise", 0.1, 701), ["bandpass", 3000, "0.7q", "tremolo", 120, 90, "fade", "l", 0, 0.1, 0.09], 0.3),
    ], [], -10)
    b.mix(d("impact_metal"), [
        b.layer(("noise", 0.01, 710), ["highpass", 2500, "fade", "l", 0, 0.01, 0.01], 0.8),
        b.layer(("synth", 0.35, "sine", 1830, "sine", 2970, "sine", 4150), ["fade", "l", 0, 0.35, 0.34], 0.35),
    ], ["pad", 0, 0.2, "reverb", 30, 40, 40], -10)
    b.mix(d("impact_flesh"), [
        b.layer(("noise", 0.12, 720, "brown"), ["lowpass", 450, "fade", "l", 0, 0.12, 0.11], 1.0),
        b.layer(("noise", 0.09, 721, "pink"), ["bandpass", 900, "2q", "tremolo", 60, 70, "fade", "l", 0, 0.09, 0.08],
                0.5, 0.01),
    ], [], -9)
    b.mix(d("impact"), [b.layer(("file", d("impact_sand"))), b.layer(("file", d("impact_metal")), gain=0.4)], [],
          -10)

    # Interface and feedback.
    b.mix(d("click"), [
        b.layer(("noise", 0.004, 800), ["highpass", 3000, "fade", "l", 0, 0.004, 0.004], 0.6),
        b.layer(("synth", 0.03, "sine", 1700), ["fade", "l", 0, 0.03, 0.029], 0.5),
    ], [], -14)
    b.mix(d("open"), [b.layer(("synth", 0.16, "sine", "500:1000", "sine", "750:1500"),
                              ["fade", "h", 0.01, 0.16, 0.1], 0.6)], ["pad", 0, 0.1, "reverb", 30], -14)
    b.mix(d("close"), [b.layer(("synth", 0.16, "sine", "1000:500", "sine", "1500:750"),
                               ["fade", "h", 0.01, 0.16, 0.1], 0.6)], ["pad", 0, 0.1, "reverb", 30], -14)
    chime(b, d("purchase"), [84, 88, 91, 96], 9, 0.2, 150, -10)
    b.mix(d("failure"), [
        b.layer(("synth", 0.18, "square", 110, "square", 116), ["lowpass", 1400, "fade", "t", 0.005, 0.18, 0.02],
                0.5),
        b.layer(("synth", 0.26, "square", 98, "square", 103), ["lowpass", 1400, "fade", "t", 0.005, 0.26, 0.05],
                0.5, 0.22),
    ], [], -12)
    b.mix(d("heartbeat"), [
        b.layer(("synth", 0.14, "sine", "62:40"), ["fade", "l", 0.005, 0.14, 0.12], 1.0),
        b.layer(("synth", 0.12, "sine", "55:38"), ["fade", "l", 0.005, 0.12, 0.1], 0.7, 0.2),
    ], ["lowpass", 200, "pad", 0, 0.5], -6)
    b.mix(d("beep"), [b.layer(("synth", 0.14, "sine", 880, "sine", 1760), ["fade", "h", 0.005, 0.14, 0.06])],
          [], -12)
    b.mix(d("timer_beep"), [b.layer(("synth", 0.11, "sine", 1320, "sine", 2640),
                                    ["fade", "h", 0.004, 0.11, 0.04])], ["pad", 0, 0.1, "reverb", 20], -11)
    b.mix(d("kill_confirm"), [
        b.layer(("synth", 0.09, "sine", 1480, "sine", 2960), ["fade", "l", 0.002, 0.09, 0.08], 0.6),
        b.layer(("synth", 0.16, "sine", 1976, "sine", 3952), ["fade", "l", 0.002, 0.16, 0.15], 0.6, 0.06),
        b.layer(("noise", 0.06, 810, "brown"), ["lowpass", 300, "fade", "l", 0, 0.06, 0.05], 0.7),
    ], [], -8)
    # A shot of the player landing: a dry tick on the body, a bright ring on the head.
    b.mix(d("hit_body"), [
        b.layer(("noise", 0.006, 830), ["highpass", 2500, "fade", "l", 0, 0.006, 0.006], 0.7),
        b.layer(("synth", 0.05, "sine", 1150), ["fade", "l", 0, 0.05, 0.049], 0.45),
    ], [], -13)
    b.mix(d("hit_head"), [
        b.layer(("noise", 0.008, 831), ["highpass", 4000, "fade", "l", 0, 0.008, 0.008], 0.8),
        b.layer(("synth", 0.14, "sine", 3150, "sine", 4720), ["fade", "l", 0, 0.14, 0.135], 0.5),
        b.layer(("synth", 0.05, "triangle", 1600), ["fade", "l", 0, 0.05, 0.049], 0.35),
    ], [], -10)
    b.mix(d("headshot"), [
        b.layer(("noise", 0.012, 820), ["highpass", 3500, "fade", "l", 0, 0.012, 0.012], 0.8),
        b.layer(("synth", 0.22, "sine", 2550, "sine", 3800), ["fade", "l", 0, 0.22, 0.21], 0.4),
        b.layer(("noise", 0.08, 821, "brown"), ["lowpass", 600, "fade", "l", 0, 0.08, 0.07], 0.6),
    ], [], -7)
    chime(b, d("pickup"), [79, 86], 9, 0.25, 140, -10)
    chime(b, d("bonus"), [79, 83, 86, 91], 8, 0.17, 140, -10)
    chime(b, d("badge"), [72, 76, 79, 84, 88], 9, 0.2, 140, -9)
    chime(b, d("start"), [60, 64, 67, [60, 64, 67, 72]], 61, 0.33, 120, -8)
    chime(b, d("sector_clear"), [67, 72, 76, [67, 72, 76, 79]], 61, 0.25, 120, -7)

    # Voices over the radio.
    radio(b, d("hostage_call"), "Help! Over here! Please, help me!", "en+f3", 62, 165, 900)
    lines = {
        "voice_kill_all": "Command to squad. Objective: clear the area. Kill every hostile.",
        "voice_briefcase": "Command to squad. Objective: find the briefcase and bring it out.",
        "voice_drones": "Command to squad. Objective: shoot down the drones.",
        "voice_hold": "Command to squad. Objective: hold this position.",
        "voice_bomb": "Command to squad. Objective: defuse the bomb at the radars.",
        "voice_rescue": "Command to squad. Objective: rescue the hostage.",
        "voice_reach": "Command to squad. Objective: fight through and reach the pilot.",
        "voice_sector_secured": "Sector secured. Good work, soldier.",
        "voice_mission_failed": "Mission failed. Fall back.",
    }
    for i, (name, text) in enumerate(lines.items()):
        radio(b, d(name), text, "en-us+m3", 38, 160, 910 + 2 * i)
