/*
 * Tests the Sink and the process-wide log functions against real pipes and descriptors.
 * PipeCapture gives each test a pipe whose read end a thread drains into a string, and finish
 * returns that text once the write end is closed. The tests check that concurrent lines stay whole
 * and in order, that the filter decides what is written, and that a broken pipe raises no SIGPIPE.
 * They also check that closed standard descriptors get /dev/null, how NO_COLOR and the filter
 * variable are read, and that install works only once.
 */
#include "platform/log/log.hpp"
#include "platform/log/sink.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <regex>
#include <sstream>
#include <thread>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace platform::log;

namespace {

// A pipe whose read end is drained by a thread, so that writers never block on a full pipe.
class PipeCapture {
public:
    // The reader starts at once, so the pipe never fills while a test writes more than the pipe
    // can hold.
    PipeCapture()
    {
        EXPECT_EQ(::pipe(fds_), 0);
        reader_ = std::thread([this] {
            char buffer[65536];
            ssize_t n;
            // read returns 0 only once the write end is closed, which ends the loop; text_ is read
            // by others only after join.
            while ((n = ::read(fds_[0], buffer, sizeof buffer)) > 0)
                text_.append(buffer, static_cast<std::size_t>(n));
        });
    }
    ~PipeCapture()
    {
        // Closing the write end before join lets the reader see end of file; without it, join
        // would wait forever.
        close_write_end();
        reader_.join();
        ::close(fds_[0]);
    }
    int fd() const { return fds_[1]; }

