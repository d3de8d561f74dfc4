#!/usr/bin/env python3
"""Check the PE headers, imports and resources of a built tolvarin.exe.

Usage: check_resources.py [--machine i386|amd64] [--version X.Y.Z.W]
                          [--max-stripped-size BYTES [--strip PROGRAM]
                           [--size-only]] PATH/tolvarin.exe

Prints one "ok: ..." or "FAIL: ..." line per check and exits 0 only if all
pass. Exits 125 (CTest SKIP_RETURN_CODE) when pefile is not importable.
"""

import argparse
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET

MACHINES = {'i386': 0x14c, 'amd64': 0x8664}
SUBSYSTEM_CONSOLE = 3
STRING_BLOCK = '041904E3'
TRANSLATION = (0x0419, 1251)
ICON_SIZES = [16, 32, 48]

# DLLs present on every supported Windows; anything else (libstdc++-6.dll,
# libgcc_s_*.dll, libwinpthread-1.dll) means the exe will not start alone.
SYSTEM_DLLS = {'kernel32.dll', 'user32.dll', 'shell32.dll', 'msvcrt.dll',
               'advapi32.dll', 'ole32.dll', 'shlwapi.dll', 'ucrtbase.dll'}
RT_ICON = 3
RT_GROUP_ICON = 14
RT_MANIFEST = 24

# Highest subsystem version the oldest supported Windows accepts: XP SP3 is
# 5.1; x64 Windows starts at 5.2 (XP x64). A higher one and the loader says
# "not a valid Win32 application".
MAX_SUBSYSTEM = {'i386': (5, 1), 'amd64': (5, 2)}

IMAGE_FILE_RELOCS_STRIPPED = 0x0001
IMAGE_DIRECTORY_ENTRY_BASERELOC = 5
DLL_FLAGS = {
    'HIGH_ENTROPY_VA': 0x0020,
    'DYNAMIC_BASE': 0x0040,
    'NX_COMPAT': 0x0100,
    'NO_SEH': 0x0400,
    'TERMINAL_SERVER_AWARE': 0x8000,
}
# NO_SEH only where SEH tables exist (x86); HIGH_ENTROPY_VA only on x64.
WANTED_DLL_FLAGS = {
    'i386': ['DYNAMIC_BASE', 'NX_COMPAT', 'TERMINAL_SERVER_AWARE', 'NO_SEH'],
    'amd64': ['DYNAMIC_BASE', 'NX_COMPAT', 'TERMINAL_SERVER_AWARE',
              'HIGH_ENTROPY_VA'],
}

# The program seeds its own stack guard from the system's random source,
# RtlGenRandom (src/platform/platform_win32.cpp). libssp's guard would bring
# its failure routine, which writes its own message to the console device
# through msvcrt's file calls instead of ending through the fault line.
GUARD_SEED = ('advapi32.dll', 'SystemFunction036')
SSP_STRINGS = (b'*** stack smashing detected ***', b'CONOUT$')
SSP_IMPORTS = ('msvcrt.dll', {'_open', '_write', '_close'})

ASM_V1 = 'urn:schemas-microsoft-com:asm.v1'
# XP SP3 rejects a trustInfo in asm.v1; v2 and v3 are both read by Vista+.
TRUST_NAMESPACES = ('urn:schemas-microsoft-com:asm.v2',
                    'urn:schemas-microsoft-com:asm.v3')
COMPAT_V1 = 'urn:schemas-microsoft-com:compatibility.v1'
SUPPORTED_OS = {
    '{e2011457-1546-43c5-a5fe-008deee3d3f0}': 'Vista',
    '{35138b9a-5d96-4fbd-8e2d-a2440225f93a}': '7',
    '{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}': '8',
    '{1f676c76-80e1-4239-95bb-83d0f6d0da78}': '8.1',
    '{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}': '10',
}
MANIFEST_ARCH = {'i386': 'x86', 'amd64': 'amd64'}


class Checker:
    def __init__(self):
        self.failed = False

    def report(self, passed, what):
        print(('ok: ' if passed else 'FAIL: ') + what)
        if not passed:
            self.failed = True


