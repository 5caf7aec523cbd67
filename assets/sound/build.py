"""Renders the game's music and effects and encodes them as Ogg Vorbis.

    build.py OUT_DIR     # OUT_DIR/NAME.ogg for effects, OUT_DIR/music/NAME.ogg for music

The same sources give the same files: noise is seeded, sox runs repeatable (-R) and every Ogg
stream gets a serial number made from its name.
"""
import os
import subprocess
import sys
import tempfile
import zlib

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import effects  # noqa: E402
import music  # noqa: E402

SOUNDFONT = "/usr/share/sounds/sf2/FluidR3_GM.sf2"
RATE = 48000


def run(*args):
    subprocess.run([str(a) for a in args], check=True)


def encode(wav, ogg, quality):
    serial = zlib.crc32(os.path.basename(ogg).encode()) & 0x7FFFFFFF
    # oggenc warns about the channel mask of sox's 24-bit files; only a failure is worth showing.
    subprocess.run(["oggenc", "-Q", "-q", str(quality), "-s", str(serial), "--discard-comments", "-o", ogg, wav],
                   check=True, stderr=subprocess.DEVNULL)


def render_music(work, out_dir):
    loops = music.write_all(work)
    for name, loop in loops.items():
        raw, wav = os.path.join(work, name + ".raw.wav"), os.path.join(work, name + ".wav")
        run("fluidsynth", "-ni", "-q", "-g", "0.7", "-r", RATE, "-F", raw, SOUNDFONT,
            os.path.join(work, name + ".mid"))
        if loop:
            frames = round(loop * RATE)
            # The second pass: it starts with the first pass's tails, so it loops seamlessly.
            run("sox", "-V1", "-R", raw, "-b", "24", wav, "trim", f"{frames}s", f"{frames}s", "gain", "-n", "-3")
        else:
            cut = os.path.join(work, name + ".cut.wav")
            run("sox", "-V1", "-R", raw, "-b", "24", cut, "reverse", "silence", "1", "0.01", "0.05%", "reverse")
            run("sox", "-V1", "-R", cut, wav, "fade", "t", "0", "-0", "0.3", "gain", "-n", "-3")
        encode(wav, os.path.join(out_dir, "music", name + ".ogg"), 4)


def main():
    out_dir = os.path.abspath(sys.argv[1])
    os.makedirs(os.path.join(out_dir, "music"), exist_ok=True)
    with tempfile.TemporaryDirectory() as work:
        render_music(work, out_dir)
        fx = os.path.join(work, "fx")
        os.makedirs(fx)
        effects.build_all(work, fx, SOUNDFONT)
        for wav in sorted(os.listdir(fx)):
            if wav.endswith(".wav"):
                encode(os.path.join(fx, wav), os.path.join(out_dir, wav[:-4] + ".ogg"), 3)


if __name__ == "__main__":
    main()
