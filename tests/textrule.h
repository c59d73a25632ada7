// The text-mode rule of the control files, written plainly, for the tests
// that check the reader and the whole run against it.
#pragma once

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "station.h"

namespace zt {

using words = std::pair<std::string, std::string>;

// The first two words of every line of a control file read in one piece:
// nothing from the first Ctrl-Z on, no CR anywhere, lines at each LF (a
// last one without LF if it holds anything), a NUL ends a line's text,
// words between spaces (a tab is none), each cut to 39 characters, a to z
// upper-cased; a missing word is empty.
inline std::vector<words> textwords(std::string bytes)
{
    bytes = bytes.substr(0, bytes.find('\x1a'));
    std::erase(bytes, '\r');
    std::vector<words> r;
    for (std::size_t at = 0; at < bytes.size();) {
        std::size_t lf = std::min(bytes.find('\n', at), bytes.size());
        std::string line = bytes.substr(at, lf - at);
        at = lf + 1;
        line = line.substr(0, line.find('\0'));
        for (char &c : line)
            if (c >= 'a' && c <= 'z')
                c = static_cast<char>(c - 'a' + 'A');
        std::vector<std::string> w = split(line, ' ');
        w.resize(2);
        r.emplace_back(w[0].substr(0, 39), w[1].substr(0, 39));
    }
    return r;
}

} // namespace zt
