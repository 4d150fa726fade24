// The command harness as the checks outside the project use it: a process with its own HOME and keychain
// folder, requests written line by line, answers read line by line.
#include <gtest/gtest.h>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <csignal>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

// Read to build the harness's environment; three families of variables are replaced rather than
// inherited.
extern char** environ;

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// The raw waitpid status, decoded later by expect_clean_end or expect_abnormal_end.
struct Ending {
    int wait_status = 0;
    std::string error_output;  // standard error: the log and any stop message
};

// Runs HARNESS_PROGRAM with three pipes. ask writes one request line and reads one answer line.
// finish closes the harness's input, drains both outputs and reaps the process. The destructor
// calls finish only if no one has yet.
class Harness {
public:
    // Starts the harness; keychain_dir may name a folder that does not exist.
    Harness(const fs::path& home, const fs::path& keychain_dir)
    {
        int in[2], out[2], err[2];
        if (::pipe(in) != 0 || ::pipe(out) != 0 || ::pipe(err) != 0)
            throw std::runtime_error("pipe");
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);
        // After the dup2 steps the child closes all six original descriptors and keeps only 0, 1
        // and 2. If it held in[1], closing to_harness_ in finish would never give the harness end
        // of input.
        for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]})
            posix_spawn_file_actions_addclose(&actions, fd);

        std::vector<std::string> environment;
        for (char** variable = environ; *variable != nullptr; ++variable) {
            const std::string_view text = *variable;
            // Drops any inherited HOME, ORVEL_ variable or NO_COLOR before the test's own values
            // are appended. Outer settings cannot leak in, and no name appears twice.
            if (!text.starts_with("HOME=") && !text.starts_with("ORVEL_") && !text.starts_with("NO_COLOR="))
                environment.emplace_back(text);
        }
        environment.push_back("HOME=" + home.string());
        environment.push_back("ORVEL_TEST_KEYCHAIN_DIR=" + keychain_dir.string());
        // Keeps colour codes out of standard error, so the log text can be searched for with plain
        // find.
        environment.push_back("NO_COLOR=1");
        std::vector<char*> envp;
        for (std::string& variable : environment)
            envp.push_back(variable.data());
        envp.push_back(nullptr);
        char* argv[] = {const_cast<char*>(HARNESS_PROGRAM), nullptr};

        // posix_spawn, not posix_spawnp: HARNESS_PROGRAM is used as a path and is not looked up in
        // PATH.
        const int spawned = posix_spawn(&pid_, HARNESS_PROGRAM, &actions, nullptr, argv, envp.data());
        posix_spawn_file_actions_destroy(&actions);
        ::close(in[0]);
        ::close(out[1]);
        ::close(err[1]);
        // The parent keeps only its ends: the write end of the harness's input and the read ends
        // of its output and error. Its copies of the child's ends are closed above, so end of file
        // arrives when the harness exits.
        to_harness_ = in[1];
        from_harness_ = out[0];
        errors_ = err[0];
        // The descriptors are stored before this throw, but pid_ remains -1 on failure.
        if (spawned != 0)
            throw std::runtime_error("posix_spawn");
    }

    ~Harness()
    {
        // pid_ is positive only until finish runs, so a test that already called finish is not
        // waited on twice.
        if (pid_ > 0)
            finish();
    }

    // Writes one request line and reads the answer line (empty when the harness ended first).
    std::string ask(std::string_view request)
    {
        send(std::string(request) + '\n');
        return read_line();
    }

    void send(std::string_view text)
    {
        while (!text.empty()) {
            const ssize_t written = ::write(to_harness_, text.data(), text.size());
            // A failed or zero write ends the send silently. The read that follows then returns
            // whatever output remains, or an empty line.
            if (written <= 0)
                return;
            text.remove_prefix(static_cast<std::size_t>(written));
        }
    }

    // Ends the input and waits for the harness to end.
    Ending finish()
    {
        // Closing the input is what tells the harness to end; the drains below read each pipe
        // until end of file.
        if (to_harness_ >= 0)
            ::close(to_harness_);
        to_harness_ = -1;
        Ending ending;
        // Standard output not yet read is appended to rest_, so unread_output shows anything
        // written beyond the answers.
        rest_ += drain(from_harness_);
        ending.error_output = drain(errors_);
        ::waitpid(pid_, &ending.wait_status, 0);
        // Marks the harness as finished, which the destructor checks.
        pid_ = -1;
        ::close(from_harness_);
        ::close(errors_);
        return ending;
    }

    // What standard output held beyond the answers read.
    const std::string& unread_output() const { return rest_; }

