#!/usr/bin/env python3
"""End-to-end measurement of `kelvora actions run` against the fastest tools
a user would pick instead, on a corpus generated here.

Peers, extraction and creation:
  tar.gz   bsdtar, tar -I pigz
  tar.zst  bsdtar, tar -I 'zstd -T0'
  tar.xz   bsdtar, tar -I 'xz -T0'
  tar.bz2  bsdtar, tar -I lbzip2
  7z       bsdtar, 7zz x / 7zz a
  zip      bsdtar, 7zz x / 7zz a -tzip
Every archive is created at the same level on both sides: --level is
Kelvora's level, and each peer gets the number the engine maps it to for
that format (Brackwen/CompressOptions.cpp).

Every job runs Kelvora and its peers alternately (the order flips each
round); the output of the previous run is removed and written back before
each timed run. Each run gives its wall time, and from os.wait4's rusage
its user+sys CPU and peak RSS. The rusage of a waited process includes every
descendant it waited for (the 7zz that Kelvora hands a 7z to, the pigz of
`tar -I pigz`, run through a shell), so CPU is the whole tree's; peak RSS is
that of the largest single process in it, not the sum of those that ran at
the same time. The peak comes from GNU time's wait4 one level down (see
measured()). The table gives medians and Kelvora's figure divided by each
peer's. Kelvora's output is checked once per job: the extracted tree against
the source's file count and bytes, a created archive by a test of its own
format.

A 7z that unpacks to at least 64 MiB and packs below three quarters of that
is extracted through 7zz, any other by libarchive; the header says which
path each 7z of the corpus takes.

  cli_bench.py [--text-mb N] [--random-mb N] [--tiny N] [--runs N]
               [--level NAME] [--only WORD] [--work DIR] [--keep]
               [--kelvora PATH] [--full]

--full is the large corpus: 320 MB of text in deep folders, 320 MB of random
data in ten files (7z archives of about 80 and 320 MB), 1,000,000 tiny entries,
five runs.
"""

import argparse
import os
import random
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

# Kelvora's levels (Kelvora/Intents/AppEnums.h) as the engine's numbers.
LEVELS = ["default", "lowest", "low", "medium", "high", "highest"]

# Each format's own level for an engine number, as Brackwen/CompressOptions.cpp
# maps it; "default" sets none, so the codec's own default applies (zlib 6,
# libarchive's bzip2 9, xz 6, zstd 3, 7zz's -mx=5).
NINE_STEP = [None, 1, 3, 5, 7, 9]
FORMAT_LEVELS = {
    "targz": [6] + NINE_STEP[1:],
    "zip": [6] + NINE_STEP[1:],
    "tarbz2": [9] + NINE_STEP[1:],
    "tarxz": [6] + NINE_STEP[1:],
    "tarzst": [3, 1, 3, 9, 15, 19],
    "sevenzip": [5, 1, 3, 5, 7, 9],
}

EXTENSIONS = {"targz": "tar.gz", "tarzst": "tar.zst", "tarxz": "tar.xz", "tarbz2": "tar.bz2",
              "sevenzip": "7z", "zip": "zip"}

# The multi-threaded program GNU tar runs for each compressed tar.
TAR_PROGRAMS = {"tar.gz": "pigz", "tar.zst": "zstd -T0", "tar.xz": "xz -T0", "tar.bz2": "lbzip2"}

SEVEN_ZIP_PROGRAM_FROM = 64 << 20  # unpacked bytes, Brackwen/SevenZipHandOver.cpp


def sh(command, cwd=None):
    subprocess.run(command, shell=True, check=True, cwd=cwd, stdout=subprocess.DEVNULL)


def make_vocabulary(rng, count=6000):
    letters = "etaoinshrdlcumwfgypbvkjxqz"
    weights = [12, 9, 8, 8, 7, 7, 6, 6, 6, 4, 4, 3, 3, 2, 2, 2, 2, 2, 2, 1.5, 1, 0.8, 0.2, 0.2, 0.1, 0.1]
    words = set()
    while len(words) < count:
        words.add("".join(rng.choices(letters, weights, k=rng.randint(2, 11))))
    return sorted(words)


