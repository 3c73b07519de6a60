// Test support: a scratch folder of files made in code, and a way to let file
// permissions bind a test run as root.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace sheafmill::testing_files {

// A fresh folder per test, with the working directory moved into it so that
// relative paths can be tried; both are undone afterwards. dir_ is the
// folder's canonical path.
class ScratchFolder : public testing::Test {
  protected:
    void SetUp() override {
        std::string pattern = std::filesystem::temp_directory_path() / "sheafmill-test-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        char* real = ::realpath(pattern.c_str(), nullptr);
        ASSERT_NE(real, nullptr);
        dir_ = real;
        std::free(real);
        previous_cwd_ = std::filesystem::current_path();
        std::filesystem::current_path(dir_);
    }
    void TearDown() override {
        std::filesystem::current_path(previous_cwd_);
        std::filesystem::remove_all(dir_);
    }

    std::string path(const std::string& name) const { return dir_ + "/" + name; }

    std::string write(const std::string& name, const std::string& content) const {
        const std::string p = path(name);
        int fd = ::open(p.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        EXPECT_GE(fd, 0) << p;
        EXPECT_EQ(::write(fd, content.data(), content.size()), static_cast<ssize_t>(content.size()));
        ::close(fd);
        return p;
    }

    // A file of the given size that costs no disk beyond its first bytes.
    std::string write_sparse(const std::string& name, const std::string& head, off_t size) const {
        const std::string p = write(name, head);
        EXPECT_EQ(::truncate(p.c_str(), size), 0);
        return p;
    }

    std::string make_dir(const std::string& name) const {
        const std::string p = path(name);
        EXPECT_EQ(::mkdir(p.c_str(), 0755), 0);
        return p;
    }

    std::string make_link(const std::string& target, const std::string& name) const {
        const std::string p = path(name);
        EXPECT_EQ(::symlink(target.c_str(), p.c_str()), 0);
        return p;
    }

    std::string dir_;
    std::filesystem::path previous_cwd_;
};

// File permissions bind root only under another user id: for root this takes
// the id of "nobody" until it goes out of scope. The scratch folder must be
// open to others (0755) for that user to reach its files.
class Unprivileged {
  public:
    Unprivileged() {
        if (::geteuid() != 0) return;
        switched_ = ::seteuid(65534) == 0;
        failed_ = !switched_;
    }
    ~Unprivileged() {
        if (switched_) {
            EXPECT_EQ(::seteuid(0), 0);
        }
    }
    Unprivileged(const Unprivileged&) = delete;
    Unprivileged& operator=(const Unprivileged&) = delete;

    bool failed() const { return failed_; }

  private:
    bool switched_ = false;
    bool failed_ = false;
};

}  // namespace sheafmill::testing_files
