// SPDX-License-Identifier: Zlib
#include "names.h"

#include <csignal>
#include <cctype>
#include <cstring>

namespace {

// Puts names and signals into the words of the launcher's one line. A name takes the plainest of
// three forms that can hold it: bare, single-quoted, or escaped in $'...'. The choice and the
// escaping both rest on one UTF-8 decoder, so a sequence that counts as printable in the one is
// copied whole in the other. The functions keep no state between calls.
bool needs_no_quotes(const std::string& name)
{
    if (name.empty()) return false;
    for (const unsigned char c : name) {
        if (!(std::isalnum(c) || std::strchr("/._-+:,@%=~", c) != nullptr)) return false;
    }
    // A shell may expand these two at the start of a word, as in "~/maps"; further in, as in
    // "a=b", they stay bare.
    return name[0] != '~' && name[0] != '=';
}

// The length of the valid UTF-8 sequence of a printable character at `at`
// (U+00A0 and above; C1 controls count as controls), or 0.
size_t printable_sequence(const std::string& name, size_t at)
{
    const unsigned char lead = name[at];
    if (lead >= 0x20 && lead < 0x7f) return 1;
    // Continuation bytes and the leads 0xc0 and 0xc1, which could only begin overlong forms, fall
    // through to 0.
    size_t length = lead >= 0xf0 && lead < 0xf5 ? 4 : lead >= 0xe0 ? 3 : lead >= 0xc2 && lead < 0xe0 ? 2 : 0;
    // Leads from 0xf5 up passed the 0xe0 test above and got 3; no valid character starts with
    // them.
    if (lead >= 0xf5) length = 0;
    if (length == 0 || at + length > name.size()) return 0;
    // Keeps the lead's payload bits: for E2 82 AC the mask is 0x0f, leaving 2, and the loop makes
    // that 0x82, then 0x20ac.
    unsigned long code = lead & (0x7f >> length);
    for (size_t i = 1; i < length; ++i) {
        const unsigned char next = name[at + i];
        if ((next & 0xc0) != 0x80) return 0;
        code = code << 6 | (next & 0x3f);
    }
    const unsigned long smallest[] = {0, 0, 0x80, 0x800, 0x10000};
    // Rejects overlong forms (E0 80 AF would give 0x2f, below 0x800), codes past Unicode's end,
    // and surrogates.
    if (code < smallest[length] || code > 0x10ffff || (code >= 0xd800 && code < 0xe000)) return 0;
    return code >= 0xa0 ? length : 0;
}

bool all_printable(const std::string& name)
{
    for (size_t at = 0; at < name.size();) {
        const size_t length = printable_sequence(name, at);
        if (length == 0) return false;
        at += length;
    }
    return true;
}

std::string single_quoted(const std::string& name)
{
    std::string out = "'";
    // Nothing can be escaped inside single quotes, so a quote closes them, adds \' and reopens
    // them: it's becomes 'it'\''s'.
    for (const char c : name) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

std::string escaped(const std::string& name)
{
    static const char hex[] = "0123456789abcdef";
    std::string out = "$'";
    for (size_t at = 0; at < name.size();) {
        const size_t length = printable_sequence(name, at);
        const char c = name[at];
        // Tested before the length, since both characters are printable and would otherwise be
        // copied unescaped.
        if (c == '\\' || c == '\'') {
            out += std::string("\\") + c;
        } else if (length > 0) {
            out += name.substr(at, length);
            at += length;
            continue;
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\t') {
            out += "\\t";
        } else if (c == '\r') {
            out += "\\r";
        } else {
            // Unsigned, so that a byte above 0x7f cannot give a negative index into the digits;
            // 0x1b comes out as \x1b.
            const unsigned char byte = c;
            out += std::string("\\x") + hex[byte >> 4] + hex[byte & 15];
        }
        // Moves on by one byte only, so that after an invalid byte decoding resumes at the very
        // next one.
        ++at;
    }
    return out + "'";
}

}  // namespace

std::string shown(const std::string& name)
{
    if (needs_no_quotes(name)) return name;
    // An empty name comes here too and, with nothing unprintable in it, becomes ''.
    return all_printable(name) ? single_quoted(name) : escaped(name);
}

std::string signal_name(int number)
{
    struct Named {
        int number;
        const char* name;
        const char* meaning;
    };
    static const Named names[] = {
        {SIGHUP, "SIGHUP", "hangup"},
        {SIGINT, "SIGINT", "interrupt"},
        {SIGQUIT, "SIGQUIT", "quit"},
        {SIGILL, "SIGILL", "illegal instruction"},
        {SIGTRAP, "SIGTRAP", "trace trap"},
        {SIGABRT, "SIGABRT", "aborted"},
        {SIGBUS, "SIGBUS", "bus error"},
        {SIGFPE, "SIGFPE", "arithmetic exception"},
        {SIGKILL, "SIGKILL", "killed"},
        {SIGUSR1, "SIGUSR1", "user signal 1"},
        {SIGSEGV, "SIGSEGV", "segmentation fault"},
        {SIGUSR2, "SIGUSR2", "user signal 2"},
        {SIGPIPE, "SIGPIPE", "broken pipe"},
        {SIGALRM, "SIGALRM", "alarm clock"},
        {SIGTERM, "SIGTERM", "terminated"},
        {SIGXCPU, "SIGXCPU", "CPU time limit exceeded"},
        {SIGXFSZ, "SIGXFSZ", "file size limit exceeded"},
        {SIGVTALRM, "SIGVTALRM", "virtual timer expired"},
        {SIGPROF, "SIGPROF", "profiling timer expired"},
        {SIGSYS, "SIGSYS", "bad system call"},
    };
    for (const Named& named : names) {
        if (named.number == number) return std::string(named.name) + " (" + named.meaning + ")";
    }
    return "signal " + std::to_string(number);
}