private:
    // Serves a line from rest_ first and reads more only when no newline is buffered. At end of
    // file or on a read error it returns the partial text without a newline and empties rest_. The
    // result is empty when the harness ended with nothing pending.
    std::string read_line()
    {
        for (;;) {
            if (const std::size_t end = rest_.find('\n'); end != std::string::npos) {
                std::string line = rest_.substr(0, end);
                rest_.erase(0, end + 1);
                return line;
            }
            char buffer[4096];
            const ssize_t got = ::read(from_harness_, buffer, sizeof buffer);
            if (got <= 0)
                return std::exchange(rest_, {});
            rest_.append(buffer, static_cast<std::size_t>(got));
        }
    }

    static std::string drain(int fd)
    {
        std::string text;
        char buffer[4096];
        ssize_t got;
        while ((got = ::read(fd, buffer, sizeof buffer)) > 0)
            text.append(buffer, static_cast<std::size_t>(got));
        return text;
    }

    pid_t pid_ = -1;
    int to_harness_ = -1;
    int from_harness_ = -1;
    int errors_ = -1;
    // Output bytes read past the last line returned.
    std::string rest_;
};

// A fresh HOME and keychain folder for one test.
struct Sandbox {
    fs::path root;
    fs::path home;
    fs::path keychain;
    fs::path data;  // the console's data folder inside home

    Sandbox()
    {
        const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
        // The test name plus the process id keeps runs of different processes apart. Leftovers
        // from an earlier run are removed first.
        root = fs::path(::testing::TempDir()) / fmt::format("harness_{}_{}", test->name(), ::getpid());
        fs::remove_all(root);
        home = root / "home";
        keychain = root / "keychain";
        // The console's data folder under this HOME; the tests read apps.json and look for
        // identity.json here.
        data = home / "Library" / "Application Support" / "com.orvel.developer";
        fs::create_directories(home);
        fs::create_directories(keychain);
    }
    ~Sandbox() { fs::remove_all(root); }
};

// Wraps result text as it stands, so expected answers compare byte for byte with what the harness
// wrote.
std::string ok(std::string_view result) { return fmt::format("{{\"ok\":{}}}", result); }
// A string value gives {"err":"…"}, and an object gives {"err":{"kind":…,"message":…}}.
std::string err(const json& value) { return fmt::format("{{\"err\":{}}}", value.dump()); }

// The result inside an {"ok":…} line.
json result_of(const std::string& line)
{
    // Parsing throws on an empty or non-JSON line, which fails the test.
    const json answer = json::parse(line);
    EXPECT_TRUE(answer.contains("ok")) << line;
    // Yields null when the answer has no "ok" field, after the expectation above has already
    // failed.
    return answer.value("ok", json());
}

// The result text inside an {"ok":…} line, exactly as the harness wrote it.
std::string result_text(const std::string& line)
{
    constexpr std::string_view head = "{\"ok\":";
    EXPECT_TRUE(line.starts_with(head) && line.ends_with('}')) << line;
    // For {"ok":null}, size 11 minus the 6-character head and the closing brace leaves "null". A
    // line no longer than the head gives an empty text.
    return line.size() > head.size() ? line.substr(head.size(), line.size() - head.size() - 1) : std::string();
}

