"""Archives for the window-manager checks, made by independent producers."""

import os
import subprocess
import zipfile


def _run(folder, *argv):
    subprocess.run(argv, cwd=folder, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def make(folder):
    """Writes the archives into the folder; returns their paths by name."""
    os.makedirs(folder, exist_ok=True)
    src = os.path.join(folder, "src")
    os.makedirs(os.path.join(src, "docs"), exist_ok=True)
    with open(os.path.join(src, "readme.txt"), "w") as f:
        f.write("read me\n")
    with open(os.path.join(src, "docs", "notes.txt"), "w") as f:
        f.write("notes\n")
    paths = {}

    paths["plain"] = os.path.join(folder, "plain.zip")
    _run(src, "zip", "-qr", paths["plain"], "readme.txt", "docs")

    paths["secret"] = os.path.join(folder, "secret.zip")
    _run(src, "zip", "-q", "-P", "open sesame", paths["secret"], "readme.txt")

    # One name in Shift_JIS bytes without the UTF-8 flag: the browser asks
    # for its encoding.
    paths["sjis"] = os.path.join(folder, "sjis.zip")
    with zipfile.ZipFile(paths["sjis"], "w") as z:
        z.writestr("QQQQQQ.txt", "hello")
    with open(paths["sjis"], "rb") as f:
        data = f.read().replace(b"QQQQQQ.txt", "日本語.txt".encode("shift_jis"))
    with open(paths["sjis"], "wb") as f:
        f.write(data)

    # Two volumes of one tar: the multi-volume notice, then the reorder sheet.
    with open(os.path.join(src, "big.txt"), "w") as f:
        f.write("".join("%d\n" % (i * 7919 % 10007) for i in range(4000)))
    _run(src, "tar", "-cf", os.path.join(folder, "whole.tar"), "big.txt")
    _run(folder, "split", "-n", "2", "-d", "-a", "3", "whole.tar", "whole.tar.")
    os.remove(os.path.join(folder, "whole.tar"))
    paths["volumes"] = [os.path.join(folder, "whole.tar.000"), os.path.join(folder, "whole.tar.001")]
    return paths


def slow_to_read(folder, gibibytes=64):
    """A tar.gz whose one entry is gibibytes of zeros, written as one gzip member repeated
    (a .gz may be a run of members): small on disk and made at once, but reading it through
    takes the browser's analysis long enough for the checks to act while it runs."""
    import gzip
    import tarfile
    os.makedirs(folder, exist_ok=True)
    path = os.path.join(folder, "slow.tar.gz")
    chunk = 64 << 20
    members = gibibytes * 16
    entry = tarfile.TarInfo("zeros.bin")
    # The entry's zeros and the archive's two closing blocks fill the members exactly.
    entry.size = members * chunk - 1024
    with open(path, "wb") as f:
        f.write(gzip.compress(entry.tobuf(tarfile.PAX_FORMAT), mtime=0))
        zeros = gzip.compress(bytes(chunk), compresslevel=9, mtime=0)
        for _ in range(members):
            f.write(zeros)
    return path
