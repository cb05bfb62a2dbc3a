// The one script the simulated engine understands: alert("text", "title"); "1". The strings are
// read with the language's rules for double-quoted literals, so an escaping fault shows as a
// syntax error or as text that differs from what was meant.

#include <cctype>

#include "sim/state.h"

namespace tfx::sim {

namespace {

// Each token read skips leading whitespace first. After a failure the position may sit mid-token,
// so callers give up on the whole parse.
class Reader {
public:
    explicit Reader(std::string_view text) : text_(text) {}

    void SkipSpace() {
        while (pos_ < text_.size() && std::isspace(static_cast<unsigned char>(text_[pos_]))) {
            ++pos_;
        }
    }
    bool Take(std::string_view token) {
        SkipSpace();
        // pos_ never passes the end of the text, and substr shortens the count, so a short tail
        // simply fails to match.
        if (text_.substr(pos_, token.size()) != token) return false;
        pos_ += token.size();
        return true;
    }
    bool AtEnd() {
        SkipSpace();
        return pos_ == text_.size();
    }

    std::optional<std::string> StringLiteral() {
        SkipSpace();
        if (pos_ >= text_.size() || text_[pos_] != '"') return std::nullopt;
        ++pos_;
        std::u16string units;  // \u escapes are UTF-16 units
        std::string out;
        auto flush = [&] {
            out += ToUtf8(units);
            units.clear();
        };
        while (pos_ < text_.size()) {
            const char c = text_[pos_++];
            if (c == '"') {
                flush();
                return out;
            }
            // A raw line break ends the literal with failure. An escaped line break is a
            // continuation instead.
            if (c == '\n' || c == '\r') return std::nullopt;  // unterminated literal
            if (c != '\\') {
                flush();
                // Other bytes, including UTF-8 sequences, are copied unchanged.
                out += c;
                continue;
            }
            if (pos_ >= text_.size()) return std::nullopt;
            const char e = text_[pos_++];
            if (e == 'u' || e == 'x') {
                const size_t digits = e == 'u' ? 4 : 2;
                if (pos_ + digits > text_.size()) return std::nullopt;
                unsigned value = 0;
                for (size_t i = 0; i < digits; ++i) {
                    const char h = text_[pos_++];
                    if (!std::isxdigit(static_cast<unsigned char>(h))) return std::nullopt;
                    // Letter digits are lowercased first, so 'F' and 'f' both give 15.
                    value = value * 16 +
                            static_cast<unsigned>(std::isdigit(static_cast<unsigned char>(h))
                                                      ? h - '0'
                                                      : (std::tolower(h) - 'a' + 10));
                }
                units += static_cast<char16_t>(value);
                continue;
            }
            flush();
            switch (e) {
                case 'n':
                    out += '\n';
                    break;
                case 'r':
                    out += '\r';
                    break;
                case 't':
                    out += '\t';
                    break;
                case 'b':
                    out += '\b';
                    break;
                case 'f':
                    out += '\f';
                    break;
                case 'v':
                    out += '\v';
                    break;
                case '0':
                    out += '\0';
                    break;
                case '\r':
                    // A backslash before CR LF or a lone CR is a continuation that produces
                    // nothing.
                    if (pos_ < text_.size() && text_[pos_] == '\n') ++pos_;
                    break;
                case '\n':
                    break;  // line continuation
                default:
                    out += e;
                    break;
            }
        }
        // The text ended before the closing quote.
        return std::nullopt;
    }

private:
    std::string_view text_;
    size_t pos_ = 0;
};

}  // namespace

// Accepts alert ( string , string ) ; followed by a string that must read 1, an optional
// semicolon, and then only whitespace. Whitespace may appear between any two tokens. For example,
// alert("a\nb", "T"); "1" gives the text a, newline, b and the title T.
std::optional<std::pair<std::string, std::string>> ParseAlertScript(std::string_view script) {
    Reader reader(script);
    if (!reader.Take("alert") || !reader.Take("(")) return std::nullopt;
    auto text = reader.StringLiteral();
    if (!text || !reader.Take(",")) return std::nullopt;
    auto title = reader.StringLiteral();
    if (!title || !reader.Take(")") || !reader.Take(";")) return std::nullopt;
    auto value = reader.StringLiteral();
    if (!value || *value != "1") return std::nullopt;
    // The trailing semicolon is optional, so its result is ignored.
    reader.Take(";");
    if (!reader.AtEnd()) return std::nullopt;
    return std::make_pair(*text, *title);
}

}  // namespace tfx::sim
