#!/usr/bin/env python3
"""Runs the shell examples of README.md and docs/*.md, and checks their relative links.

Usage: examples_test.py SOURCE_DIR BUILD_DIR [FILE.md...]

Before every shell block (fenced sh, or indented) stands a marker:
  <!-- example: runs -->                  run in a scratch directory, build = the build tree
  <!-- example: runs, reduced counts -->  the same, the shipped programs being the small ones
  <!-- example: not here: REASON -->      not run, for the reason given
  <!-- example: not a command: WHAT -->   an indented block that holds no command
A block fails when a command fails, or when a "$ command" line's output differs from the lines
that follow it ("..." stands for any lines). A shell block without a marker fails too.
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile

MARKER = re.compile(r'^\s*<!-- example: (runs|runs, reduced counts|not here: .+|not a command: .+) -->\s*$')
ANY_MARKER = re.compile(r'^\s*<!-- example:')
FENCE = re.compile(r'^(\s*)```(\S*)\s*$')
LIST_ITEM = re.compile(r'^\s*([-*]|\d+\.)\s')
SHELL_LANGUAGES = {'', 'sh', 'bash', 'shell', 'console'}
TIME_LIMIT = 120


def blocks(path):
    """(line number, kind, marker, text) of each code block of a Markdown file."""
    lines = open(path, encoding='utf-8').read().split('\n')
    found = []
    i = 0
    while i < len(lines):
        line = lines[i]
        fence = FENCE.match(line)
        start = i
        if fence:
            indent, language = len(fence.group(1)), fence.group(2)
            j = i + 1
            while j < len(lines) and not FENCE.match(lines[j]):
                j += 1
            text = [l[indent:] if l[:indent].strip() == '' else l for l in lines[i + 1:j]]
            kind = 'shell' if language in SHELL_LANGUAGES else language
            i = j + 1
        elif (line.strip() and len(line) - len(line.lstrip(' ')) >= 4 and not LIST_ITEM.match(line)
              and not ANY_MARKER.match(line) and (i == 0 or not lines[i - 1].strip())):
            indent = len(line) - len(line.lstrip(' '))
            j = i
            while j < len(lines) and (not lines[j].strip() or
                                      len(lines[j]) - len(lines[j].lstrip(' ')) >= indent):
                j += 1
            while not lines[j - 1].strip():
                j -= 1
            text = [l[indent:] for l in lines[i:j]]
            kind = 'indented'
            i = j
        else:
            i += 1
            continue
        k = start - 1
        while k >= 0 and not lines[k].strip():
            k -= 1
        marker = MARKER.match(lines[k]) if k >= 0 else None
        found.append((start + 1, kind, marker.group(1) if marker else None, '\n'.join(text)))
    return found


def links(path):
    """The relative link targets of a Markdown file: (file, #fragment or None)."""
    text = open(path, encoding='utf-8').read()
    text = re.sub(r'```.*?```', '', text, flags=re.S)
    for target in re.findall(r'\]\(([^)\s]+)\)', text):
        if re.match(r'^[a-z]+:', target):
            continue
        name, _, fragment = target.partition('#')
        yield name or os.path.basename(path), fragment or None


def anchors(path):
    """The anchors of a Markdown file's headings, as the usual renderers make them."""
    text = re.sub(r'```.*?```', '', open(path, encoding='utf-8').read(), flags=re.S)
    for heading in re.findall(r'^#+ (.*)$', text, flags=re.M):
        yield re.sub(r'[^\w\- ]', '', heading.lower()).replace(' ', '-')


def scratch(source, build, reduced):
    """A directory holding the source tree's folders as links, and build as a tree of links."""
    root = tempfile.mkdtemp(prefix='kelvary-example-')
    for name in os.listdir(source):
        if name.startswith('.') or name.startswith('build'):
            continue
        os.symlink(os.path.join(source, name), os.path.join(root, name))
    tree = os.path.join(root, 'build')
    os.mkdir(tree)
    for name in os.listdir(build):
        os.symlink(os.path.join(build, name), os.path.join(tree, name))
    bin_dir = os.path.join(root, '.bin')
    os.mkdir(bin_dir)
    programs = {'procbench': ('processors-mpi', 'procbench'), 'membench': ('memory-mpi', 'membench')}
    for name, (folder, program) in programs.items():
        target = os.path.join(build, folder, program)
        if reduced:
            target = os.path.join(build, 'tests', name + '_small')
            os.unlink(os.path.join(tree, folder))
            os.mkdir(os.path.join(tree, folder))
            os.symlink(target, os.path.join(tree, folder, program))
        os.symlink(target, os.path.join(bin_dir, name))
    os.symlink(os.path.join(build, 'report', 'benchreport'), os.path.join(bin_dir, 'benchreport'))
    return root


def split_commands(text):
    """[(command, expected lines or None)] of a block with "$ " lines, else [(text, None)]."""
    lines = text.split('\n')
    if not any(l.startswith('$ ') for l in lines):
        return [(text, None)]
    steps = []
    for line in lines:
        if line.startswith('$ '):
            steps.append([line[2:], []])
        elif steps:
            steps[-1][1].append(line)
    return [(command, expected) for command, expected in steps]


def matches(expected, actual):
    """Whether actual lines fit expected ones, "..." standing for any lines."""
    if not expected:
        return not actual
    if expected[0] == '...':
        return any(matches(expected[1:], actual[k:]) for k in range(len(actual) + 1))
    return bool(actual) and expected[0] == actual[0] and matches(expected[1:], actual[1:])


def run_block(source, build, reduced, text):
    """None when the block ran as it says, else what went wrong."""
    root = scratch(source, build, reduced)
    env = dict(os.environ)
    env['PATH'] = os.path.join(root, '.bin') + os.pathsep + env.get('PATH', '')
    env['BENCHREPORT'] = os.path.join(build, 'report', 'benchreport')
    if reduced:
        env['PROCBENCH'] = os.path.join(build, 'tests', 'procbench_small')
    if os.getuid() == 0:
        env['OMPI_ALLOW_RUN_AS_ROOT'] = env['OMPI_ALLOW_RUN_AS_ROOT_CONFIRM'] = '1'
    env.pop('BENCHREPORT_DB', None)
    env['XDG_DATA_HOME'] = os.path.join(root, '.data')
    try:
        for command, expected in split_commands(text):
            script = 'set -e -o pipefail\n' + command if expected is None else command
            run = subprocess.run(['bash', '-c', script], cwd=root, env=env, stdin=subprocess.DEVNULL,
                                 stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                                 timeout=TIME_LIMIT)
            output = run.stdout.decode('utf-8', 'replace')
            if expected is None:
                if run.returncode != 0:
                    return 'exit status %d:\n%s' % (run.returncode, output[-3000:])
            else:
                while expected and not expected[-1].strip():
                    expected.pop()
                actual = output.rstrip('\n').split('\n') if output.strip() else []
                if not expected and run.returncode != 0:
                    return '"%s": exit status %d:\n%s' % (command, run.returncode, output[-3000:])
                if not matches(expected, actual):
                    return '"%s" printed:\n%s\ninstead of:\n%s' % (command, '\n'.join(actual),
                                                                 '\n'.join(expected))
        return None
    except subprocess.TimeoutExpired:
        return 'still running after %d s' % TIME_LIMIT
    finally:
        shutil.rmtree(root, ignore_errors=True)


def main():
    source, build = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    files = sys.argv[3:] or ['README.md'] + sorted(
        os.path.join('docs', f) for f in os.listdir(os.path.join(source, 'docs')) if f.endswith('.md'))
    failures, ran, not_run = [], 0, 0
    for name in files:
        path = os.path.join(source, name)
        for target, fragment in links(path):
            linked = os.path.join(os.path.dirname(path), target)
            if not os.path.exists(linked):
                failures.append('%s: a link to %s, which does not exist' % (name, target))
            elif fragment and linked.endswith('.md') and fragment not in anchors(linked):
                failures.append('%s: a link to %s#%s, a heading it does not have' %
                                (name, target, fragment))
        for line, kind, marker, text in blocks(path):
            where = '%s:%d' % (name, line)
            if kind not in ('shell', 'indented'):
                continue
            if marker is None:
                failures.append('%s: a shell block without a marker (<!-- example: runs --> or '
                                '<!-- example: not here: REASON -->)' % where)
            elif marker.startswith('not a command') and kind != 'indented':
                failures.append('%s: "not a command" is for indented blocks; fence it with its '
                                'language instead' % where)
            elif marker.startswith('runs'):
                problem = run_block(source, build, marker.endswith('reduced counts'), text)
                ran += 1
                print('%s: %s' % (where, 'ran' if problem is None else 'FAILED'), flush=True)
                if problem:
                    failures.append('%s: %s' % (where, problem))
            else:
                not_run += 1
    print('%d blocks ran, %d marked not runnable here' % (ran, not_run))
    for failure in failures:
        print('FAIL ' + failure)
    return 1 if failures else 0


if __name__ == '__main__':
    sys.exit(main())
