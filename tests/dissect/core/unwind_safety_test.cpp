// A truncation long-jumps from the field that was not captured straight back
// to dissect_packet, past every dissector frame in between, so no such frame
// may own anything with a destructor. The dissection sources are scanned for
// the two ways one would get in: a destructor of their own, or a standard
// type that frees memory.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>

namespace
{

namespace fs = std::filesystem;

// Files whose code never runs below a field fetch: the name databases, read
// at start-up or by a name look-up, which fetches nothing.
const std::set<std::string> outside_the_packet_path = {
    "dissect/core/addresses.cpp",
    "dissect/core/name_tables.cpp",
};

} // namespace

TEST(unwind_safety, dissectors_hold_nothing_a_long_jump_would_leak)
{
    const fs::path root = TRAWL_SOURCE_DIR;
    static const std::regex destructor(R"(~\s*([A-Za-z_]\w*)\s*\(\s*\))");
    static const std::regex owning_type(
        R"(std::(string|wstring|vector|deque|list|forward_list|map|multimap|set|multiset|unordered_map|)"
        R"(unordered_set|unique_ptr|shared_ptr|weak_ptr|function|any|[io]?stringstream|[io]?fstream|)"
        R"(basic_string|ostream|istream|thread|mutex|lock_guard|unique_lock)\b)");
    size_t files = 0;
    for (const auto& entry : fs::recursive_directory_iterator(root / "dissect")) {
        const fs::path& path = entry.path();
        if (path.extension() != ".cpp" && path.extension() != ".h")
            continue;
        const std::string name = fs::relative(path, root).generic_string();
        ++files;
        std::ifstream in(path);
        std::stringstream whole;
        whole << in.rdbuf();
        const std::string text = whole.str();
        std::istringstream lines(text);
        std::string line;
        std::smatch m;
        while (std::getline(lines, line)) {
            line = line.substr(0, line.find("//"));
            // A destructor names its own type; ~f() of anything else is a bitwise not.
            if (line.find('~') != std::string::npos && std::regex_search(line, m, destructor) &&
                std::regex_search(text, std::regex("(struct|class|union)\\s+" + m[1].str() + "\\b")))
                ADD_FAILURE() << name << ": destructor ~" << m[1] << "()";
            if (line.find("std::") != std::string::npos && outside_the_packet_path.count(name) == 0 &&
                std::regex_search(line, m, owning_type))
                ADD_FAILURE() << name << ": " << m.str() << " in the dissection code";
        }
    }
    EXPECT_GT(files, 100u) << "the sources were not found under " << root;
}
