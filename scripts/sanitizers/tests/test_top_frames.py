"""The sanitizer log summary lists each report whose top frame is the project's own, in
the forms the sanitizers really print, and only those."""
import os
import subprocess
import sys
import tempfile
import unittest

SCRIPT = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'top-frames.py')

# SRC stands for the checkout's folder in the logs below.
THREAD_RACE = '''==================
WARNING: ThreadSanitizer: heap-use-after-free (pid=4242)
  Read of size 8 at 0x7b0c00001234 by main thread:
    #0 QObject::thread() const <null> (libQt5Core.so.5+0x2d1e5)
    #1 CMainFrame::FirstFrameDrawn() const SRC/app/frame/MainFrame.cpp:210:12 (Habiro_V3+0x4d2e1)
    #2 (anonymous namespace)::WaitForStart(CMainFrame*, int) SRC/app/frame/AbodexApp.cpp:130:5 (Habiro_V3+0x4c001)

  Previous write of size 8 at 0x7b0c00001234 by main thread:
    #0 operator delete(void*, unsigned long) ../../../../src/libsanitizer/tsan/tsan_new_delete.cpp:150 (libtsan.so.2+0x8f2c3)
    #1 CMainFrame::~CMainFrame() SRC/app/frame/MainFrame.cpp:95:1 (Habiro_V3+0x4d101)

SUMMARY: ThreadSanitizer: heap-use-after-free SRC/app/frame/MainFrame.cpp:210:12 in CMainFrame::FirstFrameDrawn() const
==================
'''

THREAD_CRASH_IN_LIBC = '''==31717==ERROR: ThreadSanitizer: SEGV on unknown address (pc 0x7ffa0af3cdaa bp 0x000000000000 sp 0x7fff66027730 T31717)
==31717==The signal is caused by a READ memory access.
    #0 __gconv iconv/gconv.c:57 (libc.so.6+0x27daa)
    #1 iconv iconv/iconv.c:41 (libc.so.6+0x27870)
    #2 __interceptor_iconv ../../../../src/libsanitizer/sanitizer_common/sanitizer_common_interceptors.inc:5349 (libtsan.so.2+0x5c5e9)
    #3 Run<Platform::ToUtf8(std::string_view)::<lambda(unsigned char const*, std::size_t, std::string&)> > SRC/platform/Text.cpp:87 (CoDesignPeer+0x3b7c55)
    #4 Platform::ToUtf8[abi:cxx11](std::basic_string_view<char, std::char_traits<char> >) SRC/platform/Text.cpp:145 (CoDesignPeer+0x3b7c55)

ThreadSanitizer can not provide additional info.
SUMMARY: ThreadSanitizer: SEGV iconv/gconv.c:57 in __gconv
==31717==ABORTING
'''

ADDRESS_USE_AFTER_FREE = '''=================================================================
==5150==ERROR: AddressSanitizer: heap-use-after-free on address 0x602000000014 at pc 0x55d0 bp 0x7ffc sp 0x7ffc
READ of size 4 at 0x602000000014 thread T0
    #0 0x55d0a1 in CWall::Length(bool) const SRC/scene/walls/Wall.cpp:412
    #1 0x7f3b21 in __libc_start_main (/lib/x86_64-linux-gnu/libc.so.6+0x27304)

0x602000000014 is located 4 bytes inside of 16-byte region
freed by thread T0 here:
    #0 0x7f3c10 in operator delete[](void*) ../../../../src/libsanitizer/asan/asan_new_delete.cpp:163
    #1 0x55d0b2 in CWall::~CWall() SRC/scene/walls/Wall.cpp:80

SUMMARY: AddressSanitizer: heap-use-after-free SRC/scene/walls/Wall.cpp:412 in CWall::Length(bool) const
'''

UNDEFINED_IN_TEST_OUTPUT = '''[ RUN      ] Region.ExtremeCorners
SRC/platform/Region.cpp:38:21: runtime error: signed integer overflow: 2147483647 + 1 cannot be represented in type 'int'
    #0 0x55 in Platform::Region::Add(int, int) SRC/platform/Region.cpp:38
[       OK ] Region.ExtremeCorners (0 ms)
'''

FOREIGN_ONLY = '''==================
WARNING: ThreadSanitizer: data race (pid=77)
  Write of size 4 at 0x7b04 by thread T3:
    #0 pa_stream_write <null> (libpulse.so.0+0x3d1e5)
  Previous read of size 4 at 0x7b04 by thread T1:
    #0 pa_mainloop_iterate <null> (libpulse.so.0+0x2a001)
SUMMARY: ThreadSanitizer: data race (libpulse.so.0+0x3d1e5) in pa_stream_write
==================
'''


def summarise(logs):
    """Runs the summary over logs {file name: text}; returns (exit status, lines)."""
    with tempfile.TemporaryDirectory() as folder:
        src = os.path.join(folder, 'src')
        os.makedirs(os.path.join(src, 'build'))
        log_dir = os.path.join(folder, 'logs')
        os.makedirs(log_dir)
        for name, text in logs.items():
            with open(os.path.join(log_dir, name), 'w') as log:
                log.write(text.replace('SRC', src))
        done = subprocess.run([sys.executable, SCRIPT, log_dir, src, os.path.join(src, 'build')],
                              capture_output=True, text=True, timeout=60)
        return done.returncode, done.stdout.replace(src + '/', '').splitlines()


class TopFramesTest(unittest.TestCase):
    def test_each_kind_of_report_is_listed_with_the_projects_frame_on_top(self):
        cases = [
            ('log.1', THREAD_RACE, 'heap-use-after-free',
             'CMainFrame::~CMainFrame() app/frame/MainFrame.cpp:95:1'),
            ('log.2', THREAD_CRASH_IN_LIBC, 'SEGV', 'platform/Text.cpp:87'),
            ('log.3', ADDRESS_USE_AFTER_FREE, 'heap-use-after-free',
             'CWall::Length(bool) const scene/walls/Wall.cpp:412'),
            ('log.test-output', UNDEFINED_IN_TEST_OUTPUT, 'undefined behaviour: signed integer overflow',
             'platform/Region.cpp:38'),
        ]
        for name, text, kind, top in cases:
            with self.subTest(log=name):
                status, lines = summarise({name: text})
                self.assertEqual(status, 1, lines)
                self.assertEqual(len(lines), 1, lines)
                self.assertIn(kind, lines[0])
                self.assertIn(top, lines[0].split(' | ', 1)[1])

    def test_reports_without_a_frame_of_the_project_are_not_listed(self):
        status, lines = summarise({'log.1': FOREIGN_ONLY, 'log.2': 'nothing to see\n'})
        self.assertEqual((status, lines), (0, []))


if __name__ == '__main__':
    unittest.main()
