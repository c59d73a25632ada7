#include "CFGLINE.h"

namespace {

unsigned char buf[16384];

} // namespace

textfile::textfile(const char *name) : f_(name) {}

bool textfile::refill()
{
    if (ended_ || !f_.is_open())
        return false;
    long n = f_.read(buf, sizeof buf);
    if (n <= 0) {
        error_ = n < 0;
        ended_ = true;
        return false;
    }
    pos_ = buf;
    end_ = buf + n;
    return true;
}

// Only the first two words of a line are kept, so a damaged file without
// line ends costs no memory.
bool cfgline(textfile &in, char (&word1)[wordmax + 1], char (&word2)[wordmax + 1])
{
    char *word[2] = {word1, word2};
    int len[2] = {0, 0};
    int w = 0;              // the word being read or looked for; 2: both read
    bool inword = false, taken = false, text = true;
    for (;;) {
        if (in.pos_ == in.end_ && !in.refill())
            break;          // the end of the file, or a read error
        const unsigned char *p = in.pos_, *end = in.end_;
        while (p != end) {
            unsigned char c = *p++;
            if (c > ' ') {  // CR, LF, NUL and Ctrl-Z all lie below the space
                taken = inword = true;
                if (text && w < 2 && len[w] < wordmax)
                    word[w][len[w]++] = static_cast<char>(c >= 'a' && c <= 'z' ? c - ('a' - 'A') : c);
                continue;
            }
            if (c == '\r')
                continue;
            if (c == 0x1A) {
                p = in.end_;
                in.ended_ = true;
                break;
            }
            taken = true;
            if (c == '\n') {
                in.pos_ = p;
                word1[len[0]] = '\0';
                word2[len[1]] = '\0';
                return true;
            }
            if (c == '\0') {
                text = false;
            } else if (c == ' ') {
                if (inword && w < 2)
                    ++w;
                inword = false;
            } else {        // another control character: part of a word
                inword = true;
                if (text && w < 2 && len[w] < wordmax)
                    word[w][len[w]++] = static_cast<char>(c);
            }
        }
        in.pos_ = p;
    }
    // A last line without a line end is a line; the end alone is none.
    if (in.error_ || !taken)
        return false;
    word1[len[0]] = '\0';
    word2[len[1]] = '\0';
    return true;
}
