#!/usr/bin/env python3
"""Summarises thread-sanitizer logs: the reports whose top frame (the first frame below
the sanitizer's own interceptors) on either side lies in the project's sources, counted
by the pair of top frames. Usage: top-frames.py LOG_DIR SOURCE_DIR"""
import collections
import glob
import re
import sys

logs, src = sys.argv[1], sys.argv[2].rstrip('/') + '/'
counts = collections.Counter()
example = {}
for path in glob.glob(logs + '/log*'):
    text = open(path, errors='replace').read()
    for block in text.split('==================')[1:]:
        found = re.search(r'WARNING: ThreadSanitizer: ([^(\n]+)', block)
        if not found:
            continue
        sections = re.split(r'\n  (?=Previous|Read|Write|Atomic|Location|Mutex|Thread)', block)
        tops = []
        for section in sections[1:3]:
            for frame in re.finditer(r'#\d+ (\S+) (\S+)', section):
                if 'sanitizer' in frame.group(2):
                    continue
                tops.append((frame.group(1), frame.group(2)))
                break
        if not any(src in where for _, where in tops):
            continue
        key = found.group(1).strip() + ' | ' + ' || '.join(
            name + ' ' + where.replace(src, '') for name, where in tops)
        counts[key] += 1
        example.setdefault(key, path)
for key, n in counts.most_common():
    print(n, key, example[key])
sys.exit(1 if counts else 0)
