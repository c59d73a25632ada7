#include "CFGLINE.h"

textfile::textfile(const char *name) : f_(name) {}

bool textfile::refill()
{
    if (ended_ || !f_.is_open())
        return false;
    long n = f_.read(buf_, sizeof buf_);
    if (n <= 0) {
        error_ = n < 0;
        ended_ = true;
        return false;
    }
    pos_ = buf_;
    end_ = buf_ + n;
    return true;
}

// Only the first two words of a line are kept, so a damaged file without
// line ends costs no memory.
bool cfgline(textfile &in, char (&word1)[wordmax + 1], char (&word2)[wordmax + 1])
{
    // The word being read goes to out, up to lim; once both words are read,
    // or a NUL has ended the text, lim is out and nothing more is kept.
    char *out = word1, *lim = word1 + wordmax;
    char *end1 = nullptr;   // where word1 ends, once word2 is begun
    int w = 0;              // the words ended: 0, 1 or 2
    bool inword = false, taken = false, text = true;
    auto line = [&] {
        if (w == 0) {
            end1 = out;
            out = word2;
        }
        *end1 = '\0';
        *out = '\0';
        return true;
    };
    for (;;) {
        if (in.pos_ == in.end_ && !in.refill())
            break;          // the end of the file, or a read error
        const unsigned char *p = in.pos_, *end = in.end_;
        while (p != end) {
            unsigned char c = *p++;
            switch (c) {
            case '\r':
                continue;
            case 0x1A:
                p = in.end_;
                in.ended_ = true;
                continue;
            case '\n':
                in.pos_ = p;
                return line();
            case '\0':
                taken = true;
                text = false;
                lim = out;
                continue;
            case ' ':
                taken = true;
                if (inword && w == 0) {
                    end1 = out;
                    out = word2;
                    lim = text ? word2 + wordmax : word2;
                    w = 1;
                } else if (inword && w == 1) {
                    lim = out;
                    w = 2;
                }
                inword = false;
                continue;
            default:        // a character of a word, a control character too
                taken = inword = true;
                if (out != lim)
                    *out++ = static_cast<char>(c >= 'a' && c <= 'z' ? c - ('a' - 'A') : c);
            }
        }
        in.pos_ = p;
    }
    // A last line without a line end is a line; the end alone is none.
    if (in.error_ || !taken)
        return false;
    return line();
}
