// The program's messages, each but the out-of-memory one with its line end.
// The station's own go to standard output. Those that begin with "zephral:"
// go to standard error: one after each failure, telling what went wrong and
// where, the warning of a report from a cut VARN.MSG, and the line that
// tells that the report could not be written. Numbers in them are plain
// decimals, given as text.
#pragma once

inline constexpr char msg_open_bbs[] = "Cannot open VARNBBSB.DAT\n";
// The number as written, and the call sign.
inline constexpr char msg_range[] = "In VARNBBSB.DAT, %s %s - number must be 0 to 31 inclusive\n";
inline constexpr char msg_open_fwd[] = "Cannot open VARN.FWD\n";
inline constexpr char msg_oom[] = "OUT OF MEMORY while loading VARN.FWD";
inline constexpr char msg_open_msg[] = "Cannot open VARN.MSG\n";
inline constexpr char msg_eof[] = "Unexpected EOF in VARN.MSG - program terminated\n";
inline constexpr char msg_chain[] = "Bad message chain in VARN.MSG - program terminated\n";

// The files as the messages above spell them.
inline constexpr char file_bbs[] = "VARNBBSB.DAT";
inline constexpr char file_fwd[] = "VARN.FWD";
inline constexpr char file_msg[] = "VARN.MSG";

// A file that cannot be opened: the file and the system's reason.
inline constexpr char why_reason[] = "zephral: %s: %s\n";
// A name that is not opened, since it is no regular file.
inline constexpr char why_directory[] = "zephral: %s: a directory, not a regular file\n";
inline constexpr char why_fifo[] = "zephral: %s: a FIFO, not a regular file\n";
inline constexpr char why_device[] = "zephral: %s: a device, not a regular file\n";
inline constexpr char why_socket[] = "zephral: %s: a socket, not a regular file\n";
inline constexpr char why_dangling[] = "zephral: %s: a symbolic link to a missing file\n";
inline constexpr char why_other[] = "zephral: %s: not a regular file\n";
// A name in neither lower case nor capitals, where the directory, which
// must be listed to find it in mixed case, cannot be: the file, the
// directory, and the system's reason.
inline constexpr char why_unlisted[] =
    "zephral: %s: the directory %s cannot be listed to find the name in mixed case: %s\n";
// A read that failed: the file, the system's reason, and the byte where the
// read began.
inline constexpr char why_read[] = "zephral: %s: %s at byte %s\n";
// The line whose number is out of range.
inline constexpr char why_range[] = "zephral: VARNBBSB.DAT: line %s\n";
// The line where memory ran out (the last one when it ran out after the
// whole file was read), and the rule lines taken before it ran out: lines
// of a category under a valid header, the failing line's own not among
// them.
inline constexpr char why_oom[] = "zephral: VARN.FWD: out of memory at line %s, after taking %s rule lines\n";
// VARN.MSG shorter than the head: its size.
inline constexpr char why_nohead[] =
    "zephral: VARN.MSG: the file holds %s of the 2 bytes that name the first record\n";
// A record of the chain that the file holds in part or not at all: the
// record, the record whose link names it, and the file's size.
inline constexpr char why_headcut[] =
    "zephral: VARN.MSG: record %s, named by the header, is cut short: the file is %s bytes long\n";
inline constexpr char why_linkcut[] =
    "zephral: VARN.MSG: record %s, named by the link of record %s, is cut short: the file is %s bytes long\n";
inline constexpr char why_linkpast[] = "zephral: VARN.MSG: record %s, named by the link of record %s, starts past "
                                       "the end of the file, which is %s bytes long\n";
// A broken chain: the negative head; the record reached again and the
// record whose link leads to it.
inline constexpr char why_neghead[] = "zephral: VARN.MSG: the header names record %s, a negative index\n";
inline constexpr char why_loop[] = "zephral: VARN.MSG: record %s is reached a second time, by the link of record %s\n";
// The report of a VARN.MSG that holds more than its header and yet not the
// head record: the head and the file's size.
inline constexpr char warn_headpast[] = "zephral: VARN.MSG: warning: no message was tallied: record %s, named by the "
                                        "header, starts past the end of the file, which is %s bytes long\n";
// The system's reason.
inline constexpr char msg_write[] = "zephral: cannot write the report: %s\n";

inline constexpr const char *messages[] = {
    msg_open_bbs,  msg_range,    msg_open_fwd, msg_oom,      msg_open_msg, msg_eof,      msg_chain,
    why_reason,    why_directory, why_fifo,    why_device,   why_socket,   why_dangling, why_other,
    why_unlisted,  why_read,     why_range,    why_oom,      why_nohead,   why_headcut,  why_linkcut,
    why_linkpast,  why_neghead,  why_loop,     warn_headpast, msg_write};