class TextSource:
    """Words in a Zipf-like mix, in lines: compresses about as well as prose.
    Never repeats itself, so a dictionary coder finds no long matches across
    files that a real tree would not have."""

    def __init__(self, rng):
        self.rng = rng
        self.vocabulary = make_vocabulary(rng)
        total = 0.0
        self.cumulative = []
        for i in range(len(self.vocabulary)):
            total += 1.0 / (i + 1)
            self.cumulative.append(total)
        self.buffer = b""

    def take(self, size):
        while len(self.buffer) < size:
            words = self.rng.choices(self.vocabulary, cum_weights=self.cumulative, k=20000)
            chunk = []
            line = 0
            for w in words:
                chunk.append(w)
                line += len(w) + 1
                if line > 72:
                    chunk.append("\n")
                    line = 0
                else:
                    chunk.append(" ")
            self.buffer += "".join(chunk).encode()
        out, self.buffer = self.buffer[:size], self.buffer[size:]
        return out


def make_text_tree(root, total, rng):
    source = TextSource(rng)
    written = 0
    index = 0
    while written < total:
        depth = rng.randint(2, 6)
        folder = os.path.join(root, *("d%d" % rng.randint(0, 7) for _ in range(depth)))
        os.makedirs(folder, exist_ok=True)
        size = min(int(rng.lognormvariate(9.5, 1.2)) + 64, 4 << 20, total - written)
        with open(os.path.join(folder, "f%06d.txt" % index), "wb") as f:
            f.write(source.take(size))
        written += size
        index += 1


def make_random_files(root, total):
    os.makedirs(root, exist_ok=True)
    for i in range(10):
        with open(os.path.join(root, "r%02d.bin" % i), "wb") as f:
            left = total // 10
            while left > 0:
                n = min(left, 1 << 20)
                f.write(os.urandom(n))
                left -= n