std::string request(std::string_view command, const json& args)
{
    return json{{"cmd", command}, {"args", args}}.dump();
}

std::string read_file(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The one standard-error line that begins with prefix.
std::string line_beginning(const std::string& text, std::string_view prefix)
{
    // Returns the first matching line, or an empty text when none begins with prefix.
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);)
        if (line.starts_with(prefix))
            return line;
    return {};
}

// The status is checked for SIGABRT only when the process ended by a signal, so a normal exit
// reports one failure, not two.
void expect_abnormal_end(const Ending& ending)
{
    EXPECT_TRUE(WIFSIGNALED(ending.wait_status)) << ending.error_output;
    if (WIFSIGNALED(ending.wait_status)) {
        EXPECT_EQ(WTERMSIG(ending.wait_status), SIGABRT);
    }
}

void expect_clean_end(const Ending& ending)
{
    // ASSERT, because WEXITSTATUS means something only when the process exited.
    ASSERT_TRUE(WIFEXITED(ending.wait_status)) << ending.error_output;
    EXPECT_EQ(WEXITSTATUS(ending.wait_status), 0);
}

// The start of the stop message on standard error when the start-up hook fails; the failure's own
// text follows it.
constexpr std::string_view SETUP_STOP = "Failed to setup app: error encountered during setup hook: ";

