// The directory backend: one file per item, written and read with plain POSIX calls so that the errno
// of each step decides the cause.
#include "platform/keychain/directory.hpp"

#include <fmt/format.h>
#include <fmt/std.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform::keychain {
namespace {

namespace fs = std::filesystem;

std::string errno_text(int error)
{
    // The C library's text for an errno value, used as the cause description.
    return std::system_category().message(error);
}

// Service and account become path components; each must stay one name inside its folder.
std::expected<void, Error> check_file_name(const char* what, std::string_view name)
{
    // NUL and non-UTF-8 names are refused earlier by check_entry_names; this check adds the names
    // that would escape their folder or not name a file in it.
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string_view::npos)
        return std::unexpected(platform_failure_error(
            fmt::format("the {} name must be one file name: not empty, \".\" or \"..\", and without \"/\"", what)));
    return {};
}

// Checked on every read and write rather than at opening, so a root removed later shows as
// NoAccess; stat follows symbolic links, so a link to a folder is accepted.
std::expected<void, Error> check_root(const fs::path& root)
{
    struct stat info {};
    if (::stat(root.c_str(), &info) != 0)
        return std::unexpected(no_access_error(fmt::format("keychain folder {}: {}", root, errno_text(errno))));
    // A root that exists but is not a folder is reported with the text of ENOTDIR.
    if (!S_ISDIR(info.st_mode))
        return std::unexpected(no_access_error(fmt::format("keychain folder {}: {}", root, errno_text(ENOTDIR))));
    return {};
}

class DirectoryEntry final : public Entry {
public:
    // Paths are fixed at opening: folder_ is <root>/<service> and file_ is
    // <root>/<service>/<account>.
    DirectoryEntry(fs::path root, std::string_view service, std::string_view account)
        : root_(std::move(root)), folder_(root_ / service), file_(folder_ / account)
    {
    }

private:
    std::expected<void, Error> write_password(std::string_view text) override
    {
        if (auto root = check_root(root_); !root)
            return root;
        // EEXIST is tolerated so that later writes reuse the folder. If <service> exists as a
        // plain file, mkdir also fails with EEXIST and passes here, and the open below then fails
        // as a PlatformFailure.
        if (::mkdir(folder_.c_str(), 0700) != 0 && errno != EEXIST)
            return std::unexpected(failure("create", folder_, errno));
        // O_TRUNC lets a shorter text fully replace a longer one; the 0600 mode, reduced by the
        // umask, applies only when the file is created.
        const int fd = ::open(file_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (fd < 0)
            return std::unexpected(failure("write", file_, errno));
        std::size_t written = 0;
        // write may store fewer bytes than asked, so the loop resumes at the first unwritten byte;
        // an empty text writes nothing and leaves an empty file.
        while (written < text.size()) {
            const ssize_t n = ::write(fd, text.data() + written, text.size() - written);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0) {
                // errno is saved before close, which may overwrite it.
                const int error = errno;
                ::close(fd);
                return std::unexpected(failure("write", file_, error));
            }
            written += static_cast<std::size_t>(n);
        }
        // A failing close is reported, since close can return an error belonging to the earlier
        // writes.
        if (::close(fd) != 0)
            return std::unexpected(failure("write", file_, errno));
        return {};
    }

    std::expected<std::string, Error> read_password() override
    {
        if (auto root = check_root(root_); !root)
            return std::unexpected(root.error());
        const int fd = ::open(file_.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) {
            // ENOTDIR: <service> is a plain file, so no item of that service exists.
            if (errno == ENOENT || errno == ENOTDIR)
                return std::unexpected(no_entry_error());
            // Any other open failure, such as EACCES, is a PlatformFailure naming the file.
            return std::unexpected(failure("read", file_, errno));
        }
        std::string bytes;
        char buffer[4096];
        for (;;) {
            // Reads until read returns 0 at end of file, appending each chunk; EINTR retries the
            // call.
            const ssize_t n = ::read(fd, buffer, sizeof buffer);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0) {
                const int error = errno;
                ::close(fd);
                return std::unexpected(failure("read", file_, error));
            }
            if (n == 0)
                break;
            bytes.append(buffer, static_cast<std::size_t>(n));
        }
        ::close(fd);
        return bytes;
    }

    // Builds "could not <action> <path>: <errno text>" under the platform-failure prefix.
    static Error failure(const char* action, const fs::path& path, int error)
    {
        return platform_failure_error(fmt::format("could not {} {}: {}", action, path, errno_text(error)));
    }

    fs::path root_;
    fs::path folder_;
    fs::path file_;
};

} // namespace

DirectoryKeychain::DirectoryKeychain(std::filesystem::path root) : root_(std::move(root)) {}

std::expected<std::unique_ptr<Entry>, Error> DirectoryKeychain::open_entry(std::string_view service,
                                                                           std::string_view account)
{
    // The shared UTF-8 and NUL check runs first, then the file-name rules for service and then
    // account, so a message names the first bad field.
    if (auto names = check_entry_names(service, account); !names)
        return std::unexpected(names.error());
    if (auto checked = check_file_name("service", service); !checked)
        return std::unexpected(checked.error());
    if (auto checked = check_file_name("account", account); !checked)
        return std::unexpected(checked.error());
    return std::make_unique<DirectoryEntry>(root_, service, account);
}

} // namespace platform::keychain
