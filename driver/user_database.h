// Users and groups for -Z, read from the system's database files: the C
// library's look-ups are not reliable from a static executable.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

struct user_entry {
    std::string name;
    uid_t uid = 0;
    gid_t gid = 0;
};

extern const char* passwd_database_path;
extern const char* group_database_path;

bool find_user(const char* name, user_entry* entry);
// The primary group, then every group that lists the user as a member. False
// with errno set when the group database cannot be read.
bool user_groups(const char* name, gid_t primary, std::vector<gid_t>* groups);