TEST(Harness, EveryCommandAgainstTheRealEngine)
{
    Sandbox sandbox;
    Harness harness(sandbox.home, sandbox.keychain);

    // Kept whole to compare with the answer from the second start.
    const std::string identity = harness.ask(R"({"cmd": "identity_get"})");
    const json view = result_of(identity);
    // Seven fields, and the instance id is not one of them.
    EXPECT_EQ(view.size(), 7u);
    EXPECT_TRUE(view.value("owner_fingerprint", "").starts_with("blake3:")) << identity;
    EXPECT_FALSE(view.contains("instance_id"));

    // Unexpected args are ignored; the catalogue still has 16 entries, the last being
    // request_extension_approval.
    const json catalogue = result_of(harness.ask(R"({"cmd": "capability_catalog", "args": {"x": 1}})"));
    ASSERT_EQ(catalogue.size(), 16u);
    EXPECT_EQ(catalogue[15], (json{{"capability", "request_extension_approval"},
                                   {"resource_type", "extension_manifest"}, {"operation", "Configure"}}));

    // The name carries a non-ASCII letter and quotes to exercise escaping. The repeated
    // run_contract_test collapses to one, and the result lists create_sandbox first whatever the
    // input order.
    const std::string created = harness.ask(request(
        "app_create", {{"input", {{"name", "Démo \"one\""}, {"extension_target", "orvelflow_action"},
                                  {"declared_capabilities", {"run_contract_test", "create_sandbox", "run_contract_test"}}}}}));
    const json app = result_of(created);
    const std::string app_id = app.value("app_id", "");
    EXPECT_EQ(app.value("declared_capabilities", json()), (json{"create_sandbox", "run_contract_test"}));
    // An ungranted capability shows false, false and two nulls.
    EXPECT_NE(created.find(R"("capability_status":[{"capability":"create_sandbox","granted":false,"revoked":false,)"
                           R"("capability_id":null,"expires_at":null},)"),
              std::string::npos)
        << created;
    // The list holds the very same view text.
    EXPECT_EQ(harness.ask(R"({"cmd": "apps_list"})"), ok("[" + result_text(created) + "]"));

    const std::string issued = harness.ask(
        request("grant_issue", {{"input", {{"app_id", app_id}, {"capability", "create_sandbox"}, {"ttl_seconds", 3600}}}}));
    const json grant = result_of(issued);
    const std::string grant_text = result_text(issued);
    EXPECT_EQ(grant.value("app_id", ""), app_id);
    EXPECT_EQ(grant.value("revoked", true), false);
    EXPECT_EQ(harness.ask(R"({"cmd": "grants_list"})"), ok("[" + grant_text + "]"));
    // The appId filter keeps this app's grant, and an unknown id gives an empty list.
    EXPECT_EQ(harness.ask(request("grants_list", {{"appId", app_id}})), ok("[" + grant_text + "]"));
    EXPECT_EQ(harness.ask(request("grants_list", {{"appId", "0f1e2d3c-4b5a-4978-8695-a4b3c2d1e0f9"}})), ok("[]"));

    const std::string check = request("authorize_check", {{"appId", app_id}, {"capability", "create_sandbox"}});
    EXPECT_EQ(harness.ask(check), ok(R"({"allowed":true,"reason":null})"));
    // Revoking answers null, and the same check then reports the revoked reason.
    EXPECT_EQ(harness.ask(request("grant_revoke", {{"capabilityId", grant.value("capability_id", "")}})), ok("null"));
    EXPECT_EQ(harness.ask(check), ok(R"({"allowed":false,"reason":"grant has been revoked"})"));

    // Export: the signed manifest as stored; it imports again once the app is gone.
    const json stored = json::parse(read_file(sandbox.data / "apps.json"));
    // The stored signed manifest, sent as a JSON text inside the argument.
    const std::string manifest = stored.at(0).at("signed_manifest").dump();
    EXPECT_EQ(harness.ask(request("app_import", {{"signedManifestJson", manifest}})),
              err({{"kind", "invalid"}, {"message", "an app with id " + app_id + " is already installed"}}));
    // Removing the app also removes its grants, as the empty list shows.
    EXPECT_EQ(harness.ask(request("app_remove", {{"appId", app_id}})), ok("null"));
    EXPECT_EQ(harness.ask(R"({"cmd": "grants_list"})"), ok("[]"));
    const json imported = result_of(harness.ask(request("app_import", {{"signedManifestJson", manifest}})));
    EXPECT_EQ(imported.value("app_id", ""), app_id);
    EXPECT_EQ(imported.value("name", ""), "Démo \"one\"");
    // The re-import records its own installed_at, distinct from the first install's.
    EXPECT_NE(imported.value("installed_at", ""), app.value("installed_at", ""));
    EXPECT_EQ(harness.ask(request("app_remove", {{"appId", app_id}})), ok("null"));
    // A second removal of the same id is not_found.
    EXPECT_EQ(harness.ask(request("app_remove", {{"appId", app_id}})),
              err({{"kind", "not_found"}, {"message", "no app with id " + app_id}}));

    // A clean exit with nothing written beyond the answers read.
    expect_clean_end(harness.finish());
    EXPECT_EQ(harness.unread_output(), "");

    // A second start loads the same identity from HOME and the keychain folder.
    Harness again(sandbox.home, sandbox.keychain);
    // Array args are accepted, and the second start gives the identity answer byte for byte.
    EXPECT_EQ(again.ask(R"({"cmd": "identity_get", "args": []})"), identity);
    expect_clean_end(again.finish());
}

