"""Writes a ZIP again so that its bytes depend on what it holds and on one
time only: entries in name order, each dated at the given time (seconds
since 1970, UTC), Unix permissions 0755 for .exe files and directories and
0644 for the rest, and no extra fields (owner, access times).

Usage: rewrite_zip.py ZIP EPOCH
"""

import os
import sys
import time
import zipfile

# The earliest date a ZIP entry can carry.
ZIP_EPOCH = 315532800  # 1980-01-01


def main():
    if len(sys.argv) != 3 or not sys.argv[2].isdigit():
        sys.exit(__doc__)
    path, epoch = sys.argv[1], int(sys.argv[2])
    date = time.gmtime(max(epoch, ZIP_EPOCH))[:6]
    with zipfile.ZipFile(path) as source:
        entries = sorted((info.filename, source.read(info)) for info in source.infolist())
    partial = path + ".partial"
    with zipfile.ZipFile(partial, "w") as target:
        for name, data in entries:
            info = zipfile.ZipInfo(name, date)
            info.create_system = 3  # Unix, so that the permissions are read
            if name.endswith("/"):
                info.external_attr = (0o40755 << 16) | 0x10  # and MS-DOS's directory bit
            else:
                mode = 0o755 if name.lower().endswith(".exe") else 0o644
                info.external_attr = (0o100000 | mode) << 16
                info.compress_type = zipfile.ZIP_DEFLATED
            target.writestr(info, data, compresslevel=9)
    os.replace(partial, path)


if __name__ == "__main__":
    main()