def system_dll(name):
    name = name.lower()
    return name in SYSTEM_DLLS or name.startswith('api-ms-win-')


def imported_dlls(pe):
    dlls = []
    for attr in ('DIRECTORY_ENTRY_IMPORT', 'DIRECTORY_ENTRY_DELAY_IMPORT'):
        for entry in getattr(pe, attr, []):
            dlls.append(entry.dll.decode('ascii', 'replace'))
    return dlls


def resource_items(pe, type_id):
    """Map of resource id -> raw bytes (first language) for one type."""
    items = {}
    root = getattr(pe, 'DIRECTORY_ENTRY_RESOURCE', None)
    if root is None:
        return items
    for rtype in root.entries:
        if rtype.id != type_id:
            continue
        for res in rtype.directory.entries:
            langs = res.directory.entries
            if res.id is None or not langs:
                continue
            data = langs[0].data.struct
            items[res.id] = pe.get_data(data.OffsetToData, data.Size)
    return items


def icon_image_width(blob):
    """Width stored inside an RT_ICON image (PNG or DIB)."""
    if blob[:8] == b'\x89PNG\r\n\x1a\n':
        return struct.unpack_from('>I', blob, 16)[0]
    return struct.unpack_from('<i', blob, 4)[0]


def xp_dib_problem(blob):
    """Why XP could not show an RT_ICON image, or None. XP reads only
    uncompressed DIBs (PNG images came with Vista), with a full palette
    below 16 bits per pixel, followed by the 1 bpp AND mask."""
    if blob[:8] == b'\x89PNG\r\n\x1a\n':
        return 'PNG'
    if len(blob) < 40:
        return 'short header'
    size, width, height, planes, bits, compression, _, _, _, used, _ = \
        struct.unpack_from('<IiiHHIIiiII', blob, 0)
    if size != 40 or planes != 1 or bits not in (1, 4, 8, 24, 32):
        return 'header %d, %d planes, %d bpp' % (size, planes, bits)
    if compression != 0 or used != 0 or height != 2 * width:
        return 'compression %d, %d colours, %dx%d' % (compression, used,
                                                      width, height)
    palette = 4 << bits if bits <= 8 else 0
    stride = (width * bits + 31) // 32 * 4
    mask_stride = (width + 31) // 32 * 4
    want = 40 + palette + (stride + mask_stride) * width
    if len(blob) != want:
        return '%d bytes, want %d' % (len(blob), want)
    return None


def check_icons(pe, chk):
    groups = resource_items(pe, RT_GROUP_ICON)
    if not groups:
        chk.report(False, 'icon group present')
        return
    # Explorer shows the group with the lowest id.
    gid = min(groups)
    blob = groups[gid]
    _, rtype, count = struct.unpack_from('<HHH', blob, 0)
    entries = []
    for k in range(count):
        w, h, _, _, _, _, _, icon_id = struct.unpack_from('<BBBBHHIH', blob,
                                                          6 + 14 * k)
        entries.append((w or 256, h or 256, icon_id))
    sizes = sorted(w for w, _, _ in entries)
    chk.report(rtype == 1 and sizes == ICON_SIZES
               and all(w == h for w, h, _ in entries),
               'icon group %d has images %s (want %s)' % (gid, sizes,
                                                          ICON_SIZES))
    # The group only points at RT_ICON entries; make sure they exist and match.
    icons = resource_items(pe, RT_ICON)
    bad = []
    for w, _, icon_id in entries:
        img = icons.get(icon_id)
        if img is None or len(img) < 24 or icon_image_width(img) != w:
            bad.append(icon_id)
    chk.report(not bad, 'icon images referenced by group exist and match'
               + ('' if not bad else ' (bad ids %s)' % bad))
    unshown = ['%d: %s' % (icon_id, xp_dib_problem(icons[icon_id]))
               for _, _, icon_id in entries
               if icon_id in icons and xp_dib_problem(icons[icon_id])]
    chk.report(not unshown, 'icon images are DIBs XP can show'
               + ('' if not unshown else ' (%s)' % ', '.join(unshown)))