TEST(Harness, NamesOutsideTheTenAndRequestsThatAreNotRequests)
{
    Sandbox sandbox;
    Harness harness(sandbox.home, sandbox.keychain);
    // Plugin names are answered with their own refusals, and command names are case-sensitive, so
    // Apps_List is not found.
    EXPECT_EQ(harness.ask(R"({"cmd": "plugin:window|title"})"), err("plugin:window|title needs the window"));
    EXPECT_EQ(harness.ask(R"({"cmd": "plugin:opener|open_path", "args": {"path": "/"}})"),
              err("Command plugin:opener|open_path not allowed by ACL"));
    EXPECT_EQ(harness.ask(R"({"cmd": "Apps_List"})"), err("Command Apps_List not found"));
    // A bytes payload is refused for a command that needs appId, yet accepted by apps_list, which
    // takes no arguments.
    EXPECT_EQ(harness.ask(R"({"cmd": "app_remove", "bytes": "AQID"})"),
              err("invalid args `appId` for command `app_remove`: command app_remove expected a value for key appId "
                  "but the IPC call used a bytes payload"));
    EXPECT_TRUE(harness.ask(R"({"cmd": "apps_list", "bytes": ""})") == ok("[]"));

    // Malformed lines: empty, not JSON, an array, no cmd, a non-string cmd, a misspelled args key,
    // bytes that are refused or not a string, args and bytes together, and text after the object.
    // Each gets an "invalid request: " error.
    for (const char* line : {"", "not json", R"(["apps_list"])", R"({"args": {}})", R"({"cmd": 5})",
                             R"({"cmd": "apps_list", "arg": {}})", R"({"cmd": "apps_list", "bytes": "AQI"})",
                             R"({"cmd": "apps_list", "bytes": 5})", R"({"cmd": "apps_list", "args": {}, "bytes": ""})",
                             R"({"cmd": "apps_list"} {})"}) {
        SCOPED_TRACE(line);
        const json answer = json::parse(harness.ask(line));
        EXPECT_TRUE(answer.value("err", "").starts_with("invalid request: ")) << answer.dump();
    }
    // The harness goes on after each of them.
    EXPECT_EQ(harness.ask(R"({"cmd": "apps_list"})"), ok("[]"));
    expect_clean_end(harness.finish());
}

TEST(Harness, CorruptAppRegistryStopsStartUp)
{
    Sandbox sandbox;
    fs::create_directories(sandbox.data);
    // A registry file holding only an opening bracket, so parsing it fails at start-up.
    std::ofstream(sandbox.data / "apps.json") << "[";
    Harness harness(sandbox.home, sandbox.keychain);
    // Finished at once: start-up fails before any request could be answered.
    const Ending ending = harness.finish();
    expect_abnormal_end(ending);
    EXPECT_EQ(harness.unread_output(), "");
    EXPECT_EQ(line_beginning(ending.error_output, SETUP_STOP),
              fmt::format("{}[storage_failure] apps.json is corrupt: EOF while parsing a list at line 1 column 1",
                          SETUP_STOP))
        << ending.error_output;
    // The failure's log line, on standard error with the console's format.
    EXPECT_NE(ending.error_output.find(" ERROR orveldeveloper_desktop::apps: apps.parse_failed error="), std::string::npos)
        << ending.error_output;
    // The identity made on this first launch stays.
    EXPECT_TRUE(fs::exists(sandbox.data / "identity.json"));
}

// A keychain folder that does not exist makes the first key write fail, and identity.json is then
// not written.
TEST(Harness, MissingKeychainFolderStopsStartUp)
{
    Sandbox sandbox;
    Harness harness(sandbox.home, sandbox.root / "no-such-folder");
    const Ending ending = harness.finish();
    expect_abnormal_end(ending);
    const std::string stop = line_beginning(ending.error_output, SETUP_STOP);
    EXPECT_TRUE(stop.starts_with(fmt::format("{}[storage_failure] could not write OS keychain entry ", SETUP_STOP)))
        << ending.error_output;
    EXPECT_NE(stop.find(": Couldn't access platform secure storage: "), std::string::npos) << stop;
    EXPECT_FALSE(fs::exists(sandbox.data / "identity.json"));
}

TEST(Harness, DataFolderThatCannotBeCreatedStopsWithTheSystemText)
{
    Sandbox sandbox;
    // A file named Library stands where the data path needs a folder. The stop text then goes
    // straight to the system's message, with no bracketed kind as in the other stops.
    std::ofstream(sandbox.home / "Library") << "a file where a folder belongs";
    Harness harness(sandbox.home, sandbox.keychain);
    const Ending ending = harness.finish();
    expect_abnormal_end(ending);
    const std::string stop = line_beginning(ending.error_output, SETUP_STOP);
    ASSERT_GT(stop.size(), SETUP_STOP.size()) << ending.error_output;
    EXPECT_NE(stop[SETUP_STOP.size()], '[') << stop;
}

} // namespace
