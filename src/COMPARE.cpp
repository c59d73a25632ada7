// The category wildcard: a "*" in either string matches one or more
// characters of the other, and only the first difference counts, so "W*X"
// matches "WAB" and "T*" does not match "T".
#include "records.h"

int compare(const char *string1, const char *string2)
{
    for (std::size_t i = 0;; ++i) {
        char a = string1[i], b = string2[i];
        if (a == b) {
            if (a == '\0')
                return 0;
            continue;
        }
        if (a == '\0' || b == '\0')
            return 1;
        return a == '*' || b == '*' ? 0 : 1;
    }
}
