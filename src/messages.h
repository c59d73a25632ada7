// The program's messages, each but the out-of-memory one with its line end.
// All go to standard output but the last, which tells on standard error
// that the report could not be written.
#pragma once

inline constexpr char msg_open_bbs[] = "Cannot open VARNBBSB.DAT\n";
// The number as written, and the call sign.
inline constexpr char msg_range[] = "In VARNBBSB.DAT, %s %s - number must be 0 to 31 inclusive\n";
inline constexpr char msg_open_fwd[] = "Cannot open VARN.FWD\n";
inline constexpr char msg_oom[] = "OUT OF MEMORY while loading VARN.FWD";
inline constexpr char msg_open_msg[] = "Cannot open VARN.MSG\n";
inline constexpr char msg_eof[] = "Unexpected EOF in VARN.MSG - program terminated\n";
inline constexpr char msg_chain[] = "Bad message chain in VARN.MSG - program terminated\n";
// The system's reason.
inline constexpr char msg_write[] = "zephral: cannot write the report: %s\n";

inline constexpr const char *messages[] = {msg_open_bbs, msg_range, msg_open_fwd, msg_oom,
                                           msg_open_msg, msg_eof, msg_chain, msg_write};
