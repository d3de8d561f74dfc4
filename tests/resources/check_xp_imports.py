#!/usr/bin/env python3
"""Check that every function tolvarin.exe imports exists on Windows XP.

Usage: check_xp_imports.py --cc MINGW_GCC [--winver 0x0501] PATH/tolvarin.exe
       check_xp_imports.py --cc MINGW_GCC [--winver 0x0501] --self-test

One missing import and the XP loader refuses the whole exe ("The procedure
entry point ... could not be located"), so each one is checked:

- Windows API functions are compiled against the MinGW headers with
  _WIN32_WINNT and WINVER set to the oldest version: the headers leave out
  what came later, so a later function is an undeclared name. A few the
  headers declare anyway are listed in NEWER_THAN_XP.
- msvcrt.dll's headers declare newer CRT functions whatever the version, so
  its imports must be in XP_MSVCRT, a list of exports XP's msvcrt.dll has.
- Any other DLL (ucrtbase.dll, api-ms-win-*) does not exist on XP.

Prints a FAIL line naming each function XP lacks and exits 1, or 0 when all
exist. Exits 125 when pefile is missing (not needed for --self-test).
"""

import argparse
import os
import re
import subprocess
import sys
import tempfile

HEADERS = ['windows.h', 'shellapi.h', 'shlobj.h', 'shlwapi.h', 'objbase.h',
           'wincrypt.h', 'ntsecapi.h']
API_DLLS = {'kernel32.dll', 'user32.dll', 'shell32.dll', 'advapi32.dll',
            'ole32.dll', 'shlwapi.dll'}

# Later than XP SP3, yet declared by the MinGW headers at _WIN32_WINNT 0x0501.
NEWER_THAN_XP = {
    'AddDllDirectory', 'GetConsoleHistoryInfo', 'GetConsoleScreenBufferInfoEx',
    'GetCurrentConsoleFontEx', 'GetCurrentProcessorNumber',
    'GetCurrentProcessorNumberEx', 'GetOverlappedResultEx',
    'GetSystemTimePreciseAsFileTime', 'GetThreadErrorMode', 'GetThreadId',
    'InterlockedCompareExchange64', 'RegGetValueA', 'RegGetValueW',
    'RemoveDllDirectory', 'SetConsoleHistoryInfo',
    'SetConsoleScreenBufferInfoEx', 'SetCurrentConsoleFontEx',
    'SetDefaultDllDirectories', 'SetThreadErrorMode',
    'ShutdownBlockReasonCreate', 'ShutdownBlockReasonDestroy',
    'WaitOnAddress', 'WakeByAddressAll', 'WakeByAddressSingle',
    'Wow64DisableWow64FsRedirection', 'Wow64RevertWow64FsRedirection',
}