def version_tuple(ms, ls):
    return (ms >> 16, ms & 0xFFFF, ls >> 16, ls & 0xFFFF)


def check_version(pe, chk, want):
    fixed = getattr(pe, 'VS_FIXEDFILEINFO', None)
    if not fixed:
        chk.report(False, 'version record present')
        return
    ffi = fixed[0]
    expected = tuple(int(p) for p in want.split('.'))
    fv = version_tuple(ffi.FileVersionMS, ffi.FileVersionLS)
    pv = version_tuple(ffi.ProductVersionMS, ffi.ProductVersionLS)
    chk.report(fv == expected,
               'fixed file version %s (want %s)' % ('.'.join(map(str, fv)),
                                                    want))
    chk.report(pv == expected,
               'fixed product version %s (want %s)'
               % ('.'.join(map(str, pv)), want))

    tables = {}
    translations = []
    for fileinfo in getattr(pe, 'FileInfo', []):
        for entry in fileinfo:
            for table in getattr(entry, 'StringTable', []):
                tables[table.LangID.decode('ascii', 'replace').upper()] = \
                    table.entries
            for var in getattr(entry, 'Var', []):
                value = var.entry.get(b'Translation')
                if value:
                    words = [int(w, 16) for w in value.split()]
                    translations += list(zip(words[::2], words[1::2]))
    table = tables.get(STRING_BLOCK)
    chk.report(table is not None, 'StringFileInfo block %s (found %s)'
               % (STRING_BLOCK, sorted(tables) or 'none'))
    if table is not None:
        # Explorer's details tab shows these strings, not the fixed numbers.
        strings = (table.get(b'FileVersion'), table.get(b'ProductVersion'))
        chk.report(strings == (want.encode(),) * 2,
                   'FileVersion/ProductVersion strings %s (want %s)'
                   % ([s.decode('utf-8', 'replace') if s else None
                       for s in strings], want))
    chk.report(TRANSLATION in translations,
               'Translation 0x%04x/%d (found %s)'
               % (TRANSLATION + (['0x%04x/%d' % t for t in translations]
                                 or 'none',)))


def machine_name(pe):
    for name, value in MACHINES.items():
        if pe.FILE_HEADER.Machine == value:
            return name
    return None


def check_headers(pe, machine, chk):
    opt = pe.OPTIONAL_HEADER
    found = (opt.MajorSubsystemVersion, opt.MinorSubsystemVersion)
    limit = MAX_SUBSYSTEM[machine]
    chk.report(found <= limit, 'subsystem version %d.%d (want <= %d.%d)'
               % (found + limit))

    flags = opt.DllCharacteristics
    for name in WANTED_DLL_FLAGS[machine]:
        chk.report(flags & DLL_FLAGS[name],
                   'DllCharacteristics has %s (0x%04x)' % (name, flags))

    # ASLR needs the base relocations to move the image.
    relocs = opt.DATA_DIRECTORY[IMAGE_DIRECTORY_ENTRY_BASERELOC].Size
    stripped = pe.FILE_HEADER.Characteristics & IMAGE_FILE_RELOCS_STRIPPED
    chk.report(relocs > 0 and not stripped,
               'base relocations kept (%d bytes%s)'
               % (relocs, ', RELOCS_STRIPPED set' if stripped else ''))


def imported_names(pe, dll):
    names = set()
    for entry in getattr(pe, 'DIRECTORY_ENTRY_IMPORT', []):
        if entry.dll.decode('ascii', 'replace').lower() == dll:
            names |= {i.name.decode('ascii', 'replace')
                      for i in entry.imports if i.name}
    return names


