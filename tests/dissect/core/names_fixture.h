// Every test of the name caches starts and ends with empty caches, databases
// that do not exist and a reverse look-up that answers from a table, so no
// test sees another's names and none reaches the system's resolver.
#pragma once

#include <gtest/gtest.h>

#include <netinet/in.h>

#include <cstdio>
#include <deque>
#include <map>
#include <string>
#include <vector>

#include "dissect/core/addresses.h"
#include "dissect/core/names_internal.h"
#include "tests/support/dissect_runner.h"
#include "tests/support/frames.h"

// The runner's options with name look-ups on (its default is -n).
inline dissect_test::options names_on()
{
    dissect_test::options o;
    o.no_name_lookup = 0;
    return o;
}

class names_fixture : public testing::Test
{
  protected:
    // Host names by address text ("10.1.2.3", "2001:db8::1"); every
    // question is recorded. An empty name answers that no server is reachable.
    static inline std::map<std::string, std::string> hosts;
    static inline std::vector<std::string> questions;

    static const char* answer(const uint8_t* address, int family)
    {
        char text[64];
        if (family == AF_INET)
            ipv4_addr_to_text(address, text, sizeof text);
        else
            ipv6_addr_to_text(address, text, sizeof text);
        questions.emplace_back(text);
        auto found = hosts.find(text);
        if (found == hosts.end())
            return nullptr;
        return found->second.empty() ? host_name_deferred : found->second.c_str();
    }

    void SetUp() override
    {
        saved_services_ = services_database_path;
        saved_ethers_ = ethers_database_path;
        reset_name_caches();
        hosts.clear();
        questions.clear();
        host_name_lookup = answer;
        services_database_path = "/nonexistent/services";
        ethers_database_path = "/nonexistent/ethers";
    }

    void TearDown() override
    {
        services_database_path = saved_services_;
        ethers_database_path = saved_ethers_;
        host_name_lookup = system_host_name_lookup;
        reset_name_caches();
        for (const std::string& path : files_)
            std::remove(path.c_str());
    }

    // A database file for this test; removed afterwards.
    const char* database_file(const std::string& content)
    {
        const testing::TestInfo* info = testing::UnitTest::GetInstance()->current_test_info();
        files_.push_back(testing::TempDir() + "trawl-" + info->test_suite_name() + "-" + info->name() + "-" +
                         std::to_string(files_.size()));
        frames::write_file(files_.back(), frames::bytes(content.begin(), content.end()));
        return files_.back().c_str();
    }

  private:
    // A deque keeps every path in place, so the pointers handed out stay valid.
    std::deque<std::string> files_;
    const char* saved_services_ = nullptr;
    const char* saved_ethers_ = nullptr;
};
