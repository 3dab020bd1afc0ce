#!/usr/bin/env python3
"""Summarises sanitizer logs (thread, address, leak and undefined-behaviour reports): the
reports whose top frame in any of their stacks lies in the project's sources, counted by
kind and top frames, each with the log of its first sighting. A top frame is the first
frame below the sanitizer's own interceptors and below the standard library's headers
(template code inlined into its caller, which is where the fault is) and below the C
library's own string and memory functions. Paths the compiler was given relative to the
build folder (headers, under the compiler cache's base folder) are read from BUILD_DIR.
Usage: top-frames.py LOG_DIR SOURCE_DIR [BUILD_DIR]"""
import collections
import glob
import os
import re
import sys

logs, src = sys.argv[1], sys.argv[2].rstrip('/') + '/'
build = sys.argv[3] if len(sys.argv) > 3 else src

FRAME = re.compile(r'^\s*#\d+ (.*)$')
# A module and offset where the frame has no source: "(lib.so+0x12)".
MODULE = re.compile(r'^\((\S+\+0x[0-9a-f]+)\)$')


def frame(line):
    """A stack line as (name, where, module), or None when it is not a frame. The two
    sanitizers print frames differently, and function names can hold spaces:
      address:  "#3 0x55d0 in Name file:line:col", "#3 0x55d0 in Name (lib.so+0x12)",
                "#3 0x55d0  (lib.so+0x12)"
      thread:   "#3 Name file:line:col (lib.so+0x12)", "#3 Name <null> (lib.so+0x12)"
    The place is the last word (the module when the frame has no source)."""
    found = FRAME.match(line)
    if not found:
        return None
    rest = re.sub(r'^0x[0-9a-f]+ +', '', found.group(1).strip())
    rest = re.sub(r'^in ', '', rest)
    words = rest.split(' ')
    module = ''
    if words and MODULE.match(words[-1]):
        module = MODULE.match(words.pop()).group(1)
    where = words.pop() if words else ''
    if where in ('', '<null>'):
        where = module
    return (' '.join(words), where, module)


def transparent(where, module=''):
    """Frames that are not where a fault lies: the sanitizer's own, the standard
    library's headers (template code inlined into its caller) and the C library, which
    faults only on what its caller handed it."""
    return ('sanitizer' in where or where.startswith('/usr/include/') or
            '/sysdeps/' in where or where.startswith('../sysdeps/') or
            re.match(r'^(.*/)?libc\.so', module) is not None)


def located(where):
    """The frame's place with a build-relative file made absolute, when that file is one
    of the project's (the C library's sources print relative paths too)."""
    if where.startswith('/') or '(' in where or '+0x' in where:
        return where
    path, _, line = where.partition(':')
    absolute = os.path.normpath(os.path.join(build, path))
    if absolute.startswith(src) and os.path.exists(absolute):
        return absolute + (':' + line if line else '')
    return where


def top_frame(lines):
    """The first frame of a stack (its lines) that is neither the sanitizer's nor inlined
    standard-library code nor the C library's, as (name, where); None when the stack has
    none."""
    for line in lines:
        found = frame(line)
        if found and found[1] and not transparent(found[1], found[2]):
            return (found[0] or '?', located(found[1]))
    return None


def stacks(lines):
    """Splits a report's lines into its stacks: runs of frame lines."""
    result, current = [], []
    for line in lines:
        if re.match(r'^\s*#\d+ ', line):
            current.append(line)
        elif current:
            result.append(current)
            current = []
    if current:
        result.append(current)
    return result


def thread_reports(text):
    for block in text.split('==================')[1:]:
        found = re.search(r'WARNING: ThreadSanitizer: ([^(\n]+)', block)
        if not found:
            continue
        sections = re.split(r'\n  (?=Previous|Read|Write|Atomic|Location|Mutex|Thread)', block)
        tops = [t for t in (top_frame(s.split('\n')) for s in sections[1:3]) if t]
        yield found.group(1).strip(), tops


def address_reports(text):
    lines = text.split('\n')
    i = 0
    while i < len(lines):
        line = lines[i]
        error = re.search(r'ERROR: (AddressSanitizer|LeakSanitizer|ThreadSanitizer): (.+?)(?: on (?:unknown )?address.*)?$', line)
        if error and error.group(1) == 'LeakSanitizer':
            # One report per leaked allocation site.
            i += 1
            while i < len(lines) and not lines[i].startswith('SUMMARY:'):
                leak = re.match(r'^(Direct|Indirect) leak of .*', lines[i])
                if leak:
                    j = i + 1
                    while j < len(lines) and re.match(r'^\s*#\d+ ', lines[j]):
                        j += 1
                    top = top_frame(lines[i + 1:j])
                    yield leak.group(1).lower() + ' leak', [top] if top else []
                    i = j
                else:
                    i += 1
            continue
        if error:
            j = i + 1
            while j < len(lines) and not lines[j].startswith('SUMMARY:'):
                j += 1
            # The access, then where it was freed and where it was made.
            tops = [t for t in (top_frame(s) for s in stacks(lines[i + 1:j])[:3]) if t]
            yield error.group(2).strip(), tops
            i = j + 1
            continue
        runtime = re.match(r'^(\S+?:\d+):\d+: runtime error: (.+)$', line)
        if runtime:
            # The undefined behaviour's own place is its top frame.
            kind = re.sub(r'[-+]?\b(0x[0-9a-f]+|\d+)\b', 'N', runtime.group(2))[:80]
            yield 'undefined behaviour: ' + kind, [('', located(runtime.group(1)))]
        i += 1


counts = collections.Counter()
example = {}
for path in sorted(glob.glob(logs + '/log*')):
    text = open(path, errors='replace').read()
    # A log can hold both kinds: the thread sanitizer's warnings, and errors (a crash under
    # any sanitizer) and undefined behaviour in the address sanitizer's form.
    for kind, tops in list(thread_reports(text)) + list(address_reports(text)):
        if not any(src in where for _, where in tops):
            continue
        key = kind + ' | ' + ' || '.join(
            (name + ' ' if name else '') + where.replace(src, '') for name, where in tops)
        counts[key] += 1
        example.setdefault(key, path)
for key, n in counts.most_common():
    print(n, key, example[key])
sys.exit(1 if counts else 0)