def make_tiny_tree(root, count, rng):
    for i in range(count):
        folder = os.path.join(root, "%03d" % (i // 100000), "%03d" % ((i // 1000) % 100))
        if i % 1000 == 0:
            os.makedirs(folder, exist_ok=True)
        with open(os.path.join(folder, "e%07d" % i), "wb") as f:
            f.write(rng.randbytes(rng.randint(8, 50)))


def build_corpus(work, args):
    corpus = os.path.join(work, "corpus")
    stamp = os.path.join(corpus, ".complete-%d-%d-%d" % (args.text_mb, args.random_mb, args.tiny))
    if os.path.exists(stamp):
        return corpus
    shutil.rmtree(corpus, ignore_errors=True)
    os.makedirs(corpus)
    rng = random.Random(17)
    print("generating the corpus in %s ..." % corpus, flush=True)
    make_text_tree(os.path.join(corpus, "text"), args.text_mb << 20, rng)
    make_random_files(os.path.join(corpus, "random"), args.random_mb << 20)
    make_tiny_tree(os.path.join(corpus, "tiny"), args.tiny, rng)
    sh("tar -cf - text | pigz -6 > text.tar.gz", corpus)
    sh("tar -cf - text | xz -T0 -6 > text.tar.xz", corpus)
    sh("tar -cf - text | zstd -q -T0 -3 > text.tar.zst", corpus)
    sh("tar -cf - text | lbzip2 -9 > text.tar.bz2", corpus)
    for folder in ["text", "random"]:
        sh("7zz a -t7z -bd %s.7z %s" % (folder, folder), corpus)
        sh("7zz a -tzip -bd %s.zip %s" % (folder, folder), corpus)
    sh("tar -cf - tiny | pigz -6 > tiny.tar.gz", corpus)
    sh("7zz a -tzip -bd tiny.zip tiny", corpus)
    open(stamp, "w").close()
    return corpus


def tree_totals(root):
    files = size = 0
    for folder, _, names in os.walk(root):
        for name in names:
            files += 1
            size += os.lstat(os.path.join(folder, name)).st_size
    return files, size


class Job:
    def __init__(self, name, kelvora, peers, check):
        self.name = name
        self.kelvora = kelvora  # argument list
        self.peers = peers      # [(name, shell command)]
        self.check = check      # called once after a run of Kelvora; fails with a message


def jobs_for(kelvora, corpus, out, level):
    path = lambda name: os.path.join(corpus, name)

    def extracted(folder):
        expected = []

        def check():
            if not expected:
                expected.append(tree_totals(path(folder)))
            got = tree_totals(out)
            if got != expected[0]:
                return "extracted %d files, %d bytes; the source has %d files, %d bytes" % (got + expected[0])
            return None
        return check

    def created(fmt):
        test = {"targz": "gzip -t", "tarzst": "zstd -qt", "tarxz": "xz -t", "tarbz2": "bzip2 -t",
                "sevenzip": "7zz t -bd", "zip": "unzip -tq"}[fmt]

        def check():
            archive = os.path.join(out, "k." + EXTENSIONS[fmt])
            if not os.path.exists(archive):
                return "no %s in %s" % (archive, out)
            r = subprocess.run("%s %s" % (test, archive), shell=True, capture_output=True)
            return "%s: %s" % (test, r.stderr.decode(errors="replace")) if r.returncode else None
        return check

    def extract(archive):
        return [kelvora, "actions", "run", "Extract Archive", "--files", path(archive), "--destination", out]

    def create(folder, fmt):
        return [kelvora, "actions", "run", "Make Archives", "--files", path(folder), "--format", fmt,
                "--compressionLevel", LEVELS[level], "--archiveName", "k", "--destination", out]

    bsdtar_x = lambda archive: ("bsdtar -xf", "bsdtar -xf %s -C %s" % (path(archive), out))
    jobs = []
    for archive, program in TAR_PROGRAMS.items():
        name = "text." + archive
        jobs.append(Job("extract " + name, extract(name),
                        [bsdtar_x(name), ("tar -I " + program.split()[0],
                                          "tar -I '%s' -xf %s -C %s" % (program, path(name), out))],
                        extracted("text")))
    for name in ["text.7z", "random.7z", "text.zip", "random.zip", "tiny.zip"]:
        jobs.append(Job("extract " + name, extract(name),
                        [bsdtar_x(name), ("7zz x", "7zz x -bd -y -o%s %s" % (out, path(name)))],
                        extracted(name.split(".")[0])))
    jobs.append(Job("extract tiny.tar.gz", extract("tiny.tar.gz"),
                    [bsdtar_x("tiny.tar.gz"), ("tar -I pigz", "tar -I pigz -xf %s -C %s" % (path("tiny.tar.gz"), out))],
                    extracted("tiny")))

    def tar_job(folder, fmt):
        n = FORMAT_LEVELS[fmt][level]
        program = TAR_PROGRAMS[EXTENSIONS[fmt]]
        return Job("create %s of %s" % (EXTENSIONS[fmt], folder), create(folder, fmt),
                   [("tar -I " + program.split()[0], "tar -C %s -I '%s -%d' -cf %s/p.%s %s"
                     % (corpus, program, n, out, EXTENSIONS[fmt], folder))],
                   created(fmt))

    def seven_zip_job(folder):
        n = FORMAT_LEVELS["sevenzip"][level]
        return Job("create 7z of " + folder, create(folder, "sevenzip"),
                   [("bsdtar", "bsdtar -C %s --format 7zip --options 7zip:compression=lzma2,7zip:compression-level=%d"
                     " -cf %s/p.7z %s" % (corpus, n, out, folder)),
                    ("7zz a", "cd %s && 7zz a -t7z -m0=LZMA2 -mmt=on -mx=%d -bd %s/p.7z %s" % (corpus, n, out, folder))],
                   created("sevenzip"))

    def zip_job(folder):
        n = FORMAT_LEVELS["zip"][level]
        return Job("create zip of " + folder, create(folder, "zip"),
                   [("bsdtar", "bsdtar -C %s --format zip --options zip:compression-level=%d -cf %s/p.zip %s"
                     % (corpus, n, out, folder)),
                    ("7zz a -tzip", "cd %s && 7zz a -tzip -mx=%d -bd %s/p.zip %s" % (corpus, n, out, folder))],
                   created("zip"))

    for fmt in ["targz", "tarzst", "tarxz", "tarbz2"]:
        jobs.append(tar_job("text", fmt))
    jobs += [seven_zip_job("text"), seven_zip_job("random"), zip_job("text"), zip_job("random"),
             tar_job("tiny", "targz"), zip_job("tiny")]
    return jobs


def measured(command, out):
    """Wall seconds, user+sys CPU seconds and peak RSS in KiB of one run."""
    shutil.rmtree(out, ignore_errors=True)
    os.makedirs(out)
    # The previous run's output is still being written back; without this,
    # whichever side runs next pays for it.
    os.sync()
    argv = command if isinstance(command, list) else ["sh", "-c", command]
    with tempfile.TemporaryFile() as errors, tempfile.NamedTemporaryFile("r") as peak:
        # Linux keeps a process's peak RSS across execve, and a child starts
        # from its parent's: run straight from here, every command would
        # show at least this interpreter's size. GNU time forks the command
        # from a process of about a megabyte and reports its wait4 peak.
        start = time.perf_counter()
        process = subprocess.Popen(["/usr/bin/time", "-f", "%M", "-o", peak.name] + argv,
                                   stdout=subprocess.DEVNULL, stderr=errors)
        _, status, usage = os.wait4(process.pid, 0)
        elapsed = time.perf_counter() - start
        process.returncode = os.waitstatus_to_exitcode(status)
        if process.returncode != 0:
            errors.seek(0)
            sys.exit("failed (%d): %s\n%s" % (process.returncode, command, errors.read().decode(errors="replace")))
        rss = int(peak.read().split()[-1])
    return elapsed, usage.ru_utime + usage.ru_stime, rss


def run_job(job, out, runs):
    sides = [("kelvora", job.kelvora)] + job.peers
    figures = {name: [] for name, _ in sides}
    checked = False
    for i in range(runs):
        for name, command in (sides if i % 2 == 0 else list(reversed(sides))):
            figures[name].append(measured(command, out))
            if name == "kelvora" and not checked:
                checked = True
                problem = job.check()
                if problem:
                    sys.exit("%s: Kelvora's output is wrong: %s" % (job.name, problem))
    return {name: tuple(statistics.median(run[k] for run in runs_) for k in range(3))
            for name, runs_ in figures.items()}


def load():
    return "load average %.2f %.2f %.2f" % os.getloadavg()


def seven_zip_unpacked(path):
    listing = subprocess.run(["7zz", "l", "-slt", path], capture_output=True, text=True).stdout
    return sum(int(line.split("=", 1)[1]) for line in listing.splitlines()
               if line.startswith("Size = ") and line.split("=", 1)[1].strip().isdigit())


def describe_corpus(corpus):
    sizes = []
    for name in sorted(os.listdir(corpus)):
        p = os.path.join(corpus, name)
        if os.path.isfile(p) and not name.startswith("."):
            size = os.path.getsize(p)
            how = ""
            if name.endswith(".7z"):
                unpacked = seven_zip_unpacked(p)
                program = unpacked >= SEVEN_ZIP_PROGRAM_FROM and size < unpacked // 4 * 3
                how = " (Kelvora: %s)" % ("7zz" if program else "libarchive")
            sizes.append("%s %.1f MB%s" % (name, size / 1e6, how))
    return "; ".join(sizes)


def main():
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("--text-mb", type=int, default=32)
    p.add_argument("--random-mb", type=int, default=80, help="random data in all, in ten files")
    p.add_argument("--tiny", type=int, default=20000, help="entries of the tiny-file archives")
    p.add_argument("--runs", type=int, default=3)
    p.add_argument("--level", choices=LEVELS, default="default", help="Kelvora's compression level")
    p.add_argument("--only", default="", help="only the jobs whose name holds this")
    p.add_argument("--work", default="build/cli-bench")
    p.add_argument("--keep", action="store_true", help="keep the corpus for the next run")
    p.add_argument("--kelvora", default="build/default/Kelvora/kelvora")
    p.add_argument("--full", action="store_true")
    args = p.parse_args()
    if args.full:
        args.text_mb, args.random_mb, args.tiny, args.runs = 320, 320, 1000000, 5
    level = LEVELS.index(args.level)

    work = os.path.abspath(args.work)
    kelvora = os.path.abspath(args.kelvora)
    corpus = build_corpus(work, args)
    out = os.path.join(work, "out")
    print("cores: %d; %s; text %d MB, random %d MB, tiny %d entries; level %s; median of %d runs"
          % (os.cpu_count(), load(), args.text_mb, args.random_mb, args.tiny, args.level, args.runs))
    print(describe_corpus(corpus))
    print("%-24s %-18s %8s %8s %8s %7s %6s %6s" % ("job", "side", "wall s", "cpu s", "peak MB", "time x",
                                                   "cpu x", "rss x"))
    slower = compared = 0
    try:
        for job in jobs_for(kelvora, corpus, out, level):
            if args.only and args.only not in job.name:
                continue
            medians = run_job(job, out, args.runs)
            k = medians["kelvora"]
            print("%-24s %-18s %8.3f %8.3f %8.1f" % (job.name, "kelvora", k[0], k[1], k[2] / 1024))
            for peer, _ in job.peers:
                m = medians[peer]
                compared += 1
                slower += k[0] > m[0]
                print("%-24s %-18s %8.3f %8.3f %8.1f %6.2fx %5.2fx %5.2fx"
                      % ("", peer, m[0], m[1], m[2] / 1024, k[0] / m[0], k[1] / max(m[1], 1e-3),
                         k[2] / max(m[2], 1)), flush=True)
    finally:
        shutil.rmtree(out, ignore_errors=True)
        if not args.keep:
            shutil.rmtree(work, ignore_errors=True)
    print("Kelvora slower than the peer in %d of %d comparisons; %s" % (slower, compared, load()))


if __name__ == "__main__":
    main()