# Exports of XP SP3's msvcrt.dll (7.0.2600) that a MinGW program may use:
# the start-up and run-time support the MinGW CRT calls, and C89. Add a name
# here only after making sure XP's msvcrt.dll exports it.
XP_MSVCRT = set('''
__dllonexit __getmainargs __initenv __mb_cur_max __p___argc __p___argv
__p___wargv __p__acmdln __p__commode __p__environ __p__fmode __p__wcmdln
__p__wenviron __set_app_type __setusermatherr __wgetmainargs __winitenv
_acmdln _amsg_exit _beginthread _beginthreadex _c_exit _cexit _clearfp
_close _commode _controlfp _endthread _endthreadex _environ _errno _exit
_fdopen _fileno _finite _fmode _fpreset _get_osfhandle _getcwd _i64toa
_initterm _iob _isatty _isnan _itoa _lock _lseek _ltoa _msize _onexit _open
_open_osfhandle _pctype _purecall _read _setjmp _setjmp3 _setmode _snprintf
_snwprintf _strdup _stricmp _strnicmp _ui64toa _ultoa _unlink _unlock
_vsnprintf _vsnwprintf _wcsdup _wcsicmp _wcsnicmp _wfopen _write
abort abs acos asctime asin atan atan2 atexit atof atoi atol bsearch calloc
ceil clearerr clock cos cosh ctime difftime div exit exp fabs fclose feof
ferror fflush fgetc fgetpos fgets floor fmod fopen fprintf fputc fputs fread
free freopen frexp fscanf fseek fsetpos ftell fwrite getc getchar getenv
gets gmtime isalnum isalpha iscntrl isdigit isgraph islower isprint ispunct
isspace isupper isxdigit labs ldexp ldiv localeconv localtime log log10
longjmp malloc mblen mbstowcs mbtowc memchr memcmp memcpy memmove memset
mktime modf perror pow printf putc putchar puts qsort raise rand realloc
remove rename rewind scanf setbuf setlocale setvbuf signal sin sinh sprintf
sqrt srand sscanf strcat strchr strcmp strcoll strcpy strcspn strerror
strftime strlen strncat strncmp strncpy strpbrk strrchr strspn strstr strtod
strtok strtol strtoul strxfrm system tan tanh time tmpfile tmpnam tolower
toupper ungetc vfprintf vprintf vsprintf wcscat wcschr wcscmp wcscpy wcslen
wcsncmp wcsncpy wcsrchr wcsstr wcstol wcstombs wctomb
'''.split())
# Every x64 msvcrt.dll (XP x64 onwards) has these; the 32-bit XP one not all.
X64_MSVCRT = {'__iob_func', '__C_specific_handler'}

# The check's own cases: (dll, function, exists on XP).
SELF_TEST = [
    ('kernel32.dll', 'GetTickCount', True),
    ('kernel32.dll', 'AddVectoredExceptionHandler', True),
    ('kernel32.dll', 'TryEnterCriticalSection', True),
    ('advapi32.dll', 'CryptGenRandom', True),
    ('advapi32.dll', 'SystemFunction036', True),
    ('shell32.dll', 'ShellExecuteA', True),
    ('ole32.dll', 'CoInitializeEx', True),
    ('msvcrt.dll', '_iob', True),
    ('msvcrt.dll', 'vfprintf', True),
    # What winpthreads (the posix thread model) brings in.
    ('kernel32.dll', 'GetTickCount64', False),
    ('kernel32.dll', 'InitializeCriticalSectionEx', False),
    ('kernel32.dll', 'AcquireSRWLockExclusive', False),
    # Declared by the headers although newer.
    ('kernel32.dll', 'GetSystemTimePreciseAsFileTime', False),
    ('user32.dll', 'ShutdownBlockReasonCreate', False),
    ('msvcrt.dll', '_get_errno', False),
    ('msvcrt.dll', 'strnlen', False),
    ('ucrtbase.dll', 'printf', False),
    ('api-ms-win-core-synch-l1-2-0.dll', 'WaitOnAddress', False),
]


def header_check(cc, winver, names):
    """Map of each name the headers do not declare -> compiler message."""
    if not names:
        return {}
    lines = ['#include <%s>' % h for h in HEADERS]
    first = len(lines) + 1
    lines += ['void *ref_%d(void) { return (void *)&%s; }' % (k, name)
              for k, name in enumerate(names)]
    with tempfile.TemporaryDirectory() as tmp:
        source = os.path.join(tmp, 'xp_imports.c')
        with open(source, 'w') as f:
            f.write('\n'.join(lines) + '\n')
        cmd = [cc, '-fsyntax-only', '-std=gnu11',
               '-D_WIN32_WINNT=%s' % winver, '-DWINVER=%s' % winver,
               '-Werror=implicit-function-declaration', source]
        try:
            run = subprocess.run(cmd, capture_output=True, text=True)
        except OSError as exc:
            sys.exit('FAIL: cannot run %s: %s' % (cc, exc))
    missing = {}
    for match in re.finditer(r'^[^\n]*?xp_imports\.c:(\d+):\d+: error: (.*)$',
                             run.stderr, re.M):
        k = int(match.group(1)) - first
        if 0 <= k < len(names):
            missing.setdefault(names[k], match.group(2))
    if run.returncode != 0 and not missing:
        sys.exit('FAIL: %s failed on its own:\n%s' % (' '.join(cmd),
                                                    run.stderr))
    return missing


