// The manual page against the program: every message that the program can
// print, on standard output or standard error, is explained under
// DIAGNOSTICS, and each session under EXAMPLES shows what the program
// prints.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>

#include "messages.h"
#include "station.h"

using namespace zt;

namespace {

std::string slurp(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

const std::string page_path = std::string(ZEPHRAL_SOURCE_DIR) + "/man/zephral.1";

// A line of the page as man sets it, fonts and the escapes that the page
// uses aside.
std::string plain(std::string s)
{
    s = std::regex_replace(s, std::regex(R"(\\f(\[[^\]]*\]|\(..|.))"), "");
    for (auto [from, to] : {std::pair{R"(\(dq)", "\""}, {R"(\(aq)", "'"}, {R"(\-)", "-"}, {R"(\ )", " "},
                            {R"(\&)", ""}, {R"(\|)", ""}, {R"(\^)", ""}, {R"(\%)", ""}, {R"(\e)", "\\"}}) {
        for (std::size_t at = 0; (at = s.find(from, at)) != std::string::npos; at += std::strlen(to))
            s.replace(at, std::strlen(from), to);
    }
    return s;
}

// The text lines of each section; the lines .EX and .EE stay, to mark the
// sessions of EXAMPLES. A font macro's words are set apart by spaces, an
// alternating one's run together.
std::map<std::string, std::vector<std::string>> sections(const std::string &page)
{
    std::map<std::string, std::vector<std::string>> sec;
    std::string name;
    const std::regex heading(R"re(^\.SH\s+"?([^"]*)"?)re"), fonts(R"re(^\.(B|I|R|SM|SB|BI|IB|BR|RB|IR|RI)\s+(.*))re"),
        word(R"re("([^"]*)"|(\S+))re");
    std::istringstream in(page);
    for (std::string l; std::getline(in, l);) {
        std::smatch m;
        if (l.starts_with(".\\\""))
            continue;
        if (std::regex_search(l, m, heading)) {
            name = m[1];
            continue;
        }
        if (name.empty())
            continue;
        if (l == ".EX" || l == ".EE") {
            sec[name].push_back(l);
        } else if (std::regex_search(l, m, fonts)) {
            std::string macro = m[1], args = m[2], text;
            bool alternating = macro.size() == 2 && macro != "SM" && macro != "SB";
            for (std::sregex_iterator w(args.begin(), args.end(), word), end; w != end; ++w)
                text += (text.empty() || alternating ? "" : " ") + ((*w)[1].matched ? (*w)[1].str() : (*w)[2].str());
            sec[name].push_back(plain(text));
        } else if (l[0] != '.' && l[0] != '\'') {
            sec[name].push_back(plain(l));
        }
    }
    return sec;
}

// Whether a line shows the message: each printf placeholder in it stands
// for any text, and its line end for none.
bool explained(const std::vector<std::string> &lines, std::string message)
{
    while (!message.empty() && message.back() == '\n')
        message.pop_back();
    std::string pattern;
    const std::regex placeholder("%[-+ #0]*[0-9]*(\\.[0-9]+)?(hh|h|ll|l|j|z|t|L)?[diouxXeEfgGaAcsp]");
    std::sregex_token_iterator part(message.begin(), message.end(), placeholder, -1), end;
    for (bool first = true; part != end; ++part, first = false)
        pattern += (first ? "" : ".+?") + std::regex_replace(part->str(), std::regex(R"([.^$|()\[\]{}*+?\\])"), "\\$&");
    const std::regex re(pattern);
    return std::any_of(lines.begin(), lines.end(), [&](const std::string &l) { return std::regex_search(l, re); });
}

} // namespace

TEST(ManPage, EveryMessageIsExplainedUnderDiagnostics)
{
    auto sec = sections(slurp(page_path));
    ASSERT_TRUE(sec.contains("DIAGNOSTICS"));
    for (const char *m : messages)
        EXPECT_TRUE(explained(sec["DIAGNOSTICS"], m)) << "not under DIAGNOSTICS: " << m;
}

TEST(ManPage, TheCheckFindsAMissingMessage)
{
    std::string page = slurp(page_path);
    auto at = page.find("Bad message chain");
    ASSERT_NE(at, std::string::npos);
    page.erase(page.rfind('\n', at), page.find('\n', at) - page.rfind('\n', at));
    EXPECT_FALSE(explained(sections(page)["DIAGNOSTICS"], msg_chain));
    EXPECT_TRUE(explained(sections(page)["DIAGNOSTICS"], msg_eof));
}

// Each session starts in an empty directory; "cd DIR" is taken from the top
// of the source tree.
TEST(ManPage, ExamplesShowWhatTheProgramPrints)
{
    std::vector<std::string> ex = sections(slurp(page_path))["EXAMPLES"];
    int sessions = 0;
    for (auto l = ex.begin(); l != ex.end(); ++l) {
        if (*l != ".EX")
            continue;
        ++sessions;
        tempdir empty;
        std::string dir = empty.path();
        result r;
        for (++l; l != ex.end() && *l != ".EE";) {
            ASSERT_TRUE(l->starts_with("$ ")) << "not a command: " << *l;
            std::string cmd = l->substr(2), shown;
            for (++l; l != ex.end() && *l != ".EE" && !l->starts_with("$ "); ++l)
                shown += *l + "\n";
            if (cmd.starts_with("cd ")) {
                dir = std::string(ZEPHRAL_SOURCE_DIR) + "/" + cmd.substr(3);
                EXPECT_EQ(shown, "");
            } else if (cmd == "zephral") {
                // As a terminal shows both: standard error's line comes
                // after all of standard output.
                r = run_in(dir);
                EXPECT_EQ(r.out + r.err, shown) << "session " << sessions;
            } else {
                ASSERT_EQ(cmd, "echo $?");
                EXPECT_EQ(std::to_string(r.status) + "\n", shown) << "session " << sessions;
            }
        }
        if (l == ex.end())
            break;
    }
    EXPECT_GE(sessions, 2);
}