    // Everything written, once the write end is closed.
    const std::string& finish()
    {
        close_write_end();
        reader_.join();
        // A finished, empty thread takes the old one's place so the destructor still has a
        // joinable thread, since joining a thread that is not joinable throws.
        reader_ = std::thread([] {});
        return text_;
    }

private:
    void close_write_end()
    {
        // Setting the number to -1 makes a second call, from finish and then the destructor, do
        // nothing.
        if (fds_[1] >= 0)
            ::close(std::exchange(fds_[1], -1));
    }
    int fds_[2] = {-1, -1};
    std::thread reader_;
    std::string text_;
};

// getline drops each newline, so text that ends in one gives no empty last line.
std::vector<std::string> lines_of(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// Matches a four-digit-year timestamp and the space after it at the start of a line.
const std::regex LINE_START(R"(^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{6}Z )");

} // namespace

TEST(Sink, ConcurrentWritersNeverInterleaveLines)
{
    PipeCapture capture;
    Sink sink(Settings{.colour = false, .filter = parse_filter("trace").filter, .fd = capture.fd()});
    // 8 threads of 200 lines each must give exactly 1600 lines.
    constexpr int threads = 8, per_thread = 200;
    // Longer than PIPE_BUF, so that the kernel alone would not keep a line whole.
    const std::string payload(6000, 'x');

    std::vector<std::thread> writers;
    for (int t = 0; t < threads; ++t)
        writers.emplace_back([&, t] {
            // Each thread writes its own target and a rising n, so the check below can tell lines
            // apart and see their order.
            std::string target = fmt::format("writer{}", t);
            for (int i = 0; i < per_thread; ++i) {
                std::string n = std::to_string(i);
                const Field fields[] = {{"n", n}, {"payload", payload}};
                sink.log(Record{Level::Info, target, "tick", fields});
            }
        });
    for (auto& w : writers)
        w.join();

    const std::string& text = capture.finish();
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(text.back(), '\n');
    std::vector<std::string> lines = lines_of(text);
    ASSERT_EQ(lines.size(), static_cast<std::size_t>(threads * per_thread));
    std::vector<int> next(threads, 0);
    // The two spaces before INFO come from the padded label. The regex must match a whole line, so
    // any line cut short or mixed with another fails.
    const std::regex whole(R"(^\S+  INFO writer(\d+): tick n=(\d+) payload=x{6000}$)");
    for (const std::string& line : lines) {
        std::smatch m;
        ASSERT_TRUE(std::regex_match(line, m, whole)) << line.substr(0, 120);
        // Each thread's lines arrive in the order it wrote them.
        int t = std::stoi(m[1]);
        EXPECT_EQ(std::stoi(m[2]), next[t]++);
    }
}

TEST(Sink, FilterDecidesWhatIsWritten)
{
    PipeCapture capture;
    // error_only drops the Warn record below, so only the Error one becomes a line.
    Sink sink(Settings{.colour = false, .filter = Filter::error_only(), .fd = capture.fd()});
    const Field fields[] = {{"error", "gone"}};
    sink.log(Record{Level::Warn, "orveldeveloper_desktop::identity", "identity.read_failed", fields});
    sink.log(Record{Level::Error, "orveldeveloper_desktop::identity", "identity.read_failed", fields});
    std::vector<std::string> lines = lines_of(capture.finish());
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(std::regex_search(lines[0], LINE_START));
    EXPECT_TRUE(lines[0].ends_with(" ERROR orveldeveloper_desktop::identity: identity.read_failed error=gone"));
}

TEST(Sink, UnwritableLinesAreDroppedWithoutSignal)
{
    // With the broken-pipe signal at its default, a raised SIGPIPE would end this test.
    struct sigaction fatal {}, previous {};
    fatal.sa_handler = SIG_DFL;
    // The previous action is saved so it can be put back after the check.
    sigaction(SIGPIPE, &fatal, &previous);
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    ::close(fds[0]);
    // With the read end closed, every write to fds[1] fails with EPIPE.
    Sink broken(Settings{.colour = false, .filter = parse_filter("trace").filter, .fd = fds[1]});
    for (int i = 0; i < 3; ++i)
        broken.log(Record{Level::Error, "t", "lost", {}});
    ::close(fds[1]);

    sigset_t pending;
    sigpending(&pending);
    // No SIGPIPE may stay pending, since the sink blocks it during the write and takes back the
    // one the write raised.
    EXPECT_EQ(sigismember(&pending, SIGPIPE), 0);
    sigaction(SIGPIPE, &previous, nullptr);

    // fds[1] is closed by now, so this write fails on a closed descriptor and the line is dropped.
    Sink closed(Settings{.colour = false, .filter = parse_filter("trace").filter, .fd = fds[1]});
    closed.log(Record{Level::Error, "t", "lost", {}});

    // And the next sink still writes.
    PipeCapture capture;
    Sink working(Settings{.colour = false, .filter = parse_filter("trace").filter, .fd = capture.fd()});
    working.log(Record{Level::Error, "t", "kept", {}});
    EXPECT_TRUE(capture.finish().ends_with(" ERROR t: kept\n"));
}

// In a child process, whose standard streams may be closed: each closed one (here 0 and 1, 2 left open)
// becomes /dev/null, and the next descriptor opened gets a number above them.
TEST(Sink, ClosedStandardDescriptorsBecomeTheNullDevice)
{
    // The descriptor changes run in a forked child, so the test process keeps its own standard
    // streams.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(STDIN_FILENO);
        ::close(STDOUT_FILENO);
        // stderr's flags are recorded to show that descriptor 2, which is already open, is left
        // alone.
        const int stderr_before = ::fcntl(STDERR_FILENO, F_GETFL);
        open_standard_descriptors();
        char target[64] = {};
        bool null_device = true;
        for (int fd : {STDIN_FILENO, STDOUT_FILENO}) {
            // readlink adds no terminator, so the buffer is cleared each time and one byte is held
            // back.
            std::fill(std::begin(target), std::end(target), '\0');
            null_device = null_device &&
                          ::readlink(fmt::format("/proc/self/fd/{}", fd).c_str(), target, sizeof target - 1) > 0 &&
                          std::string_view(target) == "/dev/null";
        }
        // A new descriptor above 2 shows that 0 and 1 are both taken.
        const int next = ::open("/dev/null", O_RDONLY);
        // _Exit ends the child without running exit handlers or static destructors from the
        // parent's test run; status 0 means every check passed.
        std::_Exit(null_device && next > STDERR_FILENO && ::fcntl(STDERR_FILENO, F_GETFL) == stderr_before ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

TEST(Environment, NoColorTurnsColourOffOnlyWhenNonEmpty)
{
    // What the value says does not matter, as "0" turning colour off shows; only unset, empty or
    // non-UTF-8 values leave it on.
    EXPECT_TRUE(colour_from_no_color(nullptr));
    EXPECT_TRUE(colour_from_no_color(""));
    EXPECT_TRUE(colour_from_no_color("\xff"));  // not UTF-8: as if unset
    EXPECT_FALSE(colour_from_no_color("1"));
    EXPECT_FALSE(colour_from_no_color("0"));
    EXPECT_FALSE(colour_from_no_color("é"));
}

TEST(Environment, FilterVariableReportsEachDroppedPiece)
{
    const Record info{Level::Info, "Gtk", "m", {}};
    const Record error{Level::Error, "Gtk", "m", {}};
    {
        // Each block uses its own capture, so the warnings for one value are checked apart from
        // the others.
        PipeCapture warnings;
        // No value gives the error-only default and writes no warnings.
        Filter filter = filter_from_variable(nullptr, warnings.fd());
        EXPECT_EQ(warnings.finish(), "");
        EXPECT_TRUE(filter.enabled(error));
        EXPECT_FALSE(filter.enabled(info));
    }
    {
        PipeCapture warnings;
        Filter filter = filter_from_variable("info\xff", warnings.fd());  // not UTF-8: as if empty
        EXPECT_EQ(warnings.finish(), "");
        EXPECT_FALSE(filter.enabled(info));
    }
    {
        PipeCapture warnings;
        // Bad pieces are reported in order, one line each, and the valid info directive still
        // applies.
        Filter filter = filter_from_variable("Gtk=loud,x y,info", warnings.fd());
        EXPECT_EQ(warnings.finish(),
                  "ignoring `Gtk=loud`: error parsing level filter: expected one of \"off\", \"error\", \"warn\", "
                  "\"info\", \"debug\", \"trace\", or a number 0-5\n"
                  "ignoring `x y`: invalid filter directive\n");
        EXPECT_TRUE(filter.enabled(info));
    }
}

TEST(Environment, SettingsReadBothVariables)
{
    ::setenv("NO_COLOR", "1", 1);
    ::setenv(FILTER_VARIABLE, "debug", 1);
    // No descriptor is passed, and the resulting Settings write to standard output.
    Settings settings = settings_from_environment();
    EXPECT_FALSE(settings.colour);
    EXPECT_EQ(settings.filter.max_level(), LevelFilter::Debug);
    EXPECT_EQ(settings.fd, STDOUT_FILENO);
    ::unsetenv("NO_COLOR");
    ::unsetenv(FILTER_VARIABLE);
}

// The only test that installs the process-wide sink.
TEST(ProcessLog, InstallOnceThenEventsReachTheSink)
{
    // Before install, events are dropped and max_level reports Off.
    event(Level::Error, "t", "before install");  // dropped, no crash
    EXPECT_EQ(max_level(), LevelFilter::Off);

    PipeCapture capture;
    ASSERT_TRUE(install(Settings{.colour = false, .filter = parse_filter("info,Gtk=warn").filter, .fd = capture.fd()}));
    // max_level is Info, the most verbose directive; Gtk=warn is narrower.
    EXPECT_EQ(max_level(), LevelFilter::Info);

    // A second install fails even with default settings, and the first sink stays in place.
    auto again = install(Settings{});
    ASSERT_FALSE(again);
    EXPECT_FALSE(again.error().message.empty());

    event(Level::Error, "orveldeveloper_desktop::apps", "apps.write_failed", {{"error", "disk full"}});
    // Debug is below info for this target, so no line is written.
    event(Level::Debug, "orveldeveloper_desktop::apps", "dropped");
    // The log.domain field is left out of the line, and the Debug-form code value is quoted.
    const Field bridged[] = {{"log.domain", "Gtk"}, {"code", "3", Form::Debug}};
    log_record(Record{Level::Warn, "Gtk", "bridged", bridged});
    // Gtk=warn is more specific than info, so this Info record is dropped.
    log_record(Record{Level::Info, "Gtk", "dropped", {}});

    // The installed sink ignores SIGPIPE for the process.
    struct sigaction current {};
    sigaction(SIGPIPE, nullptr, &current);
    EXPECT_EQ(current.sa_handler, SIG_IGN);

    std::vector<std::string> lines = lines_of(capture.finish());
    // Only the two records the filter passed reach the pipe.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_TRUE(std::regex_search(lines[0], LINE_START));
    EXPECT_TRUE(lines[0].ends_with(" ERROR orveldeveloper_desktop::apps: apps.write_failed error=disk full"));
    EXPECT_TRUE(lines[1].ends_with("  WARN Gtk: bridged code=\"3\""));
}
