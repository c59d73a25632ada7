#include "CFGLINE.h"

textfile::textfile(const char *name) : f_(std::fopen(name, "rb")) {}

bool textfile::refill()
{
    if (ended_ || !f_)
        return false;
    len_ = std::fread(buf_, 1, sizeof buf_, f_.get());
    pos_ = 0;
    if (len_ == 0) {
        error_ = std::ferror(f_.get()) != 0;
        ended_ = true;
        return false;
    }
    return true;
}

// A line is everything up to its LF, however long; only the first two words
// are kept, so a damaged file without line ends costs no memory. A NUL ends
// the text of its line: the rest up to the LF is passed over.
bool cfgline(textfile &in, char (&word1)[wordmax + 1], char (&word2)[wordmax + 1])
{
    enum { before1, in1, before2, in2, done } state = before1;
    int len1 = 0, len2 = 0;
    bool taken = false, text = true;

    for (;;) {
        int c = in.get();
        if (c < 0) {
            if (in.error() || !taken)
                return false;
            break;
        }
        taken = true;
        if (c == '\n')
            break;
        if (!text)
            continue;
        if (c == 0) {
            text = false;
            continue;
        }
        if (c >= 'a' && c <= 'z')
            c -= 'a' - 'A';
        if (c == ' ') {
            if (state == in1)
                state = before2;
            else if (state == in2)
                state = done;
            continue;
        }
        if (state == before1)
            state = in1;
        else if (state == before2)
            state = in2;
        if (state == in1 && len1 < wordmax)
            word1[len1++] = static_cast<char>(c);
        else if (state == in2 && len2 < wordmax)
            word2[len2++] = static_cast<char>(c);
    }
    word1[len1] = '\0';
    word2[len2] = '\0';
    return true;
}
