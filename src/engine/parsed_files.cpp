#include "engine/parsed_files.h"

#include <mutex>
#include <unordered_map>

namespace knack {

namespace {

struct Kept {
    std::string text;
    std::shared_ptr<const nlohmann::json> tree;
};

std::mutex& Lock() {
    static std::mutex m;
    return m;
}

std::unordered_map<std::string, Kept>& Files() {
    static std::unordered_map<std::string, Kept> files;
    return files;
}

}  // namespace

std::shared_ptr<const nlohmann::json> ParsedOnce(const std::string& key, const std::string& text,
                                                 const std::function<nlohmann::json()>& parse) {
    {
        std::lock_guard<std::mutex> hold(Lock());
        auto it = Files().find(key);
        if (it != Files().end() && it->second.text == text) return it->second.tree;
    }
    // Parsed outside the lock: a throwing parse leaves the old entry alone.
    auto tree = std::make_shared<const nlohmann::json>(parse());
    std::lock_guard<std::mutex> hold(Lock());
    Files()[key] = Kept{text, tree};
    return tree;
}

void ForgetParsedFiles() {
    std::lock_guard<std::mutex> hold(Lock());
    Files().clear();
}

}  // namespace knack
