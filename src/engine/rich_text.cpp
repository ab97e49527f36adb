/*
 * Cuts marked-up text into runs of one style each, in three passes over a list of tokens. Tokenize
 * separates tags from text, PairTags marks the opening and closing tags that belong together, and
 * StyledRuns walks the list with a stack of open tags and joins neighbours of equal style. Only
 * paired tags vanish from the result; a tag that is unknown, malformed or unpaired stays visible
 * as written. ParseColorValue reads the colours for the tags and can be called on its own.
 */
#include "engine/rich_text.h"
#include "platform/number_text.h"

#include <charconv>
#include <cmath>

namespace knack {

namespace {

// Text and tags share this type. The colour and size have a meaning only for an opening tag of
// that name.
struct Token {
    enum class Kind { Text, Open, Close } kind = Kind::Text;
    std::string text;     // the literal text, or the tag as written
    std::string name;     // "b", "i", "color", "size"
    Color color{};
    float size = 0;
    // Set by PairTags on both partners. StyledRuns prints a tag that is still false here as
    // ordinary text.
    bool matched = false;
};

int Hex(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

/// Reads the tag that starts at text[at] == '<'; false when it is no tag we know.
bool ReadTag(std::string_view text, size_t at, Token& tok, size_t& end) {
    size_t close = text.find('>', at);
    if (close == std::string_view::npos) return false;
    std::string_view inner = text.substr(at + 1, close - at - 1);
    // Keeps a stray '<' from swallowing a real tag. In 'a < b <i>' the first '<' reaches the '>'
    // of '<i>', but the '<' in between refuses it, and '<i>' is then read by itself.
    if (inner.find('<') != std::string_view::npos) return false;
    // The token and end are filled before the tag is known to be good, so they count only when the
    // result is true.
    tok.text = std::string(text.substr(at, close - at + 1));
    end = close + 1;
    if (!inner.empty() && inner[0] == '/') {
        std::string_view n = inner.substr(1);
        if (n != "b" && n != "i" && n != "color" && n != "size") return false;
        tok.kind = Token::Kind::Close;
        tok.name = std::string(n);
        return true;
    }
    tok.kind = Token::Kind::Open;
    if (inner == "b" || inner == "i") {
        tok.name = std::string(inner);
        return true;
    }
    size_t eq = inner.find('=');
    if (eq == std::string_view::npos) return false;
    std::string_view name = inner.substr(0, eq);
    std::string_view value = inner.substr(eq + 1);
    // Strips one matching pair of quotes. The size test keeps a lone quote from counting as both
    // ends.
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front()) {
        value = value.substr(1, value.size() - 2);
    }
    if (name == "color") {
        tok.name = "color";
        return ParseColorValue(value, tok.color);
    }
    if (name == "size") {
        tok.name = "size";
        float v = 0;
        bool whole = ParseNumber(value, v);
        tok.size = v;
        // A size outside the range is not clamped: the tag is refused, so '<size=500>' shows up as
        // text.
        return whole && std::isfinite(v) && v > 0 && v <= 400;
    }
    return false;
}


/// Pass 1: tokens. A '<' that starts no tag we know is plain text.
std::vector<Token> Tokenize(std::string_view text) {
    std::vector<Token> tokens;
    auto addText = [&](std::string_view s) {
        if (s.empty()) return;
        // Text is added to a text token at the end of the list, so a refused '<' does not split
        // its surroundings: 'a<b' ends up as one token.
        if (tokens.empty() || tokens.back().kind != Token::Kind::Text) tokens.push_back({});
        tokens.back().text += s;
    };
    size_t i = 0;
    while (i < text.size()) {
        size_t lt = text.find('<', i);
        if (lt == std::string_view::npos) {
            addText(text.substr(i));
            break;
        }
        addText(text.substr(i, lt - i));
        Token tok;
        size_t end = 0;
        if (ReadTag(text, lt, tok, end)) {
            tokens.push_back(tok);
            i = end;
        } else {
            addText("<");
            // Only the '<' is consumed, so a tag that starts later in the refused stretch is still
            // found.
            i = lt + 1;
        }
    }
    return tokens;
}

/// Removes the latest entry of `stack` whose token is named `name`; false when there is none.
bool PopLatest(std::vector<size_t>& stack, const std::vector<Token>& tokens, const std::string& name) {
    for (size_t k = stack.size(); k-- > 0;) {
        if (tokens[stack[k]].name == name) {
            // The entry may lie below others, which stay open: closing 'b' after '<b><i>' leaves
            // 'i' active.
            stack.erase(stack.begin() + static_cast<long>(k));
            return true;
        }
    }
    return false;
}

/// Pass 2: pairs each closing tag with the latest open tag of its name.
void PairTags(std::vector<Token>& tokens) {
    std::vector<size_t> open;
    for (size_t t = 0; t < tokens.size(); ++t) {
        if (tokens[t].kind == Token::Kind::Open) {
            open.push_back(t);
        } else if (tokens[t].kind == Token::Kind::Close) {
            // The search goes past open tags of other names, so tags may overlap, as in
            // '<b>x<i>y</b>z</i>'. In '<b><b>x</b>' the second '<b>' is paired and the first stays
            // visible.
            for (size_t k = open.size(); k-- > 0;) {
                if (tokens[open[k]].name == tokens[t].name) {
                    tokens[open[k]].matched = tokens[t].matched = true;
                    open.erase(open.begin() + static_cast<long>(k));
                    break;
                }
            }
        }
    }
}

/// `base` with the styles of the `active` tags applied, oldest first.
TextStyle StyleOf(const std::vector<Token>& tokens, const std::vector<size_t>& active, const TextStyle& base) {
    TextStyle s = base;
    // Later tags overwrite earlier ones, so the innermost colour or size wins, and the outer one
    // returns once the inner tag leaves the stack. A size replaces the base size and does not
    // scale it.
    for (size_t a : active) {
        const Token& tk = tokens[a];
        if (tk.name == "b") s.bold = true;
        else if (tk.name == "i") s.italic = true;
        else if (tk.name == "color") s.color = tk.color;
        else if (tk.name == "size") s.size = tk.size;
    }
    return s;
}

/// Pass 3: styles from the open, paired tags; everything else is text.
std::vector<TextRun> StyledRuns(const std::vector<Token>& tokens, const TextStyle& base) {
    std::vector<size_t> active;
    std::vector<TextRun> runs;
    for (size_t t = 0; t < tokens.size(); ++t) {
        const Token& tk = tokens[t];
        if (tk.kind == Token::Kind::Text || !tk.matched) {
            if (tk.text.empty()) continue;
            TextStyle st = StyleOf(tokens, active, base);
            // Joining equal neighbours keeps a tag pair with no effect from splitting a run:
            // 'a<b></b>c' gives the single run 'ac'.
            if (!runs.empty() && runs.back().style == st) runs.back().text += tk.text;
            else runs.push_back({tk.text, st});
        } else if (tk.kind == Token::Kind::Open) {
            active.push_back(t);
        } else {
            // The result can be ignored: a paired closing tag has its opening tag on the stack,
            // put there earlier in this walk.
            PopLatest(active, tokens, tk.name);
        }
    }
    return runs;
}

}  // namespace

bool ParseColorValue(std::string_view v, Color& out) {
    struct Named { const char* name; Color c; };
    static const Named kNames[] = {
        {"white", {1, 1, 1, 1}}, {"black", {0, 0, 0, 1}}, {"red", {1, 0, 0, 1}}, {"green", {0, 0.5f, 0, 1}},
        {"blue", {0, 0, 1, 1}}, {"yellow", {1, 0.92f, 0.016f, 1}}, {"orange", {1, 0.65f, 0, 1}},
        {"grey", {0.5f, 0.5f, 0.5f, 1}}, {"gray", {0.5f, 0.5f, 0.5f, 1}},
    };
    // Names match exactly and in lower case. 'Red' falls through to the hex test and is refused
    // for its length.
    for (const Named& n : kNames) {
        if (v == n.name) {
            out = n.c;
            return true;
        }
    }
    // A '#' with six digits, or eight when alpha is given. Short forms such as '#fff' are refused.
    if (v.size() != 7 && v.size() != 9) return false;
    if (v[0] != '#') return false;
    // Alpha starts at 1, so a six-digit colour is opaque.
    float ch[4] = {0, 0, 0, 1};
    // Runs for i = 0 to 2 with 7 characters and 0 to 3 with 9, so the second digit is read at
    // index 8 at most.
    for (size_t i = 0; i * 2 + 1 < v.size(); ++i) {
        int hi = Hex(v[1 + i * 2]), lo = Hex(v[2 + i * 2]);
        if (hi < 0 || lo < 0) return false;
        // Maps 0 to 255 onto 0 to 1: '80' is 8 * 16 + 0 = 128, about 0.502.
        ch[i] = static_cast<float>(hi * 16 + lo) / 255.0f;
    }
    out = Color{ch[0], ch[1], ch[2], ch[3]};
    return true;
}

std::vector<TextRun> ParseRichText(std::string_view text, const TextStyle& base) {
    std::vector<Token> tokens = Tokenize(text);
    // Has to run before the styles are built, or every tag would count as unpaired and be shown as
    // text.
    PairTags(tokens);
    return StyledRuns(tokens, base);
}

}  // namespace knack
