// Users and groups for -Z, read straight from the database files: a static
// executable cannot count on the C library's look-ups. The paths are variables
// so that tests can point them at files of their own.
#include "driver/user_database.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

const char* passwd_database_path = "/etc/passwd";
const char* group_database_path = "/etc/group";

namespace
{

// The colon-separated fields of one line, without its newline.
std::vector<std::string_view> split_fields(std::string_view line)
{
    std::vector<std::string_view> fields;
    size_t start = 0;
    for (;;) {
        size_t colon = line.find(':', start);
        if (colon == std::string_view::npos) {
            fields.push_back(line.substr(start));
            return fields;
        }
        fields.push_back(line.substr(start, colon - start));
        start = colon + 1;
    }
}

bool parse_id(std::string_view text, unsigned long* id)
{
    if (text.empty() || text.size() > 10)
        return false;
    unsigned long value = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return false;
        value = value * 10 + static_cast<unsigned long>(c - '0');
    }
    if (value > 0xFFFFFFFFul)
        return false;
    *id = value;
    return true;
}

// Calls visit with the fields of every line; stops early when visit says so.
template <typename Visit> bool for_each_record(const char* path, Visit visit)
{
    FILE* file = fopen(path, "re");
    if (file == nullptr)
        return false;
    char* line = nullptr;
    size_t size = 0;
    ssize_t length;
    while ((length = getline(&line, &size, file)) >= 0) {
        std::string_view text(line, static_cast<size_t>(length));
        if (!text.empty() && text.back() == '\n')
            text.remove_suffix(1);
        if (text.empty() || text[0] == '#')
            continue;
        if (!visit(split_fields(text)))
            break;
    }
    free(line);
    fclose(file);
    return true;
}

bool lists_member(std::string_view members, std::string_view name)
{
    size_t start = 0;
    for (;;) {
        size_t comma = members.find(',', start);
        std::string_view member = members.substr(start, comma == std::string_view::npos ? comma : comma - start);
        if (member == name)
            return true;
        if (comma == std::string_view::npos)
            return false;
        start = comma + 1;
    }
}

} // namespace

bool find_user(const char* name, user_entry* entry)
{
    bool found = false;
    for_each_record(passwd_database_path, [&](const std::vector<std::string_view>& fields) {
        unsigned long uid, gid;
        if (fields.size() < 4 || fields[0] != name || !parse_id(fields[2], &uid) || !parse_id(fields[3], &gid))
            return true;
        entry->name = name;
        entry->uid = static_cast<uid_t>(uid);
        entry->gid = static_cast<gid_t>(gid);
        found = true;
        return false;
    });
    return found;
}

bool user_groups(const char* name, gid_t primary, std::vector<gid_t>* groups)
{
    groups->assign(1, primary);
    return for_each_record(group_database_path, [&](const std::vector<std::string_view>& fields) {
        unsigned long gid;
        if (fields.size() < 4 || !parse_id(fields[2], &gid) || !lists_member(fields[3], name))
            return true;
        gid_t group = static_cast<gid_t>(gid);
        bool known = false;
        for (gid_t g : *groups)
            known = known || g == group;
        if (!known)
            groups->push_back(group);
        return true;
    });
}
