// genstation: writes the three files of a VARN station, varnbbsb.dat,
// varn.fwd and varn.msg, into a directory, byte for byte as the DOS mail
// software keeps them (CR LF line ends, little-endian 138-byte records).
// The same seed always gives the same bytes, on every platform: the random
// numbers come from a fixed generator of our own, not from <random>'s
// distributions, whose results differ between standard libraries.
//
//   genstation --preset example [--seed S] DIR
//       a small station: 6 neighbours, a few dozen rules, a chain of 150
//       messages among stale records of killed ones
//   genstation --preset hub [--seed S] DIR
//       32 neighbours, 500 rules each, a full chain of 2,001 records
//   genstation --rules N [--seed S] DIR
//       the hub's BBS table and chain with N distinct rules spread over the
//       32 neighbours (--preset hub is --rules 16000), N up to 1,000,000
//   genstation --preset areas [--rules N] [--seed S] DIR
//       the hub's BBS table; every neighbour forwards remote BBSes, the
//       common areas and wildcards, N rule lines in all (16,000); a full
//       chain of bulletins to those areas and personal mail
//   genstation --preset stars [--rules N] [--seed S] DIR
//       the hub (or --rules N) with every message's @BBS field "*"
//   genstation --preset astar [--rules N] [--seed S] DIR
//       the hub's BBS table and chain with N rules "A*" and 4 letters
//       (100,000) and every message's @BBS field of that form
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "draws.h"
#include "msgfile.h"
#include "stations.h"

namespace {

using strings = std::vector<std::string>;

// splitmix64; every part of a station draws from a stream of its own, so
// that the chain of the hub stays the same whatever the number of rules.
class splitmix {
public:
    splitmix(std::uint64_t seed, std::uint64_t stream)
        : s_(seed * 0x9E3779B97F4A7C15ull ^ (stream + 1) * 0xD1B54A32D192ED03ull) {}
    std::uint64_t operator()()
    {
        std::uint64_t z = (s_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }

private:
    std::uint64_t s_;
};

using rng = zt::draws<splitmix>;

// Picks an index by integer weights.
int weighted(rng &r, const std::vector<int> &w)
{
    int total = 0;
    for (int x : w)
        total += x;
    int x = r.below(static_cast<std::size_t>(total));
    for (std::size_t i = 0;; ++i) {
        if (x < w[i])
            return static_cast<int>(i);
        x -= w[i];
    }
}

std::string letters(rng &r, int n)
{
    std::string s;
    for (int i = 0; i < n; ++i)
        s += static_cast<char>('A' + r.below(26));
    return s;
}

// Call signs handed out so far: no two stations or users share one.
class callbook {
public:
    // prefix, call-area digit, minsuf to 3 letters: at most 6 characters.
    // "" once every call sign of that kind is taken.
    std::string next(rng &r, const strings &prefixes, int digit, int minsuf = 2)
    {
        std::string kind = std::to_string(digit) + " " + std::to_string(minsuf);
        for (const auto &p : prefixes)
            kind += " " + p;
        if (dry_.count(kind))
            return "";
        for (int tries = 1;; ++tries) {
            // Looking does not draw: until the kind runs dry, the draws are
            // those of a plain loop, and so are the stations.
            if (tries % 1000 == 0 && !anyfree(prefixes, digit, minsuf)) {
                dry_.insert(kind);
                return "";
            }
            const std::string &p = r.pick(prefixes);
            int d = digit >= 0 ? digit : r.range(1, 9);
            int n = std::min(r.range(minsuf, 3), static_cast<int>(5 - p.size()));
            std::string c = p + static_cast<char>('0' + d) + letters(r, n);
            if (used_.insert(c).second)
                return c;
        }
    }
    std::string make(rng &r, const strings &prefixes, int digit, int minsuf = 2)
    {
        std::string c = next(r, prefixes, digit, minsuf);
        if (c.empty())
            throw std::logic_error("the call book has no call sign of this kind left");
        return c;
    }
    void take(const std::string &c) { used_.insert(c); }

private:
    // Whether some call sign that next could draw is still free.
    bool anyfree(const strings &prefixes, int digit, int minsuf) const
    {
        for (const auto &p : prefixes)
            for (int d = digit >= 0 ? digit : 1, last = digit >= 0 ? digit : 9; d <= last; ++d)
                for (int k = minsuf; k <= 3; ++k) {
                    int n = std::min(k, static_cast<int>(5 - p.size()));
                    std::string c = p + static_cast<char>('0' + d) + std::string(static_cast<std::size_t>(n), 'A');
                    for (;;) {
                        if (!used_.count(c))
                            return true;
                        // the next suffix, as an odometer over A..Z
                        std::size_t i = c.size();
                        while (i > p.size() + 1 && c[i - 1] == 'Z')
                            c[--i] = 'A';
                        if (i == p.size() + 1)
                            break;
                        ++c[i - 1];
                    }
                }
        return false;
    }

