"""Writes CPack's ZIP again where its bytes still depend on the build.

CPack (3.25) already dates every entry at SOURCE_DATE_EPOCH (cpack_config.cmake
always sets it) and takes each file's mode as the install rules gave it
(0644, 0755 for the exe). Three things it leaves to the build machine, and
this fixes:
- the order: entries come as the staging directory lists them; here, by name;
- the time zone: the entry's MS-DOS date is that time in the builder's zone;
  here, in UTC;
- the owner: an extra field of each entry holds the builder's uid and gid
  (with the times again); here, no extra field.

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
        entries = sorted(((info, source.read(info)) for info in source.infolist()),
                         key=lambda entry: entry[0].filename)
    partial = path + ".partial"
    with zipfile.ZipFile(partial, "w") as target:
        for old, data in entries:
            info = zipfile.ZipInfo(old.filename, date)
            info.create_system = old.create_system
            info.external_attr = old.external_attr
            info.compress_type = old.compress_type
            target.writestr(info, data, compresslevel=9)
    os.replace(partial, path)


if __name__ == "__main__":
    main()
