// What the program prints, the banner, the report and every message, goes
// to zout through zprint: standard output in the program, a buffer of its
// own in a test. A write that fails is remembered and fails the run.
#pragma once

#include <cstdio>

extern std::FILE *zout;
// The reason why a write failed first (an errno value); 0 while none has.
extern int zout_errno;

void zprint(const char *fmt, ...) __attribute__((format(printf, 1, 2)));

// The end of the run of status: zout is flushed, and after any write that
// failed the reason is told on standard error and the status is 1.
int zend(int status);
