/*
 * Implements the two archive sources: a regular file read with positional reads on a descriptor it
 * owns, and a byte vector held in memory. Both check the whole requested range against the size
 * before reading, so a range past the end fails as a format error and nothing is read. The file's
 * size is taken once, when it is opened. open_file_source retries open on EINTR, refuses anything
 * but a regular file, and closes the descriptor on each failure path.
 */
#include "util/zip/source.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace qv::zip {
namespace {

Error truncated() { return Error{Errc::format, "zip: read past the end of the archive"}; }

class FileSource final : public Source {
 public:
  FileSource(int fd, std::uint64_t size) : fd_(fd), size_(size) {}
  ~FileSource() override { ::close(fd_); }
  FileSource(const FileSource&) = delete;
  FileSource& operator=(const FileSource&) = delete;

  std::uint64_t size() const override { return size_; }

  Result<void> read_at(std::uint64_t offset, std::uint8_t* out, std::size_t n) const override {
    // Written as two comparisons so offset + n is never formed and cannot overflow: size 100,
    // offset 90, n 20 fails because 20 > 10.
    if (offset > size_ || n > size_ - offset) return qv::unexpected(truncated());
    while (n > 0) {
      // pread may return fewer bytes than asked, so the loop advances and asks for the rest; it
      // leaves the shared file position alone, so threads can read concurrently.
      ssize_t got = ::pread(fd_, out, n, static_cast<off_t>(offset));
      if (got < 0) {
        if (errno == EINTR) continue;
        return qv::unexpected(Error{Errc::io, std::string("zip: read failed: ") + std::strerror(errno)});
      }
      // A zero return inside a range already checked against the size from open means the file has
      // shrunk since.
      if (got == 0) return qv::unexpected(Error{Errc::io, "zip: the file became shorter while it was read"});
      out += got;
      offset += static_cast<std::uint64_t>(got);
      n -= static_cast<std::size_t>(got);
    }
    return {};
  }

 private:
  int fd_;
  std::uint64_t size_;
};

class MemorySource final : public Source {
 public:
  explicit MemorySource(std::vector<std::uint8_t> bytes) : bytes_(std::move(bytes)) {}
  std::uint64_t size() const override { return bytes_.size(); }
  Result<void> read_at(std::uint64_t offset, std::uint8_t* out, std::size_t n) const override {
    if (offset > bytes_.size() || n > bytes_.size() - offset) return qv::unexpected(truncated());
    if (n > 0) std::memcpy(out, bytes_.data() + offset, n);
    return {};
  }

 private:
  std::vector<std::uint8_t> bytes_;
};

}  // namespace

Result<std::shared_ptr<const Source>> open_file_source(const std::filesystem::path& path) {
  int fd;
  do {
    fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return qv::unexpected(Error{Errc::io, std::string("zip: cannot open file: ") + std::strerror(errno)});
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    // errno is saved first, since close may overwrite it.
    int e = errno;
    ::close(fd);
    return qv::unexpected(Error{Errc::io, std::string("zip: cannot read file status: ") + std::strerror(e)});
  }
  if (!S_ISREG(st.st_mode)) {
    ::close(fd);
    return qv::unexpected(Error{Errc::io, "zip: not a regular file"});
  }
  return std::shared_ptr<const Source>(std::make_shared<FileSource>(fd, static_cast<std::uint64_t>(st.st_size)));
}

std::shared_ptr<const Source> memory_source(std::vector<std::uint8_t> bytes) {
  return std::make_shared<MemorySource>(std::move(bytes));
}

}  // namespace qv::zip
