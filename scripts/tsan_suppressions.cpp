// SPDX-License-Identifier: GPL-3.0-or-later
// ThreadSanitizer's suppressions, built into every program and test of a RANGIRO_SANITIZE_THREADS
// build. Only libraries built without ThreadSanitizer are named, whose own locks it cannot see:
// glibc re-reads the time zone (mktime, reached through libzip's entry dates and Qt's dates) under
// an internal lock, reported as racing in tzset_internal; Qt's thread pool, which QImage uses to
// scale large pictures, and its wait conditions hand work over with Qt's own futex-based locks.
extern "C" const char* __tsan_default_suppressions();

extern "C" const char* __tsan_default_suppressions()
{
    return "race:tzset_internal\n"
           "race:libQt6Core.so\n"
           "race:libQt6Gui.so\n";
}
