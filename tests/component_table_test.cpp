// docs/scenes.md's table of components: from the "type" of a scene file a
// newcomer finds there the class's header, its source and the doc that
// explains it. The table stays true to the code: every class the game and
// the engine declare has one row, every row names a declared class, the
// files a row names exist and hold that class (the doc at least names it),
// and a file that holds several classes lists them all in its opening comment.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "platform/declare.h"

namespace {

namespace fs = std::filesystem;

const fs::path kRoot = KNACK_SOURCE_DIR;

struct Row {
    std::string type, header, source, doc;
    int line = 0;
};

std::string ReadAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string Trim(std::string s) {
    const char* blank = " \t`";
    s.erase(0, s.find_first_not_of(blank));
    s.erase(s.find_last_not_of(blank) + 1);
    return s;
}

/// The rows of the table under "## Where each component lives". A doc cell
/// is a link, [name](file); the file is what counts.
std::vector<Row> ReadTable() {
    std::istringstream in(ReadAll(kRoot / "docs/scenes.md"));
    std::vector<Row> rows;
    bool inside = false;
    int number = 0;
    for (std::string line; std::getline(in, line);) {
        ++number;
        if (line.rfind("## ", 0) == 0) inside = line == "## Where each component lives";
        if (!inside || line.rfind("| `", 0) != 0) continue;
        std::vector<std::string> cells;
        std::istringstream cellText(line.substr(1));
        for (std::string cell; std::getline(cellText, cell, '|');) cells.push_back(Trim(cell));
        Row r;
        r.line = number;
        if (cells.size() >= 4) {
            r.type = cells[0];
            r.header = cells[1];
            r.source = cells[2];
            auto open = cells[3].find("](");
            r.doc = open == std::string::npos ? cells[3] : cells[3].substr(open + 2, cells[3].find(')', open) - open - 2);
        }
        rows.push_back(r);
    }
    return rows;
}

/// Every class declared in src/, by name, with the file it is declared in
/// (classes that tests declare for their own fixtures are left out).
std::map<std::string, std::string> DeclaredInSources() {
    std::map<std::string, std::string> out;
    const auto& registry = knack::Registry::Instance();
    const std::string root = kRoot.string() + "/";
    for (const std::string& name : registry.Names()) {
        std::string at = registry.Find(name)->declaredAt;
        at = at.substr(0, at.rfind(':'));
        if (at.rfind(root, 0) == 0) at = at.substr(root.size());
        if (at.rfind("src/", 0) == 0) out[name] = at;
    }
    return out;
}

std::string Where(const Row& r) { return "docs/scenes.md:" + std::to_string(r.line) + " ('" + r.type + "')"; }

bool Present(const std::string& file) { return fs::is_regular_file(kRoot / file); }

/// The comment lines a file opens with.
std::string OpeningComment(const std::string& file) {
    std::istringstream in(ReadAll(kRoot / file));
    std::string out;
    for (std::string line; std::getline(in, line) && line.rfind("//", 0) == 0;) out += line + "\n";
    return out;
}

bool HasWord(const std::string& text, const std::string& word) {
    return std::regex_search(text, std::regex("\\b" + word + "\\b"));
}

TEST(ComponentTable, EveryDeclaredClassHasOneRow) {
    std::map<std::string, int> rowsOf;
    for (const Row& r : ReadTable()) ++rowsOf[r.type];
    auto declared = DeclaredInSources();
    ASSERT_FALSE(declared.empty());
    for (const auto& [name, at] : declared) {
        EXPECT_EQ(rowsOf[name], 1) << "'" << name << "' (declared in " << at
                                   << ") needs exactly one row in docs/scenes.md's component table";
    }
}

TEST(ComponentTable, EveryRowNamesADeclaredClassAndFilesThatHoldIt) {
    auto declared = DeclaredInSources();
    for (const Row& r : ReadTable()) {
        ASSERT_FALSE(r.doc.empty()) << Where(r) << ": a row has four cells: type, header, source, doc";
        auto it = declared.find(r.type);
        EXPECT_NE(it, declared.end()) << Where(r) << ": no class of that name is declared in src/";
        EXPECT_TRUE(Present("docs/" + r.doc) && HasWord(ReadAll(kRoot / "docs" / r.doc), r.type))
            << Where(r) << ": docs/" << r.doc << " does not exist or never names " << r.type;
        ASSERT_TRUE(Present(r.header)) << Where(r) << ": no header " << r.header;
        EXPECT_TRUE(std::regex_search(ReadAll(kRoot / r.header), std::regex("\\b(class|struct) " + r.type + "\\b")))
            << Where(r) << ": " << r.header << " holds no class " << r.type;
        EXPECT_TRUE(Present(r.source)) << Where(r) << ": no source " << r.source;
        if (it != declared.end()) {
            EXPECT_EQ(r.source, it->second) << Where(r) << ": the class is declared in another file";
        }
    }
}

TEST(ComponentTable, FilesHoldingSeveralClassesListThemAtTheTop) {
    std::map<std::string, std::vector<std::string>> classesIn;
    for (const Row& r : ReadTable()) {
        classesIn[r.header].push_back(r.type);
        classesIn[r.source].push_back(r.type);
    }
    for (const auto& [file, types] : classesIn) {
        if (types.size() < 2 || !Present(file)) continue;
        std::string top = OpeningComment(file);
        for (const std::string& t : types) {
            EXPECT_TRUE(HasWord(top, t)) << file << " holds " << t << " but its opening comment does not list it";
        }
    }
}

}  // namespace
