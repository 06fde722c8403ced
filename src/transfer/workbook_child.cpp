/*
 * Runs a workbook reader in a forked child and carries its results back over a pipe as frames: a
 * one-byte tag, a four-byte length and a payload. ChildWorkbook forks a short child that only
 * lists sheet names. Each ChildSheet forks its own child, which reopens the file by path and
 * streams that sheet's rows. The child finishes with an end or an error frame before _exit, and
 * the parent reads through Child, which applies the silence timeout and the frame size limit.
 */
#include "transfer/workbook_child.h"

#include "transfer/workbook_cells.h"

#include <QFile>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// The first byte of each frame: a sheet-name list, one row, an error message, or the end of the
// child's work.
enum Tag : char { kNames = 'S', kRow = 'R', kError = 'E', kEnd = 'Z' };

// Past these a frame is not one the child sends (a row holds at most a record's texts twice).
constexpr quint32 kMaxFrame = 16u << 20;
// A row frame claiming more cells than this is taken as garbled before any memory is sized for it.
constexpr quint32 kMaxCells = 16384;

[[noreturn]] void Garbled() {
    throw WorkbookError{QStringLiteral("工作簿无法读出：读它的进程答非所问")};
}

// ---- the child's side: frames of a tag, a length and a payload, written whole.

class FrameWriter {
  public:
    // body_ gathers one frame's fields. Send puts the tag and body length in front and moves the
    // frame to pending_, which Flush writes out.
    explicit FrameWriter(int fd) : fd_(fd) {}
    void U8(quint8 v) { body_.push_back(char(v)); }
    // Fields go in this process's own byte order, which the parent shares, being the same program
    // on the same machine.
    void I64(qint64 v) { body_.append(reinterpret_cast<const char *>(&v), 8); }
    void U32(quint32 v) { body_.append(reinterpret_cast<const char *>(&v), 4); }
    void Text(const std::string &text) {
        U32(quint32(text.size()));
        body_ += text;
    }
    void Send(Tag tag) {
        std::string frame(1, char(tag));
        const quint32 size = quint32(body_.size());
        frame.append(reinterpret_cast<const char *>(&size), 4);
        frame += body_;
        body_.clear();
        pending_ += frame;
        // Rows are batched until 64 KiB wait, so a sheet of small rows costs few writes. Any other
        // tag flushes at once, so names, errors and the end are never held back.
        if (pending_.size() >= (1 << 16) || tag != kRow) Flush();
    }
    void Flush() {
        for (std::size_t at = 0; at < pending_.size();) {
            const ssize_t wrote = ::write(fd_, pending_.data() + at, pending_.size() - at);
            if (wrote < 0 && errno == EINTR) continue;
            // _exit, not exit, so the forked copy runs none of the parent's destructors or atexit
            // handlers.
            if (wrote <= 0) _exit(3); // ruvo stopped listening
            at += std::size_t(wrote);
        }
        pending_.clear();
    }

  private:
    int fd_;
    std::string body_, pending_;
};

void LimitChild() {
    // What ruvo has mapped already (libraries, its own data) plus the budget.
    qint64 mapped = 0;
    QFile statm(QStringLiteral("/proc/self/statm"));
    // The first field of /proc/self/statm is the process size in pages. If the file cannot be
    // read, mapped stays 0 and the limit is the budget alone.
    if (statm.open(QIODevice::ReadOnly)) mapped = statm.readLine().split(' ').value(0).toLongLong() * sysconf(_SC_PAGESIZE);
    // Example: with 1 GiB of budget and 200 MiB already mapped, the address space is capped near
    // 1.2 GiB, and an allocation past it throws std::bad_alloc.
    const rlimit memory{rlim_t(mapped + workbook_child::kMemoryBudget), rlim_t(mapped + workbook_child::kMemoryBudget)};
    setrlimit(RLIMIT_AS, &memory);
    // Past the soft limit the kernel sends SIGXCPU, and five seconds later, past the hard one,
    // SIGKILL. Ended reports both as taking too long.
    const rlimit cpu{rlim_t(workbook_child::kCpuSeconds), rlim_t(workbook_child::kCpuSeconds + 5)};
    setrlimit(RLIMIT_CPU, &cpu);
}

void SendError(FrameWriter &out, const QString &message) {
    out.Text(message.toStdString());
    out.Send(kError);
}