def verdicts(imports, cc, winver, machine):
    """[(dll, name, reason)] for each import XP lacks."""
    bad = []
    api = []
    crt = XP_MSVCRT | (X64_MSVCRT if machine == 'amd64' else set())
    for dll, name in imports:
        low = dll.lower()
        if name is None:
            bad.append((dll, '(by ordinal)', 'cannot be checked by name'))
        elif low == 'msvcrt.dll':
            if name not in crt:
                bad.append((dll, name, 'not a known export of XP msvcrt.dll'))
        elif low not in API_DLLS:
            bad.append((dll, name, 'the DLL is not part of Windows XP'))
        elif name in NEWER_THAN_XP:
            bad.append((dll, name, 'newer than XP (headers declare it anyway)'))
        else:
            api.append((dll, name))
    missing = header_check(cc, winver, [name for _, name in api])
    bad += [(dll, name, 'not declared for _WIN32_WINNT=%s: %s'
             % (winver, missing[name])) for dll, name in api
            if name in missing]
    return bad


def exe_imports(path):
    import pefile
    pe = pefile.PE(path, fast_load=True)
    pe.parse_data_directories(directories=[
        pefile.DIRECTORY_ENTRY['IMAGE_DIRECTORY_ENTRY_IMPORT'],
        pefile.DIRECTORY_ENTRY['IMAGE_DIRECTORY_ENTRY_DELAY_IMPORT']])
    machine = {0x14c: 'i386', 0x8664: 'amd64'}.get(pe.FILE_HEADER.Machine)
    imports = []
    for attr in ('DIRECTORY_ENTRY_IMPORT', 'DIRECTORY_ENTRY_DELAY_IMPORT'):
        for entry in getattr(pe, attr, []):
            dll = entry.dll.decode('ascii', 'replace')
            imports += [(dll, i.name.decode('ascii', 'replace')
                         if i.name else None) for i in entry.imports]
    return machine, imports


def self_test(cc, winver):
    imports = [(dll, name) for dll, name, _ in SELF_TEST]
    rejected = {(dll, name) for dll, name, _ in
                verdicts(imports, cc, winver, 'i386')}
    failed = False
    for dll, name, on_xp in SELF_TEST:
        right = ((dll, name) in rejected) != on_xp
        failed |= not right
        print('%s: %s!%s %s' % ('ok' if right else 'FAIL', dll, name,
                                'accepted' if (dll, name) not in rejected
                                else 'rejected'))
    return 1 if failed else 0


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument('--cc', required=True, help='MinGW C compiler')
    ap.add_argument('--winver', default='0x0501',
                    help='oldest Windows, as _WIN32_WINNT (default 0x0501)')
    ap.add_argument('--self-test', action='store_true')
    ap.add_argument('exe', nargs='?')
    args = ap.parse_args()
    if args.self_test:
        return self_test(args.cc, args.winver)
    if not args.exe:
        ap.error('an exe or --self-test is needed')

    try:
        machine, imports = exe_imports(args.exe)
    except ImportError:
        print('SKIP: python module pefile is not available')
        return 125
    bad = verdicts(imports, args.cc, args.winver, machine)
    for dll, name, reason in bad:
        print('FAIL: %s!%s: %s' % (dll, name, reason))
    if not imports:
        print('FAIL: no imports found in %s' % args.exe)
        return 1
    if not bad:
        print('ok: all %d imports exist on Windows %s (%s)'
              % (len(imports), args.winver,
                 ', '.join(sorted({dll for dll, _ in imports}))))
    return 1 if bad else 0


if __name__ == '__main__':
    sys.exit(main())