    std::set<std::string> used_;
    std::set<std::string> dry_;
};

std::uint32_t bit(int number) { return 0x80000000u >> number; }

// ---------------------------------------------------------------- the world

// Somewhere mail goes to: a state, province or country.
struct area {
    std::string code;           // as it stands in an address: "PA", "ON", "GBR"
    std::string country;        // "USA", "CAN"; empty for a country of its own
    std::string continent;      // "NOAM", "EURO", ...
    std::string region;         // regional bulletin distribution, may be empty
    strings prefixes;           // call-sign prefixes used there
    int digit;                  // call-area digit, -1 for any
};

std::vector<area> world()
{
    std::vector<area> w;
    const strings us = {"W", "K", "N", "WA", "WB", "KA", "KB", "KC", "KD", "AA"};
    struct district { int digit; const char *region; strings states; };
    const std::vector<district> districts = {
        {1, "NEUS", {"ME", "NH", "VT", "MA", "RI", "CT"}},
        {2, "NEUS", {"NY", "NJ"}},
        {3, "MDATL", {"PA", "DE", "MD", "DC"}},
        {4, "SEUS", {"VA", "NC", "SC", "GA", "FL", "AL", "TN", "KY"}},
        {5, "SCUS", {"MS", "LA", "AR", "OK", "TX", "NM"}},
        {6, "WUS", {"CA", "HI"}},
        {7, "NWUS", {"OR", "WA", "ID", "MT", "WY", "NV", "UT", "AZ", "AK"}},
        {8, "GTLKS", {"MI", "OH", "WV"}},
        {9, "GTLKS", {"IL", "IN", "WI"}},
        {0, "CUS", {"MN", "IA", "MO", "KS", "NE", "SD", "ND", "CO"}},
    };
    for (const auto &d : districts)
        for (const auto &s : d.states)
            w.push_back({s, "USA", "NOAM", d.region, us, d.digit});
    const std::vector<std::pair<std::string, int>> provinces = {
        {"NS", 1}, {"NB", 1}, {"QC", 2}, {"ON", 3}, {"MB", 4}, {"SK", 5}, {"AB", 6}, {"BC", 7}};
    for (const auto &[p, d] : provinces)
        w.push_back({p, "CAN", "NOAM", "ALLCAN", {"VE", "VA"}, d});
    w.push_back({"NF", "CAN", "NOAM", "ALLCAN", {"VO"}, 1});
    const std::vector<std::pair<std::string, strings>> eu = {
        {"GBR", {"G", "M"}}, {"DEU", {"DL", "DK", "DJ"}}, {"FRA", {"F"}}, {"ITA", {"I", "IK"}},
        {"ESP", {"EA"}}, {"NLD", {"PA", "PE"}}, {"BEL", {"ON"}}, {"SWE", {"SM"}},
        {"NOR", {"LA"}}, {"DNK", {"OZ"}}};
    for (const auto &[c, p] : eu)
        w.push_back({c, "", "EURO", "ALLEU", p, -1});
    w.push_back({"MEX", "", "NOAM", "", {"XE"}, -1});
    w.push_back({"JPN", "", "ASIA", "", {"JA", "JH"}, -1});
    w.push_back({"AUS", "", "OCEA", "", {"VK"}, -1});
    w.push_back({"NZL", "", "OCEA", "", {"ZL"}, -1});
    w.push_back({"BRA", "", "SOAM", "", {"PY"}, -1});
    w.push_back({"ARG", "", "SOAM", "", {"LU"}, -1});
    w.push_back({"ZAF", "", "AFRI", "", {"ZS"}, -1});
    return w;
}

// A local area designator such as "#NEPA".
std::string designator(rng &r, const area &a)
{
    static const strings dirs = {"N", "S", "E", "W", "C", "NE", "NW", "SE", "SW"};
    std::string d = r.pick(dirs);
    if (d.size() + a.code.size() > 5)
        d.resize(1);
    return "#" + d + a.code;
}

// "W1XYZ.#NEMA.MA.USA.NOAM", "G4ABC.#NGBR.GBR.EURO".
std::string address(const std::string &call, const std::string &desig, const area &a)
{
    std::string s = call + "." + desig + "." + a.code;
    if (!a.country.empty())
        s += "." + a.country;
    return s + "." + a.continent;
}

// Forwarding categories of the call signs of an area: "W3*", "KA3*", "VE3*",
// "G4*", "DL*".
strings wildcards(const area &a)
{
    strings w;
    for (std::size_t i = 0; i < a.prefixes.size() && i < 3; ++i) {
        const std::string &p = a.prefixes[i];
        if (a.digit >= 0)
            w.push_back(p + static_cast<char>('0' + a.digit) + "*");
        else if (p.size() >= 2)
            w.push_back(p + "*");
        else
            for (char d : {'1', '3', '4', '6'})
                w.push_back(p + d + "*");
    }
    return w;
}

// ---------------------------------------------------------------- station

struct neighbour {
    int number;                 // 0..31, its bit in mmsgbits
    std::string call;           // as in the rules, at most 6 characters
    std::string ssid;           // "-1" or empty
    std::string header;         // "F1", "R2", ...
    std::string comment;        // what it carries, for VARN.FWD
    strings rules;              // categories in file order
};

// Where a personal message goes: its @BBS field, and the call signs its
// addressees have.
struct place {
    std::string atbbs;
    strings prefixes;
    int digit;
};

struct station {
    std::string own;            // this station's call
    std::vector<neighbour> nb;  // in VARNBBSB.DAT order
    strings fwdtop;             // comment lines at the top of VARN.FWD
    std::vector<place> places;
    std::vector<int> placeweight;
    strings bulletin_to;        // whom bulletins are addressed to
    strings dists;              // bulletin distributions, for mmsgatbbs
    std::vector<int> distweight;
    std::map<int, zt::msg> records;     // VARN.MSG by record index
    std::int16_t head = 0;
};

void check_rule(const std::string &c)
{
    bool header = c.size() == 2 && std::strchr("FRXP", c[0]) && c[1] >= '0' && c[1] <= '9';
    if (c.empty() || c.size() > 6 || std::strchr("!#+-.?@", c[0]) || header)
        throw std::logic_error("not a rule line: " + c);
}

std::string crlf(const strings &lines)
{
    std::string s;
    for (const auto &l : lines)
        s += l + "\r\n";
    return s;
}

std::string bbsfile(const station &st)
{
    strings lines;
    for (const auto &n : st.nb)
        lines.push_back(std::to_string(n.number) + " " + n.call + n.ssid);
    return crlf(lines);
}

std::string fwdfile(const station &st)
{
    strings lines = st.fwdtop;
    for (const auto &n : st.nb) {
        lines.push_back("#");
        lines.push_back("# " + n.call + ": " + n.comment);
        lines.push_back(n.header + " " + n.call + n.ssid);
        for (std::size_t i = 0; i < n.rules.size(); ++i) {
            check_rule(n.rules[i]);
            if (i > 0 && i % 100 == 0)
                lines.push_back("! --- " + std::to_string(i) + " ---");
            lines.push_back(n.rules[i]);
        }
    }
    return crlf(lines);
}

std::string msgfile(const station &st)
{
    std::uint16_t last = 0;
    for (const auto &[k, m] : st.records) {
        if (!zt::nul_terminated(m))
            throw std::logic_error("a text field without its NUL in record " + std::to_string(k));
        last = std::max(last, m.nr);
    }
    int slots = st.records.rbegin()->first + 1;
    return zt::msgfile(st.head, st.records, static_cast<std::uint16_t>(last + 1), static_cast<std::uint16_t>(slots));
}

// ---------------------------------------------------------------- messages

const strings bulletin_to = {"ALL", "ALL", "ALL", "QST", "SALE", "WX", "DX", "KEPS",
                             "TECH", "SWAP", "PACKET", "HELP", "AMSAT", "ARRL"};
const strings bulletin_title = {
    "Hamfest this weekend",        "FOR SALE: 2m handheld",     "Weekly keps",
    "DX news",                     "Net schedule change",       "Packet node off the air",
    "Propagation forecast",        "WANTED: HF rig",            "New digipeater on 145.01",
    "Severe weather net tonight",  "Club meeting minutes",      "Contest results",
    "License exam session",        "Satellite pass times",      "Repeater linking test",
    "QSL bureau address change",   "Field day plans",           "Tower work Saturday"};
const strings personal_title = {
    "Re: your packet node",   "Schedule for Sunday",  "Thanks for the QSO",
    "Re: antenna question",   "QSL card sent",        "Meeting next week",
    "Re: TNC settings",       "Got your message",     "Parts you asked about",
    "Re: forwarding problem", "Sked on 20m",          "Greetings"};

// Types in the proportions of a busy station.
const strings types = {"B$", "B#", "PY", "PF", "PN"};
const std::vector<int> typeweight = {35, 15, 15, 10, 25};

std::int16_t msgsize(rng &r)
{
    if (r.chance(8))
        return static_cast<std::int16_t>(r.range(8000, 30000));
    return static_cast<std::int16_t>(r.range(120, 4000));
}

// The date of the i-th of n messages, spread over March and April 1993.
std::string msgdate(int i, int n)
{
    int day = std::clamp(i * 60 / std::max(n, 1), 0, 59);
    int month = day < 31 ? 3 : 4, mday = day < 31 ? day + 1 : day - 30;
    std::string s = "930";
    s += static_cast<char>('0' + month);
    s += static_cast<char>('0' + mday / 10);
    s += static_cast<char>('0' + mday % 10);
    return s;
}

// One message. age runs from 0 (oldest) to 99 (newest): old bulletins have
// gone to most neighbours, new ones to few.
zt::msg makemsg(rng &r, station &st, callbook &book, std::uint16_t nr, const std::string &date, int age)
{
    zt::msg m;
    m.nr = nr;
    m.type = types[static_cast<std::size_t>(weighted(r, typeweight))];
    m.size = msgsize(r);
    m.date = date;
    m.tries = static_cast<std::uint8_t>(r.below(4));
    const place &from = r.pick(st.places);
    m.from = book.make(r, from.prefixes, from.digit);
    if (m.type[0] == 'B') {
        m.to = r.pick(st.bulletin_to);
        m.atbbs = st.dists[static_cast<std::size_t>(weighted(r, st.distweight))];
        m.title = r.pick(bulletin_title);
        int p = 95 - age;
        for (const auto &n : st.nb)
            if (r.chance(p))
                m.bits |= bit(n.number);
    } else {
        const place &to = st.places[static_cast<std::size_t>(weighted(r, st.placeweight))];
        m.to = book.make(r, to.prefixes, to.digit);
        m.atbbs = to.atbbs;
        m.title = r.pick(personal_title);
        if (m.type != "PN")
            m.bits = bit(r.pick(st.nb).number);
    }
    std::string origin = m.type[0] == 'B' && r.chance(60) ? r.pick(st.nb).call : st.own;
    m.hbbs = origin;
    m.bid = std::to_string(nr) + "_" + origin;
    return m;
}

// Links the records at the given indexes, in this order, into the chain.
void link(station &st, const std::vector<int> &order)
{
    st.head = static_cast<std::int16_t>(order.front());
    for (std::size_t i = 0; i + 1 < order.size(); ++i)
        st.records.at(order[i]).link = static_cast<std::int16_t>(order[i + 1]);
    st.records.at(order.back()).link = 0;
}

// 2,001 records, all in the chain: the head at record 0, then every record
// 1..2000 in the order in which slots came free and were reused.
void fullchain(station &st, rng &r, callbook &book)
{
    const int nrec = 2001;
    std::vector<int> order;
    for (int k = 1; k < nrec; ++k)
        order.push_back(k);
    r.shuffle(order);
    order.insert(order.begin(), 0);
    for (int i = 0; i < nrec; ++i)
        st.records[order[static_cast<std::size_t>(i)]] =
            makemsg(r, st, book, static_cast<std::uint16_t>(40000 + i), msgdate(i, nrec), i * 100 / nrec);
    link(st, order);
}

// ---------------------------------------------------------------- presets

station example(std::uint64_t seed)
{
    station st;
    st.own = "N3VRN";
    st.bulletin_to = bulletin_to;
    callbook book;
    st.nb = {
        {1, "K3PNB", "-1", "F1", "eastern and central Pennsylvania, the local nets", {
            "K3PNB", "W3GHV", "KB3PQ", "N3FMT", "PA", "ALLPA", "DE", "MD", "MDATL", "ALLUS"}},
        {2, "W2NYB", "", "F2", "New York and New Jersey", {
            "W2NYB", "NY", "NJ", "ALLNY", "ALLNJ", "W2*", "K2*", "N2*"}},
        {3, "N1NEB", "-2", "F3", "New England", {
            "N1NEB", "NEUS", "MA", "CT", "RI", "NH", "VT", "ME", "W1*", "K1*", "N1*"}},
        {5, "VE3TOB", "", "R1", "Canada", {
            "VE3TOB", "CAN", "ALLCAN", "ON", "QC", "VE*", "VA*", "WW"}},
        {6, "W8OHB", "-1", "F4", "backbone to the west and overseas", {
            "W8OHB", "ALL*", "USA", "NOAM", "WW", "EURO", "OH", "MI", "IL", "IN", "W8*", "K8*", "W9*"}},
        {9, "KA4SEB", "", "X2", "the Southeast", {
            "KA4SEB", "SEUS", "VA", "NC", "SC", "GA", "FL", "W4*", "K4*", "N4*"}},
    };
    for (const auto &n : st.nb)
        book.take(n.call);
    st.fwdtop = {"# VARN.FWD - forwarding file of " + st.own,
                 "# A header line \"Fn CALL\" names a neighbour; the lines after it are",
                 "# the categories forwarded to it: call signs, areas, distributions.",
                 "# A \"*\" stands for any further characters.",
                 "! last edited 930228"};

    // Where personal mail goes, with the call signs of the people there.
    auto pl = [&](const std::string &at, const strings &prefixes, int digit, int weight) {
        st.places.push_back({at, prefixes, digit});
        st.placeweight.push_back(weight);
    };
    pl("", {"KE", "KF"}, 3, 6);                                 // local users
    pl("N3VRN", {"KE", "KF"}, 3, 4);
    pl("K3PNB", {"KE", "KF"}, 3, 5);
    pl("W3GHV.#EPA.PA.USA.NOAM", {"KE", "KF"}, 3, 4);
    pl("KB3PQ.#NEPA.PA.USA.NOAM", {"KE", "KF"}, 3, 3);
    pl("WA3ZTR.#SWPA.PA.USA.NOAM", {"KE", "KF"}, 3, 3);
    pl("KC3LW.#SOMD.MD.USA.NOAM", {"KE", "KF"}, 3, 2);
    pl("W2NYB", {"KA", "WB"}, 2, 3);
    pl("WB2LKM.#NYC.NY.USA.NOAM", {"KA", "WB"}, 2, 4);
    pl("KA2QRS.#NNJ.NJ.USA.NOAM", {"KA", "WB"}, 2, 3);
    pl("W1ARB.#EMA.MA.USA.NOAM", {"KA", "WB"}, 1, 3);
    pl("KB1XN.#CT.CT.USA.NOAM", {"KA", "WB"}, 1, 2);
    pl("N1NEB", {"KA", "WB"}, 1, 2);
    pl("VE3TOB", {"VE"}, 3, 2);
    pl("VE2MTL.#MTL.QC.CAN.NOAM", {"VE"}, 2, 3);
    pl("VE7VAN.#LMN.BC.CAN.NOAM", {"VE"}, 7, 2);
    pl("W8OHB", {"KB", "WD"}, 8, 2);
    pl("K8LAN.#SEMI.MI.USA.NOAM", {"KB", "WD"}, 8, 3);
    pl("W6ABC.#NOCA.CA.USA.NOAM", {"KJ", "WB"}, 6, 3);
    pl("N7SEA.#WWA.WA.USA.NOAM", {"KJ", "WB"}, 7, 2);
    pl("WB5TX.#NTX.TX.USA.NOAM", {"KJ", "WB"}, 5, 3);
    pl("G4ABC.#32.GBR.EURO", {"G"}, 4, 2);
    pl("DL0FRA.#HES.DEU.EURO", {"DL", "DK"}, -1, 2);
    pl("ZS6JNB.#GAU.ZAF.AFRI", {"ZS"}, 6, 1);               // no route
    pl("KA4SEB", {"KD", "WB"}, 4, 2);
    pl("W4ATL.#NGA.GA.USA.NOAM", {"KD", "WB"}, 4, 3);
    pl("K4ORL.#CFL.FL.USA.NOAM", {"KD", "WB"}, 4, 3);
    pl("WB4RIC.#CVA.VA.USA.NOAM", {"KD", "WB"}, 4, 2);

    st.dists = {"ALLUS", "WW", "ALLPA", "PA", "NEUS", "SEUS", "ALLCAN", "ALLNY", "USA", "#EPA", "EURO", "MDATL"};
    st.distweight = {20, 8, 10, 6, 7, 6, 5, 5, 4, 6, 3, 3};

    // 150 messages in 180 slots: 30 slots hold killed messages outside the
    // chain, and new messages have reused some old slots.
    rng r(splitmix(seed, 1));
    const int nmsg = 150, nslot = 181;          // slot 0 unused: a zero record
    std::vector<int> slots;
    for (int k = 1; k < nslot; ++k)
        slots.push_back(k);
    std::vector<int> killed;
    while (killed.size() < 30) {
        int k = r.range(1, nslot - 1);
        if (std::find(killed.begin(), killed.end(), k) == killed.end())
            killed.push_back(k);
    }
    std::vector<int> order;
    for (int k : slots)
        if (std::find(killed.begin(), killed.end(), k) == killed.end())
            order.push_back(k);
    // a few reused slots near the start: those messages are among the newest
    for (int i = 0; i < 8; ++i) {
        int k = order[static_cast<std::size_t>(r.below(40))];
        order.erase(std::find(order.begin(), order.end(), k));
        order.push_back(k);
    }
    for (int i = 0; i < nmsg; ++i) {
        int age = i * 100 / nmsg;
        st.records[order[static_cast<std::size_t>(i)]] =
            makemsg(r, st, book, static_cast<std::uint16_t>(3100 + i), msgdate(i, nmsg), age);
    }
    for (int k : killed) {
        zt::msg m = makemsg(r, st, book, static_cast<std::uint16_t>(2900 + r.below(200)), "930226", 99);
        st.records[k] = m;
    }
    link(st, order);
    return st;
}

// The hub: 32 neighbours carrying between them the whole world; nrules rules
// in all, as evenly spread as they go.
station hub(std::uint64_t seed, long nrules)
{
    station st;
    st.own = "KF3HUB";
    st.bulletin_to = bulletin_to;
    callbook book;
    book.take(st.own);
    const std::vector<area> w = world();
    rng r(splitmix(seed, 2));

    // Remote BBSes, forty in each area: these are what messages are sent to.
    struct remote { std::string call; std::size_t area; std::string atbbs; };
    std::vector<remote> pool;
    for (std::size_t a = 0; a < w.size(); ++a)
        for (int i = 0; i < 40; ++i) {
            std::string c = book.make(r, w[a].prefixes, w[a].digit);
            pool.push_back({c, a, address(c, designator(r, w[a]), w[a])});
        }
    r.shuffle(pool);

    // Each neighbour carries a run of neighbouring areas; a few of them are
    // backbones that also take the national and worldwide distributions.
    const int nn = 32;
    std::vector<int> numbers(nn);
    for (int i = 0; i < nn; ++i)
        numbers[static_cast<std::size_t>(i)] = i;
    r.shuffle(numbers);
    std::vector<std::vector<std::size_t>> carries(nn);
    for (std::size_t a = 0; a < w.size(); ++a) {
        std::size_t j = a * nn / w.size();
        carries[j].push_back(a);
        if (r.chance(25))       // a second route for this area
            carries[static_cast<std::size_t>(r.below(nn))].push_back(a);
    }
    const strings backbone = {"ALLUS", "USA", "NOAM", "WW", "ALL*", "EURO", "ALLEU"};
    const strings headers = {"F1", "F1", "F2", "F3", "R1", "R2", "X1", "P1"};
    for (int j = 0; j < nn; ++j) {
        const area &home = w[carries[static_cast<std::size_t>(j)].front()];
        neighbour n;
        n.number = numbers[static_cast<std::size_t>(j)];
        n.call = book.make(r, home.prefixes, home.digit);
        n.ssid = r.chance(40) ? "-" + std::to_string(r.range(1, 4)) : "";
        n.header = r.pick(headers);
        bool isbackbone = j % 8 == 3;
        for (std::size_t a : carries[static_cast<std::size_t>(j)])
            n.comment += (n.comment.empty() ? "" : " ") + w[a].code;
        if (isbackbone)
            n.comment += ", backbone";
        st.nb.push_back(n);
    }

    // The chain draws on a stream of its own and comes before the rules:
    // it is the same for every number of rules.
    rng mr(splitmix(seed, 4));
    for (std::size_t i = 0; i < pool.size(); ++i) {
        const area &a = w[pool[i].area];
        st.places.push_back({pool[i].atbbs, a.prefixes, a.digit});
        st.placeweight.push_back(a.country == "USA" ? 4 : 2);
        if (i % 8 == 0) {       // the same BBS, addressed by call and state only
            st.places.push_back({pool[i].call + "." + a.code, a.prefixes, a.digit});
            st.placeweight.push_back(2);
        }
    }
    for (const auto &n : st.nb) {
        const area &home = w[carries[static_cast<std::size_t>(&n - st.nb.data())].front()];
        st.places.push_back({n.call, home.prefixes, home.digit});
        st.placeweight.push_back(20);
    }
    st.places.push_back({"", {"KE", "KF", "KG"}, 3});           // local users
    st.placeweight.push_back(300);
    st.places.push_back({st.own, {"KE", "KF", "KG"}, 3});
    st.placeweight.push_back(200);

    auto dist = [&](const std::string &d, int weight) {
        st.dists.push_back(d);
        st.distweight.push_back(weight);
    };
    dist("ALLUS", 200);
    dist("WW", 80);
    dist("USA", 50);
    dist("NOAM", 50);
    dist("EURO", 30);
    dist("ALLCAN", 40);
    dist("ALLEU", 20);
    for (const auto &a : w) {
        dist(a.code, 2);
        if (!a.country.empty())
            dist("ALL" + a.code, 3);
        dist(designator(mr, a), 1);
    }
    for (const char *reg : {"NEUS", "MDATL", "SEUS", "SCUS", "WUS", "NWUS", "GTLKS", "CUS"})
        dist(reg, 15);
    for (std::size_t i = 0; i < 40; ++i)
        dist(pool[i].atbbs, 1);

    fullchain(st, mr, book);

    // Rules: the neighbour's own call, its areas and distributions, the
    // call-sign wildcards of its areas, then the remote BBSes it reaches;
    // more remote BBSes, made up here, fill a long list. Once an area's
    // call signs run out, counted categories ("000000", "000001", ...) take
    // their place: they begin with a digit, so no call sign or area is one.
    long per = nrules / nn, extra = nrules % nn;
    rng rr(splitmix(seed, 3));
    long counted = 0;
    auto count = [&counted] {
        std::string c(6, '0');
        for (long v = counted++, i = 5; v > 0; v /= 36, --i)
            c[static_cast<std::size_t>(i)] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ"[v % 36];
        return c;
    };
    for (int j = 0; j < nn; ++j) {
        neighbour &n = st.nb[static_cast<std::size_t>(j)];
        const auto &mine = carries[static_cast<std::size_t>(j)];
        std::set<std::string> have;
        strings cand;
        auto add = [&](const std::string &c) {
            if (!c.empty() && have.insert(c).second)
                cand.push_back(c);
        };
        add(n.call);
        for (std::size_t a : mine) {
            add(w[a].code);
            if (!w[a].country.empty())
                add("ALL" + w[a].code);
            add(w[a].region);
            if (w[a].country.empty())
                add(w[a].continent);
            else if (w[a].country != "USA")
                add(w[a].country);
        }
        std::size_t fixed = cand.size();
        if (j % 8 == 3)
            for (const auto &c : backbone)
                add(c);
        for (std::size_t a : mine)
            for (const auto &c : wildcards(w[a]))
                add(c);
        for (const auto &p : pool)
            if (std::find(mine.begin(), mine.end(), p.area) != mine.end())
                add(p.call);
        std::size_t want = static_cast<std::size_t>(per + (j < extra ? 1 : 0));
        while (cand.size() < want) {
            const area &a = w[mine[static_cast<std::size_t>(rr.below(mine.size()))]];
            std::string c = book.next(rr, a.prefixes, a.digit);
            add(c.empty() ? count() : c);
        }
        cand.resize(want);
        // the own call and the areas first, the rest as the file grew
        fixed = std::min(fixed, want);
        std::vector<std::string> tail(cand.begin() + static_cast<long>(fixed), cand.end());
        rr.shuffle(tail);
        std::copy(tail.begin(), tail.end(), cand.begin() + static_cast<long>(fixed));
        n.rules = cand;
    }
    st.fwdtop = {"# VARN.FWD - forwarding file of " + st.own,
                 "# " + std::to_string(nrules) + " rules for " + std::to_string(nn) + " neighbours",
                 "! generated by genstation, seed " + std::to_string(seed)};
    return st;
}

// The hub's neighbours, as in its BBS table and VARN.FWD, with no rules.
station neighbours(std::uint64_t seed)
{
    station hub0 = hub(seed, 0);
    station st;
    st.own = hub0.own;
    st.nb = hub0.nb;
    return st;
}

// A hub where every neighbour forwards the common areas and a few
// wildcards, so that one bulletin matches the rules of many neighbours.
// nlines rule lines over the 32 neighbours, drawn three in four a remote
// BBS, one in five an area, the rest a wildcard: areas and wildcards stand
// there many times over. The areas and wildcards that begin with "#" would
// be comment lines in VARN.FWD: they come only in addresses.
station areas(std::uint64_t seed, long nlines)
{
    station st = neighbours(seed);
    callbook book;
    book.take(st.own);
    for (const auto &n : st.nb)
        book.take(n.call);
    const std::vector<area> w = world();
    auto inworld = [&](const std::string &code) {
        return *std::find_if(w.begin(), w.end(), [&](const area &a) { return a.code == code; });
    };
    const strings common = {"TX", "OK", "LA", "USA", "NOAM", "CAN", "EU", "EUR", "WW", "ALL", "ALLUS", "AMSAT",
                            "ARRL", "CA", "NY", "FL", "GBR", "DEU", "JPN", "ASIA", "WX", "SWAP", "DX", "KEPS"};
    const strings wild = {"ALL*", "A*", "*", "US*", "EU*", "TX*", "W*"};

    // The chain first, from a stream of its own: the same for every number
    // of rules. Personal mail goes to 16 remote BBSes of each neighbour, to
    // an area, to USA or to NOAM.
    rng mr(splitmix(seed, 5));
    std::vector<strings> remotes(st.nb.size());
    for (auto &calls : remotes)
        for (int i = 0; i < 16; ++i) {
            const area &a = mr.pick(w);
            calls.push_back(book.make(mr, a.prefixes, a.digit));
            st.places.push_back({calls.back(), a.prefixes, a.digit});
            st.placeweight.push_back(2);
        }
    for (const char *code : {"TX", "OK", "LA", "CA", "NY", "FL", "GBR", "DEU", "JPN"}) {
        const area &a = inworld(code);
        st.places.push_back({code, a.prefixes, a.digit});
        st.placeweight.push_back(45);
    }
    const area &us = inworld("TX");
    for (const char *d : {"USA", "NOAM"}) {
        st.places.push_back({d, us.prefixes, -1});
        st.placeweight.push_back(300);
    }
    st.bulletin_to = {"ALL", "WX", "SWAP", "KEPS", "DX"};
    st.dists = {"ALLUS", "WW", "USA", "EU", "AMSAT", "#NTX.TX.USA", "TX.USA.NOAM"};
    st.distweight = {30, 20, 15, 10, 5, 10, 10};
    fullchain(st, mr, book);

    // The rules: a neighbour's remote BBSes come first among its call
    // signs, then new ones.
    rng rr(splitmix(seed, 6));
    const long nn = static_cast<long>(st.nb.size());
    for (long j = 0; j < nn; ++j) {
        neighbour &n = st.nb[static_cast<std::size_t>(j)];
        n.comment = "remote BBSes, the common areas and wildcards";
        std::size_t mine = 0;
        for (long i = nlines / nn + (j < nlines % nn ? 1 : 0); i > 0; --i) {
            int v = rr.below(20);
            if (v < 15 && mine < remotes[static_cast<std::size_t>(j)].size()) {
                n.rules.push_back(remotes[static_cast<std::size_t>(j)][mine++]);
            } else if (v < 15) {
                const area &a = rr.pick(w);
                n.rules.push_back(book.make(rr, a.prefixes, a.digit));
            } else {
                n.rules.push_back(rr.pick(v < 19 ? common : wild));
            }
        }
    }
    st.fwdtop = {"# VARN.FWD - forwarding file of " + st.own,
                 "# " + std::to_string(nlines) + " rule lines for " + std::to_string(nn) +
                     " neighbours: remote BBSes, the common areas, wildcards",
                 "! generated by genstation, seed " + std::to_string(seed)};
    return st;
}

// The hub with nrules rules, every message's @BBS field "*": a field that
// matches nearly every rule.
station stars(std::uint64_t seed, long nrules)
{
    station st = hub(seed, nrules);
    for (auto &[k, m] : st.records)
        m.atbbs = "*";
    return st;
}

// The hub's table and chain with nrules distinct rules "A*" and 4 letters;
// every message's @BBS field holds six parts of that kind, such as
// "A*KQZ.A*BDF.A*XYP.A*MMC.A*RTE.A*KLOP": five that match no rule, and
// one that may match one.
station astar(std::uint64_t seed, long nrules)
{
    if (nrules > 26L * 26 * 26 * 26)
        throw std::invalid_argument("at most 456976 rules of the form A*xxxx");
    station st = hub(seed, 0);
    rng r(splitmix(seed, 7));
    for (auto &[k, m] : st.records) {
        m.atbbs.clear();
        for (int i = 0; i < 5; ++i)
            m.atbbs += "A*" + letters(r, 3) + ".";
        m.atbbs += "A*" + letters(r, 4);
    }
    std::set<std::string> have;
    const long nn = static_cast<long>(st.nb.size());
    for (long j = 0; j < nn; ++j) {
        neighbour &n = st.nb[static_cast<std::size_t>(j)];
        n.comment = "rules A*xxxx";
        for (long i = nrules / nn + (j < nrules % nn ? 1 : 0); i > 0;) {
            std::string c = "A*" + letters(r, 4);
            if (have.insert(c).second) {
                n.rules.push_back(c);
                --i;
            }
        }
    }
    st.fwdtop = {"# VARN.FWD - forwarding file of " + st.own,
                 "# " + std::to_string(nrules) + " rules A*xxxx for " + std::to_string(nn) + " neighbours",
                 "! generated by genstation, seed " + std::to_string(seed)};
    return st;
}

[[noreturn]] void usage()
{
    std::fputs("usage: genstation (--preset example | --preset hub | --rules N\n"
               "                   | --preset areas | --preset stars | --preset astar [--rules N]) [--seed S] DIR\n",
               stderr);
    std::exit(2);
}

bool number(const char *s, unsigned long long &v)
{
    char *end = nullptr;
    if (*s < '0' || *s > '9')
        return false;
    v = std::strtoull(s, &end, 10);
    return *end == '\0';
}

} // namespace

int main(int argc, char **argv)
{
    std::string preset, dir;
    unsigned long long seed = 1993, rules = 0;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        bool more = i + 1 < argc;
        if (a == "--preset" && more)
            preset = argv[++i];
        else if (a == "--rules" && more && number(argv[++i], rules) && rules > 0 && rules <= 1000000)
            ;
        else if (a == "--seed" && more && number(argv[++i], seed))
            ;
        else if (a[0] != '-' && dir.empty())
            dir = a;
        else
            usage();
    }
    if (preset.empty() && rules > 0)
        preset = "hub";
    const std::set<std::string> presets = {"example", "hub", "areas", "stars", "astar"};
    if (dir.empty() || !presets.count(preset) || (preset == "example" && rules > 0))
        usage();
    auto n = [rules](long fallback) { return rules > 0 ? static_cast<long>(rules) : fallback; };

    try {
        station st = preset == "example" ? example(seed)
                     : preset == "hub"   ? hub(seed, n(16000))
                     : preset == "areas" ? areas(seed, n(16000))
                     : preset == "stars" ? stars(seed, n(16000))
                                         : astar(seed, n(100000));
        std::filesystem::create_directories(dir);
        zt::write_station(dir, {bbsfile(st), fwdfile(st), msgfile(st)});
    } catch (const std::exception &e) {
        std::fprintf(stderr, "genstation: %s\n", e.what());
        return 1;
    }
    return 0;
}