def check_stack_guard(pe, data, chk):
    dll, name = GUARD_SEED
    chk.report(name in imported_names(pe, dll),
               'stack guard seeded from %s!%s' % (dll, name))
    dll, names = SSP_IMPORTS
    found = [s.decode() for s in SSP_STRINGS if s in data]
    found += ['%s!%s' % (dll, n) for n in sorted(names & imported_names(pe, dll))]
    chk.report(not found, "no libssp failure path (its message, the console "
               "device, msvcrt's file calls)"
               + (' (found %s)' % ', '.join(found) if found else ''))


def section_names(pe, data):
    """Each section's name; a long one (/N) from the COFF string table, when
    the exe still has one (a stripped exe shows .eh_frame as /4)."""
    header = pe.FILE_HEADER
    table = header.PointerToSymbolTable + 18 * header.NumberOfSymbols
    names = []
    for section in pe.sections:
        name = section.Name.rstrip(b'\0').decode('ascii', 'replace')
        if name.startswith('/') and header.PointerToSymbolTable:
            start = table + int(name[1:])
            name = data[start:data.index(b'\0', start)].decode('ascii',
                                                               'replace')
        names.append(name)
    return names


def check_unwind_tables(pe, data, machine, chk):
    names = section_names(pe, data)
    # Nothing registers or reads DWARF unwind tables without exceptions.
    dwarf = [n for n in names if n.startswith(('.eh_frame', '/'))]
    chk.report(not dwarf, 'no DWARF unwind tables'
               + (' (found %s)' % ', '.join(dwarf) if dwarf else ''))
    if machine == 'amd64':
        # x64 Windows itself walks the stack by the SEH tables.
        missing = [n for n in ('.pdata', '.xdata') if n not in names]
        chk.report(not missing, 'SEH tables .pdata and .xdata kept'
                   + (' (missing %s)' % ', '.join(missing) if missing else ''))


def xml_name(tag):
    """('namespace', 'local') of an ElementTree tag."""
    if tag.startswith('{'):
        ns, _, local = tag[1:].partition('}')
        return ns, local
    return '', tag


def check_manifest(pe, machine, chk):
    blobs = resource_items(pe, RT_MANIFEST)
    chk.report(1 in blobs, 'manifest resource id 1 (found ids %s)'
               % (sorted(blobs) or 'none'))
    if 1 not in blobs:
        return
    text = blobs[1]
    try:
        root = ET.fromstring(text)
    except ET.ParseError as exc:
        chk.report(False, 'manifest is well-formed XML: %s' % exc)
        return
    chk.report(xml_name(root.tag) == (ASM_V1, 'assembly'),
               'manifest root is asm.v1 assembly (found %s)' % root.tag)

    ident = root.find('{%s}assemblyIdentity' % ASM_V1)
    arch = ident.get('processorArchitecture') if ident is not None else None
    chk.report(arch == MANIFEST_ARCH[machine],
               'manifest assemblyIdentity processorArchitecture %s (want %s)'
               % (arch, MANIFEST_ARCH[machine]))

    # One start tag declaring one namespace twice crashes XP SP2's parser.
    doubled = [tag for tag in re.findall(rb'<[^!?/][^>]*>', text)
               if len(set(re.findall(rb'xmlns(?::\w+)?="([^"]*)"', tag)))
               < len(re.findall(rb'xmlns(?::\w+)?="', tag))]
    chk.report(not doubled, 'manifest declares no namespace twice in a tag'
               + ('' if not doubled else ': %s' % doubled[0][:80]))

    trust = [el for el in root if xml_name(el.tag)[1] == 'trustInfo']
    trust_ns = [xml_name(el.tag)[0] for el in trust]
    chk.report(len(trust) == 1 and trust_ns[0] in TRUST_NAMESPACES,
               'manifest trustInfo in asm.v2 or asm.v3, as XP SP3 reads it '
               '(found %s)' % (trust_ns or 'none'))
    levels = [el.attrib for t in trust for el in t.iter()
              if xml_name(el.tag)[1] == 'requestedExecutionLevel']
    chk.report(levels == [{'level': 'asInvoker', 'uiAccess': 'false'}],
               'manifest requestedExecutionLevel asInvoker, uiAccess false '
               '(found %s)' % levels)

    found = {el.get('Id', '').lower() for el in root.iter(
        '{%s}supportedOS' % COMPAT_V1)}
    missing = [name for guid, name in SUPPORTED_OS.items()
               if guid not in found]
    chk.report(not missing, 'manifest supportedOS for Vista, 7, 8, 8.1, 10'
               + ('' if not missing else ' (missing %s)' % ', '.join(missing)))


