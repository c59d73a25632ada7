// What the program prints, the banner, the report and every message, goes
// to zout through zprint: standard output in the program, a buffer of its
// own in a test. A write that fails is remembered and fails the run. What
// an operator is told beyond that goes to zerr, standard error, through
// ztell; a failure tells both through zfail.
#pragma once

#include <cstdint>
#include <cstdio>

class stationfile;

extern std::FILE *zout, *zerr;
// The reason why a write failed first (an errno value); 0 while none has.
extern int zout_errno;

void zprint(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
// After all that zprint printed, so that the line follows it wherever both
// streams go.
void ztell(const char *fmt, ...) __attribute__((format(printf, 1, 2)));

// A failure of the run: the station's message msg, and then the line of
// fmt that tells what went wrong and where. Gives 1, the run's status.
int zfail(const char *msg, const char *fmt, ...) __attribute__((format(printf, 2, 3)));
// The same where file, named as its message spells it, could not be opened
// or read: the line tells why, from what f knows.
int zfailfile(const char *msg, const char *file, const stationfile &f);

// A number as text, in plain decimal, for a message's "%s".
class decimal {
public:
    explicit decimal(std::int64_t v);
    const char *c_str() const { return text_; }

private:
    char text_[21];
};

// The end of the run of status: zout is flushed, and after any write that
// failed the reason is told on standard error and the status is 1.
int zend(int status);