// In the child: everything it says goes to `fd`; it never returns.
template <typename Work> [[noreturn]] void RunChild(int fd, Work work) {
    // A write to a closed pipe then ends the child by signal, whatever disposition it inherited.
    std::signal(SIGPIPE, SIG_DFL);
    LimitChild();
    FrameWriter out(fd);
    try {
        work(out);
        // Rows still pending when work throws go out ahead of the error frame, so the parent
        // receives them before it throws.
        out.Send(kEnd);
    } catch (const WorkbookError &error) {
        SendError(out, error.message);
    } catch (const std::bad_alloc &) {
        SendError(out, QStringLiteral("工作簿太大，读它的内存不够"));
    } catch (...) {
        SendError(out, QStringLiteral("工作簿已损坏，无法读出"));
    }
    out.Flush();
    _exit(0);
}

// ---- ruvo's side.

class Child {
  public:
    template <typename Work> explicit Child(Work work) {
        int fds[2];
        if (pipe2(fds, O_CLOEXEC) != 0) throw WorkbookError{QStringLiteral("无法开始读工作簿：%1").arg(QString::fromLocal8Bit(strerror(errno)))};
        pid_ = fork();
        if (pid_ < 0) {
            ::close(fds[0]);
            ::close(fds[1]);
            throw WorkbookError{QStringLiteral("无法开始读工作簿：%1").arg(QString::fromLocal8Bit(strerror(errno)))};
        }
        if (pid_ == 0) {
            ::close(fds[0]);
            RunChild(fds[1], work);
        }
        ::close(fds[1]);
        // The parent closed its copy of the write end just above, so once the child exits, read
        // sees end of file instead of waiting out the silence timeout.
        fd_ = fds[0];
    }
    // Closing the read end first stops a child that is still writing. An unreaped child is then
    // killed and reaped, so a sheet dropped part way leaves no process behind.
    ~Child() {
        ::close(fd_);
        if (!reaped_) {
            ::kill(pid_, SIGKILL);
            Reap();
        }
    }

    // The next frame's tag and payload; an error frame, or the child's end without one,
    // thrown as a WorkbookError.
    Tag Read(std::string &payload) {
        char head[5];
        Fill(head, 5);
        quint32 size;
        std::memcpy(&size, head + 1, 4);
        // The length is checked before the payload is sized, so a garbled length cannot ask for
        // gigabytes.
        if (size > kMaxFrame) Garbled();
        payload.resize(size);
        Fill(payload.data(), size);
        // An error or end frame is the child's last, so the child is reaped here and the
        // destructor has nothing to kill.
        if (head[0] == kError) {
            Reap();
            throw WorkbookError{QString::fromStdString(payload)};
        }
        if (head[0] == kEnd) Reap();
        return Tag(head[0]);
    }

  private:
    // Refills the buffer as often as needed, so a frame may span several reads and one read may
    // hold several frames.
    void Fill(char *data, std::size_t size) {
        while (size > 0) {
            if (at_ == buffer_.size()) Refill();
            const std::size_t here = std::min(size, buffer_.size() - at_);
            std::memcpy(data, buffer_.data() + at_, here);
            at_ += here;
            data += here;
            size -= here;
        }
    }

    void Refill() {
        buffer_.resize(1 << 16);
        at_ = 0;
        for (;;) {
            pollfd wait{fd_, POLLIN, 0};
            // kSilentSeconds is 120, so poll waits 120,000 ms before the child is killed and
            // reported as too slow.
            const int ready = ::poll(&wait, 1, workbook_child::kSilentSeconds * 1000);
            if (ready < 0 && errno == EINTR) continue;
            if (ready == 0) {
                ::kill(pid_, SIGKILL);
                Reap();
                throw WorkbookError{QStringLiteral("读工作簿的时间太长，已停下")};
            }
            const ssize_t got = ::read(fd_, buffer_.data(), buffer_.size());
            if (got < 0 && errno == EINTR) continue;
            if (got > 0) {
                buffer_.resize(std::size_t(got));
                return;
            }
            Ended();
        }
    }

    // The child went away without a last word.
    [[noreturn]] void Ended() {
        const int status = Reap();
        // SIGXCPU is the soft CPU limit, and SIGKILL may be the hard one.
        if (WIFSIGNALED(status) && (WTERMSIG(status) == SIGXCPU || WTERMSIG(status) == SIGKILL))
            throw WorkbookError{QStringLiteral("读工作簿的时间太长，已停下")};
        if (WIFSIGNALED(status))
            throw WorkbookError{QStringLiteral("工作簿无法读出：读它时出了故障（信号 %1），文件可能已损坏").arg(WTERMSIG(status))};
        throw WorkbookError{QStringLiteral("工作簿无法读出：读它时出了故障，文件可能已损坏")};
    }

    int Reap() {
        int status = 0;
        // Retried only on EINTR. Any other failure still marks the child reaped, with status 0,
        // which Ended reports as the plain message.
        while (!reaped_ && ::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
        }
        reaped_ = true;
        return status;
    }

