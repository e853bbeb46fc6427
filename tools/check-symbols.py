#!/usr/bin/env python3
"""Refuses a library that needs a symbol defined by a library above it.

The manifest lists the program's static libraries in their layer order, one "name archive" a line,
lowest first. Each archive's undefined symbols (less those it defines itself) are matched against
the symbols that each library above it defines; a match is a call upward, which linking happens
to resolve only because the program links the library above too. Weak and common definitions
(inline functions, template instances) are left out: any library may carry its own copy.
Exits 1 and names every such symbol, with the library that needs it and the one that defines it.
"""
import subprocess
import sys

STRONG = set('TDBRG')  # text, data, bss, read-only, small data


def symbols(archive, nm):
    out = subprocess.run([nm, '--format=posix', archive], check=True, capture_output=True, text=True).stdout
    defined, strong, undefined = set(), set(), set()
    for line in out.splitlines():
        parts = line.split()
        # "archive[member]:" headers and blank lines have fewer than two fields
        if len(parts) < 2 or line.endswith(':'):
            continue
        name, kind = parts[0], parts[1]
        if kind == 'U':
            undefined.add(name)
        elif kind not in 'wv':
            defined.add(name)
            if kind in STRONG:
                strong.add(name)
    return defined, strong, undefined - defined


def main():
    if len(sys.argv) < 2:
        print('usage: check-symbols.py MANIFEST [nm]', file=sys.stderr)
        return 2
    nm = sys.argv[2] if len(sys.argv) > 2 else 'nm'
    layers = []
    with open(sys.argv[1]) as manifest:
        for line in manifest:
            if line.strip():
                name, archive = line.split(None, 1)
                layers.append((name, archive.strip()))
    tables = [(name, *symbols(archive, nm)) for name, archive in layers]
    demangle = []
    for i, (name, defined, _, undefined) in enumerate(tables):
        below = set().union(*(t[1] for t in tables[:i])) if i else set()
        for upper, _, strong, _ in tables[i + 1:]:
            for symbol in sorted((undefined & strong) - below):
                demangle.append((name, upper, symbol))
    if not demangle:
        print('check-symbols: %d libraries, no symbol needed from a library above' % len(tables))
        return 0
    names = subprocess.run(['c++filt'], input='\n'.join(s for _, _, s in demangle), capture_output=True, text=True).stdout.splitlines()
    for (name, upper, symbol), readable in zip(demangle, names or [s for _, _, s in demangle]):
        print('%s needs %s, which %s defines above it' % (name, readable, upper))
    print('check-symbols: %d symbols needed from above; declare what the lower library needs in it '
          '(an interface the library above implements) instead of calling up' % len(demangle))
    return 1


if __name__ == '__main__':
    sys.exit(main())
