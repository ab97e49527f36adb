/*
 * Keeps two process-wide maps, JSON trees and opaque finished work, and decides a hit by comparing
 * whole texts. Results are shared pointers, so replacing or forgetting an entry leaves the copy a
 * caller holds alive.
 */
#include "engine/parsed_files.h"

#include <mutex>
#include <unordered_map>

namespace knack {

namespace {

struct Kept {
    std::string text;
    std::shared_ptr<const nlohmann::json> tree;
};

// One mutex guards both maps. It is not recursive, so `parse` and `read` are called with it
// released and may use these functions themselves.
std::mutex& Lock() {
    static std::mutex m;
    return m;
}

std::unordered_map<std::string, Kept>& Files() {
    static std::unordered_map<std::string, Kept> files;
    return files;
}

struct Work {
    std::vector<SourceText> sources;
    std::shared_ptr<const void> work;
};

std::unordered_map<std::string, std::shared_ptr<const Work>>& Works() {
    static std::unordered_map<std::string, std::shared_ptr<const Work>> works;
    return works;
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
    // Two threads that miss together both parse; each gets its own tree, and the later one stays
    // in the map.
    std::lock_guard<std::mutex> hold(Lock());
    Files()[key] = Kept{text, tree};
    return tree;
}

void KeepWork(const std::string& key, std::vector<SourceText> sources, std::shared_ptr<const void> work) {
    std::lock_guard<std::mutex> hold(Lock());
    Works()[key] = std::make_shared<const Work>(Work{std::move(sources), std::move(work)});
}

std::shared_ptr<const void> KeptWork(const std::string& key, const std::string& first,
                                     const std::function<bool(const std::string& path, std::string& text)>& read) {
    std::shared_ptr<const Work> kept;
    {
        std::lock_guard<std::mutex> hold(Lock());
        auto it = Works().find(key);
        if (it == Works().end()) return nullptr;
        // This copy keeps the work and its texts alive during the reads below, even if KeepWork
        // replaces the entry meanwhile.
        kept = it->second;
    }
    // The files are read outside the lock.
    if (kept->sources.empty() || kept->sources.front().text != first) return nullptr;
    std::string now;
    // Starts at 1 because source 0 was already compared with `first`; `read` is not called for it.
    for (size_t i = 1; i < kept->sources.size(); ++i) {
        if (!read(kept->sources[i].path, now) || now != kept->sources[i].text) return nullptr;
    }
    return kept->work;
}

void ForgetParsedFiles() {
    std::lock_guard<std::mutex> hold(Lock());
    Files().clear();
    Works().clear();
}

}  // namespace knack