def check_stripped_size(exe, limit, strip, chk):
    with tempfile.TemporaryDirectory() as tmp:
        copy = os.path.join(tmp, os.path.basename(exe))
        shutil.copyfile(exe, copy)
        run = subprocess.run([strip, '--strip-all', copy],
                             capture_output=True, text=True)
        if run.returncode != 0:
            chk.report(False, '%s %s: %s' % (strip, exe, run.stderr.strip()))
            return
        size = os.path.getsize(copy)
    chk.report(size <= limit, 'stripped size %d bytes (%.1f KiB), limit %d'
               % (size, size / 1024, limit))


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument('--machine', choices=sorted(MACHINES))
    ap.add_argument('--version', required=True,
                    help='expected version, four dotted numbers')
    ap.add_argument('--max-stripped-size', type=int, metavar='BYTES',
                    help='fail when a stripped copy is larger')
    ap.add_argument('--strip', default='strip',
                    help='strip program for the exe (default: strip)')
    ap.add_argument('--size-only', action='store_true',
                    help='run only the stripped-size check')
    ap.add_argument('exe')
    args = ap.parse_args()
    if args.size_only and args.max_stripped_size is None:
        ap.error('--size-only needs --max-stripped-size')
    if not re.fullmatch(r'\d+(\.\d+){3}', args.version):
        ap.error('--version wants four dotted numbers, got %r' % args.version)

    if args.size_only:
        chk = Checker()
        check_stripped_size(args.exe, args.max_stripped_size, args.strip, chk)
        return 1 if chk.failed else 0

    try:
        import pefile
    except ImportError:
        print('SKIP: python module pefile is not available')
        return 125

    chk = Checker()
    try:
        pe = pefile.PE(args.exe, fast_load=True)
        pe.parse_data_directories(directories=[
            pefile.DIRECTORY_ENTRY['IMAGE_DIRECTORY_ENTRY_IMPORT'],
            pefile.DIRECTORY_ENTRY['IMAGE_DIRECTORY_ENTRY_DELAY_IMPORT'],
            pefile.DIRECTORY_ENTRY['IMAGE_DIRECTORY_ENTRY_RESOURCE'],
        ])
        with open(args.exe, 'rb') as f:
            data = f.read()
    except (OSError, pefile.PEFormatError) as exc:
        chk.report(False, 'readable PE file %s: %s' % (args.exe, exc))
        return 1

    subsystem = pe.OPTIONAL_HEADER.Subsystem
    chk.report(subsystem == SUBSYSTEM_CONSOLE,
               'console subsystem (found %d)' % subsystem)

    machine = pe.FILE_HEADER.Machine
    want = [MACHINES[args.machine]] if args.machine else MACHINES.values()
    chk.report(machine in want, 'machine 0x%x (want %s)'
               % (machine, ' or '.join('0x%x' % m for m in want)))

    dlls = imported_dlls(pe)
    foreign = [d for d in dlls if not system_dll(d)]
    chk.report(dlls and not foreign,
               'imports only system DLLs' + (' (%s)' % ', '.join(dlls)
                                             if not foreign else
                                             ': not allowed %s'
                                             % ', '.join(foreign)))

    check_icons(pe, chk)
    check_version(pe, chk, args.version)

    name = args.machine or machine_name(pe)
    if name:
        check_headers(pe, name, chk)
        check_manifest(pe, name, chk)
        check_unwind_tables(pe, data, name, chk)
    check_stack_guard(pe, data, chk)
    if args.max_stripped_size is not None:
        check_stripped_size(args.exe, args.max_stripped_size, args.strip, chk)
    return 1 if chk.failed else 0


if __name__ == '__main__':
    sys.exit(main())