    pid_t pid_ = -1;
    int fd_ = -1;
    bool reaped_ = false;
    std::string buffer_;
    std::size_t at_ = 0;
};

// A payload read field by field; a short one is a child that broke its word.
class FrameReader {
  public:
    explicit FrameReader(const std::string &payload) : payload_(payload) {}
    quint8 U8() { return quint8(*Take(1)); }
    quint32 U32() {
        quint32 v;
        std::memcpy(&v, Take(4), 4);
        return v;
    }
    qint64 I64() {
        qint64 v;
        std::memcpy(&v, Take(8), 8);
        return v;
    }
    std::string Text() {
        const quint32 size = U32();
        return std::string(Take(size), size);
    }

  private:
    const char *Take(std::size_t bytes) {
        // at_ never passes the payload's size, so this subtraction cannot wrap.
        if (payload_.size() - at_ < bytes) Garbled();
        const char *data = payload_.data() + at_;
        at_ += bytes;
        return data;
    }
    const std::string &payload_;
    std::size_t at_ = 0;
};

class ChildSheet : public WorkbookSheet {
  public:
    ChildSheet(const QString &path, std::unique_ptr<Workbook> (*open)(const QString &), int index)
        : child_([path, open, index](FrameWriter &out) {
              const auto sheet = open(path)->OpenSheet(index);
              WorkbookRow row;
              while (sheet->Next(row)) {
                  out.I64(row.line);
                  out.U8(row.tooLong);
                  out.I64(sheet->WorkDone());
                  out.I64(sheet->TotalWork());
                  out.U32(quint32(row.cells.size()));
                  for (const WorkbookCell &cell : row.cells) {
                      out.U8(quint8(cell.kind));
                      out.U8(cell.formula);
                      out.Text(cell.text);
                      out.Text(cell.shown);
                  }
                  out.Send(kRow);
              }
          }) {}

    bool Next(WorkbookRow &row) override {
        // After the end the child is reaped and its pipe is at end of file, so reading again would
        // throw.
        if (ended_) return false;
        if (child_.Read(payload_) == kEnd) {
            ended_ = true;
            done_ = total_;
            return false;
        }
        FrameReader in(payload_);
        row.line = in.I64();
        row.tooLong = in.U8() != 0;
        done_ = in.I64();
        total_ = in.I64();
        const quint32 cells = in.U32();
        if (cells > kMaxCells) Garbled();
        row.cells.resize(cells);
        for (WorkbookCell &cell : row.cells) {
            const quint8 kind = in.U8();
            if (kind > quint8(WorkbookCell::Kind::Error)) Garbled();
            cell.kind = WorkbookCell::Kind(kind);
            cell.formula = in.U8() != 0;
            cell.text = in.Text();
            cell.shown = in.Text();
        }
        return true;
    }
    qint64 WorkDone() const override { return done_; }
    qint64 TotalWork() const override { return total_; }

  private:
    Child child_;
    std::string payload_;
    bool ended_ = false;
    // total_ starts at 1, not 0, so a ratio taken before the first row has no zero divisor.
    qint64 done_ = 0, total_ = 1;
};

class ChildWorkbook : public Workbook {
  public:
    // The child here only lists names and is gone by the end of the constructor. Each sheet opened
    // later starts a child of its own.
    ChildWorkbook(const QString &path, std::unique_ptr<Workbook> (*open)(const QString &)) : path_(path), open_(open) {
        Child child([path, open](FrameWriter &out) {
            const auto book = open(path);
            out.U32(quint32(book->SheetCount()));
            for (int i = 0; i < book->SheetCount(); ++i)
                out.Text(book->SheetName(i).toStdString());
            out.Send(kNames);
        });
        std::string payload;
        if (child.Read(payload) != kNames) Garbled();
        FrameReader in(payload);
        const quint32 count = in.U32();
        for (quint32 i = 0; i < count; ++i)
            names_ << QString::fromStdString(in.Text());
        child.Read(payload); // its end
    }
    int SheetCount() const override { return int(names_.size()); }
    QString SheetName(int index) const override { return names_.at(index); }
    std::unique_ptr<WorkbookSheet> OpenSheet(int index) override {
        if (index < 0 || index >= SheetCount())
            throw WorkbookError{QStringLiteral("工作簿里没有第 %1 张工作表").arg(index + 1)};
        return std::make_unique<ChildSheet>(path_, open_, index);
    }

  private:
    QString path_;
    std::unique_ptr<Workbook> (*open_)(const QString &);
    QStringList names_;
};

} // namespace

std::unique_ptr<Workbook> OpenInChildProcess(const QString &path, std::unique_ptr<Workbook> (*open)(const QString &)) {
    // `open` is called only in children, never in this process.
    return std::make_unique<ChildWorkbook>(path, open);
}
